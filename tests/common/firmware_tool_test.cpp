#include "firmware_tool.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class FirmwareTool : public TempDirTest {
 protected:
  std::string tool(const std::string& folder, bool executable = true) {
    std::filesystem::create_directories(path(folder));
    const std::string file = path(folder + "/vcgencmd");
    writeFile(folder + "/vcgencmd", "#!/bin/sh\n");
    // owner_read leaves no execute bit at all, so not even root could run the file.
    std::filesystem::permissions(file, executable ? std::filesystem::perms::owner_all : std::filesystem::perms::owner_read);
    return file;
  }
};

}  // namespace

TEST_F(FirmwareTool, BoardToolFirstThenSearchPathThenStandIn) {
  const std::string usrBin = tool("usr-bin");
  const std::string optVc = tool("opt-vc");
  const std::string onPath = tool("on-path");
  const std::string notExecutable = tool("plain", false);
  const std::string absent = path("absent/vcgencmd");
  const std::string programs = path("prefix/bin");
  // Named without the "bin/.." the programs' folder leads to it by.
  const std::string standin = path("prefix/libexec/boardsuite/vcgencmd");
  // The file that cannot run comes first, so getting onPath shows it was passed over.
  const std::string searchPath = path("plain") + ":" + path("on-path");

  struct Case {
    const char* name;
    std::vector<std::string> boardTools;
    std::string searchPath;
    std::string chosen;
  };
  const Case cases[] = {
      {"first board place", {usrBin, optVc}, searchPath, usrBin},
      {"second board place", {absent, optVc}, searchPath, optVc},
      {"search path, passing over a file that cannot run", {absent, absent}, searchPath, onPath},
      {"relative and empty entries are not looked in", {absent}, ":.:on-path", standin},
      {"nothing found", {absent}, path("plain"), standin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firmware::toolPath(c.boardTools, c.searchPath.c_str(), programs), c.chosen) << c.name;
  }
}

TEST_F(FirmwareTool, StandInIsFoundBesideTheRunningProgram) {
  EXPECT_TRUE(std::filesystem::exists(firmware::standinPath())) << "the build puts the stand-in there";
}
