// What the data files hold: 164 bit patterns (zeros, a walking one, stripes of widths 1
// to 16, and the complements of all these), and the orders in which the main reading
// phase visits the four files, one permutation per pattern step.
#pragma once

#include <cstdint>

namespace storestress {

extern std::int32_t baseData[400];  // entries 0 to 163: the patterns
extern int sequences[11][400];      // row t, column q: the file read at turn t of step q

void generatePatterns();
// Columns 1 to patterns for rows 1 to files; they repeat every 12 steps for 4 files.
void generateSequences();

// Option O: both tables, in the results file only.
void writeTables();

}  // namespace storestress
