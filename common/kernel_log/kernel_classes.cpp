/*
 * Sorts kernel log records into classes by searching their text for known message fragments. Each
 * table lists the patterns of one class, and classify tries the tables in a fixed order, so the
 * first class that matches wins. A record no table knows may still count as a crash of one of the
 * caller's own processes, found by the pid in the text, or as a severe message of another kind.
 * The functions keep no state; the answer depends on the record and the caller's process test.
 */
#include "kernel_classes.h"

#include <charconv>

namespace kernel_log {

namespace {

// A pattern: its fragments, each found after the one before in the message.
struct Pattern {
  // Unused places stay empty and end the pattern, so a pattern has at most four fragments and none
  // may follow an empty one.
  std::array<std::string_view, 4> fragments;
};

// The kernel's own texts (printk formats of Linux 6.1 and the Raspberry Pi kernel's
// firmware driver), without their variable parts.
constexpr Pattern kUnderVoltage[] = {
    {{"Under-voltage detected!"}},  // drivers/firmware/raspberrypi.c of the Pi's kernel
    {{"Undervoltage detected!"}},   // drivers/hwmon/raspberrypi-hwmon.c
};
// Wider than the under-voltage table by the recovery message, which is therefore classed as supply
// although isUnderVoltage is false for it. A new under-voltage wording belongs in both tables.
constexpr Pattern kSupply[] = {
    {{"Under-voltage detected!"}},
    {{"Undervoltage detected!"}},
    {{"Voltage normalised"}},
};
// Fragments stand on either side of the variable parts, such as a device number: "mmc0: Reset 0x1
// never completed." matches "mmc", ": Reset 0x" and " never completed".
constexpr Pattern kStorage[] = {
    {{"mmc", ": Timeout waiting for hardware interrupt"}},
    {{"mmc", ": card never left busy state"}},
    {{"mmc", ": Card stuck being busy!"}},
    {{"mmc", ": Reset 0x", " never completed"}},
    {{"mmc", ": error ", " whilst initialising "}},
    {{"mmc", ": cache flush error"}},
    {{"I/O error, dev "}},               // block/blk-mq.c, blk_update_request before 5.x
    {{"critical medium error, dev "}},
    {{"critical target error, dev "}},
    {{"critical space allocation error, dev "}},  // a write the device had no room for
    {{"Buffer I/O error on dev"}},       // fs/buffer.c: "on device" for writes, "on dev" for reads
    {{"Aborting journal on device "}},   // fs/jbd2/journal.c
    {{"EXT4-fs error"}},
    {{"EXT4-fs (", "): Remounting filesystem read-only"}},
    {{"EXT4-fs (", "): I/O error while writing superblock"}},
    {{"EXT4-fs warning (device ", "): ext4_end_bio:", "I/O error"}},
    {{"EXT4-fs (", "): failed to convert unwritten extents"}},
    {{"F2FS-fs (", "Stop checkpoint"}},
    {{"F2FS-fs (", "inconsistent"}},
    {{"XFS (", "): Corruption of in-memory data"}},
    {{"XFS (", "): log I/O error"}},
    {{"XFS (", "Shutting down filesystem"}},
    {{"XFS (", "): metadata I/O error"}},
    {{"BTRFS: error (device "}},
    {{"BTRFS error (device "}},
    {{"BTRFS info (device ", "): forced readonly"}},
    {{"Remounting filesystem read-only"}},
    {{"remounting filesystem read-only"}},
    {{"nvme", ": I/O ", " QID ", " timeout"}},
    {{"nvme", ": controller is down; will reset"}},
    {{"nvme", ": Removing after probe failure"}},
    {{"usb ", ": reset ", " USB device number "}},  // drivers/usb/core/hub.c
    {{"uas_eh_abort_handler "}},
    {{"uas_eh_device_reset_handler "}},
};
constexpr Pattern kMemory[] = {
    {{"Out of memory: Killed process "}},                // mm/oom_kill.c
    {{"Memory cgroup out of memory: Killed process "}},
    {{"oom-kill:"}},
    {{": page allocation failure: order:"}},             // mm/page_alloc.c
    {{"EDAC ", " CE "}},                                 // drivers/edac/edac_mc.c
    {{"EDAC ", " UE "}},
    {{"Memory failure: "}},                              // mm/memory-failure.c
};
constexpr Pattern kProcessor[] = {
    {{"BUG: soft lockup - CPU#"}},                       // kernel/watchdog.c
    {{"Watchdog detected hard LOCKUP on cpu "}},         // kernel/watchdog_hld.c
    {{"detected stalls on CPUs/tasks"}},                 // kernel/rcu/tree_stall.h
    {{"self-detected stall on CPU"}},
    {{"INFO: task ", " blocked for more than ", " seconds."}},  // kernel/hung_task.c
    {{"[Hardware Error]: "}},                            // HW_ERR of the machine checks
    {{"Machine check events logged"}},
    {{"temperature is above threshold, cpu clock is throttled"}},  // therm_throt.c (6.x)
    {{"temperature above threshold, cpu clock throttled"}},        // older kernels
};

// Fragments must appear in order without overlapping, with anything before, between or after them.
// The comparison is case-sensitive, which is why some texts are listed in two spellings.
bool matches(std::string_view text, const Pattern& pattern) {
  std::size_t from = 0;
  for (const std::string_view fragment : pattern.fragments) {
    if (fragment.empty()) break;
    const std::size_t at = text.find(fragment, from);
    if (at == std::string_view::npos) return false;
    // Continues behind the fragment just found, so the same characters cannot serve two fragments.
    from = at + fragment.size();
  }
  return true;
}

// The table's length is deduced from the array, so adding a pattern needs no count kept in step.
template <std::size_t N>
bool matchesAny(std::string_view text, const Pattern (&patterns)[N]) {
  for (const Pattern& pattern : patterns)
    if (matches(text, pattern)) return true;
  return false;
}

// The faults a program's process is named in, after its "comm[pid]".
constexpr std::string_view kFaults[] = {
    "]: segfault at ",           // arch/x86/mm/fault.c, arch/arm64 (show_signal_msg)
    "] trap ",                   // "traps: comm[pid] trap divide error ..."
    "]: unhandled exception: ",  // arch/arm64/kernel/traps.c
    "] general protection fault ",
};

}  // namespace

const char* className(Class c) {
  switch (c) {
    case Class::supply: return "supply";
    case Class::storage: return "storage";
    case Class::memory: return "memory";
    case Class::processor: return "processor";
    case Class::copies: return "copies";
    case Class::other: return "other";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new class lacks a name.
  return "other";
}

// Inverts className by comparing with each class's name, so the two cannot drift apart. The match
// is exact: "Storage" gives none.
std::optional<Class> classNamed(std::string_view name) {
  for (const Class c : kAllClasses)
    if (name == className(c)) return c;
  return std::nullopt;
}

// Finds the pid by walking back from the fault's words. In "foo[1234]: segfault at 0" the fragment
// starts at index 8, the closing bracket; the digits reach back to index 4, and index 3 holds the
// opening bracket.
std::optional<long> faultingProcess(std::string_view text) {
  for (const std::string_view fault : kFaults) {
    const std::size_t at = text.find(fault);
    if (at == std::string_view::npos) continue;
    std::size_t open = at;
    while (open > 0 && text[open - 1] >= '0' && text[open - 1] <= '9') --open;
    // Needs at least one digit, the opening bracket and a character of the process name before it;
    // otherwise the next fault wording is tried.
    if (open == at || open < 2 || text[open - 1] != '[') continue;
    long pid = 0;
    const auto [stop, error] = std::from_chars(text.data() + open, text.data() + at, pid);
    // A number too large for long gives an error here and is passed over, as is pid 0.
    if (error == std::errc() && stop == text.data() + at && pid > 0) return pid;
  }
  return std::nullopt;
}

bool isUnderVoltage(std::string_view text) { return matchesAny(text, kUnderVoltage); }

std::optional<Class> classify(const Record& record, const OwnProcess& ours) {
  // Facility 0 marks the kernel's own messages; text that other programs put into the log is not
  // classified, even if it reads like a fault.
  if (record.facility != 0) return std::nullopt;
  const std::string_view text = record.text;
  if (matchesAny(text, kSupply)) return Class::supply;
  if (matchesAny(text, kStorage)) return Class::storage;
  if (matchesAny(text, kMemory)) return Class::memory;
  if (matchesAny(text, kProcessor)) return Class::processor;
  // The process test may be empty, so it is checked before the call. A crash of a process that is
  // not ours falls through and is judged by its level alone.
  if (const std::optional<long> pid = faultingProcess(text); pid && ours && ours(*pid)) return Class::copies;
  // Lower levels are more severe: 3 is the kernel's error level, so an unknown warning at level 4
  // gives no class.
  if (record.level <= 3) return Class::other;
  return std::nullopt;
}

}  // namespace kernel_log
