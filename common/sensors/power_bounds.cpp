/*
 * Puts both range checks through one helper, so watts and volts differ only in their upper bound.
 */
#include "power_bounds.h"

#include <cmath>

namespace sensors {

namespace {

bool within(double value, double most) { return std::isfinite(value) && value >= 0 && value <= most; }

}  // namespace

bool soundWatts(double watts) { return within(watts, kMostWatts); }

bool soundSupplyVolts(double volts) { return within(volts, kMostSupplyVolts); }

}  // namespace sensors
