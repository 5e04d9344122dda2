/*
 * Checks how the three texture files are found, read and reported. SetUp writes three good files,
 * a test damages, removes or adds some, and load then runs loadTextures once with its console
 * output captured. The tests fix the search order, the current folder before the data folder, and
 * that a failure gives status 1, a message naming the file and, where checked, null buffers.
 */
#include "run_settings.h"
#include "texture_files.h"
#include "vistamark_fixtures.h"

#include "capture_stdout.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace vistamark;

// Owns the three buffers after a load, until TearDown frees them.
struct Loaded {
  int status;
  std::string console;
  unsigned char* buffers[3];
};

class TextureFiles : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    resetVistamark();
    textureSize = kTextureBytes;
    // Each file a different byte, so a buffer shows which file filled it.
    for (int i = 0; i < 3; ++i) writeFile(kTextureFiles[i], std::string(kTextureBytes, static_cast<char>('a' + i)));
  }
  void TearDown() override {
    // Freeing null does nothing, so this also suits a failed load. A second load in one test would
    // overwrite pointers not yet freed.
    for (unsigned char* buffer : loaded.buffers) std::free(buffer);
    TempDirTest::TearDown();
  }
  // The program's folder: one without a data folder beside it unless a test makes one.
  const Loaded& load() {
    CaptureStdout capture;
    // SetUp makes no bin folder; the tests of the data folder create it, with share beside it.
    loaded.status = loadTextures(&loaded.buffers[0], &loaded.buffers[1], &loaded.buffers[2], path("bin"));
    loaded.console = capture.finish();
    return loaded;
  }
  void expectReleased() const {
    // Buffers filled before the failing file must be released too: raspi.raw is the third, so two
    // were already read when it is missed.
    for (unsigned char* buffer : loaded.buffers) EXPECT_EQ(buffer, nullptr);
  }
  Loaded loaded{};
};

TEST_F(TextureFiles, EachFileFillsItsBuffer) {
  ASSERT_EQ(load().status, 0);
  EXPECT_EQ(loaded.console, "");
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(loaded.buffers[i], nullptr);
    // Checking the first and the last byte shows that the buffer was filled to its full length.
    EXPECT_EQ(loaded.buffers[i][0], 'a' + i);
    EXPECT_EQ(loaded.buffers[i][kTextureBytes - 1], 'a' + i);
  }
}

TEST_F(TextureFiles, ALongerFileIsAcceptedAndOnlyItsStartUsed) {
  writeFile("benchmk.raw", std::string(kTextureBytes, 'b') + "tail");
  ASSERT_EQ(load().status, 0);
  EXPECT_EQ(loaded.buffers[1][kTextureBytes - 1], 'b');
}

TEST_F(TextureFiles, AMissingFileIsNamedAndEndsWithStatusOne) {
  std::filesystem::remove(path("raspi.raw"));
  EXPECT_EQ(load().status, 1);
  EXPECT_EQ(loaded.console, " Cannot open file raspi.raw\n");
  expectReleased();
}

TEST_F(TextureFiles, AFileMissingHereComesFromTheDataFolderAndAFileHereWins) {
  std::filesystem::create_directories(path("bin"));
  std::filesystem::create_directories(path("share/boardsuite"));
  // All three names exist in the data folder, filled with z, so a and b in the first two buffers
  // prove that the current folder wins. Just the removed raspi.raw comes from the data folder.
  for (const char* name : kTextureFiles) writeFile(std::string("share/boardsuite/") + name, std::string(kTextureBytes, 'z'));
  std::filesystem::remove(path("raspi.raw"));
  ASSERT_EQ(load().status, 0);
  EXPECT_EQ(loaded.buffers[0][0], 'a');
  EXPECT_EQ(loaded.buffers[1][0], 'b');
  EXPECT_EQ(loaded.buffers[2][0], 'z');
}

TEST_F(TextureFiles, AShortFileHereIsAnErrorEvenWithTheDataFolders) {
  std::filesystem::create_directories(path("bin"));
  std::filesystem::create_directories(path("share/boardsuite"));
  writeFile("share/boardsuite/opengl.raw", std::string(kTextureBytes, 'z'));
  // The data folder replaces a missing file, not a bad one: 100 bytes here stop the load although
  // a full copy exists there.
  writeFile("opengl.raw", std::string(100, 'a'));
  EXPECT_EQ(load().status, 1);
  EXPECT_EQ(loaded.console, " Error reading opengl.raw\n");
}

TEST_F(TextureFiles, AFileOneByteShortIsAReadError) {
  writeFile("opengl.raw", std::string(kTextureBytes - 1, 'a'));
  EXPECT_EQ(load().status, 1);
  EXPECT_EQ(loaded.console, " Error reading opengl.raw\n");
  expectReleased();
}

TEST_F(TextureFiles, AFolderInPlaceOfAFileIsAReadError) {
  std::filesystem::remove(path("benchmk.raw"));
  // On Linux a folder can be opened for reading and fails at the first read, hence the read error
  // and not the open error.
  std::filesystem::create_directory(path("benchmk.raw"));
  EXPECT_EQ(load().status, 1);
  EXPECT_EQ(loaded.console, " Error reading benchmk.raw\n");
  expectReleased();
}

}  // namespace
