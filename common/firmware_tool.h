// Which firmware tool (vcgencmd) the suite runs, decided when a program runs, not when
// the suite was built: a package built on one machine is installed on another.
#pragma once

#include "install_layout.h"

#include <string>
#include <vector>

namespace firmware {

// Where the board's own tool is installed on the releases the suite knows.
inline const std::vector<std::string> kBoardTools = {"/usr/bin/vcgencmd", "/opt/vc/bin/vcgencmd"};

// The suite's own stand-in, a private helper kept at a fixed place relative to the
// programs (in the build tree and in any install alike).
std::string standinPath(const std::string& programFolder = install::runningProgramFolder());

// The board's tool where it exists (the fixed places first, then the search path), else
// the stand-in. The arguments are for tests; the defaults are the machine's.
std::string toolPath(const std::vector<std::string>& boardTools = kBoardTools,
                     const char* searchPath = nullptr, const std::string& programFolder = install::runningProgramFolder());

}  // namespace firmware
