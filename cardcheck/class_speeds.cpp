#include "class_speeds.h"

namespace cardcheck {

SpeedResult measureClassSpeeds(const std::string&, std::uint64_t, const SpeedPlan&, const LineSink&) {
  SpeedResult result;
  result.failure = "the class speeds are not measured yet";
  return result;
}

}  // namespace cardcheck
