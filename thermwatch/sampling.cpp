#include "sampling.h"

#include "cpuidc.h"
#include "firmware_tool.h"
#include "shell_command.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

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

long long outfileSize() {
  struct stat status{};
  return fstat(fileno(outfile), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// The temperature command appends its own line end to the results file; when it added
// nothing, or no newline, end the line here so the next sample starts on a line of its own.
void endFileLine(long long sizeBefore) {
  const long long sizeAfter = outfileSize();
  char last = '\n';
  if (sizeAfter <= sizeBefore || pread(fileno(outfile), &last, 1, sizeAfter - 1) != 1 || last != '\n') {
    std::fputc('\n', outfile);
    std::fflush(outfile);
  }
}

// The console's temperature: a second, separate measurement, passed through as printed.
void relayConsoleLine(const std::string& command) {
  std::fflush(stdout);
  FILE* child = popen(command.c_str(), "r");
  char last = '\0';
  if (child != nullptr) {
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, child)) > 0) {
      std::fwrite(buffer, 1, got, stdout);
      last = buffer[got - 1];
    }
    pclose(child);
  }
  if (last != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

void getTemperature(const Sources& sources) {
  const std::string tool = shell::quoted(sources.firmwareTool.empty() ? kFirmwareTool : sources.firmwareTool);
  (void)shell::run("cat " + shell::quoted(sources.scalingFreqFile) + " > thisSpd.txt");
  (void)shell::run(tool + " measure_clock arm > MH.txt");
  (void)shell::run("grep -Eo  '[0-9]{6,10}' MH.txt > MH2.txt");

  // Ten digits of Hz can pass the 32-bit range, so the readings are taken wide.
  const long long khz = readNumber("thisSpd.txt");
  const long long hz = readNumber("MH2.txt");

  std::fprintf(outfile, " %6.1f  ", cpuidc::secs);
  std::printf(" %6.1f  ", cpuidc::secs);
  std::printf(" %6d scaling MHz, %6d ARM MHz, ", static_cast<int>(khz / 1000), static_cast<int>(hz / 1000000));
  std::fprintf(outfile, " %6d scaling MHz, %6d ARM MHz, ", static_cast<int>(khz / 1000),
               static_cast<int>(hz / 1000000));
  // The file must hold the line's start before the command appends to it, and the
  // console must show it before the child prints.
  std::fflush(outfile);
  std::fflush(stdout);

  const long long sizeBefore = outfileSize();
  (void)shell::run(tool + " measure_temp >> Thermwatch.txt");
  endFileLine(sizeBefore);
  relayConsoleLine(tool + " measure_temp");
}

}  // namespace thermwatch
