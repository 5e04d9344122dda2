#include "sampling.h"

#include "cpuidc.h"
#include "firmware_tool.h"
#include "results_file.h"
#include "shared_temp_file.h"
#include "shell_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace thermwatch {

FILE* outfile = nullptr;
bool toolSilent = false;
bool frequencySilent = false;

long long readNumber(FILE* in) {
  if (in == nullptr) return 0;
  long long value = 0;
  if (std::fscanf(in, "%lld", &value) != 1) value = 0;
  std::fclose(in);
  return value;
}

long long readNumber(const char* path) {
  // Regular files only, and no wait: a FIFO of that name gives no number.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat entry{};
  FILE* in = fstat(fd, &entry) == 0 && S_ISREG(entry.st_mode) ? fdopen(fd, "r") : nullptr;
  if (in == nullptr) close(fd);
  return readNumber(in);
}

namespace {

// Far more than the firmware's "temp=47.2'C".
constexpr std::size_t kMostTemperatureBytes = 64;

// What a silence is said as, once, after the sample's line is complete on the console.
std::string silenceNote;

void noteSilence(bool& silent, const std::string& what, const Sources& sources) {
  if (silent) return;
  silent = true;
  char note[512];
  std::snprintf(note, sizeof note, "Thermwatch: %s gave no answer within %g seconds: not measured from here on\n",
                what.c_str(), sources.timeLimit);
  silenceNote += note;
}

// Runs a command of the sample unless its source has gone silent; false when it gives no answer.
bool runFor(bool& silent, const std::string& what, const std::string& command, const Sources& sources) {
  if (silent) return false;
  if (shell::run(command, sources.timeLimit) != shell::kNoAnswer) return true;
  noteSilence(silent, what, sources);
  return false;
}

// The firmware's temperature line as it printed it, its first line only, cleaned and cut
// to a sensible length, and ended with a newline (nothing at all, when the tool is
// missing or silent), so that each sample is one line and the next starts its own.
std::string temperatureLine(const std::string& tool, const Sources& sources) {
  std::string line;
  if (!toolSilent) {
    const shell::Answer answer = shell::capture(tool + " measure_temp", sources.timeLimit);
    if (answer.answered) line = shell::firstLine(answer.output, kMostTemperatureBytes);
    else noteSilence(toolSilent, "the firmware tool " + tool, sources);
  }
  return line + '\n';
}

// The tool's clock answer into MH.txt, cleaned and bounded as every answer is (a NUL
// would make the digits' search take the file for binary).
bool clockAnswer(const std::string& tool, const Sources& sources, const shell::SharedTempFile& answerFile) {
  if (toolSilent || !answerFile.inPlace()) return false;
  const shell::Answer answer = shell::capture(tool + " measure_clock arm", sources.timeLimit);
  if (!answer.answered) {
    noteSilence(toolSilent, "the firmware tool " + tool, sources);
    return false;
  }
  return answerFile.replaceWith(answer.output);
}

// A reading in MHz, or 0 (not measured) where it is none a board can give.
int mhz(long long units, long long perMHz) {
  const long long value = units / perMHz;
  return firmware::plausibleMHz(static_cast<double>(value)) ? static_cast<int>(value) : 0;
}

}  // namespace

void getTemperature(const Sources& sources) {
  const std::string tool = shell::quoted(sources.firmwareTool.empty() ? firmware::toolPath() : sources.firmwareTool);
  long long khz = 0;
  long long hz = 0;
  {
    // One lock for the three files only the monitor uses, held over writing and reading.
    // Each is a regular file of the folder's own before a command writes it; one that
    // cannot be (a folder, a device node of its name) leaves its reading not measured.
    const shell::SharedTempFile lock("MH.txt");
    const shell::SharedTempFile speed("thisSpd.txt", shell::SharedTempFile::Lock::none);
    const shell::SharedTempFile digits("MH2.txt", shell::SharedTempFile::Lock::none);
    // A command that gave no answer may have left its file half written, or not at all:
    // an earlier sample's reading is never shown again.
    const bool freq = speed.inPlace() &&
                      runFor(frequencySilent, "cat " + sources.scalingFreqFile,
                             "cat " + shell::quoted(sources.scalingFreqFile) + " > thisSpd.txt", sources);
    const bool clock = digits.inPlace() && clockAnswer(tool, sources, lock) &&
                       shell::run("grep -Eo  '[0-9]{6,10}' MH.txt > MH2.txt", sources.timeLimit) != shell::kNoAnswer;
    // Ten digits of Hz can pass the 32-bit range, so the readings are taken wide.
    khz = freq ? readNumber(speed.reopen()) : 0;
    hz = clock ? readNumber(digits.reopen()) : 0;
  }

  std::fprintf(outfile, " %6.1f  ", cpuidc::secs);
  std::printf(" %6.1f  ", cpuidc::secs);
  std::printf(" %6d scaling MHz, %6d ARM MHz, ", mhz(khz, 1000), mhz(hz, 1000000));
  std::fprintf(outfile, " %6d scaling MHz, %6d ARM MHz, ", mhz(khz, 1000), mhz(hz, 1000000));
  std::fflush(stdout);

  // The file's temperature is taken first and completes its line before the line is
  // written out: an interrupted sample leaves no part of a line in the results file.
  std::fputs(temperatureLine(tool, sources).c_str(), outfile);
  results::flush(outfile);
  // A second, separate measurement completes the console's line.
  std::fputs(temperatureLine(tool, sources).c_str(), stdout);
  std::fflush(stdout);
  if (!silenceNote.empty()) {
    std::fputs(silenceNote.c_str(), stderr);
    silenceNote.clear();
  }
}

}  // namespace thermwatch
