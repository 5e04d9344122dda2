/*
 * Condenses the kernels' MFLOPS into maximum, minimum, three means and a mean span. The part and
 * overall functions feed a Tally one kernel at a time and differ only in range and weight; the
 * divisions wait until all are in. The speeds and spans in as2 must be filled beforehand.
 */
#include "ratings.h"

#include "data_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace livloops {

namespace {

struct Tally {
  double weights = 0, sum = 0, inverses = 0, logs = 0;
  double maximum = 0, minimum = 0;
  long long spans = 0;
  bool first = true;
  bool unrated = false;  // a kernel without a time to rate (0 MFLOPS)

  void add(double x, double w, int span) {
    maximum = first ? x : std::max(maximum, x);
    minimum = first ? x : std::min(minimum, x);
    first = false;
    weights += w;
    sum += w * x;
    // The weight is cut to a whole number here but not in the other sums, so the part weights must
    // stay whole.
    spans += static_cast<long long>(span) * static_cast<long long>(w);
    if (x <= 0.0) {
      unrated = true;
      return;
    }
    // Rates of 100 and 400 with equal weight give an average of 250, a geometric mean of 200 and a
    // harmonic mean of 160.
    inverses += w / x;
    logs += w * std::log(x);
  }

  Ratings ratings() const {
    // One unrated kernel makes both means 0, their limit, instead of a division by zero.
    return {maximum,
            sum / weights,
            unrated ? 0.0 : std::exp(logs / weights),
            unrated ? 0.0 : weights / inverses,
            minimum,
            static_cast<long>(static_cast<double>(spans) / weights)};
  }
};

}  // namespace

Ratings partRatings(int p) {
  Tally tally;
  for (int k = 1; k <= kKernels; ++k) tally.add(as2.loopMflops[p][k], 1.0, as2.loopSpans[p][k]);
  return tally.ratings();
}

Ratings overallRatings() {
  Tally tally;
  for (int p = 0; p < kParts; ++p)
    for (int k = 1; k <= kKernels; ++k) tally.add(as2.loopMflops[p][k], partWeight[p], as2.loopSpans[p][k]);
  return tally.ratings();
}

void printRatings(const Ratings& r) {
  std::printf("                     Maximum   Rate%8.2f \n", r.maximum);
  std::printf("                     Average   Rate%8.2f \n", r.average);
  std::printf("                     Geometric Mean%8.2f \n", r.geomean);
  std::printf("                     Harmonic  Mean%8.2f \n", r.harmean);
  std::printf("                     Minimum   Rate%8.2f \n\n", r.minimum);
  std::printf("                     Do Span   %4ld\n\n", r.span);
}

}  // namespace livloops
