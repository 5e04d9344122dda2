// Checking a pass: every word must equal the expected value, the value of word 0 at
// the end of pass 1. The first ten differing words of the whole run are kept for the
// list after the End line.
#pragma once

#include <cstdio>

namespace emberfloat {

struct WordError {
  int dataSize;      // words at the time
  int opsPerWord;    // opwd
  int repeatPasses;  // kernel sweeps in that pass
  int wordIndex;
  float found;
  float expected;
};

inline constexpr int kMostListedErrors = 10;

struct ErrorList {
  WordError entries[kMostListedErrors];
  int count = 0;
};

// Compares words 0 to n-1 of x with expected (single-precision equality), adding each
// differing word to the list while it has room; context gives the other fields.
// Returns true when all words are equal.
bool verifyWords(const float* x, int n, float expected, const WordError& context, ErrorList& list);

// Results file only: " First Unexpected Results", one line per entry, an empty line.
void writeErrorList(FILE* out, const char* label, const ErrorList& list);

}  // namespace emberfloat
