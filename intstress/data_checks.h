// Proving that every word of the tested region still holds its pattern: a fast OR/AND
// pass over each class, then a word-by-word scan of a class only when it failed.
#pragma once

#include <cstdint>

namespace intstress {

inline constexpr int kErrorsRecorded = 12;

// OR and AND of class 1 (groups w / 4 even) and of class 2, in that order; errorcheck
// expects usePattern1 in [0] and usePattern2 in [1] on entry.
extern std::uint32_t sumCheck[8];
extern long long errors;  // wrong words found by the last checkData
extern int errord;        // of these, recorded (the first twelve in area order)
extern std::uint32_t sbdata[16];  // expected
extern std::uint32_t isdata[16];  // found
extern long long errword[16];     // word position in the area
extern int errorp;        // 1: a Read sum was wrong, so every check scans in full

void errorcheck();
void checkData();

}  // namespace intstress
