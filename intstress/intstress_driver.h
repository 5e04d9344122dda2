// The integer stress test from start to end: options, results file, banner, the data
// area, the Write/Read and Read groups, end lines and the optional closing note.
#pragma once

#include "test_groups.h"

#include <cstdint>
#include <cstdio>

namespace intstress {

// What a test may substitute; the program uses the defaults.
struct Seams {
  FILE* input = stdin;                // the " Press Enter" waits and the closing note
  const char* bootConfig = nullptr;   // null: the board's configuration file
  Tamper tamper;                      // changes to the data area during the tests
  unsigned long long areaLimit = SIZE_MAX;  // largest allocation (a smaller target's size_t)
};

// Runs the whole test; returns the exit status: 0, or 1 when the area cannot be had, or
// results::kWriteFailed when the results file could not be written.
int runIntstress(int argc, const char* const* argv, const Seams& seams = {});

}  // namespace intstress
