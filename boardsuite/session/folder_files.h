// The files a session and its programs write in the results folder (and storestress in
// its data folder), by name: kept from the live outputs' paths, checked for what stands
// in their place before the session starts, and the data files a dead storestress copy
// left taken away.
#pragma once

#include "session/session_plan.h"

#include <string>
#include <vector>

namespace boardsuite {

// What stands at path where it is no regular file: "is a symbolic link", "is a FIFO",
// "is a device node", "is a folder", "is a socket"; empty for a regular file or nothing.
std::string whatIsThere(const std::string& path);

// The path with its folder resolved (realpath of the parent; a missing end as given).
std::string resolvedPath(const std::string& path);

// Whether the name is one the session or a program of the suite writes in a results
// folder: the lock, the reports with their .partial and .previous forms, every program's
// results file (log numbers of any digits) and the programs' temporary files.
bool isResultsFolderName(const std::string& name);
// Whether the name is a storestress data file's ("ztestz" and digits).
bool isDataFileName(const std::string& name);

// Why an output (--prometheus, --samples-jsonl: option names it) may not be written at
// path: it is one of the results folder's own files, or a storestress data file of the
// data folder. The folders are compared resolved (the results folder may not be made
// yet). Empty where it may.
std::string ownFileClash(const std::string& option, const std::string& path, const std::string& out,
                         const std::string& dataFolder);

// Every file the plan's copies and the monitor write, by its full path: in the results
// folder, and each storestress copy's data files in dataFolder.
std::vector<std::string> filesWritten(const SessionPlan& plan, const std::string& dataFolder);

// The regular files among the paths, removed (the names alone, never through a link);
// each is named in removed, or with why it could not be in kept.
struct Removal {
  std::vector<std::string> removed;
  std::vector<std::string> kept;
};
Removal removeRegularFiles(const std::vector<std::string>& paths);

// Every storestress data file (by its name) that is a regular file in the folder.
std::vector<std::string> dataFilesIn(const std::string& folder);

// A note naming what was removed, as "the data files <whose> in <folder>: <names>"
// preceded by "removed"; and one per file that could not be.
std::vector<std::string> removalNotes(const Removal& removal, const std::string& whose);

}  // namespace boardsuite
