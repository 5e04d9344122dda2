/*
 * Checks a temporary file that is shared by name between programs: that its lock lasts as long as
 * the object, that text is written and read back through it, and what happens when something else
 * has its name. Relative names are used for the object and path() for looking at the result, so
 * both must lead to the same folder.
 */
#include "shared_temp_file.h"
#include "temp_dir.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

class SharedTempFileTest : public TempDirTest {
 protected:
  // Whether another program could take the lock now.
  bool freeForOthers() {
    // A separate open gets a lock of its own under flock, so it conflicts with the object's even
    // within one process. It does not create the file, which must therefore outlast the object.
    const int other = open("thizPiz.txt", O_RDONLY);
    const bool free = flock(other, LOCK_EX | LOCK_NB) == 0;
    close(other);
    return free;
  }
};

TEST_F(SharedTempFileTest, HeldFromCreationUntilTheEnd) {
  {
    const shell::SharedTempFile lock("thizPiz.txt");
    EXPECT_FALSE(freeForOthers());
  }
  EXPECT_TRUE(freeForOthers());
}

TEST_F(SharedTempFileTest, FolderWithoutTheFileGoesOnUnlocked) {
  const shell::SharedTempFile lock("no/such/folder/thizPiz.txt");
  // Reaching this line is the whole check: the constructor must return without throwing or
  // waiting.
  SUCCEED();
}

TEST_F(SharedTempFileTest, LinkInItsPlaceIsReplacedAndTheLockHoldsOnTheNewFile) {
  writeFile("outside.txt", " someone else's\n");
  ASSERT_EQ(symlink(path("outside.txt").c_str(), path("thizPiz.txt").c_str()), 0);
  {
    const shell::SharedTempFile lock("thizPiz.txt");
    ASSERT_TRUE(lock.inPlace());
    // symlink_status does not follow links, so a link left in place would fail here although its
    // target is a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path("thizPiz.txt"))));
    EXPECT_FALSE(freeForOthers());
    EXPECT_TRUE(lock.replaceWith("frequency(48)=1200000000\n"));
  }
  EXPECT_EQ(readFile("outside.txt"), " someone else's\n");
  EXPECT_EQ(readFile("thizPiz.txt"), "frequency(48)=1200000000\n");
}

TEST_F(SharedTempFileTest, ReadBackOnlyWhileTheNameLeadsToTheFileMade) {
  const shell::SharedTempFile file("MH2.txt", shell::SharedTempFile::Lock::none);
  ASSERT_TRUE(file.replaceWith("1200000000\n"));
  FILE* in = file.reopen();
  ASSERT_NE(in, nullptr);
  char text[32] = {};
  EXPECT_NE(std::fgets(text, sizeof text, in), nullptr);
  std::fclose(in);
  EXPECT_STREQ(text, "1200000000\n");
  // Another file put in its place afterwards is not this one's to read.
  writeFile("other.txt", "1\n");
  // The name again leads to a readable regular file, so reopen must tell the files apart rather
  // than test that one exists.
  std::filesystem::rename(path("other.txt"), path("MH2.txt"));
  EXPECT_EQ(file.reopen(), nullptr);
}

TEST_F(SharedTempFileTest, FolderOrDeviceInItsPlaceIsNotInPlaceAndStays) {
  ASSERT_EQ(mkdir(path("thisSpd.txt").c_str(), 0755), 0);
  // A device node needs root; without, a folder stands in.
  if (mknod(path("MH.txt").c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
    ASSERT_EQ(mkdir(path("MH.txt").c_str(), 0755), 0);
  }
  for (const char* name : {"thisSpd.txt", "MH.txt"}) {
    const shell::SharedTempFile file(name);
    EXPECT_FALSE(file.inPlace()) << name;
    EXPECT_FALSE(file.replaceWith("1\n")) << name;
    EXPECT_EQ(file.reopen(), nullptr) << name;
  }
  // Refusing is not enough: what was found must not have been removed or replaced either.
  EXPECT_TRUE(std::filesystem::is_directory(path("thisSpd.txt")));
  EXPECT_TRUE(std::filesystem::is_character_file(path("MH.txt")) || std::filesystem::is_directory(path("MH.txt")));
}
