/*
 * Joins the folder of /proc/self/exe with relative folders fixed at compile time. Only dataFile
 * looks at the disk for what it returns; the folder functions build their paths without checking
 * that they exist.
 */
#include "install_layout.h"

#include <limits.h>
#include <unistd.h>

// Set by the build from the install directories: each folder seen from the programs'.
#ifndef SUITE_HELPERS_FROM_PROGRAMS
#define SUITE_HELPERS_FROM_PROGRAMS "../libexec/boardsuite"
#endif
#ifndef SUITE_DATA_FROM_PROGRAMS
#define SUITE_DATA_FROM_PROGRAMS "../share/boardsuite"
#endif

namespace install {

namespace {

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string runningProgramFolder() {
  char target[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", target, sizeof target - 1);
  if (length <= 0) return {};
  const std::string program(target, static_cast<std::size_t>(length));
  const auto slash = program.rfind('/');
  // A program directly under the root keeps the slash: "/prog" gives "/", while "/usr/bin/prog"
  // gives "/usr/bin".
  return slash == std::string::npos ? std::string() : program.substr(0, slash == 0 ? 1 : slash);
}

std::string helpersFolder(const std::string& programFolder) {
  return programFolder + "/" SUITE_HELPERS_FROM_PROGRAMS;
}

std::string dataFolder(const std::string& programFolder) {
  return programFolder.empty() ? std::string() : programFolder + "/" SUITE_DATA_FROM_PROGRAMS;
}

std::string dataFile(const std::string& name, const std::string& programFolder) {
  if (exists(name)) return name;
  const std::string folder = dataFolder(programFolder);
  if (folder.empty()) return name;
  const std::string installed = folder + "/" + name;
  return exists(installed) ? installed : name;
}

}  // namespace install
