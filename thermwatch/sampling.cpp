#include "sampling.h"

#include "cpuidc.h"
#include "firmware_tool.h"
#include "results_file.h"
#include "shared_temp_file.h"
#include "shell_command.h"

namespace thermwatch {

FILE* outfile = nullptr;

long long readNumber(const char* path) {
  FILE* in = std::fopen(path, "r");
  if (in == nullptr) return 0;
  long long value = 0;
  if (std::fscanf(in, "%lld", &value) != 1) value = 0;
  std::fclose(in);
  return value;
}

namespace {

// The firmware's temperature line as it printed it, ended with a newline where it gave
// none (nothing at all, when the tool is missing), so the next sample starts a line.
std::string temperatureLine(const std::string& tool) {
  std::string line = shell::capture(tool + " measure_temp");
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

}  // namespace

void getTemperature(const Sources& sources) {
  const std::string tool = shell::quoted(sources.firmwareTool.empty() ? firmware::toolPath() : sources.firmwareTool);
  long long khz = 0;
  long long hz = 0;
  {
    // One lock for the three files only the monitor uses, held over writing and reading.
    const shell::SharedTempFile lock("MH.txt");
    (void)shell::run("cat " + shell::quoted(sources.scalingFreqFile) + " > thisSpd.txt");
    (void)shell::run(tool + " measure_clock arm > MH.txt");
    (void)shell::run("grep -Eo  '[0-9]{6,10}' MH.txt > MH2.txt");
    // Ten digits of Hz can pass the 32-bit range, so the readings are taken wide.
    khz = readNumber("thisSpd.txt");
    hz = readNumber("MH2.txt");
  }

  std::fprintf(outfile, " %6.1f  ", cpuidc::secs);
  std::printf(" %6.1f  ", cpuidc::secs);
  std::printf(" %6d scaling MHz, %6d ARM MHz, ", static_cast<int>(khz / 1000), static_cast<int>(hz / 1000000));
  std::fprintf(outfile, " %6d scaling MHz, %6d ARM MHz, ", static_cast<int>(khz / 1000),
               static_cast<int>(hz / 1000000));
  std::fflush(stdout);

  // The file's temperature is taken first and completes its line before the line is
  // written out: an interrupted sample leaves no part of a line in the results file.
  std::fputs(temperatureLine(tool).c_str(), outfile);
  results::flush(outfile);
  // A second, separate measurement completes the console's line.
  std::fputs(temperatureLine(tool).c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace thermwatch
