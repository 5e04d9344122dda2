// Where the suite's own files lie, found from the running program: the private helpers
// and the data files keep fixed places relative to the programs' folder, the same in the
// build tree and in every install (any prefix, DESTDIR, a package unpacked anywhere), so
// nothing depends on where the suite was built or installed.
#pragma once

#include <string>

namespace install {

// The folder of the running program, from the kernel's link to it; empty if unknown.
std::string runningProgramFolder();

// The private helpers' folder (the firmware stand-in), e.g. /usr/libexec/boardsuite.
std::string helpersFolder(const std::string& programFolder = runningProgramFolder());

// The data folder (the graphics test's textures), e.g. /usr/share/boardsuite; empty when
// the program's folder is unknown.
std::string dataFolder(const std::string& programFolder = runningProgramFolder());

// The path to open for a data file that a program reads by its bare name: the name as it
// stands while the current folder has the file (that copy always wins), else the copy in
// the data folder. When neither exists the bare name comes back, so that the program's
// own failure message and status stay what they are without an install.
std::string dataFile(const std::string& name, const std::string& programFolder = runningProgramFolder());

}  // namespace install
