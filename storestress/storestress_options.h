// The storage stress test's command line: C, D and O alone; F path, L, M, P, R and S each
// with the word after it.
#pragma once

namespace storestress {

// Examines the words in positions 1 to 17. C, D and O take only their own word; every
// other word, known or not, takes the next one too. Applied in command-line order, so
// M before P is scaled by P, and P before M leaves M's value.
void readOptions(int argc, const char* const* argv);

}  // namespace storestress
