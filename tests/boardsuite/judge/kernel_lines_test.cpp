/*
 * Checks how kernel messages, grouped by class, become the lines of the console block: an unread
 * log, a quiet one, one message, many, and a text that is too long.
 */
#include "judge/kernel_lines.h"

#include <gtest/gtest.h>

namespace {

using boardsuite::kernelLines;
using kernel_log::Class;

// Stores one text whatever the count, as the printed line quotes a single message beside the
// total.
kernel_log::Seen seenWith(Class c, long long count, double first, double last, const std::string& text) {
  kernel_log::Seen seen;
  seen.read = true;
  kernel_log::ClassSeen& of = seen.classes[static_cast<std::size_t>(c)];
  of.count = count;
  of.first = first;
  of.last = last;
  of.lines.push_back({c, first, 3, 0, text, false});
  return seen;
}

// The console block's lines, after " Kernel: ", on a load that began with the session.
TEST(KernelLines, Words) {
  kernel_log::Seen unread;
  unread.notRead = "/dev/kmsg needs root (kernel.dmesg_restrict=1)";
  kernel_log::Seen quiet;
  quiet.read = true;
  // Seconds turn into minutes on the load's clock, so 133 and 460 become 2:13 and 7:40. A single
  // message has one moment instead of a range, and a text of 300 characters is cut to 200 plus
  // dots.
  const struct {
    const char* name;
    kernel_log::Seen seen;
    std::vector<std::string> lines;
  } cases[] = {
      {"not read", unread, {"not read: /dev/kmsg needs root (kernel.dmesg_restrict=1)"}},
      {"nothing", quiet, {"nothing reported"}},
      {"many", seenWith(Class::storage, 14, 133, 460, "mmc0: Timeout waiting for hardware interrupt."),
       {"storage 14 lines from 2:13 to 7:40 into the load: mmc0: Timeout waiting for hardware interrupt."}},
      {"one", seenWith(Class::copies, 1, 65, 65, "emberfloat2[1234]: segfault at 0"),
       {"copies 1 line at 1:05 into the load: emberfloat2[1234]: segfault at 0"}},
      {"long", seenWith(Class::other, 2, 1, 2, std::string(300, 'x')),
       {"other 2 lines from 0:01 to 0:02 into the load: " + std::string(200, 'x') + "..."}},
  };
  for (const auto& c : cases) EXPECT_EQ(kernelLines(c.seen, boardsuite::Phases{}), c.lines) << c.name;
}

}  // namespace
