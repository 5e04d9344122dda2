// Stopping a session: Ctrl-C and SIGTERM caught as a flag the session looks at (instead
// of ending the process at once), the waits they wake, and the stop pipe that ends the
// sampler's waits, and its tool's, at once.
#pragma once

namespace boardsuite {

// Ctrl-C and SIGTERM from here on set a flag the session looks at, and wake its waits.
void catchEndingSignals();
bool endingSignalCame();
// The signal that came (SIGINT or SIGTERM), 0 when none.
int endingSignal();

// Waits up to seconds, or until a signal (an ending one, or a child that ended) comes.
void pauseUntilSignal(double seconds);

// A pipe whose read end becomes readable once the session stops.
class StopPipe {
 public:
  StopPipe();
  ~StopPipe();
  StopPipe(const StopPipe&) = delete;
  StopPipe& operator=(const StopPipe&) = delete;

  void stop() const;
  bool stopped(int waitMs = 0) const;

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace boardsuite
