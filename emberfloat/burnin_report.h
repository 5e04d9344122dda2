// The burn-in's report lines. The results file and the console get slightly different
// layouts: the console's first column is the log number, and its verdict of a failed
// pass points to the results file, where the differing words are listed.
#pragma once

#include "verification.h"

namespace emberfloat {

// Hash line, boot settings, title line, the run's size and the column headings.
void writeBanner(const char* versionText, const char* bootConfig);

// The start of a pass's line: number, size, sweeps, seconds and MFLOPS.
void writePassStart(int pass, int sweeps, double seconds, float mflops);

// The end of a pass's line: word 0's value and Yes, or No when a word differed.
void writeVerdict(bool allSame, float first);

// The End line, the no-calculation message and the error list.
void writeEnd(bool noCalculation, const ErrorList& errors);

}  // namespace emberfloat
