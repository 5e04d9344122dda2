// The front-end from its command line to its exit status.
#pragma once

namespace boardsuite {

int runFrontend(int argc, const char* const* argv);

}  // namespace boardsuite
