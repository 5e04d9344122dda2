#include "boot_config.h"

#include "results_file.h"
#include "shared_temp_file.h"
#include "shell_command.h"

#include <string>
#include <unistd.h>

namespace {

constexpr const char* kFirmwareConfig = "/boot/firmware/config.txt";
constexpr const char* kLegacyConfig = "/boot/config.txt";

// Fixed command texts: nothing the user types reaches the shell.
constexpr const char* kFirmwareCommand = "grep -v ^# /boot/firmware/config.txt |grep -v ^$ > thizPiz.txt";
constexpr const char* kLegacyCommand = "grep -v ^# /boot/config.txt |grep -v ^$ > thizPiz.txt";

bool hasFirmwareConfig() { return access(kFirmwareConfig, F_OK) == 0; }

std::string settingsCommand(const char* configFile) {
  if (configFile == nullptr)
    return hasFirmwareConfig() ? kFirmwareCommand : kLegacyCommand;
  return "grep -v ^# " + shell::quoted(configFile) + " |grep -v ^$ > thizPiz.txt";
}

}  // namespace

const char* bootConfigPath() { return hasFirmwareConfig() ? kFirmwareConfig : kLegacyConfig; }

int getMHz(FILE* outfile, BootReport variant, const char* configFile) {
  // Programs started together in one folder take turns over the listing. Where the
  // listing cannot be put in place (a folder, a device node of its name), no command is
  // run into it.
  const shell::SharedTempFile listing("thizPiz.txt");
  FILE* settings = nullptr;
  if (listing.inPlace()) {
    (void)shell::run(settingsCommand(configFile));
    settings = listing.reopen();
  }
  if (settings == nullptr) {
    std::puts(" MHz details not available\n");
    std::fprintf(outfile, " MHz details not available\n\n");
    results::flush(outfile);
    std::fflush(stdout);
    return 0;
  }
  if (variant == BootReport::withHeading) {
    std::puts(" Boot Settings\n");
    std::fprintf(outfile, " Boot Settings\n\n");
  }
  // 100-byte pieces: a longer setting comes out with a blank before each further piece.
  char piece[100];
  while (std::fgets(piece, sizeof piece, settings) != nullptr) {
    std::printf(" %s", piece);
    std::fprintf(outfile, " %s", piece);
  }
  std::printf("\n");
  std::fprintf(outfile, "\n");
  std::fclose(settings);
  results::flush(outfile);
  std::fflush(stdout);
  return 0;
}
