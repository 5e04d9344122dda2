// The storage stress test from start to end: options, results file, start-up checks,
// banner, the write phase, the two reading phases, verdict, end line and the removal of
// the data files.
#pragma once

#include "io_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace storestress {

// What a test may substitute; the program uses the defaults.
struct Seams {
  FILE* input = stdin;               // the " Press Enter" waits
  const char* bootConfig = nullptr;  // null: the board's configuration file
  Allocator allocate = std::malloc;  // the I/O buffer's allocation
  std::function<void()> beforeWrite; // after the start-up checks (fill the device, say)
  std::function<void()> afterWrite;  // between writing and reading (damage the files)
};

// Runs the whole test; returns the exit status: 1 after a complete run, 0 after an early
// stop, results::kWriteFailed when the results file could not be written.
int runStorestress(int argc, const char* const* argv, const Seams& seams = {});

}  // namespace storestress
