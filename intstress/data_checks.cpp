/*
 * Checks the tested region in two steps. errorcheck folds the words of both pattern classes into
 * an OR and an AND; checkData compares these with the patterns and scans word by word only a class
 * that differs, or both classes when errorp is 1. They share sumCheck, which carries the patterns
 * in and the folds out, so checkData refills it before calling errorcheck.
 */
#include "data_checks.h"

#include "data_area.h"
#include "lanes.h"
#include "settings.h"

namespace intstress {

std::uint32_t sumCheck[8];
long long errors = 0;
int errord = 0;
std::uint32_t sbdata[16];
std::uint32_t isdata[16];
long long errword[16];
int errorp = 0;

void errorcheck() {
  // Lane j of each accumulator covers the words at positions j modulo 4; folding the
  // lanes at the end gives the OR and AND of the whole class.
  Lanes or1 = {sumCheck[0], sumCheck[0], sumCheck[0], sumCheck[0]};
  // Starting from the pattern, intact words change neither fold. One word 0xA5A5A5A4 among
  // 0xA5A5A5A5 leaves the OR as it was but clears bit 0 of the AND.
  Lanes and1 = or1;
  Lanes or2 = {sumCheck[1], sumCheck[1], sumCheck[1], sumCheck[1]};
  Lanes and2 = or2;
  const std::uint32_t* const end = xx + mempasses * 32;
  for (const std::uint32_t* w = xx; w != end; w += 32) {
    const Lanes g0 = loadLanes(w), g2 = loadLanes(w + 8), g4 = loadLanes(w + 16), g6 = loadLanes(w + 24);
    const Lanes g1 = loadLanes(w + 4), g3 = loadLanes(w + 12), g5 = loadLanes(w + 20), g7 = loadLanes(w + 28);
    or1 |= (g0 | g2) | (g4 | g6);
    and1 &= (g0 & g2) & (g4 & g6);
    or2 |= (g1 | g3) | (g5 | g7);
    and2 &= (g1 & g3) & (g5 & g7);
  }
  sumCheck[0] = or1[0] | or1[1] | or1[2] | or1[3];
  sumCheck[1] = and1[0] & and1[1] & and1[2] & and1[3];
  sumCheck[2] = or2[0] | or2[1] | or2[2] | or2[3];
  sumCheck[3] = and2[0] & and2[1] & and2[2] & and2[3];
}

namespace {

void compareWord(long long position, std::uint32_t expected) {
  if (xx[position] == expected) return;
  ++errors;
  // Counting goes on after twelve, but errord stops there, which keeps the index inside the
  // 16-entry arrays.
  if (errors <= kErrorsRecorded) {
    sbdata[errord] = expected;
    isdata[errord] = xx[position];
    errword[errord] = position;
    ++errord;
  }
}

}  // namespace

void checkData() {
  mempasses = static_cast<long long>(useMemKB) * 8;
  sumCheck[0] = usePattern1;
  sumCheck[1] = usePattern2;
  errorcheck();
  errors = 0;
  errord = 0;
  const bool class1Failed = sumCheck[0] != usePattern1 || sumCheck[1] != sumCheck[0];
  const bool class2Failed = sumCheck[2] != usePattern2 || sumCheck[3] != sumCheck[2];
  if (!class1Failed && !class2Failed && errorp != 1) return;

  const bool scan1 = class1Failed || errorp == 1;
  const bool scan2 = class2Failed || errorp == 1;
  const long long words = mempasses * 32;
  for (long long group = 0; group < words; group += 8) {
    for (int k = 0; k < 4 && scan1; ++k) compareWord(group + k, usePattern1);
    for (int k = 4; k < 8 && scan2; ++k) compareWord(group + k, usePattern2);
  }
}

}  // namespace intstress
