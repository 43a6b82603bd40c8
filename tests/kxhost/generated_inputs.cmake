# The command cases' folder of the build: the inputs written there at
# configure time ({inputs}: too large or too odd to keep as files beside
# those in inputs/), a folder the records share ({shared}), and one a record
# (rows/RECORD, its {out}). The inputs: a thousand answers, then a line
# that crashes the plug-in; CR line ends; DEL; a sixth number; many lines,
# then a crash.
set(OUT ${CMAKE_CURRENT_BINARY_DIR}/output)
file(MAKE_DIRECTORY ${OUT} ${OUT}/shared)
file(WRITE ${OUT}/not_a_library.p "this is not a library\n")
string(REPEAT "0.5 0.5 0.5\n" 1000 thousand_lines)
string(REPEAT "0.0033248688082506729\n" 1000 thousand_answers)
file(WRITE ${OUT}/crash_after_1000.txt "${thousand_lines}13 0 0\n0.5 0.5 0.5\n")
file(WRITE ${OUT}/crash_after_1000.expected "${thousand_answers}")
file(WRITE ${OUT}/crlf_lines.txt "0.5 0.5 0.5\r\n0.5 0.5 0.5 8 3\r\n")
string(ASCII 127 del)
file(WRITE ${OUT}/del_line.txt "0.5 0.5 0.5\n1 2 ${del}\n")
file(WRITE ${OUT}/six_numbers_plain.txt "0.5 0.5 0.5\n1 2 3 4 5 6\n")
file(WRITE ${OUT}/six_numbers_hex.txt "0.5 0.5 0.5\n1 2 3 4 5 0x1p0\n")
# Numbers with three-digit exponents, answered as they stand by a module
# whose Distance is x: through more than one fill of eval's output buffer.
string(REPEAT "-4.9406564584124654e-324 1 1\n1.7976931348623157e+308 0 0\n" 3000 long_numbers)
string(REPEAT "-4.9406564584124654e-324\n1.7976931348623157e+308\n" 3000 long_answers)
file(WRITE ${OUT}/three_digit_exponents.txt "${long_numbers}")
file(WRITE ${OUT}/three_digit_exponents.expected "${long_answers}")
string(REPEAT "0.5 0.5 0.5\n" 20000 many_lines)
file(WRITE ${OUT}/many_then_crash.txt "${many_lines}13 0 0\n")
