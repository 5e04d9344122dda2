// cardcheck's results file read back: the record of the latest run, and what the generic
// machinery takes of it (the fill's steps as passes in MB/s, how the run ended).
#pragma once

#include "judge/card_record.h"
#include "programs/programs.h"

#include <string>

namespace boardsuite {

CardRecord readCardLog(const std::string& text);
ProgramResult readCardResult(const std::string& text, int passesAsked = 0);

// Every block of the fill read back as it was written.
bool cardWhole(const CardRecord& card);

}  // namespace boardsuite
