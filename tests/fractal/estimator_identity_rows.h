// The identity test's inputs and expected bits as rows of a table, one a
// line, so that a result that moves is named with its input, the bits it
// had and the bits it has, and so that a change that moves bits on purpose
// shows in review which rows it moved:
//   index x y z N limit -> bits value
// with the inputs as %.17g (read back exactly) and the result as its 64
// bits (every not-a-number one pattern) and, for reading, as %.17g.
#pragma once

#include <string>

namespace estimator_identity {

// The table file the tests compare with (set by main).
extern std::string rowsPath;
// The hashes file, for the rows' agreement with it.
extern std::string hashesPath;

// Writes the table afresh from this build's results; false when it cannot.
bool writeRows(const std::string& path);

}  // namespace estimator_identity
