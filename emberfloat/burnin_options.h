// The burn-in's command line: K thousands of words, L log number, M minutes, S section.
#pragma once

namespace emberfloat {

inline constexpr int kMostArguments = 10;
inline constexpr int kMostThousands = 500000;

// Applies the options among the first ten arguments to words, testlog, passes and
// section. Reads loopsecs, which bounds the pass count (see the .cpp).
void readOptions(int argc, const char* const* argv);

// Sets what follows from the options: repeats, opwd, size_x, testcpu and logfile.
void deriveRunValues();

}  // namespace emberfloat
