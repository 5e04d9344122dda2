// After every pass of a kernel: passes and repetitions counted, the changed data
// restored so that every repetition does the same work, the checksum and operation
// count formed, and after the last repetition the time, MFLOPS and the result line.
#pragma once

namespace livloops {

// Called after each pass of kernel k (0: the empty kernel of the overhead measurement).
// The caller repeats its pass while passNum < loopPasses.
int endloop(int k);

// Kernel k's checksum of the current data, and the operations of one repetition.
double checksum(int k, double& operations);

// Each kernel's measured seconds with the overhead still in, per part and kernel.
extern double wholeSecs[3][25];

// For tests: when set, sees (and may change) every checksum as soon as it is formed,
// before it is compared. Repetitions count from 1.
using ChecksumSeam = void (*)(int part, int k, int repetition, double& sum);
extern ChecksumSeam checksumSeam;

}  // namespace livloops
