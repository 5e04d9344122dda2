// The live outputs on real files, FIFOs and links: paths refused before the session
// starts, the metrics file replaced whole and readable by the collector, and the sample
// stream that never waits for its reader.
#include "results_file.h"
#include "session/live_outputs.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using namespace boardsuite;

namespace {

// Fixture for the tests below: each one works in its own temporary folder, and the helpers make
// FIFOs there, read back what a reader got and build the expected message.
class LiveFiles : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A failure one test records would still stand in the next, where results::failed() is
    // expected to be false, so it is cleared before each test.
    results::resetForTests();
    // As the front-end does: a reader that went away is a failed write, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    // A wait on a FIFO is the fault: it ends the test instead of holding it up.
    alarm(120);
  }
  void TearDown() override {
    // Cancels the pending alarm, whose default action would kill the whole test program later on.
    // SIGPIPE stays ignored from one test to the next.
    alarm(0);
    TempDirTest::TearDown();
  }

  // Makes the FIFO and gives back its full path. EXPECT is used because ASSERT cannot stand in a
  // function that returns a value, so a failed mkfifo is reported and the path is returned all the
  // same.
  std::string fifo(const std::string& name) {
    EXPECT_EQ(mkfifo(path(name).c_str(), 0644), 0) << std::strerror(errno);
    return path(name);
  }

  // What the reader has been given so far.
  static std::string drain(int fd) {
    // Reads until read() gives 0 (no writer left) or -1. The descriptor must be non-blocking: then
    // an empty pipe whose writer is still open ends the loop with EAGAIN instead of holding the
    // test up.
    std::string text;
    char chunk[65536];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
    return text;
  }

  // The tests compare this with all of stderr, so a match also shows that the message came just
  // once.
  static std::string said(const char* what, const std::string& where) {
    return "boardsuite: " + where + ": " + what + "\n";
  }
};

// parse() throws on a line that is cut or run together with another, which fails the test that
// calls it.
double secondsOf(const std::string& line) { return nlohmann::json::parse(line)["seconds"].get<double>(); }

// A state whose sample line grows with the number of copies: each name carries 40 extra
// characters, so 80 copies make a line longer than two small pipes hold.
LiveState sampleState(int copies = 1) {
  LiveState state;
  state.phase = "load";
  state.stage = "memory";
  for (int i = 0; i < copies; ++i)
    state.copies.push_back({"memory", "intstress L" + std::to_string(i + 1) + std::string(40, 'x'), "MB/s", 812.0, 0});
  return state;
}

}  // namespace

