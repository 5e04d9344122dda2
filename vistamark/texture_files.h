// The three pictures the textured scenes show, read from headerless 128 x 128 RGB files
// in the current directory, or where it lacks one, in the suite's data folder.
#pragma once

#include "install_layout.h"

#include <string>

namespace vistamark {

inline constexpr int kTextureDim = 128;
inline constexpr int kTextureBytes = kTextureDim * kTextureDim * 3;

// The files in the order of their buffers: flyers, flyers, cubes.
extern const char* const kTextureFiles[3];

// Obtains the three buffers of textureSize bytes and fills each from its file (only its
// first textureSize bytes): the current folder's copy, else the data folder's of the
// program in programFolder. On failure says why on the console, naming the file,
// releases what it had obtained (the pointers become null) and returns 1; else 0.
int loadTextures(unsigned char** buffer1, unsigned char** buffer2, unsigned char** buffer3,
                 const std::string& programFolder = install::runningProgramFolder());

}  // namespace vistamark
