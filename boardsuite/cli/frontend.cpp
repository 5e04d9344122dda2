#include "cli/frontend.h"

#include "card_lines.h"
#include "cli/command_line.h"
#include "compare/compare.h"
#include "judge/board_identity.h"
#include "report/session_report.h"
#include "ram_folder.h"
#include "results_file.h"
#include "sysfs_files.h"
#include "session/folder_files.h"
#include "session/live_outputs.h"
#include "session/live_status.h"
#include "session/run_session.h"
#include "session/session_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace boardsuite {

namespace {

// Every program the plan needs lies beside the front-end: otherwise nothing is started.
bool programsThere(const SessionPlan& plan) {
  std::vector<std::string> programs = {"Thermwatch"};
  for (const Stage& stage : plan.stages)
    for (const ProgramRun& run : stage.copies) programs.push_back(run.program);
  for (const std::string& program : programs) {
    if (access(programPath(program).c_str(), X_OK) != 0) {
      std::fprintf(stderr, "boardsuite: %s is missing: build or install the suite's programs beside boardsuite\n",
                   programPath(program).c_str());
      return false;
    }
  }
  return true;
}

// A folder that cannot be made or used is refused with the reason (a loop of symbolic
// links, a name too long, no permission), never with an exception.
bool folderReady(std::string& out) {
  std::error_code error;
  std::filesystem::create_directories(out, error);
  struct stat folder{};
  if (!error && stat(out.c_str(), &folder) != 0) error.assign(errno, std::generic_category());
  if (!error && !S_ISDIR(folder.st_mode)) error.assign(ENOTDIR, std::generic_category());
  if (!error && access(out.c_str(), W_OK | X_OK) != 0) error.assign(errno, std::generic_category());
  std::filesystem::path absolute;
  if (!error) absolute = std::filesystem::absolute(out, error);
  if (error) {
    std::fprintf(stderr, "boardsuite: cannot use the results folder %s: %s\n", out.c_str(),
                 std::strerror(error.value()));
    return false;
  }
  out = absolute.lexically_normal().string();
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return true;
}

// Where storestress' copies write their data files.
const std::string& dataFolder(const Request& request) {
  return request.storage.folder.empty() ? request.out : request.storage.folder;
}

int storageCopies(const SessionPlan& plan) {
  int copies = 0;
  for (const Stage& stage : plan.stages)
    for (const ProgramRun& run : stage.copies) copies += run.load == "storage" ? 1 : 0;
  return copies;
}

// The live outputs lie beside the session's own files, never on one: a metrics file
// renamed over the lock would free the folder for a second session, one over a results
// file would take a program's record.
bool outputsApart(const Request& request) {
  const std::string& data = dataFolder(request);
  const std::string clashes[] = {
      request.prometheus.empty() ? "" : ownFileClash("--prometheus", request.prometheus, request.out, data),
      request.samplesJsonl.empty() || request.samplesJsonl == "-"
          ? ""
          : ownFileClash("--samples-jsonl", request.samplesJsonl, request.out, data)};
  for (const std::string& clash : clashes) {
    if (clash.empty()) continue;
    std::fprintf(stderr, "boardsuite: %s\n", clash.c_str());
    return false;
  }
  if (request.prometheus.empty() || request.samplesJsonl.empty() || request.samplesJsonl == "-") return true;
  const std::string metrics = resolvedPath(request.prometheus);
  const std::string samples = resolvedPath(request.samplesJsonl);
  if (samples != metrics && samples != metrics + ".partial") return true;
  std::fprintf(stderr, "boardsuite: --samples-jsonl %s is where --prometheus writes: give each a file of its own\n",
               request.samplesJsonl.c_str());
  return false;
}

// What the copies and the monitor write in the folders they are given is opened by name:
// a link, FIFO, device or folder there would take their records elsewhere or hold them up.
// Each is named, and the session is refused: what stands there is not the suite's to take.
bool entriesSound(const SessionPlan& plan, const std::string& data) {
  bool sound = true;
  for (const std::string& path : filesWritten(plan, data)) {
    const std::string there = whatIsThere(path);
    if (there.empty()) continue;
    std::fprintf(stderr, "boardsuite: %s %s where the session writes a file of its own: move it away first\n",
                 path.c_str(), there.c_str());
    sound = false;
  }
  return sound;
}

// The data files a storestress copy removes at its end, left in the data folder by a copy
// or a session killed on the way. Only the names this session's own copies are about to
// write are taken: those would be overwritten anyway, while another log number's files
// may be a session beside this one on the same --folder. They are removed, said in the
// notes, and the room they took is free again.
std::vector<std::string> earlierDataFilesRemoved(const Request& request, const SessionPlan& plan) {
  if (storageCopies(plan) == 0) return {};
  const std::string& folder = dataFolder(request);
  std::vector<std::string> ours;
  for (const Stage& stage : plan.stages)
    for (const ProgramRun& run : stage.copies)
      if (run.load == "storage")
        for (int n = 0; n < kStorageDataFiles; ++n) ours.push_back(storageDataFile(folder, run.log, n));
  std::vector<std::string> left;
  for (const std::string& path : dataFilesIn(folder))
    if (std::find(ours.begin(), ours.end(), path) != ours.end()) left.push_back(path);
  return removalNotes(removeRegularFiles(left), "an earlier session left");
}

// Each storestress copy checks the free space for its own four files only, before any
// is written: copies started side by side would each find room and then fill the device
// together. The front-end checks for them all, as the program does (with the blocks kept
// for root, 10 MB to spare).
bool roomForDataFiles(const Request& request, const SessionPlan& plan) {
  const int copies = storageCopies(plan);
  if (copies == 0) return true;
  const std::string& folder = dataFolder(request);
  struct statvfs device{};
  if (statvfs(folder.c_str(), &device) != 0) {
    std::fprintf(stderr, "boardsuite: cannot find the free space of %s\n", folder.c_str());
    return false;
  }
  const double freeMbytes = static_cast<double>(device.f_frsize) * static_cast<double>(device.f_bfree) / 1048576.0;
  const double needed = copies * 4 * storageFileMbytes(request.storage) + 10;
  if (freeMbytes < needed) {
    std::fprintf(stderr, "boardsuite: the data files of %d storestress %s need %.0f MB in %s, which has %.0f MB free\n",
                 copies, copies == 1 ? "copy" : "copies", needed, folder.c_str(), freeMbytes);
    return false;
  }
  return true;
}

// The card check's folder, refused before anything starts where no card can be checked
// there: a folder on RAM (filling it fills the memory), a link (the check writes nothing
// through one), anything but a folder it may write in.
bool cardFolderSound(Request& request) {
  if (request.command != "card") return true;
  std::string& folder = request.card.folder;
  if (folder.empty()) folder = request.out;
  struct stat there{};
  const char* problem = nullptr;
  std::string why;
  if (lstat(folder.c_str(), &there) != 0)
    why = errno == ENOENT ? "does not exist" : std::string("cannot be looked at: ") + std::strerror(errno);
  else if (S_ISLNK(there.st_mode))
    problem = "is a symbolic link: give the folder itself (the check writes nothing through a link)";
  else if (!S_ISDIR(there.st_mode))
    problem = "is not a folder";
  else if (access(folder.c_str(), W_OK | X_OK) != 0)
    why = std::string("cannot be written: ") + std::strerror(errno);
  if (problem != nullptr) why = problem;
  if (!why.empty()) {
    std::fprintf(stderr, "boardsuite: card: the folder %s %s\n", folder.c_str(), why.c_str());
    return false;
  }
  if (const auto ram = card::ramFileSystem(folder)) {
    std::fprintf(stderr, "boardsuite: card: %s (%s is on %s)\n", card::kOnRam, folder.c_str(), ram->c_str());
    return false;
  }
  return true;
}

// The results folder is one session's at a time: two would reuse the same log numbers and
// write over each other's reports. The lock is held (the descriptor kept open, never
// passed to a child) until the process ends, however it ends; the file holds the
// session's process id, to name it to a second one.
bool folderLocked(const std::string& out) {
  const std::string path = out + "/" + kLockFile;
  // Never through a symbolic link, nor onto what is not a plain file (as root the lock's
  // pid would overwrite the target); O_NONBLOCK: a FIFO put there does not hold the start.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  struct stat lock{};
  if (fd < 0 || fstat(fd, &lock) != 0 || !S_ISREG(lock.st_mode)) {
    const std::string why = fd >= 0       ? std::string(kLockFile) + " is not a plain file"
                            : errno == ELOOP ? std::string(kLockFile) + " is a symbolic link"
                                             : std::string(std::strerror(errno));
    if (fd >= 0) close(fd);
    std::fprintf(stderr, "boardsuite: cannot lock the results folder %s: %s\n", out.c_str(), why.c_str());
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    char pid[32] = {};
    const ssize_t got = pread(fd, pid, sizeof pid - 1, 0);
    const long holder = got > 0 ? std::strtol(pid, nullptr, 10) : 0;
    if (error == EWOULDBLOCK && holder > 0)
      std::fprintf(stderr, "boardsuite: the results folder %s is in use by the session of process %ld\n", out.c_str(),
                   holder);
    else if (error == EWOULDBLOCK)
      std::fprintf(stderr, "boardsuite: the results folder %s is in use by another session\n", out.c_str());
    else
      std::fprintf(stderr, "boardsuite: cannot lock the results folder %s: %s\n", out.c_str(), std::strerror(error));
    close(fd);
    return false;
  }
  const std::string text = std::to_string(getpid()) + "\n";
  // Only a name for a second session's message: a failed write costs nothing else, and a
  // full disk is said by the reports' own writes.
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, text.data(), text.size(), 0);
  return true;
}

