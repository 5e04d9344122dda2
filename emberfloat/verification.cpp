/*
 * Tests a block of words against one expected value and later prints the differences kept in the
 * caller's list, whose count carries over from one call to the next.
 */
#include "verification.h"

namespace emberfloat {

bool verifyWords(const float* x, int n, float expected, const WordError& context, ErrorList& list) {
  bool same = true;
  for (int i = 0; i < n; ++i) {
    if (x[i] == expected) continue;
    same = false;
    if (list.count < kMostListedErrors) {
      // The copied context fills the whole entry, so it must come before the three fields set for
      // this word.
      WordError& entry = list.entries[list.count++];
      entry = context;
      entry.wordIndex = i;
      entry.found = x[i];
      entry.expected = expected;
    }
  }
  return same;
}

void writeErrorList(FILE* out, const char* label, const ErrorList& list) {
  if (list.count == 0) return;
  std::fprintf(out, " First Unexpected Results\n");
  for (int i = 0; i < list.count; ++i) {
    const WordError& e = list.entries[i];
    std::fprintf(out, "%7s %9d %5d %8d word %9d was %10.6f not %10.6f\n", label, e.dataSize, e.opsPerWord,
                 e.repeatPasses, e.wordIndex, e.found, e.expected);
  }
  std::fprintf(out, "\n");
}

}  // namespace emberfloat
