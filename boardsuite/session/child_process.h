// The programs started as separate processes: each in its own process group (so a stop
// takes its shell commands along), in the results folder, with no input (a " Press
// Enter" wait ends at once), its console and its complaints kept in unnamed files (the
// console tells that its banner is written even where its results file cannot hold it).
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace boardsuite {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  // Starts command (program and arguments) in folder; false when it could not be started.
  bool start(const std::vector<std::string>& command, const std::string& folder);

  bool running() const { return pid_ > 0 && !status_; }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Looks whether it has ended, without waiting (wait: until it has).
  bool ended(bool wait = false);

  // Asks it to end (SIGTERM to its group), without waiting.
  void askToEnd();
  // Asks it to end as askToEnd does; after grace seconds it is killed. Waits for it.
  void stop(double graceSeconds = 5);

  // The exit status, or 128 + signal; none while it runs.
  std::optional<int> status() const { return status_; }
  bool endedBySignal() const { return signal_ != 0; }
  int signal() const { return signal_; }
  // Whether it ended because the front-end stopped it.
  bool stoppedHere() const { return stoppedHere_; }

  // What it wrote on standard error, so far.
  std::string complaints() const;
  // The start of what it wrote on standard output, so far, up to most bytes.
  std::string console(std::size_t most = 16384) const;

 private:
  pid_t pid_ = -1;
  int errorsFd_ = -1;
  int consoleFd_ = -1;
  std::optional<int> status_;
  int signal_ = 0;
  bool stoppedHere_ = false;
};

}  // namespace boardsuite