// A session leaves its reports at its end only: one killed on the way (kill -9, a power
// cut) would leave the earlier session's beside its own logs, read as its result. They
// are moved aside as the session starts, under names no reader takes for this one's.
bool earlierReportsSetAside(const std::string& out) {
  static constexpr const char* kAside[][2] = {{kSummaryFile, "summary.previous.json"},
                                              {kSamplesFile, "samples.previous.csv"},
                                              {kReportFile, "report.previous.svg"}};
  for (const auto& [name, aside] : kAside) {
    const std::string from = out + "/" + name;
    struct stat file{};
    // Something else by that name (a folder) is left: the report's write says it.
    if (lstat(from.c_str(), &file) != 0 || !(S_ISREG(file.st_mode) || S_ISLNK(file.st_mode))) continue;
    if (std::rename(from.c_str(), (out + "/" + aside).c_str()) != 0) {
      std::fprintf(stderr, "boardsuite: cannot move the earlier session's %s aside: %s\n", from.c_str(),
                   std::strerror(errno));
      return false;
    }
  }
  return true;
}

// The reports, and the verdict's line last whatever became of them: the status the
// process ends with.
int reportSession(SessionReport& report, FILE* say, LiveOutputs& outputs) {
  const Request& request = report.request;
  const std::string verdict = verdictLine(report);
  const int verdictExit = verdictStatus(report);
  int status = verdictExit;
  try {
    if (!request.quiet) std::fputs(verdictText(report).c_str(), say);
    std::fflush(say);
    // Before summary.json, which records the status a failed write of it gives too.
    if (outputs.wantsMetrics()) outputs.writeMetrics(finalState(report));
    outputs.finish();
    writeReportFiles(report, verdictExit);
    status = endStatus(report, verdictExit);
    std::string written;
    for (const char* name : {kSummaryFile, kSamplesFile, kReportFile}) {
      const std::string path = request.out + "/" + name;
      if (std::find(report.unwritten.begin(), report.unwritten.end(), path) == report.unwritten.end())
        written += (written.empty() ? "" : ", ") + path;
    }
    if (!written.empty() && !request.quiet) std::fprintf(say, " Reports: %s\n", written.c_str());
  } catch (const std::exception& error) {
    std::fflush(say);
    std::fprintf(stderr, "boardsuite: %s\n", error.what());
    status = endStatus(report, verdictExit, true);
  }
  // The verdict is the console's last line.
  std::fputs(verdict.c_str(), say);
  std::fflush(say);
  return status;
}

