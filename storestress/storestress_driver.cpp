#include "storestress_driver.h"

#include "data_files.h"
#include "patterns.h"
#include "read_phases.h"
#include "settings.h"
#include "startup_checks.h"
#include "storestress_options.h"
#include "write_phase.h"

#include "boot_config.h"
#include "console.h"
#include "cpuidc.h"
#include "results_file.h"

#include <csignal>
#include <unistd.h>

namespace storestress {

namespace {

// Console and results file show the same three lines; the hash lines differ in length.
void writeSeparator() {
  std::printf("\n");
  std::puts(" ##########################################\n");
  std::printf("\n");
  std::fprintf(outfile, "\n ###############################################################\n\n\n");
}

void writeBanner() {
  cpuidc::local_time();
  errors = 0;
  console::consoleThenFile(outfile, "\n Linux Storage Stress Test %s, %s\n", version, cpuidc::timeday);
  console::consoleThenFile(outfile, " File size%8.2f MB x 4 files, minimum reading time %4.1f minutes\n\n", Mbytes,
                           testMins);
  console::flushBoth(outfile);
}

// An early stop after the results file is open: closed, buffer released, one wait.
int stopEarly(FILE* input, bool blankLineFirst) {
  results::close(outfile);
  outfile = nullptr;
  releaseIoBuffer();
  if (blankLineFirst) std::printf("\n");
  console::pressEnter(input);
  return results::exitStatus(0);
}

bool writePhase() {
  cpuidc::start_time();
  realSecs = cpuidc::startSecs;
  totalSecs = 0;
  if (writeFiles() == 0) return false;
  cpuidc::end_time();
  realSecs = cpuidc::theseSecs - realSecs;
  console::consoleThenFile(outfile, "\n         Total %7.2f seconds, Elapsed %7.2f seconds\n", totalSecs, realSecs);
  console::flushBoth(outfile);
  return true;
}

// Whole passes until the minimum time has passed; a pass that fails ends the phase.
void mainReadingPhase() {
  cpuidc::local_time();
  if (fileCache)
    console::consoleThenFile(outfile, "\n          Start Cached Reading %s\n", cpuidc::timeday);
  else
    console::consoleThenFile(outfile, "\n              Start Reading %s\n", cpuidc::timeday);
  console::flushBoth(outfile);
  totalMins = 0;
  passCount = 0;
  cpuidc::start_time();
  countMins = 0.25;
  do {
    if (readFiles() == 0) break;
  } while (totalMins < testMins);
}

void repeatRead(FILE* input) {
  cpuidc::local_time();
  if (fileCache)
    console::consoleThenFile(outfile, "\n        Start Cached Repeat Read %s\n", cpuidc::timeday);
  else
    console::consoleThenFile(outfile, "\n            Start Repeat Read %s\n", cpuidc::timeday);
  console::consoleThenFile(outfile, " Passes in %d second(s) for each of %d blocks of %dKB:\n\n", repeatTestSecs, patterns,
                           dataSize / 1024);
  console::flushBoth(outfile);
  passCount2 = 0;
  totalMins = 0;
  if (readFromBuffer() == 0) {
    std::printf("\n");
    console::pressEnter(input);
  }
  console::consoleThenFile(outfile, "\n %d read passes of %dKB blocks in %8.2f minutes\n", passCount2, dataSize / 1024,
                           totalMins);
  console::flushBoth(outfile);
}

// The user keeps the data files by closing the terminal rather than pressing Enter. A
// closed terminal gives end of input before any hang-up signal can come, and is then no
// terminal any more; a hang-up or an ending signal during the wait ends the program
// with the files in place. True when the files are to be kept.
bool keepChosen(FILE* input, bool inputWasTerminal) {
  struct sigaction earlier{};
  struct sigaction hangUp{};
  hangUp.sa_handler = SIG_DFL;
  sigemptyset(&hangUp.sa_mask);
  sigaction(SIGHUP, &hangUp, &earlier);
  keepDataFilesWhenEnded(true);
  std::printf("\n Press Enter TO REMOVE DATA FILES\n or Close Terminal To Keep Files");
  std::fflush(stdout);
  const bool endOfInput = std::fgetc(input) == EOF;
  keepDataFilesWhenEnded(false);
  sigaction(SIGHUP, &earlier, nullptr);
  return endOfInput && inputWasTerminal && isatty(fileno(input)) == 0;
}

// True when the data files are to be kept.
bool verdict(FILE* input, bool inputWasTerminal) {
  // A data file that could not be read back is no clean result either.
  if (errors == 0 && !readFailed) {
    std::puts("\n  No errors found during reading tests");
    std::fprintf(outfile, "\n  No errors found during reading tests\n");
    console::flushBoth(outfile);
    return false;
  }
  std::puts("\n ERRORS found during reading tests, see above and log");
  std::fprintf(outfile, "\n ERRORS found during reading tests, see above\n");
  console::flushBoth(outfile);
  return keepChosen(input, inputWasTerminal);
}

bool readingPhases(FILE* input, bool inputWasTerminal) {
  mainReadingPhase();
  if (errors <= 9 && !readFailed) repeatRead(input);
  return verdict(input, inputWasTerminal);
}

}  // namespace

int runStorestress(int argc, const char* const* argv, const Seams& seams) {
  resetSettings();
  readOptions(argc, argv);
  const bool inputWasTerminal = isatty(fileno(seams.input)) == 1;
  removeDataFilesWhenEnded();
  Mbytes = fileMbytes();

  std::snprintf(logfile, sizeof logfile, "IOlog%d.txt", testlog);
  outfile = results::open(logfile);
  if (outfile == nullptr) {
    std::puts(" Cannot open results file \n");
    console::pressEnter(seams.input);
    return 0;
  }
  std::printf("\n");
  cpuidc::getDetails();
  if (!allocateIoBuffer(dataSize, seams.allocate)) {
    std::puts(" Memory allocation failed - Exit");
    std::fprintf(outfile, " Memory allocation failed - Exit\n");
    return stopEarly(seams.input, false);
  }
  writeSeparator();
  getMHz(outfile, BootReport::plain, seams.bootConfig);
  console::flushBoth(outfile);
  if (!checkStorage()) return stopEarly(seams.input, false);

  writeBanner();
  generatePatterns();
  generateSequences();
  if (listTables) writeTables();

  if (seams.beforeWrite) seams.beforeWrite();
  if (!writePhase()) {
    removeDataFiles(endFile);
    return stopEarly(seams.input, true);
  }
  if (seams.afterWrite) seams.afterWrite();
  const bool keep = !dontRead && readingPhases(seams.input, inputWasTerminal);

  cpuidc::local_time();
  std::fprintf(outfile, "\n              End of test %s", cpuidc::timeday);
  std::fprintf(outfile, "\n");
  std::printf("\n");
  if (!keep) removeDataFiles(files);
  console::flushBoth(outfile);
  results::close(outfile);
  outfile = nullptr;
  releaseIoBuffer();
  return results::exitStatus(1);
}

}  // namespace storestress
