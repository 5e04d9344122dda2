#include "block_check.h"
#include "read_phases.h"
#include "storestress_fixtures.h"
#include "write_phase.h"

#include "cpuidc.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

// Data files of 12 patterns and 2 repeats written in a fresh folder; each pass is then
// the first of its phase and no progress line comes unless asked for.
class ReadPhases : public PhaseTest {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    sized(12, 2);
    writeAfresh();
  }

  // Clean data files, no faults counted, and the results file's lines so far taken as read.
  void writeAfresh() {
    storestress::errors = 0;
    CaptureStdout capture;
    ASSERT_EQ(storestress::writeFiles(), 1);
    capture.finish();
    written_ = record().size();
    cpuidc::start_time();
    storestress::countMins = 1e9;
    storestress::repeatTestSecs = 0;  // one batch per block
  }

  std::string file(int n) const { return path(format("ztestz0%d", n)); }

  // Runs one phase; what it printed on the console and added to the results file.
  template <typename Phase>
  int run(Phase phase) {
    CaptureStdout capture;
    const int result = phase();
    console = capture.finish();
    const std::string now = record();
    added = now.substr(written_);
    written_ = now.size();
    return result;
  }

  std::string console;
  std::string added;

 private:
  std::size_t written_ = 0;
};

const char* kWordFault = " Pass%4d file szzztestz%d word %2d, data error was %8.8X expected %8.8X\n";

}  // namespace

TEST_F(ReadPhases, CleanPassesPrintNothingButTheirProgress) {
  EXPECT_EQ(run([] { return storestress::readFiles(); }), 1);
  EXPECT_EQ(console, "");
  EXPECT_EQ(added, "");
  storestress::countMins = 0;
  EXPECT_EQ(run([] { return storestress::readFiles(); }), 1);
  EXPECT_EQ(storestress::passCount, 2);
  EXPECT_EQ(storestress::errors, 0);
  EXPECT_DOUBLE_EQ(storestress::countMins, 0.25);
  EXPECT_EQ(mismatch(console, {" Read passes     2  x 4 Files x    1.50 MB in #####.## minutes"}), "") << console;
  EXPECT_EQ(mismatch(added, {" Read passes     2 x 4 Files x    1.50 MB in #####.## minutes"}), "") << added;
}

TEST_F(ReadPhases, OneWrongWordIsReportedInEveryPass) {
  putWord(file(2), 0, 5, 1);
  for (int pass = 1; pass <= 2; ++pass) {
    EXPECT_EQ(run([] { return storestress::readFiles(); }), 1);
    const std::string line = format(kWordFault, pass, 2, 5, 1u, 0u);
    EXPECT_EQ(console, line);
    EXPECT_EQ(added, line);
  }
  EXPECT_EQ(storestress::errors, 2);
}

TEST_F(ReadPhases, BlockFromAnotherFileIsAWrongFileRead) {
  copyBlock(file(0), file(3), 13);  // second repeat, pattern 1 in both
  EXPECT_EQ(run([] { return storestress::readFiles(); }), 1);
  EXPECT_EQ(console, " Wrong File Read szzztestz0 instead of szzztestz3 \n\n");
  EXPECT_EQ(added, console);
  EXPECT_EQ(storestress::errors, 1);
}

TEST_F(ReadPhases, TenFaultsEndThePass) {
  for (int word = 100; word < 112; ++word) putWord(file(1), 4, word, 0xA5A5A5A5);
  EXPECT_EQ(run([] { return storestress::readFiles(); }), 0);
  EXPECT_EQ(storestress::errors, 10);
  std::string lines;
  for (int word = 100; word < 110; ++word) lines += format(kWordFault, 1, 1, word, 0xA5A5A5A5u, 0x8u);
  EXPECT_EQ(console, lines);
  EXPECT_EQ(added, lines);
  // Past the limit the repeat read stops at the first wrong block, after one report.
  EXPECT_EQ(run([] { return storestress::readFromBuffer(); }), 0);
  EXPECT_EQ(console, "     20     20     20     20\n" + format(kWordFault, 20, 1, 100, 0xA5A5A5A5u, 0x8u));
  EXPECT_EQ(storestress::errors, 11);
  EXPECT_EQ(storestress::handle, -1);
}

TEST_F(ReadPhases, DataFileThatCannotBeOpened) {
  std::filesystem::remove(file(2));
  for (auto phase : {+[] { return storestress::readFiles(); }, +[] { return storestress::readFromBuffer(); }}) {
    storestress::readFailed = false;
    std::filesystem::remove(file(1));
    EXPECT_EQ(run(phase), 0);
    EXPECT_TRUE(storestress::readFailed);
    EXPECT_EQ(console, " Cannot open data file for reading\n\n");
    EXPECT_EQ(added, console);
  }
  EXPECT_EQ(storestress::errors, 0);
  EXPECT_EQ(storestress::passCount, 0);
}

