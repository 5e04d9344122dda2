// The results file as the run's record: a burn-in on a full disk says once that its file
// cannot take its lines and ends with a status of its own, after running to its end.
#include "burnin_driver.h"
#include "burnin_forms.h"
#include "capture_stdout.h"
#include "results_file.h"
#include "temp_dir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

class BurninRecord : public TempDirTest {};

TEST_F(BurninRecord, FullDeviceIsSaidOnceAndEndsWithItsOwnStatus) {
  results::resetForTests();
  writeFile("config.txt", "arm_freq=1200\n");
  const std::string config = path("config.txt");
  // The run's folder on a tmpfs of the test's own, every byte of it taken.
  const std::string disk = path("disk");
  std::filesystem::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs (needs root): " << std::strerror(errno);
  struct statvfs device{};
  ASSERT_EQ(statvfs(disk.c_str(), &device), 0);
  const int filler = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(filler, 0);
  ASSERT_EQ(posix_fallocate(filler, 0, static_cast<off_t>(device.f_frsize * device.f_bfree)), 0);
  close(filler);
  std::filesystem::current_path(disk);

  const char* argv[] = {"emberfloat2"};
  testing::internal::CaptureStderr();
  CaptureStdout console;
  const int status = emberfloat::runBurnin(1, argv, emberfloat::kEmberfloat2, {0, stdin, config.c_str()});
  const std::string shown = console.finish();
  const std::string said = testing::internal::GetCapturedStderr();
  std::filesystem::current_path(path(""));
  umount2(disk.c_str(), MNT_DETACH);
  EXPECT_EQ(said, std::string(program_invocation_short_name) + ": cannot write log0.txt: No space left on device\n");
  EXPECT_EQ(status, results::kWriteFailed);
  EXPECT_NE(shown.find("End at"), std::string::npos) << "the run goes on to its end on the console";
  results::resetForTests();
}
