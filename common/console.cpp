/*
 * Sends the same report text to the console and the results file, in either order, through one
 * shared formatter.
 */
#include "console.h"

#include "results_file.h"

#include <cstdarg>

namespace console {

namespace {

void both(FILE* first, FILE* second, const char* format, va_list args) {
  va_list copy;
  // The first vfprintf uses up args, so the copy for the second is taken beforehand.
  va_copy(copy, args);
  std::vfprintf(first, format, args);
  std::vfprintf(second, format, copy);
  va_end(copy);
}

}  // namespace

void consoleThenFile(FILE* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  both(stdout, file, format, args);
  va_end(args);
}

void fileThenConsole(FILE* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  both(file, stdout, format, args);
  va_end(args);
}

void flushBoth(FILE* file) {
  results::flush(file);
  std::fflush(stdout);
}

void hashBanner(FILE* file) {
  std::printf("\n");
  std::fprintf(file, "\n ##############################################\n\n");
  std::printf("\n");
  // puts adds its own newline, which gives the empty line the file gets from \n\n.
  std::puts(" ##############################################\n");
}

void pressEnter(FILE* in) {
  std::puts(" Press Enter");
  // Shows the prompt before the wait even when stdout is fully buffered.
  std::fflush(stdout);
  (void)std::fgetc(in);
}

}  // namespace console
