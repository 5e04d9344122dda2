// How the checksums are judged: the digits in which a checksum agrees with the reference
// value (the OK column), and the comparison as text at 16 significant digits, whose
// differences go to the results file.
#pragma once

#include "data_set.h"

#include <string>

namespace livloops {

// The classic reference values and this build's standard values, by part and kernel.
extern const double refSums[kParts][25];
extern const double standardSums[kParts][25];

// What later repetitions are compared with: the standard value, or the first
// repetition's checksum where that differed.
extern double sumscomp[kParts][25];

// Significant digits in which b agrees with a: 0 to 16.
int digitCount(double a, double b);

// The text form in which checksums are compared ("%22.15e").
std::string sumText(double value);

// Sets okDigits of kernel k in the current part.
void check(int k);

// Kernel k's checksum after a repetition of a reliability run; with k = 25 (outside
// reliability mode), all 72 checksums against the standard values at the end of a run.
void checkOut(int k);

}  // namespace livloops
