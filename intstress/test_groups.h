// The twelve tests: six Write/Read tests that rewrite and check the whole area on every
// iteration, then six Read tests that write it once, sum it over and over and check the
// sum and, at the end, every word.
#pragma once

#include <functional>

namespace intstress {

// The moments at which a test may change the data area: in the Write/Read group after
// each write; in the Read group after the area is written, and after its check, before
// the reads.
enum class Stage { written, generated, beforeReads };
using Tamper = std::function<void(Stage stage, int test, int pass)>;

// Each writes its heading, one console line per pass, one results-file line per test
// with the details of any errors, and its verdict on the console. outfile and the data
// area must be ready; tamper is for tests and empty in the program.
void runWriteReadGroup(const Tamper& tamper = {});
void runReadGroup(const Tamper& tamper = {});

}  // namespace intstress
