#include "child_process.h"
#include "process_setup.h"
#include "results_file.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A results file that cannot take a byte: a link to the kernel's always-full device.
class ResultsFile : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    results::resetForTests();
    std::filesystem::create_symlink("/dev/full", path("full.txt"));
  }
  void TearDown() override {
    results::resetForTests();
    TempDirTest::TearDown();
  }
};

}  // namespace

TEST_F(ResultsFile, WrittenFileKeepsTheStatus) {
  FILE* file = results::open("log.txt");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, " line one\n");
  EXPECT_TRUE(results::flush(file));
  std::fprintf(file, " line two\n");
  EXPECT_TRUE(results::close(file));
  EXPECT_EQ(readFile("log.txt"), " line one\n line two\n");
  EXPECT_FALSE(results::failed());
  EXPECT_EQ(results::exitStatus(0), 0);
  EXPECT_EQ(results::exitStatus(1), 1);
}

TEST_F(ResultsFile, FullDeviceIsSaidOnceAndChangesTheStatus) {
  testing::internal::CaptureStderr();
  FILE* file = results::open("full.txt");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, " line one\n");
  EXPECT_FALSE(results::flush(file));
  std::fprintf(file, " line two\n");
  EXPECT_FALSE(results::flush(file));
  EXPECT_FALSE(results::close(file));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, std::string(program_invocation_short_name) + ": cannot write full.txt: No space left on device\n");
  EXPECT_TRUE(results::failed());
  EXPECT_EQ(results::exitStatus(0), results::kWriteFailed);
  EXPECT_EQ(results::exitStatus(1), results::kWriteFailed);
}

TEST_F(ResultsFile, LineNotYetFlushedIsNeverWrittenByAnEndingSignal) {
  EXPECT_EQ(inChild([] {
              process::prepare();
              FILE* file = results::open("log.txt");
              std::fprintf(file, " complete line\n");
              results::flush(file);
              std::fprintf(file, " half a li");
              raise(SIGTERM);
              return 0;
            }),
            -SIGTERM);
  EXPECT_EQ(readFile("log.txt"), " complete line\n");
}
