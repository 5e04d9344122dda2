// The board firmware tool's power and voltage answers, read from their text. A Raspberry
// Pi 5's power-management chip answers "pmic_read_adc" with every rail, right-aligned:
//     VDD_CORE_A current(7)=2.12345600A     (twelve such current lines)
//     VDD_CORE_V volt(15)=0.88010100V      (the same rails' voltages)
//        EXT5V_V volt(24)=5.08000000V      (then the 5 V input and BATT_V)
// and "pmic_read_adc EXT5V_V" with that one line; every Pi answers "measure_volts core"
// with "volt=0.8800V". A board without the chip refuses the query. An answer that is not
// wholly in its layout, or holds a figure no board gives, reads as none.
#pragma once

#include <optional>
#include <string_view>

namespace sensors {

inline constexpr const char* kRailsQuery = "pmic_read_adc";
inline constexpr const char* kInputVoltsQuery = "pmic_read_adc EXT5V_V";
inline constexpr const char* kCoreVoltsQuery = "measure_volts core";
// What the summed figure is: the chip's view, not the wall socket's.
inline constexpr const char* kRailsPowerSource = "power-management chip's rails";

struct PmicRails {
  // The sum of volts × amps over each rail whose _A line pairs by name with a _V line
  // (a rail without its pair is left out); none where no rail pairs, or where the sum is
  // no board's power (soundWatts).
  std::optional<double> boardWatts;
  int pairedRails = 0;
  // EXT5V_V, where the answer has it.
  std::optional<double> inputVolts;
  // VDD_CORE_V, the processor core's rail, where the answer has it: the figure
  // measure_volts core gives, without a question of its own.
  std::optional<double> coreVolts;
};

// The answer to pmic_read_adc with no argument.
std::optional<PmicRails> parsePmicRails(std::string_view answer);
// The answer to pmic_read_adc with one voltage rail's name, such as EXT5V_V.
std::optional<double> parsePmicVolts(std::string_view answer, std::string_view rail);
// The answer to measure_volts core.
std::optional<double> parseCoreVolts(std::string_view answer);
// The line of a rails answer that is not understood: the first outside the layout, or a
// rail said again; else (every line read) the first line.
std::string_view unreadLine(std::string_view answer);

}  // namespace sensors
