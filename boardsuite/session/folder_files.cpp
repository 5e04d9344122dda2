/*
 * Tells by lower-cased names and resolved folders which files belong to the suite, and lists,
 * finds and removes them. The same name tables and the data-file test serve several functions, so
 * a name added to a table changes what they recognise. Nothing is remembered between calls: the
 * file system is looked at afresh, by lstat where a file's kind matters, so a link is judged as
 * itself. What a removal did and could not do travels in a Removal, which removalNotes turns into
 * sentences.
 */
#include "session/folder_files.h"

#include "programs/programs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace boardsuite {

namespace {

// What the programs make beside their results files, in the folder they run in: the boot
// settings' copy (every program that lists them, the monitor too), and the monitor's
// clock readings.
constexpr const char* kTemporaryFiles[] = {"thizPiz.txt", "thisSpd.txt", "MH.txt", "MH2.txt"};
// The results files of one name whoever runs them.
constexpr const char* kFixedResultsFiles[] = {"Thermwatch.txt", "Vistamark.txt"};
// The results files numbered by log: <prefix><digits>.txt.
constexpr const char* kNumberedResultsFiles[] = {"log", "logInt", "LoopsLog", "IOlog"};

// Case aside: a results folder on a FAT stick holds SUMMARY.JSON and summary.json as one.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Empty text is refused, so a prefix with no number after it does not count as a numbered name.
bool digitsOnly(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The folder as the file system has it, its missing end (a results folder not made yet)
// as given; no trailing separator.
std::string resolved(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) return folder;
  // Resolves links in the part that exists and keeps the rest. From /home/u, "results/" not made
  // yet becomes /home/u/results, the same text as "./results" gives, so folders can be compared as
  // strings.
  const std::filesystem::path full = std::filesystem::weakly_canonical(absolute, error);
  std::string text = (error ? absolute : full).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

void addOnce(std::vector<std::string>& paths, const std::string& path) {
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

}  // namespace

std::string whatIsThere(const std::string& path) {
  struct stat there{};
  // With stat, a link to nothing would give ENOENT and pass for a free path; lstat sees the link.
  // Other errors, such as a parent that is no folder, are told in words.
  if (lstat(path.c_str(), &there) != 0)
    return errno == ENOENT ? "" : std::string("cannot be looked at: ") + std::strerror(errno);
  if (S_ISREG(there.st_mode)) return "";
  if (S_ISLNK(there.st_mode)) return "is a symbolic link";
  if (S_ISFIFO(there.st_mode)) return "is a FIFO";
  if (S_ISCHR(there.st_mode) || S_ISBLK(there.st_mode)) return "is a device node";
  if (S_ISDIR(there.st_mode)) return "is a folder";
  return S_ISSOCK(there.st_mode) ? "is a socket" : "is not a regular file";
}

std::string resolvedPath(const std::string& path) {
  const std::filesystem::path file(path);
  // Only the parent is resolved, so a link in the last place keeps its own name. A bare file name
  // is taken from the current folder.
  const std::string folder = resolved(file.has_parent_path() ? file.parent_path().string() : ".");
  // The root is the one folder that still ends in a slash; dropping it gives "/a" and not "//a".
  return (folder == "/" ? "" : folder) + "/" + file.filename().string();
}

bool isResultsFolderName(const std::string& name) {
  const std::string given = lower(name);
  for (const char* report : {kLockFile, kSummaryFile, kSamplesFile, kReportFile})
    if (given == lower(report) || given == lower(report) + ".partial") return true;
  for (const char* aside : {"summary.previous.json", "samples.previous.csv", "report.previous.svg"})
    if (given == aside) return true;
  for (const char* file : kTemporaryFiles)
    if (given == lower(file)) return true;
  for (const char* file : kFixedResultsFiles)
    if (given == lower(file)) return true;
  for (const char* prefix : kNumberedResultsFiles) {
    const std::string start = lower(prefix);
    // The length test demands at least one character between prefix and ".txt": "log.txt" fails.
    // "LogInt12.TXT" leaves "int12" after "log", which is not digits, then matches at "logInt"
    // with "12".
    if (given.size() > start.size() + 4 && given.compare(0, start.size(), start) == 0 &&
        given.compare(given.size() - 4, 4, ".txt") == 0 &&
        digitsOnly(given.substr(start.size(), given.size() - start.size() - 4)))
      return true;
  }
  return isDataFileName(name);
}

bool isDataFileName(const std::string& name) {
  const std::string given = lower(name);
  // A shorter name already fails the comparison. "ztestz" alone leaves nothing after the prefix
  // and is refused.
  return given.compare(0, 6, "ztestz") == 0 && digitsOnly(given.substr(std::min<std::size_t>(6, given.size())));
}

std::string ownFileClash(const std::string& option, const std::string& path, const std::string& out,
                         const std::string& dataFolder) {
  const std::filesystem::path file(path);
  const std::string name = file.filename().string();
  const std::string folder = resolved(file.has_parent_path() ? file.parent_path().string() : ".");
  // Data file names count as results folder names too, so where both folders are the same this
  // message is the one given.
  if (folder == resolved(out) && isResultsFolderName(name))
    return option + " " + path + " is one of the results folder's own files: name another file";
  if (folder == resolved(dataFolder) && isDataFileName(name))
    return option + " " + path + " is the name of a storestress data file in " + dataFolder + ": name another file";
  return "";
}

std::vector<std::string> filesWritten(const SessionPlan& plan, const std::string& dataFolder) {
  std::vector<std::string> paths;
  // The monitor is no copy of a stage, so its file is added apart from the loop below.
  addOnce(paths, plan.out + "/" + monitorRun(1, 1).resultsFile);
  for (const char* file : kTemporaryFiles) addOnce(paths, plan.out + "/" + file);
  for (const Stage& stage : plan.stages) {
    for (const ProgramRun& run : stage.copies) {
      addOnce(paths, plan.out + "/" + run.resultsFile);
      if (run.load != "storage") continue;
      // The log number goes into each data file's path; two storage copies with the same number
      // share their paths, which are then listed once.
      for (int n = 0; n < kStorageDataFiles; ++n) addOnce(paths, storageDataFile(dataFolder, run.log, n));
    }
  }
  return paths;
}

Removal removeRegularFiles(const std::vector<std::string>& paths) {
  Removal removal;
  for (const std::string& path : paths) {
    struct stat there{};
    // A link is no file of the suite's: what it points at is never touched.
    if (lstat(path.c_str(), &there) != 0 || !S_ISREG(there.st_mode)) continue;
    // A failure is recorded with its reason and the remaining paths are still tried.
    if (unlink(path.c_str()) == 0)
      removal.removed.push_back(path);
    else
      removal.kept.push_back(path + ": " + std::strerror(errno));
  }
  return removal;
}

std::vector<std::string> dataFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  DIR* listing = opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty list as one without data files.
  if (listing == nullptr) return found;
  while (const dirent* entry = readdir(listing)) {
    const std::string path = folder + "/" + entry->d_name;
    struct stat there{};
    if (isDataFileName(entry->d_name) && lstat(path.c_str(), &there) == 0 && S_ISREG(there.st_mode))
      found.push_back(path);
  }
  closedir(listing);
  // readdir promises no order. Sorting is by text, so ztestz10 comes before ztestz2.
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> removalNotes(const Removal& removal, const std::string& whose) {
  std::vector<std::string> notes;
  if (!removal.removed.empty()) {
    // The first path's folder stands for all of them in the note, so the removed files must come
    // from one folder.
    const std::filesystem::path first(removal.removed.front());
    std::string names;
    for (const std::string& path : removal.removed)
      names += (names.empty() ? "" : ", ") + std::filesystem::path(path).filename().string();
    notes.push_back("removed the data files " + whose + " in " + first.parent_path().string() + ": " + names);
  }
  for (const std::string& kept : removal.kept) notes.push_back("could not remove " + kept);
  return notes;
}

}  // namespace boardsuite
