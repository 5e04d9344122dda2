#include "child_process.h"
#include "process_setup.h"
#include "shell_command.h"
#include "temp_dir.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

class ShellCommand : public TempDirTest {};

namespace {

// Ended (a zombie counts: whoever adopted it may be slow to reap it). A killed process
// ends only once it is next scheduled, which on a busy machine takes a while.
bool ended(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state) || state == "Z") return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

TEST_F(ShellCommand, QuotedTextReachesTheCommandAsOneWordUnchanged) {
  for (const std::string text : {"plain/path-1.txt", "two words", "it's", "$(echo no)", "semi;colon", "*"}) {
    ASSERT_EQ(shell::run("printf %s " + shell::quoted(text) + " > out.txt"), 0) << text;
    EXPECT_EQ(readFile("out.txt"), text);
  }
  EXPECT_EQ(shell::quoted("/usr/bin/vcgencmd"), "/usr/bin/vcgencmd");
}

TEST_F(ShellCommand, StatusOutputAndSilencedComplaints) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(shell::run("exit 3"), 3);
  EXPECT_EQ(shell::run("grep x /no/such/file; no-such-command-here"), 127);
  const shell::Answer answer = shell::capture("echo one; echo two >&2; echo three; exit 4");
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(answer.output, "one\nthree\n");
  EXPECT_EQ(answer.status, 4);
  EXPECT_EQ(shell::capture("cat").output, "");  // input is empty, never the program's own
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The program itself, no shell between: each word reaches it as given, its complaints
// come with its answer, and one that cannot be started gives none.
TEST_F(ShellCommand, ProgramAskedWithoutAShell) {
  const shell::Answer answer =
      shell::captureProgram({"/bin/sh", "-c", "echo \"$1\"; echo said >&2; exit 2", "sh", "$(touch made) *"});
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(answer.output, "$(touch made) *\nsaid\n");
  EXPECT_EQ(answer.status, 2);
  EXPECT_FALSE(std::ifstream("made").good());
  const shell::Answer missing = shell::captureProgram({"/no/such/tool", "get_throttled"});
  EXPECT_TRUE(missing.output.empty());
  EXPECT_NE(missing.status, 0);
}

TEST_F(ShellCommand, EndingSignalTakesTheRunningCommandAlong) {
  for (const bool capturing : {false, true}) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t program = startChild([capturing] {
      process::prepare();
      const std::string command = "echo $$ > shell.pid; sleep 30; echo late > late.txt";
      if (capturing) {
        (void)shell::capture(command);
      } else {
        (void)shell::run(command);
      }
      return 0;
    });
    while (readFile("shell.pid").empty()) usleep(10'000);
    kill(program, SIGTERM);
    const int status = waitStatus(program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    const pid_t shellPid = std::stoi(readFile("shell.pid"));
    // The shell is gone too (the kill reached its group before the program ended).
    for (int i = 0; i < 500 && !ended(shellPid); ++i) usleep(10'000);
    EXPECT_TRUE(ended(shellPid)) << "shell still running";
    std::remove("shell.pid");
  }
}

TEST_F(ShellCommand, CommandPastItsTimeIsEndedWithWhatItSaid) {
  const auto started = std::chrono::steady_clock::now();
  const shell::Answer answer = shell::capture("echo $$ > shell.pid; echo partial; exec sleep 60", 0.5);
  EXPECT_FALSE(answer.answered);
  EXPECT_EQ(answer.output, "partial\n");
  EXPECT_EQ(shell::run("sleep 60 & echo $! > sleep.pid; wait", 0.5), shell::kNoAnswer);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  // Both are gone, the one the shell started too (its whole group was ended).
  for (const char* name : {"shell.pid", "sleep.pid"}) EXPECT_TRUE(ended(std::stoi(readFile(name)))) << name;
}

// A tool's forked helper that holds the output open ends with it, and what was said by
// then is the answer, at once (waiting out the time limit would make it none).
TEST_F(ShellCommand, LeftoverOfTheCommandEndsWithIt) {
  const shell::Answer answer = shell::capture("sleep 600 & echo $! > held.pid; echo throttled=0x0", 30);
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(answer.output, "throttled=0x0\n");
  EXPECT_TRUE(ended(std::stoi(readFile("held.pid"))));
  // Without a pipe too: nothing the command started goes on writing its files.
  EXPECT_EQ(shell::run("(sleep 600; echo late > late.txt) > /dev/null & echo $! > left.pid", 30), 0);
  EXPECT_TRUE(ended(std::stoi(readFile("left.pid"))));
}

// An answer is whole when its output closes: a tool that then runs on is no silent one,
// and it is ended (with the helper it started) rather than waited for.
TEST_F(ShellCommand, AnswerEndsWhenItsOutputCloses) {
  const shell::Answer answer = shell::capture("echo $$ > tool.pid; echo throttled=0x0; exec >&-; exec sleep 600", 120);
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(answer.output, "throttled=0x0\n");
  EXPECT_EQ(answer.status, 0);
  EXPECT_TRUE(ended(std::stoi(readFile("tool.pid"))));
  // Standard error is the answer's too where it is asked: both closed, the answer is whole.
  const shell::Answer program = shell::captureProgram(
      {"/bin/sh", "-c", "echo volt=0.8800V; exec >&- 2>&-; sleep 600 & echo $! > helper.pid; wait"}, 120);
  EXPECT_TRUE(program.answered);
  EXPECT_EQ(program.output, "volt=0.8800V\n");
  EXPECT_TRUE(ended(std::stoi(readFile("helper.pid"))));
  // One that ends as it closes keeps its own status.
  EXPECT_EQ(shell::capture("echo refused; exit 2", 120).status, 2);
}

TEST_F(ShellCommand, AnswersLoseControlBytesAndStayBounded) {
  const shell::Answer nul = shell::capture("printf \"temp=45.0'C\\000garbage\\033[31m\\r\\n\\001x\\n\"");
  EXPECT_EQ(nul.output, "temp=45.0'Cgarbage[31m\nx\n");
  // A blob without end: read to its end (the tool is not held up), kept only in part.
  const shell::Answer blob = shell::capture("head -c 1000000 /dev/zero | tr '\\0' 'x'; echo; echo end", 600);
  EXPECT_TRUE(blob.answered);
  EXPECT_EQ(blob.status, 0);
  EXPECT_EQ(blob.output, std::string(shell::kMostAnswerBytes, 'x'));
  EXPECT_EQ(shell::firstLine("temp=45.0'C\nsecond\n", 64), "temp=45.0'C");
  EXPECT_EQ(shell::firstLine(std::string(100, 'y'), 64), std::string(64, 'y'));
}

TEST_F(ShellCommand, ReadableStopDescriptorEndsTheWaitAtOnce) {
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(write(stop[1], "x", 1), 1);
  shell::endWaitsWhenReadable(stop[0]);
  const auto started = std::chrono::steady_clock::now();
  const shell::Answer answer = shell::capture("echo $$ > shell.pid; exec sleep 60", 60);
  shell::endWaitsWhenReadable(-1);
  EXPECT_FALSE(answer.answered);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  const std::string pid = readFile("shell.pid");
  if (!pid.empty()) {
    EXPECT_TRUE(ended(std::stoi(pid)));
  }
  close(stop[0]);
  close(stop[1]);
  EXPECT_TRUE(shell::capture("true").answered);
}
