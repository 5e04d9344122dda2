// The command line: L log number, S seconds per kernel (reliability mode).
#pragma once

namespace livloops {

// Examines argument positions 1 to 5 (an option in position 5 takes its value from
// position 6). Sets reliability and runSecs; returns the log number, 0 to 99.
int readOptions(int argc, const char* const* argv);

}  // namespace livloops
