#!/usr/bin/env bash
# scripts/test's verdict, from the outcomes it is given: a copy of the
# script and its library in a scratch tree, with stand-ins for what it
# runs (the format check, cmake, ctest, dpkg-query) first on PATH, each
# told by the case what to do. A verdict that says PASS over a failure
# would let CI land it: each case states the whole summary and the exit
# status.
#
# test_script_verdict.sh SOURCE_DIR
set -u
source_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

tree="$scratch/tree"
mkdir -p "$tree/scripts/lib" "$scratch/bin"
cp "$source_dir/scripts/test" "$tree/scripts/test"
cp "$source_dir/scripts/lib/common.sh" "$tree/scripts/lib/common.sh"

# The format check: fails when STUB_FORMAT=differs.
cat >"$tree/scripts/check-format" <<'STUB'
#!/usr/bin/env bash
[ "${STUB_FORMAT:-}" = differs ] && { echo "1 of 3 files differ" >&2; exit 1; }
exit 0
STUB
# Every package is there.
cat >"$scratch/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
printf 'install ok installed'
STUB
# cmake: a build of the preset in STUB_BUILD_FAILS fails.
cat >"$scratch/bin/cmake" <<'STUB'
#!/usr/bin/env bash
preset=""
for argument in "$@"; do case "$argument" in --preset=*) preset="${argument#--preset=}" ;; esac; done
previous=""
for argument in "$@"; do [ "$previous" = --preset ] && preset="$argument"; previous="$argument"; done
case " ${STUB_BUILD_FAILS:-} " in *" $preset "*) [ "$1" = --build ] && exit 1 ;; esac
exit 0
STUB
# ctest --preset P: prints STUB_CTEST_<P> (a summary line, or "none") and
# exits with STUB_STATUS_<P>; by default "100% tests passed, 0 tests
# failed out of 10", status 0. Notes the presets it ran, in order.
cat >"$scratch/bin/ctest" <<'STUB'
#!/usr/bin/env bash
preset=""
previous=""
for argument in "$@"; do [ "$previous" = --preset ] && preset="$argument"; previous="$argument"; done
echo "$preset" >>"$STUB_RAN"
summary_name="STUB_CTEST_$preset"
status_name="STUB_STATUS_$preset"
summary="${!summary_name:-100% tests passed, 0 tests failed out of 10}"
echo "Test project /somewhere/build/$preset"
[ "$summary" != none ] && echo "$summary"
exit "${!status_name:-0}"
STUB
chmod +x "$tree/scripts/test" "$tree/scripts/check-format" "$scratch/bin/"*

failures=0
# run_case NAME EXPECTED_STATUS EXPECTED_OUTPUT_TAIL EXPECTED_RAN [VAR=VALUE...] -- [PRESET...]
run_case() {
    local name="$1" expected_status="$2" expected_tail="$3" expected_ran="$4"
    shift 4
    local settings=()
    while [ "$1" != -- ]; do settings+=("$1"); shift; done
    shift
    : >"$scratch/ran"
    local output status
    output="$(env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch" KX_JOBS=2 STUB_RAN="$scratch/ran" \
        "${settings[@]}" bash "$tree/scripts/test" "$@" 2>"$scratch/stderr")"
    status=$?
    local ran
    ran="$(tr '\n' ' ' <"$scratch/ran" | sed 's/ $//')"
    local tail_lines
    tail_lines="$(printf '%s\n' "$expected_tail" | wc -l)"
    local got_tail
    got_tail="$(printf '%s\n' "$output" | tail -n "$tail_lines")"
    if [ "$status" != "$expected_status" ] || [ "$got_tail" != "$expected_tail" ] || [ "$ran" != "$expected_ran" ]; then
        failures=$((failures + 1))
        printf 'FAIL %s\n  exit status %s (expected %s)\n  ctest ran: "%s" (expected "%s")\n  output ended:\n%s\n  expected:\n%s\n  stderr:\n%s\n' \
            "$name" "$status" "$expected_status" "$ran" "$expected_ran" "$got_tail" "$expected_tail" \
            "$(tail -n 5 "$scratch/stderr")"
    else
        printf 'ok   %s\n' "$name"
    fi
}

run_case every_preset_passes 0 "format: as .clang-format lays them out
win64: 10 passed, 0 failed
asan: 10 passed, 0 failed
tsan: 10 passed, 0 failed
fuzz: 10 passed, 0 failed
native: 10 passed, 0 failed
PASS: 50 passed, 0 failed" "win64 asan tsan fuzz native" --

run_case failures_are_counted_and_summed 1 "format: as .clang-format lays them out
native: 7 passed, 3 failed
asan: 12 passed, 0 failed
FAIL: 19 passed, 3 failed" "native asan" \
    "STUB_CTEST_native=70% tests passed, 3 tests failed out of 10" STUB_STATUS_native=8 \
    "STUB_CTEST_asan=100% tests passed, 0 tests failed out of 12" -- native asan

run_case one_failed_test_is_a_failure 1 "format: as .clang-format lays them out
native: 309 passed, 1 failed
FAIL: 309 passed, 1 failed" "native" \
    "STUB_CTEST_native=99% tests passed, 1 tests failed out of 310" STUB_STATUS_native=8 -- native

run_case a_summary_that_is_missing_is_one_failure 1 "format: as .clang-format lays them out
tsan: ctest ended without its summary (status 0; one failure)
native: 10 passed, 0 failed
FAIL: 10 passed, 1 failed" "tsan native" STUB_CTEST_tsan=none -- tsan native

run_case a_failing_ctest_with_no_failed_test_is_one_failure 1 "format: as .clang-format lays them out
fuzz: 0 passed, 1 failed
FAIL: 0 passed, 1 failed" "fuzz" \
    "STUB_CTEST_fuzz=100% tests passed, 0 tests failed out of 0" STUB_STATUS_fuzz=8 -- fuzz

run_case a_build_that_fails_is_one_failure_and_is_not_tested 1 "format: as .clang-format lays them out
win64: the build failed (one failure)
native: 10 passed, 0 failed
FAIL: 10 passed, 1 failed" "native" "STUB_BUILD_FAILS=win64" -- win64 native

run_case a_format_difference_is_one_failure 1 "format: files differ from .clang-format (one failure)
native: 10 passed, 0 failed
FAIL: 10 passed, 1 failed" "native" STUB_FORMAT=differs -- native

run_case an_unknown_preset_is_refused_before_anything_runs 2 "" "" -- native natve
if ! grep -qx "test: no preset natve (the presets: win64 asan tsan fuzz native)" "$scratch/stderr"; then
    failures=$((failures + 1))
    printf 'FAIL an_unknown_preset_is_refused_before_anything_runs: stderr was:\n%s\n' "$(cat "$scratch/stderr")"
fi

[ "$failures" -eq 0 ] || { printf '%d case(s) failed\n' "$failures"; exit 1; }
