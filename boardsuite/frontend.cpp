#include "frontend.h"

#include "board_identity.h"
#include "command_line.h"
#include "compare.h"
#include "live_outputs.h"
#include "live_status.h"
#include "results_file.h"
#include "run_session.h"
#include "session_plan.h"
#include "session_report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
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

bool folderReady(std::string& out) {
  std::error_code error;
  std::filesystem::create_directories(out, error);
  if (!std::filesystem::is_directory(out) || access(out.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr, "boardsuite: cannot use the results folder %s\n", out.c_str());
    return false;
  }
  out = std::filesystem::absolute(out).lexically_normal().string();
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return true;
}

// Each storestress copy checks the free space for its own four files only, before any
// is written: copies started side by side would each find room and then fill the device
// together. The front-end checks for them all, as the program does (with the blocks kept
// for root, 10 MB to spare).
bool roomForDataFiles(const Request& request, const SessionPlan& plan) {
  int copies = 0;
  for (const Stage& stage : plan.stages) copies += stage.name == "storage" ? static_cast<int>(stage.copies.size()) : 0;
  if (copies == 0) return true;
  const std::string& folder = request.storage.folder.empty() ? request.out : request.storage.folder;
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

// The results folder is one session's at a time: two would reuse the same log numbers and
// write over each other's reports. The lock is held (the descriptor kept open, never
// passed to a child) until the process ends, however it ends; the file holds the
// session's process id, to name it to a second one.
bool folderLocked(const std::string& out) {
  const std::string path = out + "/" + kLockFile;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "boardsuite: cannot lock the results folder %s: %s\n", out.c_str(), std::strerror(errno));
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
  // Only a name for a second session's message: a failed write costs nothing else.
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, text.data(), text.size(), 0);
  return true;
}

}  // namespace

int runFrontend(int argc, const char* const* argv) {
  CommandLine commandLine = readCommandLine(argc, argv);
  if (!commandLine.request) return commandLine.status;
  Request request = *commandLine.request;
  if (request.command == "compare") return runCompare(request.sessions, request.out);
  if (!folderReady(request.out) || !folderLocked(request.out)) return kNotMade;

  const BoardIdentity board = identifyBoard();
  // As nproc counts: a session started under taskset or in a cgroup's cpuset runs one copy
  // per processor it may use, not per online one.
  const int cores = usableCores();
  const SessionPlan plan = planSession(request, cores > 0 ? cores : board.onlineCores);
  if (!intervalFits(plan) || !programsThere(plan) || !roomForDataFiles(request, plan)) return kNotMade;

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
  const SessionReport report =
      makeReport(request, board, runSession(plan, "", shell::kTimeLimitSeconds, &console, &outputs));

  if (!request.quiet) std::fputs(verdictText(report).c_str(), say);
  // Before summary.json, which records the status a failed write of it gives too.
  if (outputs.wantsMetrics()) outputs.writeMetrics(finalState(report));
  outputs.finish();
  const int status = verdictStatus(report, results::failed());
  const bool written = writeReportFiles(report, status);
  if (written && !request.quiet) {
    std::fprintf(say, " Reports: %s/%s, %s/%s, %s/%s\n", request.out.c_str(), kSummaryFile, request.out.c_str(),
                 kSamplesFile, request.out.c_str(), kReportFile);
  }
  // The verdict is the console's last line.
  const bool writeFailed = !written || results::failed();
  std::fputs(verdictLine(report, writeFailed).c_str(), say);
  std::fflush(say);
  return verdictStatus(report, writeFailed);
}

}  // namespace boardsuite
