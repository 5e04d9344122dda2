// What the livloops tests share: the run's state as at start, kernels run at the
// measured run's pass count, and a results file to read back.
#pragma once

#include "data_set.h"
#include "kernels.h"
#include "livloops_driver.h"
#include "pass_engine.h"
#include "run_state.h"

#include <cstdio>
#include <string>

namespace livloops_test {

inline constexpr int kPartBase[livloops::kParts] = {1, 2, 8};

// The OK digits of a build that reproduces the standard checksums.
inline constexpr int kOkDigits[livloops::kParts][25] = {
    {0, 14, 13, 13, 13, 13, 12, 13, 12, 13, 13, 13, 7, 13, 12, 13, 16, 12, 12, 12, 11, 12, 13, 12, 16},
    {0, 14, 13, 13, 13, 13, 12, 14, 12, 13, 13, 13, 9, 9, 12, 13, 16, 12, 12, 12, 12, 12, 13, 12, 16},
    {0, 14, 13, 13, 13, 13, 12, 14, 12, 13, 13, 13, 9, 8, 11, 13, 16, 12, 12, 12, 12, 12, 13, 12, 16},
};

// Part p ready for a measured run of `reps` repetitions of every kernel, with nothing
// counted yet and no seam.
inline void measuredPart(int p, int reps = 1) {
  livloops::resetRun(1.0);
  livloops::checksumSeam = nullptr;
  livloops::as2.part = p;
  livloops::as2.passMult = 200 * kPartBase[p];
  for (int k = 0; k <= livloops::kKernels; ++k) livloops::as2.loopReps[p][k] = reps;
}

// One repetition of kernel k of part p at the measured run's passes; its checksum.
inline double oneRepetition(int p, int k) {
  measuredPart(p);
  livloops::runKernel(k);
  return livloops::as2.checkSums[p][k];
}

// A results file in memory's place: a temporary file, read back whole.
class ResultsFile {
 public:
  ResultsFile() { livloops::outfile = file_ = std::tmpfile(); }
  ~ResultsFile() {
    livloops::outfile = nullptr;
    if (file_ != nullptr) std::fclose(file_);
  }
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;

  std::string text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string all;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0) all.append(chunk, got);
    return all;
  }

 private:
  FILE* file_;
};

}  // namespace livloops_test
