// The statistics of the kernels' MFLOPS: per part, and over all three parts weighted.
#pragma once

namespace livloops {

struct Ratings {
  double maximum;
  double average;
  double geomean;
  double harmean;
  double minimum;
  long span;  // mean span
};

inline constexpr double partWeight[3] = {1.0, 2.0, 1.0};

// Over kernels 1 to 24 of part p.
Ratings partRatings(int p);

// Over all 72 kernels, each part with its weight.
Ratings overallRatings();

// The six console lines of a set of ratings.
void printRatings(const Ratings& ratings);

}  // namespace livloops
