// summary.json's layout: the names of its fields, object by object, in one place for the
// writer (summary_json.cpp) and every reader of it (compare), so that a field renamed
// here is renamed for both. The manual page describes each (SUMMARY FIELDS).
#pragma once

namespace boardsuite::summary_fields {

inline constexpr const char* kFormatName = "boardsuite-summary";
// The layout this front-end writes and reads.
inline constexpr int kFormatVersion = 1;

// The summary's own fields, in the order it gives them.
namespace top {
inline constexpr const char *format = "format", *formatVersion = "format_version", *command = "command",
                            *label = "label", *verdict = "verdict", *verdictReasons = "verdict_reasons",
                            *exitStatus = "exit_status", *complete = "complete",
                            *filesNotWritten = "files_not_written", *started = "started", *seconds = "seconds",
                            *settings = "settings", *board = "board", *temperatureC = "temperature_c",
                            *armMHz = "arm_mhz", *throttling = "throttling", *phases = "phases", *limit = "limit",
                            *cooling = "cooling", *power = "power", *copies = "copies", *notes = "notes",
                            *samples = "samples", *frontend = "frontend", *kernel = "kernel",
                            *card = "card";
}  // namespace top

namespace settings {
inline constexpr const char *intervalSeconds = "interval_seconds", *idleSeconds = "idle_seconds",
                            *cooldownSeconds = "cooldown_seconds", *maxTempC = "max_temp_c", *failOn = "fail_on";
// One object per stage that ran, named for its command, and the fields they use.
inline constexpr const char *burnin = "burnin", *memory = "memory", *loops = "loops", *storage = "storage",
                            *graphics = "graphics", *mix = "mix", *card = "card";
inline constexpr const char *program = "program", *minutes = "minutes", *copies = "copies", *section = "section",
                            *kwords = "kwords", *kbytes = "kbytes", *secondsPerTest = "seconds_per_test",
                            *secondsPerKernel = "seconds_per_kernel", *folder = "folder", *patterns = "patterns",
                            *repeats = "repeats", *blockSeconds = "block_seconds", *cached = "cached",
                            *fileMbytes = "file_mbytes", *readingMinutes = "reading_minutes", *mode = "mode",
                            *tests = "tests", *width = "width", *height = "height", *offScreen = "off_screen";
}  // namespace settings

namespace board {
inline constexpr const char *model = "model", *kernel = "kernel", *machine = "machine", *hostname = "hostname",
                            *onlineCores = "online_cores", *deviceTree = "device_tree", *usableCpus = "usable_cpus", *copiesRun = "copies_run";
}

// temperature_c holds peak; arm_mhz min and max.
inline constexpr const char *peak = "peak", *min = "min", *max = "max";

// The firmware's answer (throttling.last, each clock fall's throttled).
namespace answer {
inline constexpr const char *available = "available", *bits = "bits", *now = "now", *sinceBoot = "since_boot";
}

namespace throttling {
inline constexpr const char *available = "available", *last = "last", *throttledStretches = "throttled_stretches",
                            *loadSecondsThrottled = "load_seconds_throttled",
                            *loadSecondsByFlag = "load_seconds_by_flag",
                            *loadSecondsNotMeasured = "load_seconds_not_measured", *gaps = "gaps",
                            *underVoltageSeen = "under_voltage_seen", *clockFalls = "clock_falls";
}

namespace clock_fall {
inline constexpr const char *seconds = "seconds", *time = "time", *temperatureC = "temperature_c",
                            *armMHzBefore = "arm_mhz_before", *armMHz = "arm_mhz", *throttled = "throttled";
}

// A stretch of the session (a throttled stretch, a gap, a phase).
namespace span {
inline constexpr const char *fromSeconds = "from_seconds", *toSeconds = "to_seconds";
}

namespace phases {
inline constexpr const char *idle = "idle", *load = "load", *cooldown = "cooldown";
}

namespace limit {
inline constexpr const char *maxTempC = "max_temp_c", *reachedAtSeconds = "reached_at_seconds",
                            *reachedC = "reached_c", *loadSecondsNotMeasured = "load_seconds_not_measured";
}

namespace cooling {
inline constexpr const char *idleC = "idle_c", *peakC = "peak_c", *peakAtSeconds = "peak_at_seconds",
                            *steadyC = "steady_c", *firstThrottleSeconds = "first_throttle_seconds",
                            *fullClockMHz = "full_clock_mhz", *fullClockShare = "full_clock_share",
                            *fullClockFrom = "full_clock_from", *speedHeld = "speed_held",
                            *cooldownSeconds = "cooldown_seconds";
// true where the load's temperature was never above the warmest reading at rest:
// peak_at_seconds is then null.
inline constexpr const char* peakFlat = "peak_flat";
}

// The supply and the board's power; null where not measured. The sag is input_volts_idle
// minus input_volts_min; the seconds below min_input_volts and the first moment below it
// are null where no limit was given or no input was read in the load (the moment also
// where the input never was below).
namespace power {
inline constexpr const char *source = "source", *inputVoltsIdle = "input_volts_idle",
                            *inputVoltsMin = "input_volts_min", *inputVoltsMinAtSeconds = "input_volts_min_at_seconds",
                            *inputVoltsSag = "input_volts_sag",
                            *secondsBelowMinInputVolts = "seconds_below_min_input_volts",
                            *belowMinInputVoltsFromSeconds = "below_min_input_volts_from_seconds",
                            *wattsMedian = "watts_median", *wattsPeak = "watts_peak",
                            *wattsPeakAtSeconds = "watts_peak_at_seconds", *coreVoltsMin = "core_volts_min",
                            *coreVoltsMax = "core_volts_max", *minInputVolts = "min_input_volts", *fans = "fans";
}

// One fan of power.fans.
namespace fan {
inline constexpr const char *name = "name", *rpmMedian = "rpm_median", *rpmPeak = "rpm_peak";
}

namespace copy {
inline constexpr const char *label = "label", *stage = "stage", *load = "load", *resultsFile = "results_file",
                            *sound = "sound", *passes = "passes", *passesExpected = "passes_expected",
                            *errors = "errors", *speed = "speed", *passList = "pass_list",
                            *startedAtSeconds = "started_at_seconds", *endedAtSeconds = "ended_at_seconds",
                            *errorLines = "error_lines", *problems = "problems";
}

// A copy's speed range; unit, min, median and max.
namespace speed {
inline constexpr const char *unit = "unit", *min = "min", *median = "median", *max = "max";
}

// One pass of a copy's pass_list.
namespace pass {
inline constexpr const char *seconds = "seconds", *speed = "speed", *sound = "sound";
}

// What the kernel's log said (kernel): whether it was read and why not, the counts, and
// per class (named as kernel_log::className has them) its lines.
namespace kernel {
inline constexpr const char *readable = "readable", *notRead = "not_read", *path = "path", *records = "records",
                            *usersRecords = "users_records", *usersLines = "users_lines", *overwritten = "overwritten",
                            *unreadable = "unreadable", *cut = "cut", *outside = "outside",
                            *readFailed = "read_failed", *readFailedAtSeconds = "read_failed_at_seconds",
                            *underVoltageAtSeconds = "under_voltage_at_seconds", *classes = "classes";
// Each class's object, and each line kept of it (the first 20, whole).
inline constexpr const char *count = "count", *firstSeconds = "first_seconds", *lastSeconds = "last_seconds",
                            *lines = "lines", *seconds = "seconds", *priority = "priority", *text = "text";
}  // namespace kernel

// The card check (card): null where the session ran none. Sizes in bytes; speeds null
// where --fill-only, fill null where --speed-only; class null where not measured.
namespace card {
inline constexpr const char *folder = "folder", *device = "device", *directIo = "direct_io",
                            *speedFileBytes = "speed_file_bytes", *speeds = "speeds", *cardClass = "class",
                            *fill = "fill", *kernelLines = "kernel_lines", *stopped = "stopped";
// settings.card's own.
inline constexpr const char *speedOnly = "speed_only", *fillOnly = "fill_only", *fillLimitBytes = "fill_limit_bytes",
                            *keep = "keep";
// speeds' figures, each {median, min, max, runs}.
inline constexpr const char *sequentialWrite = "sequential_write_mb_s", *sequentialRead = "sequential_read_mb_s",
                            *randomWrite = "random_write_iops", *randomRead = "random_read_iops",
                            *median = "median", *min = "min", *max = "max", *runs = "runs";
inline constexpr const char *cardBytes = "card_bytes", *freeBytes = "free_bytes", *plannedBytes = "planned_bytes",
                            *writtenBytes = "written_bytes", *okBytes = "ok_bytes", *changedBytes = "changed_bytes",
                            *corruptedBytes = "corrupted_bytes", *overwrittenBytes = "overwritten_bytes",
                            *unreadableBytes = "unreadable_bytes", *okBlocks = "ok_blocks",
                            *changedBlocks = "changed_blocks", *corruptedBlocks = "corrupted_blocks",
                            *overwrittenBlocks = "overwritten_blocks", *unreadableBlocks = "unreadable_blocks",
                            *firstFailedBytes = "first_failed_bytes", *holdsBytes = "holds_bytes",
                            *genuine = "genuine", *writeEnded = "write_ended",
                            *writeMBsByStep = "write_mb_s_by_step", *readMBsByStep = "read_mb_s_by_step",
                            *stepBytes = "step_bytes";
}  // namespace card

namespace frontend {
inline constexpr const char *cpuSeconds = "cpu_seconds", *samplerCpuSeconds = "sampler_cpu_seconds";
}

}  // namespace boardsuite::summary_fields