TEST_F(ReadPhases, RepeatReadListsElevenCountsALine) {
  EXPECT_EQ(run([] { return storestress::readFromBuffer(); }), 1);
  const std::string eleven = "     20     20     20     20     20     20     20     20     20     20     20\n";
  EXPECT_EQ(console, eleven + "     20\n");
  EXPECT_EQ(added, console);
  EXPECT_EQ(storestress::passCount2, 240);
  EXPECT_EQ(storestress::handle, -1);
}

TEST_F(ReadPhases, RepeatReadReportsAWrongWordAfterAnEmptyLine) {
  putWord(file(1), 2, 7, 0);  // block 2 holds 2 to the power 1
  EXPECT_EQ(run([] { return storestress::readFromBuffer(); }), 1);
  const std::string fault = "\n" + format(kWordFault, 20, 1, 7, 0u, 2u);
  EXPECT_TRUE(console.starts_with("     20     20" + fault + "     20     20")) << console;
  EXPECT_EQ(added, console);
  EXPECT_EQ(storestress::errors, 1);
}

double realClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST_F(ReadPhases, RepeatReadMinutesAreTheBlocksTimesSummed) {
  // Each block is read for at least a second, and all of them within the call.
  storestress::repeatTestSecs = 1;
  storestress::patterns = 2;
  storestress::totalMins = 0;
  const double before = realClock();
  EXPECT_EQ(run([] { return storestress::readFromBuffer(); }), 1);
  const double took = realClock() - before;
  EXPECT_GE(storestress::totalMins * 60, 2.0);
  EXPECT_LE(storestress::totalMins * 60, took);
}

namespace {

// A device that fails reads failing to failing + failures - 1, numbered from 1 in the
// phase: with EIO after spoiling the start of the buffer, as a failed transfer may; short,
// bringing 4096 bytes; or at the end of the file, bringing none while errno still holds an
// earlier call's reason. All other reads are real.
struct FailingRead {
  static inline int failing = 0;
  static inline int failures = 1;
  static inline ssize_t brings = -1;
  static inline int count = 0;

  static void set(int first, ssize_t bringing, int howMany = 1) {
    failing = first;
    brings = bringing;
    failures = howMany;
    count = 0;
  }

  static ssize_t read(int fd, void* buffer, std::size_t bytes) {
    ++count;
    if (count < failing || count >= failing + failures) return ::read(fd, buffer, bytes);
    if (brings > 0) return ::read(fd, buffer, static_cast<std::size_t>(brings));
    if (brings == 0) {
      errno = ENOENT;
      return 0;
    }
    std::memset(buffer, 0x5A, 512);
    errno = EIO;
    return -1;
  }
};

const struct {
  ssize_t brings;
  const char* why;
} kFailedReads[] = {
    {-1, "Input/output error"}, {4096, "read 4096 of 65536 bytes"}, {0, "read 0 of 65536 bytes"}};

}  // namespace

TEST_F(ReadPhases, BlockThatCannotBeReadIsOneFaultWithItsReasonAndIsNotChecked) {
  // Read 10 is of step 3, turn 2; the pass goes on with the file's next block.
  const int file = storestress::sequences[2][3];
  for (const auto& c : kFailedReads) {
    SCOPED_TRACE(c.why);
    storestress::errors = 0;
    FailingRead::set(10, c.brings);
    EXPECT_EQ(run([] { return storestress::readFiles(storestress::dataSize, FailingRead::read); }), 1);
    EXPECT_EQ(FailingRead::count, 2 * 12 * 4);
    EXPECT_EQ(console, format(" Error reading file %d: %s\n\n", file, c.why));
    EXPECT_EQ(added, console);
    EXPECT_EQ(storestress::errors, 1);
  }
}

TEST_F(ReadPhases, RepeatReadDoesNotCheckABlockThatCannotBeRead) {
  // Read 40 is the last of block 1's batch: the one that would be checked.
  for (const auto& c : kFailedReads) {
    SCOPED_TRACE(c.why);
    storestress::errors = 0;
    FailingRead::set(40, c.brings);
    EXPECT_EQ(run([] { return storestress::readFromBuffer(storestress::dataSize, FailingRead::read); }), 1);
    const std::string twenty = "     20";
    EXPECT_TRUE(console.starts_with(twenty + format(" Error reading file 1: %s\n\n", c.why) + twenty + twenty +
                                    twenty + twenty))
        << console;
    EXPECT_EQ(console.find("Pass"), std::string::npos) << console;
    EXPECT_EQ(added, console);
    EXPECT_EQ(storestress::errors, 1);
  }
}

