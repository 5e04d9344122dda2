/*
 * Compares the first argument with the help and version words, writes the chosen text and turns
 * the outcome into an exit status; nullopt tells the caller to carry on.
 */
#include "help_words.h"

#include "results_file.h"

#include <cerrno>
#include <cstring>

namespace help {

std::string versionLine(std::string_view program) {
  return std::string(program) + " (boardsuite) " SUITE_VERSION;
}

std::optional<int> answer(int argc, const char* const* argv, std::string_view program, std::string_view usage,
                          FILE* out) {
  if (argc < 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view word = argv[1];
  std::string text;
  if (word == "--help" || word == "-h") {
    text = usage;
  } else if (word == "--version") {
    text = versionLine(program) + "\n";
  } else {
    return std::nullopt;
  }
  // Cleared so that a stale value is not reported; a failure that sets none becomes EIO.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered text may meet an error such as a full disk only here.
  if (std::fflush(out) == 0 && written && !std::ferror(out)) return 0;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "%.*s: cannot write standard output: %s\n", static_cast<int>(program.size()), program.data(),
               std::strerror(error));
  return results::kWriteFailed;
}

}  // namespace help
