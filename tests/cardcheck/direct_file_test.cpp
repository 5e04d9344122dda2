// The check's files on file systems that take O_DIRECT and on ones that refuse it, at
// creation or only once the data is moved (overlayfs on a ramfs): where refused, the file
// is buffered and its reads and writes work.
#include "direct_file.h"

#include "temp_dir.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace cardcheck {
namespace {

class CardDirectFile : public TempDirTest {
 protected:
  void TearDown() override {
    for (auto point = mounts_.rbegin(); point != mounts_.rend(); ++point) umount2(point->c_str(), MNT_DETACH);
    TempDirTest::TearDown();
  }

  // A folder of its own with a file system of the type (needs root).
  bool mountOn(const std::string& name, const char* type, const std::string& options) {
    const std::string point = path(name);
    mkdir(point.c_str(), 0700);
    if (mount(type, point.c_str(), type, 0, options.c_str()) != 0) return false;
    mounts_.push_back(point);
    return true;
  }

  // A block written and read back through the file, as the check does.
  void expectMovesData(DirectFile& file) {
    AlignedBuffer out = alignedBuffer(kAlignment), in = alignedBuffer(kAlignment);
    std::memset(out.get(), 0x5a, kAlignment);
    ASSERT_EQ(file.writeAt(out.get(), kAlignment, kAlignment), kAlignment) << std::strerror(errno);
    ASSERT_TRUE(file.sync()) << std::strerror(errno);
    ASSERT_EQ(file.readAt(in.get(), kAlignment, kAlignment), kAlignment) << std::strerror(errno);
    EXPECT_EQ(std::memcmp(in.get(), out.get(), kAlignment), 0);
  }

  std::vector<std::string> mounts_;
};

TEST_F(CardDirectFile, TakenWhereOffered) {
  const int probe = open(path("probe").c_str(), O_RDWR | O_CREAT | O_DIRECT, 0600);
  if (probe < 0) GTEST_SKIP() << "the temporary folder's file system refuses O_DIRECT";
  close(probe);
  DirectFile file = DirectFile::create(path("file"));
  ASSERT_TRUE(file.isOpen()) << std::strerror(errno);
  EXPECT_TRUE(file.direct());
  expectMovesData(file);
}

TEST_F(CardDirectFile, BufferedWhereRefused) {
  if (!mountOn("ram", "ramfs", "mode=0700")) GTEST_SKIP() << "cannot mount a ramfs (needs root)";
  for (const char* folder : {"ram/lower", "ram/upper", "ram/work", "ram/stacked"}) mkdir(path(folder).c_str(), 0700);
  const std::string layers =
      "lowerdir=" + path("ram/lower") + ",upperdir=" + path("ram/upper") + ",workdir=" + path("ram/work");
  ASSERT_TRUE(mountOn("ram/stacked", "overlay", layers)) << std::strerror(errno);
  // ramfs refuses at open; overlayfs on it would take O_DIRECT on an open file, then fail
  // every read and write.
  for (const char* name : {"ram/file", "ram/stacked/file"}) {
    SCOPED_TRACE(name);
    DirectFile file = DirectFile::create(path(name));
    ASSERT_TRUE(file.isOpen()) << std::strerror(errno);
    EXPECT_FALSE(file.direct());
    expectMovesData(file);
  }
}

TEST_F(CardDirectFile, NameTakenNotOpened) {
  writeFile("there", "kept");
  ASSERT_EQ(symlink(path("there").c_str(), path("link").c_str()), 0);
  for (const char* name : {"there", "link"}) {
    DirectFile file = DirectFile::create(path(name));
    EXPECT_FALSE(file.isOpen()) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(readFile("there"), "kept");
}

}  // namespace
}  // namespace cardcheck