TEST_F(ReadPhases, DataFileEndingEarlyIsAShortReadOfItsLastBlock) {
  // Block 23 of file 3 is past the end: the read brings nothing and sets no errno.
  ASSERT_EQ(truncate(file(3).c_str(), 23L * storestress::dataSize), 0);
  errno = EACCES;
  EXPECT_EQ(run([] { return storestress::readFiles(); }), 1);
  EXPECT_EQ(console, " Error reading file 3: read 0 of 65536 bytes\n\n");
  EXPECT_EQ(added, console);
  EXPECT_EQ(storestress::errors, 1);
}

namespace {

// Faults of one kind, each in a block of its own: nine leave the phase to finish, the
// tenth ends it at once.
enum class Fault { ReadFails, WrongFile, WrongWord };

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

}  // namespace

TEST_F(ReadPhases, TheTenthFaultEndsAPhaseAndTheNinthDoesNot) {
  const struct {
    bool repeatRead;
    Fault fault;
    const char* said;
  } kinds[] = {
      {false, Fault::ReadFails, " Error reading file"}, {false, Fault::WrongFile, " Wrong File Read"},
      {false, Fault::WrongWord, " Pass"},               {true, Fault::ReadFails, " Error reading file 1"},
      {true, Fault::WrongWord, " Pass"},
  };
  for (const auto& kind : kinds) {
    for (int faults : {9, 10}) {
      SCOPED_TRACE(format("%s, %d faults", kind.said, faults));
      writeAfresh();
      for (int block = 0; kind.fault != Fault::ReadFails && block < faults; ++block) {
        if (kind.fault == Fault::WrongFile) copyBlock(file(0), file(1), block);
        if (kind.fault == Fault::WrongWord) putWord(file(1), block, 7, 0xA5A5A5A5);
      }
      FailingRead::set(1, -1, kind.fault == Fault::ReadFails ? faults : 0);
      const int result = run([&] {
        return kind.repeatRead ? storestress::readFromBuffer(storestress::dataSize, FailingRead::read)
                               : storestress::readFiles(storestress::dataSize, FailingRead::read);
      });
      EXPECT_EQ(result, faults < 10 ? 1 : 0);
      EXPECT_EQ(storestress::errors, faults);
      EXPECT_EQ(countOf(console, kind.said), static_cast<std::size_t>(faults)) << console;
      EXPECT_EQ(added, console);
    }
  }
}

namespace {

class BlockCheck : public PhaseTest {};

}  // namespace

TEST_F(BlockCheck, AWrongWordAnywhereInTheBlockIsFound) {
  const std::uint32_t pattern = static_cast<std::uint32_t>(storestress::baseData[47]);  // 55555555
  const struct {
    int word;
    std::uint32_t value;
  } cases[] = {{1, pattern ^ 1u}, {8, pattern | 0x80000000u}, {4095, pattern & ~4u}, {16383, pattern ^ 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    for (int w = 0; w < storestress::blockSize; ++w) storestress::dataInOut[w] = pattern;
    storestress::dataInOut[0] = 3;  // the file number, as on disk
    storestress::dataInOut[c.word] = c.value;
    storestress::errors = 0;
    CaptureStdout capture;
    EXPECT_EQ(storestress::checkData(47, 3, 0), 0) << c.word;
    EXPECT_EQ(capture.finish(), format(kWordFault, 0, 3, c.word, c.value, pattern)) << c.word;
    EXPECT_EQ(storestress::errors, 1) << c.word;
    // Put right, the block passes whatever word 0 held.
    storestress::dataInOut[c.word] = pattern;
    storestress::dataInOut[0] = 3;
    EXPECT_EQ(storestress::checkData(47, 3, 0), 1) << c.word;
  }
}

// Every place of the fold's eight-word step at the start, middle and end of the block, one
// bit turned either way: a bit set shows only in the OR, a bit cleared only in the AND.
TEST_F(BlockCheck, OneFlippedBitInAnyWordOfAnyStepIsFound) {
  const int entries[] = {0, 47, 82};  // 00000000, 55555555, FFFFFFFF
  const int starts[] = {0, storestress::blockSize / 2, storestress::blockSize - 8};
  for (int k : entries) {
    const std::uint32_t pattern = static_cast<std::uint32_t>(storestress::baseData[k]);
    for (int start : starts) {
      for (int word = start == 0 ? 1 : start; word < start + 8; ++word) {
        for (int w = 0; w < storestress::blockSize; ++w) storestress::dataInOut[w] = pattern;
        const std::uint32_t changed = pattern ^ (1u << (word % 32));
        storestress::dataInOut[word] = changed;
        storestress::errors = 0;
        CaptureStdout capture;
        EXPECT_EQ(storestress::checkData(k, 2, 0), 0) << k << " " << word;
        EXPECT_EQ(capture.finish(), format(kWordFault, 0, 2, word, changed, pattern)) << k << " " << word;
      }
    }
  }
}
