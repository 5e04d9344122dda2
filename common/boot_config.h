// The boot configuration report that heads five programs' results: the firmware settings
// (comment and blank lines left out), on the console and in the results file.
#pragma once

#include <cstdio>

enum class BootReport {
  plain,        // the stress programs: the settings list alone
  withHeading,  // the monitor: " Boot Settings" and an empty line above the list
};

// The firmware configuration file of this board: /boot/firmware/config.txt on releases
// from late 2023 on (where /boot/config.txt is only a stub), else /boot/config.txt.
const char* bootConfigPath();

// Writes the report to the console and to outfile. configFile is for tests; by default
// the file is bootConfigPath(). The settings pass through the temporary file thizPiz.txt,
// made anew where a link or FIFO holds its name; " MHz details not available" where it
// cannot be (a folder or a device node of that name).
int getMHz(FILE* outfile, BootReport variant = BootReport::plain, const char* configFile = nullptr);
