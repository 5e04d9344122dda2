// The report of one of the scripted sessions by its name, for the tests of the pictures
// and the outcomes.
#pragma once

#include "scripted_session.h"

#include <gtest/gtest.h>

#include <string>

namespace boardsuite::scripted {

inline SessionReport namedReport(const std::string& name) {
  SessionScript script;
  EXPECT_TRUE(namedScript(name, script)) << name;
  return scriptedReport(script);
}

}  // namespace boardsuite::scripted
