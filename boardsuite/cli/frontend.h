// cli/: the way in. The command line read into a request, and the front-end from it to
// its exit status: a session (session/) or a comparison (compare/).
//
// The front-end from its command line to its exit status.
#pragma once

namespace boardsuite {

int runFrontend(int argc, const char* const* argv);

}  // namespace boardsuite
