// Which firmware tool (vcgencmd) the suite runs, decided when a program runs, not when
// the suite was built: a package built on one machine is installed on another.
#pragma once

#include "install_layout.h"

#include <string>
#include <vector>

namespace firmware {

// What a board's sensors can give: a reading outside these bounds (or not finite) is no
// reading at all, shown as not measured. Far wider than any board runs at, so that only
// a broken answer falls outside.
inline constexpr double kLowestCelsius = -60;
inline constexpr double kHighestCelsius = 200;
inline constexpr double kLowestMHz = 1;
inline constexpr double kHighestMHz = 100000;

inline bool plausibleCelsius(double celsius) { return celsius >= kLowestCelsius && celsius <= kHighestCelsius; }
inline bool plausibleMHz(double mhz) { return mhz >= kLowestMHz && mhz <= kHighestMHz; }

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