TEST_F(LiveFiles, PathsCheckedBeforeTheStart) {
  writeFile("file", "old\n");
  ASSERT_EQ(symlink(path("file").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
  fifo("fifo");
  const struct {
    std::string name;
    // True asks about the path as a stream, where a FIFO will do; false asks about it as the
    // metrics file, where it will not.
    bool fifo;
    std::string problem;
  } cases[] = {{"new.prom", false, ""},
               {"file", false, ""},
               {"file", true, ""},
               {"fifo", true, ""},
               {"-", true, ""},
               {"fifo", false, path("fifo") + " is not a regular file"},
               {"dir", true, path("dir") + " is neither a regular file nor a FIFO"},
               {"link", false, path("link") + " is a symbolic link: name the file itself"},
               {"link", true, path("link") + " is a symbolic link: name the file itself"},
               {"missing/x.prom", false, "cannot use the folder " + path("missing") + ": No such file or directory"},
               {"file/x.jsonl", true, "cannot use the folder " + path("file") + ": Not a directory"},
               {"dir/", false, "'" + path("dir/") + "' names a folder, not a file"},
               {"", false, "the path is empty: name a file, or leave the option out"},
               {"", true, "the path is empty: name a file, or leave the option out"}};
  for (const auto& c : cases) {
    // "-" and the empty path are handed over as they are; joined to the temporary folder they
    // would become ordinary paths and their own cases would go untested.
    const std::string given = c.name == "-" || c.name.empty() ? c.name : path(c.name);
    EXPECT_EQ(outputPathProblem(given, c.fifo), c.problem) << c.name << (c.fifo ? " as a stream" : "");
  }
  // A bare name lies in the current folder.
  EXPECT_EQ(outputPathProblem("new.prom", false), "");
  // Making a device node takes root, so this part is left out for other users.
  if (geteuid() == 0) {
    ASSERT_EQ(mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_EQ(outputPathProblem(path("null"), false), path("null") + " is not a regular file");
    EXPECT_EQ(outputPathProblem(path("null"), true), path("null") + " is neither a regular file nor a FIFO");
  }
}

TEST_F(LiveFiles, MetricsFileReplacedWholeAndReadableByAll) {
  writeFile("victim", "kept\n");
  // Left by a killed session, or put there: taken away, never written through.
  ASSERT_EQ(symlink(path("victim").c_str(), path("m.prom.partial").c_str()), 0);
  // Under this umask a file created in the usual way would end as 0600, unreadable to a collector
  // running as another user. The 0644 expected below shows that the mode does not depend on it.
  const mode_t before = umask(077);
  LiveOutputs outputs(path("m.prom"), "", 1);
  LiveState state;
  state.command = "burnin";
  outputs.writeMetrics(state);
  // The umask belongs to the whole process, so it is put back before the checks, where an ASSERT
  // could leave the test early.
  umask(before);
  struct stat written{};
  // lstat does not follow links: a symbolic link put in place of the file would show as one.
  ASSERT_EQ(lstat(path("m.prom").c_str(), &written), 0);
  EXPECT_TRUE(S_ISREG(written.st_mode));
  EXPECT_EQ(written.st_mode & 07777, 0644u);
  EXPECT_EQ(readFile("m.prom"), prometheusText(state));
  EXPECT_EQ(readFile("victim"), "kept\n");
  EXPECT_NE(lstat(path("m.prom.partial").c_str(), &written), 0) << "no temporary file is left";
  EXPECT_FALSE(results::failed());
}

TEST_F(LiveFiles, MetricsNeverReplaceWhatIsNoRegularFile) {
  // The path turned into something else after the start's check: said as it is, once.
  writeFile("victim", "kept\n");
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    mode_t type;
  } cases[] = {
      {"a symbolic link", [&](const std::string& at) { ASSERT_EQ(symlink(path("victim").c_str(), at.c_str()), 0); },
       S_IFLNK},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, S_IFIFO},
      {"a folder", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0755), 0); }, S_IFDIR},
      {"a device node",
       [](const std::string& at) { ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); }, S_IFCHR},
  };
  for (const auto& c : cases) {
    // Without root the node cannot be made, so only this case is passed over.
    if (c.type == S_IFCHR && geteuid() != 0) continue;
    // Cleared for each case: a failure kept from the first would satisfy the check in all that
    // follow.
    results::resetForTests();
    // Drops the leading "a ", so "a FIFO" gives "FIFO.prom" and each case has a path of its own.
    const std::string metrics = path(std::string(c.what).substr(2) + ".prom");
    LiveOutputs outputs(metrics, "", 1);
    outputs.writeMetrics(LiveState{});  // a regular file first, as at the start
    // Succeeds only if the first write left a file there, which shows the outputs worked before
    // the path changed.
    ASSERT_EQ(unlink(metrics.c_str()), 0);
    c.make(metrics);
    testing::internal::CaptureStderr();
    // Two writes fail here, yet the text expected below holds one message: the second failure is
    // not said again.
    outputs.writeMetrics(LiveState{});
    outputs.writeMetrics(LiveState{});
    const std::string err = testing::internal::GetCapturedStderr();
    struct stat there{};
    ASSERT_EQ(lstat(metrics.c_str(), &there), 0);
    EXPECT_EQ(there.st_mode & S_IFMT, c.type) << c.what << " is left in its place";
    // Named by its full path, once.
    EXPECT_EQ(err, std::string(program_invocation_short_name) + ": cannot write " + metrics + ": it is " + c.what +
                       "\n");
    EXPECT_TRUE(results::failed());
    EXPECT_NE(lstat((metrics + ".partial").c_str(), &there), 0) << "no temporary file is left";
  }
  // A write that followed the symbolic link would have changed this file.
  EXPECT_EQ(readFile("victim"), "kept\n");
}

TEST_F(LiveFiles, StreamFileMadeAnewEachLineThereAtOnce) {
  // Old content that must be gone after the first sample: the file is emptied for the session,
  // then each line is added to it.
  writeFile("samples.jsonl", "the last session's\n");
  LiveOutputs outputs("", path("samples.jsonl"), 1);
  outputs.writeSample(1, sampleState());
  // Read while the stream is still open: nothing waits in a buffer.
  EXPECT_EQ(readFile("samples.jsonl"), sampleJson(1, sampleState()) + "\n");
  outputs.writeSample(2, sampleState());
  EXPECT_EQ(readFile("samples.jsonl"), sampleJson(1, sampleState()) + "\n" + sampleJson(2, sampleState()) + "\n");
}

