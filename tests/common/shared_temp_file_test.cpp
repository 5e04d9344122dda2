/*
 * Tests that the lock file is held for the object's lifetime, and that a missing folder does no
 * harm.
 */
#include "shared_temp_file.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

class SharedTempFileTest : public TempDirTest {
 protected:
  // Whether another program could take the lock now.
  bool freeForOthers() {
    // A flock lock belongs to the open file description, so this second open competes like another
    // program's would.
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
  SUCCEED();
}
