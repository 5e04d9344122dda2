/*
 * Allocates three buffers of textureSize bytes, then fills each from its file, so no file is
 * opened until all the memory is there. textureSize must be set before the call; on success the
 * buffers are left for the caller to release.
 */
#include "texture_files.h"

#include "run_settings.h"

#include <cstdio>
#include <cstdlib>

namespace vistamark {

const char* const kTextureFiles[3] = {"opengl.raw", "benchmk.raw", "raspi.raw"};

namespace {

void release(unsigned char** const buffers[3]) {
  // free accepts null, so this also serves when only some of the buffers were obtained.
  for (int i = 0; i < 3; ++i) {
    std::free(*buffers[i]);
    *buffers[i] = nullptr;
  }
}

}  // namespace

int loadTextures(unsigned char** buffer1, unsigned char** buffer2, unsigned char** buffer3,
                 const std::string& programFolder) {
  unsigned char** const buffers[3] = {buffer1, buffer2, buffer3};
  // A failed malloc releases all three, so no pointer may be left unset.
  for (int i = 0; i < 3; ++i) *buffers[i] = nullptr;
  const auto bytes = static_cast<std::size_t>(textureSize);
  for (int i = 0; i < 3; ++i) {
    *buffers[i] = static_cast<unsigned char*>(std::malloc(bytes));
    if (*buffers[i] == nullptr) {
      release(buffers);
      std::printf(" Cannot allocate memory for texture%d\n", i + 1);
      return 1;
    }
  }
  for (int i = 0; i < 3; ++i) {
    FILE* file = std::fopen(install::dataFile(kTextureFiles[i], programFolder).c_str(), "rb");
    if (file == nullptr) {
      release(buffers);
      std::printf(" Cannot open file %s\n", kTextureFiles[i]);
      return 1;
    }
    const std::size_t got = std::fread(*buffers[i], 1, bytes, file);
    std::fclose(file);
    // A file shorter than textureSize fails; a longer one passes with its rest unread.
    if (got < bytes) {
      release(buffers);
      std::printf(" Error reading %s\n", kTextureFiles[i]);
      return 1;
    }
  }
  return 0;
}

}  // namespace vistamark