TEST_F(LiveFiles, FifoNobodyReadsCostsLinesNotAWait) {
  const std::string stream = fifo("samples");
  // Capturing starts before the outputs are made, so a message from the constructor counts as
  // well.
  testing::internal::CaptureStderr();
  LiveOutputs outputs("", stream, 1);
  outputs.writeSample(1, sampleState());
  outputs.writeSample(2, sampleState());
  // A reader that comes later has the lines from then on.
  const int reader = open(stream.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  outputs.writeSample(3, sampleState());
  // Only the third line arrives: the first two were dropped, not kept for a later reader.
  EXPECT_EQ(drain(reader), sampleJson(3, sampleState()) + "\n");
  outputs.finish();
  close(reader);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            said("nobody reads it, its lines are left out until someone does", stream));
  EXPECT_FALSE(results::failed()) << "a reader is no record";
}

TEST_F(LiveFiles, FifoReaderThatStallsIsNotWaitedFor) {
  const std::string stream = fifo("samples");
  const int reader = open(stream.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  testing::internal::CaptureStderr();
  LiveOutputs outputs("", stream, 1);
  // The pipe full to its last byte, as a reader that stopped reading leaves it.
  const int filler = open(stream.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  std::size_t filled = 0;
  // The write that finds no room fails with EAGAIN and ends the loop. The bytes are counted as
  // they go in, so the test does not depend on the pipe's size.
  for (ssize_t wrote; (wrote = write(filler, block.data(), block.size())) > 0;) filled += static_cast<std::size_t>(wrote);
  close(filler);
  outputs.writeSample(1, sampleState());
  outputs.writeSample(2, sampleState());
  // Nothing but the filler comes out, so neither sample left even a part of itself in the full
  // pipe.
  EXPECT_EQ(drain(reader), std::string(filled, 'x'));
  outputs.writeSample(3, sampleState());
  EXPECT_EQ(drain(reader), sampleJson(3, sampleState()) + "\n");
  outputs.finish();
  close(reader);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            said("its reader does not keep up, lines are left out while it does not", stream));
  EXPECT_FALSE(results::failed());
}

TEST_F(LiveFiles, FifoReaderThatFallsBehindGetsWholeLines) {
  const std::string stream = fifo("samples");
  const int reader = open(stream.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The smallest pipe, and lines longer than it: a line goes out in parts.
  ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  const LiveState wide = sampleState(80);
  // A line of more than 8192 bytes needs at least three fills of a 4096-byte pipe, so a reader
  // that empties it every other second cannot keep up with a line a second.
  ASSERT_GT(sampleJson(0, wide).size(), 4096u * 2);
  testing::internal::CaptureStderr();
  std::string got;
  {
    // The inner block ends the outputs before the captured text is taken and the reader closed.
    LiveOutputs outputs("", stream, 1);
    for (int second = 1; second <= 12; ++second) {
      outputs.writeSample(second, wide);
      if (second % 2 == 0) got += drain(reader);
    }
    got += drain(reader);
  }
  testing::internal::GetCapturedStderr();
  close(reader);
  std::vector<double> seconds;
  std::size_t from = 0;
  // Only text closed by a newline is taken as a line; a last one still unfinished when the reading
  // stops is passed over.
  for (std::size_t end; (end = got.find('\n', from)) != std::string::npos; from = end + 1)
    seconds.push_back(secondsOf(got.substr(from, end - from)));
  // With one line alone, nothing would show that a new line starts cleanly after the parts of the
  // one before.
  ASSERT_GE(seconds.size(), 2u) << got.size();
  EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end()));
  EXPECT_LT(seconds.size(), 12u) << "lines were left out while it fell behind";
}

TEST_F(LiveFiles, FifoReaderThatGoesAwayAndAnotherThatComes) {
  const std::string stream = fifo("samples");
  int reader = open(stream.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  testing::internal::CaptureStderr();
  LiveOutputs outputs("", stream, 1);
  outputs.writeSample(1, sampleState());
  EXPECT_EQ(drain(reader), sampleJson(1, sampleState()) + "\n");
  // With no reader left the next write fails with EPIPE; SIGPIPE, ignored in SetUp, would
  // otherwise end the program.
  close(reader);
  outputs.writeSample(2, sampleState());
  outputs.writeSample(3, sampleState());
  reader = open(stream.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  outputs.writeSample(4, sampleState());
  EXPECT_EQ(drain(reader), sampleJson(4, sampleState()) + "\n");
  outputs.finish();
  close(reader);
  // One message covers both lost lines, and the arrival of the second reader is not announced.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            said("its reader went away, lines are left out until another opens it", stream));
  EXPECT_FALSE(results::failed());
}
