/*
 * Starts real shells through process::spawn and reads back, from files and /proc, what they were
 * given: streams, folder, process group and signal state. Steps that change signal handling or
 * need a parent to die run in a separate child process, so the test program itself is left as it
 * was.
 */
#include "child_process.h"
#include "child_spawn.h"
#include "temp_dir.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

class ChildSpawn : public TempDirTest {};

TEST_F(ChildSpawn, StreamsAndFolderAreTheOnesGiven) {
  ASSERT_EQ(mkdir(path("inner").c_str(), 0755), 0);
  // Close-on-exec keeps these descriptors out of the shell, which should have them only as its
  // standard output and errors.
  const int output = open(path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int errors = open(path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  process::ChildStreams streams;
  streams.output = output;
  streams.errors = errors;
  streams.folder = path("inner");
  const pid_t child = process::spawn({"/bin/sh", "-c", "basename \"$PWD\"; echo said >&2; cat; echo end"}, streams);
  ASSERT_GT(child, 0);
  EXPECT_EQ(WEXITSTATUS(waitStatus(child)), 0);
  close(output);
  close(errors);
  EXPECT_EQ(readFile("out.txt"), "inner\nend\n");  // input is /dev/null: cat reads nothing
  EXPECT_EQ(readFile("err.txt"), "said\n");
}

TEST_F(ChildSpawn, OwnGroupDefaultSignalsNoneHeld) {
  const int status = inChild([this] {
    // Ignored and blocked signals are inherited through exec, so without a reset in spawn the
    // shell would start with all three of these.
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    const int output = open(path("status.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    process::ChildStreams streams;
    streams.output = output;
    const pid_t child = process::spawn(
        {"/bin/sh", "-c", "ps -o pid= -o pgid= -p $$ | tr -s ' ' ' '; grep -E '^Sig(Blk|Ign)' /proc/self/status"},
        streams);
    return child > 0 && WEXITSTATUS(waitStatus(child)) == 0 ? 0 : 1;
  });
  ASSERT_EQ(status, 0);
  const std::string report = readFile("status.txt");
  // The shell's own group: its process id twice.
  std::istringstream ids(report);
  std::string pid, group;
  ids >> pid >> group;
  EXPECT_EQ(pid, group) << report;
  EXPECT_NE(report.find("SigBlk:\t0000000000000000"), std::string::npos) << report;
  // SIGHUP and SIGTERM, ignored in the parent, are back to their defaults.
  const std::size_t ignored = report.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos) << report;
  // The label and its tab are 8 characters, followed by 16 hex digits. Signal n is bit n - 1:
  // SIGHUP, 1, is 0x1 and SIGTERM, 15, is 0x4000.
  const unsigned long long mask = std::stoull(report.substr(ignored + 8, 16), nullptr, 16);
  EXPECT_EQ(mask & ((1ULL << (SIGHUP - 1)) | (1ULL << (SIGTERM - 1))), 0U) << report;
}

TEST_F(ChildSpawn, MissingProgramIsNotRunAndSaysSo) {
  const pid_t child = process::spawn({path("no-such-program")});
  // Either refused at once or, where the start is not waited for, a child that could not run it.
  if (child < 0) {
    EXPECT_EQ(errno, ENOENT);
  } else {
    EXPECT_EQ(WEXITSTATUS(waitStatus(child)), 127);
  }
  EXPECT_EQ(process::spawn({}), -1);
}

TEST_F(ChildSpawn, ChildEndsWhenItsParentIsKilled) {
  const pid_t parent = startChild([this] {
    // The exec keeps the shell's process id, so the number in the file is that of the sleep.
    const pid_t child = process::spawn({"/bin/sh", "-c", "echo $$ > child.pid; exec sleep 60"});
    if (child < 0) return 1;
    // Stays until the test kills it, as a front-end killed with SIGKILL would.
    for (;;) pause();
  });
  while (readFile("child.pid").empty()) usleep(10'000);
  const pid_t child = std::stoi(readFile("child.pid"));
  kill(parent, SIGKILL);
  waitStatus(parent);
  bool gone = false;
  // Waits at most 30 s, less than the 60 s sleep, so the child ending by itself cannot pass for
  // success.
  for (int i = 0; i < 3000 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid, name, state;
    // A zombie counts as gone: it has ended and merely waits to be reaped by whichever process
    // adopted it.
    gone = !(stat >> pid >> name >> state) || state == "Z";
    if (!gone) usleep(10'000);
  }
  EXPECT_TRUE(gone) << "the child outlived its parent";
}
