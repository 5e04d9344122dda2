// The firmware tool (vcgencmd) chosen when the suite was configured.
#pragma once

namespace thermwatch {
extern const char* const kFirmwareTool;
}
