/*
 * Tests where the suite looks for its data and helper folders, and which copy of a data file it
 * picks. Folders are worked out from the program folder as plain text, so the expected paths keep
 * their "/../" part. A file in the current folder wins over the installed one.
 */
#include "install_layout.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A suite laid out as installed under prefix/, with the test's folder as the current one.
class InstallLayout : public TempDirTest {
 protected:
  void SetUp() override {
    // The base class goes first because path() is used right after it.
    TempDirTest::SetUp();
    std::filesystem::create_directories(path("prefix/bin"));
    std::filesystem::create_directories(path("prefix/share/boardsuite"));
  }
  std::string programs() const { return path("prefix/bin"); }
  std::string installed(const std::string& name) const { return programs() + "/../share/boardsuite/" + name; }
};

}  // namespace

TEST_F(InstallLayout, FoldersLieBesideThePrograms) {
  EXPECT_EQ(install::dataFolder(programs()), programs() + "/../share/boardsuite");
  EXPECT_EQ(install::helpersFolder(programs()), programs() + "/../libexec/boardsuite");
  EXPECT_EQ(install::dataFolder(""), "") << "an unknown program folder has no data folder";
}

TEST_F(InstallLayout, DataFileFromTheCurrentFolderFirstThenTheInstalledOne) {
  writeFile("both.raw", "here");
  writeFile("prefix/share/boardsuite/both.raw", "installed");
  writeFile("here.raw", "here");
  writeFile("prefix/share/boardsuite/installed.raw", "installed");
  // A copy here that cannot be read is still the one used, so its failure is reported.
  writeFile("unreadable.raw", "");
  std::filesystem::permissions(path("unreadable.raw"), std::filesystem::perms::none);
  writeFile("prefix/share/boardsuite/unreadable.raw", "installed");

  struct Case {
    const char* name;
    std::string programFolder;
    std::string chosen;
  };
  // The choice rests on the file being there, not on its being readable. A name found in neither
  // place comes back unchanged, as nowhere.raw does, and so does installed.raw when the program
  // folder is unknown, because there is then no installed folder to try.
  const Case cases[] = {
      {"both.raw", programs(), "both.raw"},
      {"here.raw", programs(), "here.raw"},
      {"installed.raw", programs(), installed("installed.raw")},
      {"unreadable.raw", programs(), "unreadable.raw"},
      {"nowhere.raw", programs(), "nowhere.raw"},
      {"installed.raw", "", "installed.raw"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(install::dataFile(c.name, c.programFolder), c.chosen) << c.name << " from '" << c.programFolder << "'";
  }
}

TEST_F(InstallLayout, RunningProgramFolderIsTheTestsOwn) {
  // On Linux this link names the running executable, which gives an expected folder that doesn't
  // depend on where the tests were built.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(install::runningProgramFolder(), self.parent_path().string());
}
