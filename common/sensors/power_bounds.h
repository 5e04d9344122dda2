// What a power or supply figure can be at all: beyond it a figure is junk or damage, never
// a reading. The readers refuse such a figure before it is recorded, and whoever reads a
// session's files back (compare) refuses the same, so that a session the suite recorded is
// never one it cannot read.
#pragma once

namespace sensors {

// Far above any board's or processor package's draw, and any board's input.
inline constexpr double kMostWatts = 1e4;
inline constexpr double kMostSupplyVolts = 100;

// Finite, from 0 to the most.
bool soundWatts(double watts);
bool soundSupplyVolts(double volts);

}  // namespace sensors
