/*
 * Tests what process::prepare changes in a program: its standard descriptors and its reaction to
 * signals. Each scenario runs in a child, because it closes descriptors or dies by a signal;
 * inChild gives back the exit status, or the signal's number negated.
 */
#include "child_process.h"
#include "process_setup.h"
#include "temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>

class ProcessSetup : public TempDirTest {};

TEST_F(ProcessSetup, ClosedStandardDescriptorsAreReopenedBeforeAnyFile) {
  for (int closed : {0, 1, 2}) {
    EXPECT_EQ(inChild([closed] {
                close(closed);
                process::prepare();
                // open takes the lowest free descriptor, so without the repair this file would
                // land on the closed one, and output meant for the terminal could end up in it.
                const int file = open("results.txt", O_WRONLY | O_CREAT, 0644);
                char name[64] = {};
                const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(closed)).c_str(), name, 63);
                return file > 2 && length > 0 && std::string(name, length) == "/dev/null" ? 0 : 1;
              }),
              0)
        << "descriptor " << closed;
  }
}

TEST_F(ProcessSetup, HangUpAndBrokenPipeDoNotEndTheRun) {
  EXPECT_EQ(inChild([] {
              process::prepare();
              raise(SIGHUP);
              raise(SIGPIPE);
              return 7;
            }),
            7);
}

TEST_F(ProcessSetup, InterruptAndTerminateEndAtOnceAsTheSignalDoes) {
  for (int sig : {SIGINT, SIGTERM}) {
    EXPECT_EQ(inChild([sig] {
                process::prepare();
                raise(sig);
                return 0;
              }),
              -sig);
  }
}

TEST_F(ProcessSetup, HeldSignalEndsTheProgramWhenTheHoldEnds) {
  EXPECT_EQ(inChild([] {
              process::prepare();
              {
                // The raised signal stays pending inside this block. It is delivered when hold is
                // destroyed, so the return 0 below isn't reached and the child ends with -SIGTERM.
                const process::HoldEndingSignals hold;
                raise(SIGTERM);
                // Still here: the signal waits for the hold to end.
                if (write(open("held.txt", O_WRONLY | O_CREAT, 0644), "x", 1) != 1) return 2;
              }
              return 0;
            }),
            -SIGTERM);
  EXPECT_EQ(readFile("held.txt"), "x");
}

TEST_F(ProcessSetup, SignalIgnoredByTheStarterStaysIgnored) {
  EXPECT_EQ(inChild([] {
              std::signal(SIGINT, SIG_IGN);
              process::prepare();
              raise(SIGINT);
              return 5;
            }),
            5);
}
