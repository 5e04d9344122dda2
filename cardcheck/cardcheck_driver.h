// The check as a whole: its command line, the results file, the sub-folder, the class
// speeds, the fill and its read-back.
#pragma once

namespace cardcheck {

int runCardcheck(int argc, char** argv);

}  // namespace cardcheck
