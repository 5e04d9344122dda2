// The results file as the run's record: a burn-in whose file cannot take its lines says
// so once and ends with a status of its own, after running to its end.
#include "burnin_driver.h"
#include "burnin_forms.h"
#include "capture_stdout.h"
#include "results_file.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

class BurninRecord : public TempDirTest {};

TEST_F(BurninRecord, FullDeviceIsSaidOnceAndEndsWithItsOwnStatus) {
  results::resetForTests();
  // The kernel's always-full device in place of the results file.
  std::filesystem::create_symlink("/dev/full", path("log0.txt"));
  writeFile("config.txt", "arm_freq=1200\n");
  const std::string config = path("config.txt");
  const char* argv[] = {"emberfloat2"};
  testing::internal::CaptureStderr();
  CaptureStdout console;
  const int status = emberfloat::runBurnin(1, argv, emberfloat::kEmberfloat2, {0, stdin, config.c_str()});
  const std::string shown = console.finish();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string(program_invocation_short_name) + ": cannot write log0.txt: No space left on device\n");
  EXPECT_EQ(status, results::kWriteFailed);
  EXPECT_NE(shown.find("End at"), std::string::npos) << "the run goes on to its end on the console";
  results::resetForTests();
}
