// The kernels' values pinned: word 0 (in the vector groups) and the last word (a
// leftover word) after 2000 applications from 0.999999, for each section of both
// programs, on every path, against values computed apart from the kernels' code.
//
// The table was made once by reference_values.py beside this file: exact rational
// arithmetic rounded to the nearest binary32 after every addition, multiplication and
// fused multiply-add, in the operation order of the kernels' definition, from the
// decimal constants. `python3 tests/emberfloat/reference_values.py 2000` prints it again.
#include "kernel_runs.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace emberfloat;
using namespace emberfloat_tests;

struct Reference {
  int program;  // 1 emberfloat1, 2 emberfloat2
  int section;
  std::uint32_t bits;
};

// After 2000 applications from 0.999999.
const Reference kAfter2000[] = {
    {1, 1, 0x3F71642B},  // 0.942934692
    {1, 2, 0x3F77224B},  // 0.965367019
    {1, 3, 0x3F691D78},  // 0.910605907
    {2, 1, 0x3F71642B},  // 0.942934692
    {2, 2, 0x3F77224B},  // 0.965367019
    {2, 3, 0x3F692020},  // 0.910646439
};

// 20 calls of 100 sweeps; 21 words: groups of 4, a step of 16 and one word left over.
constexpr int kCalls = 20;
constexpr int kSweeps = 100;
constexpr int kWords = 21;

}  // namespace

TEST(ReferenceValues, WordsAfter2000ApplicationsOnEveryPath) {
  for (const KernelPath* path : allPaths()) {
    for (const Reference& r : kAfter2000) {
      const FormCase& form = kForms[r.program - 1];
      std::vector<float> data(kWords, kStartValue);
      runOn(*path, form, r.section, data.data(), kWords, kSweeps, kCalls);
      for (int i : {0, kWords - 1}) {
        const float found = data[static_cast<std::size_t>(i)];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(found), r.bits)
            << where(*path, form, r.section, kWords) << ": word " << i << " is " << found << " ("
            << std::hex << std::bit_cast<std::uint32_t>(found) << "), reference " << std::bit_cast<float>(r.bits);
      }
    }
  }
}
