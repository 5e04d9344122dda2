// The verdict block's supply line in each of its forms, and the core's and the fans' lines.
#include "report/session_report.h"

#include <gtest/gtest.h>

using namespace boardsuite;

TEST(SupplyText, EachFormWhereItsPartsAreMeasured) {
  // With all parts measured, 192 s prints as 3:12 and the sag is 5.08 - 4.86 = 0.22 V. noIdle and
  // voltsOnly are this one with parts taken out.
  PowerFigures full;
  full.source = "power-management chip's rails";
  full.inputVoltsIdle = 5.08;
  full.inputVoltsMin = 4.86;
  full.inputVoltsMinAt = 192;
  full.inputVoltsSag = 0.22;
  full.wattsPeak = 9.4;
  full.wattsMedian = 8.7;
  PowerFigures noIdle = full;
  // The sag is counted from the volts at rest, so without them neither can be told.
  noIdle.inputVoltsIdle.reset();
  noIdle.inputVoltsSag.reset();
  // Watts print with one decimal, so 31.24 becomes 31.2; the supply volts take two.
  PowerFigures package;
  package.source = "RAPL package";
  package.wattsPeak = 31.24;
  package.wattsMedian = 24.0;
  PowerFigures restOnly;
  restOnly.inputVoltsIdle = 5.1;
  // The source is still set here but not printed: it is named only beside watts.
  PowerFigures voltsOnly = full;
  voltsOnly.wattsPeak.reset();
  voltsOnly.wattsMedian.reset();
  const std::pair<PowerFigures, std::string> cases[] = {
      {full, " Supply: 5.08 V at rest, lowest 4.86 V at 3:12 into the load, a sag of 0.22 V; board power 9.4 W peak, 8.7 W median "
             "(power-management chip's rails)\n"},
      {noIdle, " Supply: lowest 4.86 V at 3:12 into the load; board power 9.4 W peak, 8.7 W median "
               "(power-management chip's rails)\n"},
      // The processor's power, not the board's.
      {package, " Supply: input volts not measured; processor power 31.2 W peak, 24.0 W median (RAPL package)\n"},
      {restOnly, " Supply: 5.10 V at rest\n"},
      {voltsOnly, " Supply: 5.08 V at rest, lowest 4.86 V at 3:12 into the load, a sag of 0.22 V\n"},
      {PowerFigures{}, " Supply: not measured\n"},
  };
  for (const auto& [figures, text] : cases) EXPECT_EQ(supplyText(figures, Phases{}), text);
}

TEST(SupplyText, CoreVoltsAndFans) {
  PowerFigures figures;
  figures.coreVoltsMin = 0.72;
  figures.coreVoltsMax = 0.88;
  // A fan is given as name, median, peak, while the text puts the peak first. An absent figure
  // reads as not measured, which is not the same as a measured 0.
  figures.fans = {{"pwmfan fan1", 2950, 2980}, {"nct6798 CHA_FAN1", std::nullopt, std::nullopt}};
  EXPECT_EQ(supplyText(figures, Phases{}),
            " Supply: not measured\n"
            " Core volts: 0.7200 to 0.8800 V\n"
            " Fan pwmfan fan1: 2980 rpm peak, 2950 rpm median under load\n"
            " Fan nct6798 CHA_FAN1: not measured under load\n");
}

TEST(SupplyText, AFanThatNeverTurnedIsSaidStopped) {
  PowerFigures figures;
  // The peak decides: fan2 peaks at 0 and is called stopped, while fan1 has a median of 0 but
  // reached 1200 rpm, so both its figures are printed.
  figures.fans = {{"nct6798 fan2", 0, 0}, {"pwmfan fan1", 0, 1200}};
  EXPECT_EQ(supplyText(figures, Phases{}),
            " Supply: not measured\n"
            " Fan nct6798 fan2: 0 rpm (stopped or not connected)\n"
            " Fan pwmfan fan1: 1200 rpm peak, 0 rpm median under load\n");
}
