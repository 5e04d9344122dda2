// The kernels' passes on each instruction path this build has, behind a table chosen
// once. Every path gives the same results: they differ only in whether std::fma is one
// instruction (x86-64 with FMA3, ARM with VFPv4) or a call of the maths library.
#pragma once

#include <vector>

namespace livloops {

using Pass = void (*)(int n);

struct PassTable {
  const char* name;    // a word, for test names
  const Pass* passes;  // entries 1 to 24; entry 0 is not used
};

const PassTable& plainPasses();
#if defined(LIVLOOPS_FMA_PATH)
// Built with FMA3: only for a processor that reports it.
const PassTable& fmaPasses();
#endif

// Every path of this build that this processor runs, the plain one first.
std::vector<const PassTable*> runnablePaths();

// The table the kernels run from; when null, the first kernel sets it to the last of
// the runnable paths. Tests pick any.
extern const PassTable* passTable;
const PassTable& activePasses();

}  // namespace livloops