// A mix's Vistamark draws off screen where no display is set: the load is the graphics
// processor's either way, and a board without a desktop still gets it.
bool noDisplaySet() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "EGL_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return false;
  }
  return true;
}

// A storestress copy that did not run to its end (killed, or stopped without its last
// line) may leave its data files: they are removed (regular files alone), and said.
std::vector<std::string> deadCopiesFilesRemoved(const SessionReport& report) {
  std::vector<std::string> notes;
  for (const CopyRecord& copy : report.record.copies) {
    if (copy.run.load != "storage" || !copy.started) continue;
    if (copy.signal == 0 && copy.text && copy.run.read != nullptr && copy.run.read(*copy.text, 0).complete) continue;
    std::vector<std::string> files;
    for (int n = 0; n < kStorageDataFiles; ++n)
      files.push_back(storageDataFile(dataFolder(report.request), copy.run.log, n));
    for (const std::string& note : removalNotes(removeRegularFiles(files), copy.run.label + " left"))
      notes.push_back(note);
  }
  return notes;
}

int runSessionFrontend(int argc, const char* const* argv) {
  CommandLine commandLine = readCommandLine(argc, argv);
  if (!commandLine.request) return commandLine.status;
  Request request = *commandLine.request;
  if (request.command == "compare") return runCompare(request.sessions, request.out);
  if (request.command == "mix" && request.mix.graphics > 0 && noDisplaySet()) request.graphics.offScreen = true;
  if (!outputsApart(request) || !folderReady(request.out) || !cardFolderSound(request) || !folderLocked(request.out))
    return kNotMade;

  BoardIdentity board = identifyBoard("", sensors::sysfsRoot());
  // As nproc counts: a session started under taskset or in a cgroup's cpuset runs one copy
  // per processor it may use, not per online one.
  const int cores = usableCores();
  board.usableCpus = cores;
  const SessionPlan plan = planSession(request, cores > 0 ? cores : board.onlineCores);
  if (!intervalFits(plan) || !programsThere(plan) || !entriesSound(plan, dataFolder(request))) return kNotMade;
  const std::vector<std::string> removedBefore = earlierDataFilesRemoved(request, plan);
  if (!roomForDataFiles(request, plan) || !earlierReportsSetAside(request.out)) {
    for (const std::string& note : removedBefore) std::fprintf(stderr, "boardsuite: %s\n", note.c_str());
    return kNotMade;
  }

  // Read by Mesa's EGL (and the display stand-in beside Vistamark) alone: the other
  // programs inherit it and never look at it.
  if (request.graphics.offScreen) setenv("EGL_PLATFORM", "surfaceless", 1);

  catchEndingSignals();
  // Samples on standard output leave it to them alone: all the console says goes to
  // standard error, the verdict too.
  FILE* const say = request.samplesJsonl == "-" ? stderr : stdout;
  const StatusConsole::Mode mode = request.quiet                ? StatusConsole::Mode::quiet
                                   : isatty(fileno(say)) != 0 ? StatusConsole::Mode::terminal
                                                                : StatusConsole::Mode::plain;
  StatusConsole console(mode, request.statusEvery, say);
  LiveOutputs outputs(request.prometheus, request.samplesJsonl, request.statusEvery);
  outputs.command = request.command;
  outputs.label = sessionLabel(request.label, request.out);
  if (!request.quiet) {
    std::fprintf(say, " boardsuite %s: %zu %s, results in %s; Ctrl-C stops it and still writes the verdict\n",
                 request.command.c_str(), plan.stages.size(), plan.stages.size() == 1 ? "stage" : "stages",
                 request.out.c_str());
    std::fflush(say);
  }
  SessionReport report =
      makeReport(request, board, runSession(plan, "", request.toolTimeLimit, &console, &outputs));
  std::vector<std::string>& notes = report.verdict.notes;
  notes.insert(notes.end(), removedBefore.begin(), removedBefore.end());
  for (const std::string& note : deadCopiesFilesRemoved(report)) notes.push_back(note);
  return reportSession(report, say, outputs);
}

}  // namespace

int runFrontend(int argc, const char* const* argv) {
  try {
    return runSessionFrontend(argc, argv);
  } catch (const std::exception& error) {
    // What the console was given comes first.
    std::fflush(stdout);
    std::fprintf(stderr, "boardsuite: %s\n", error.what());
    return endingSignalCame() ? kInterrupted : kNotMade;
  }
}

}  // namespace boardsuite
