#include "session/live_outputs.h"

#include "card_lines.h"
#include "judge/card_log.h"
#include "judge/outcome.h"
#include "judge/timeline.h"
#include "programs/result_text.h"
#include "results_file.h"
#include "session/folder_files.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardsuite {

namespace {

// As --fail-on names them: the label values stay free of spaces.
constexpr const char* kFlagNames[4] = {"under-voltage", "capped", "throttled", "soft-limit"};

std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

void family(std::string& text, const char* name, const char* type, const char* help) {
  appendf(text, "# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
}

// Outside text (a label, a folder's name) in UTF-8, as the format asks.
std::string quoted(const std::string& value) {
  std::string text(1, '"');
  text += prometheusEscaped(validUtf8(value));
  text += '"';
  return text;
}

// Tenths of a second, rounded as samples.csv's rows are.
double tenths(double seconds) {
  char text[40];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return std::strtod(text, nullptr);
}

std::string fullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

// Whether the opened output is one it may write: a regular file, or a FIFO (then fifo).
bool isFifo(int fd, bool& fifo) {
  struct stat file{};
  if (fstat(fd, &file) != 0) return false;
  fifo = S_ISFIFO(file.st_mode);
  return fifo || S_ISREG(file.st_mode);
}

// The whole text written beside the file and renamed over it, so that the collector never
// reads half a file. The copy is made anew (one a killed session left is taken away, never
// written through) and is readable by the collector's own user whatever the umask. Why it
// failed, in words (what stands at the path where it is no regular file), else empty.
std::string replaceWhole(const std::string& path, const std::string& text) {
  // Put there since the start: neither written through nor renamed over.
  if (const std::string standing = whatIsThere(path); !standing.empty()) return "it " + standing;
  const std::string partial = path + ".partial";
  constexpr int kMake = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(partial.c_str(), kMake, 0644);
  struct stat there{};
  if (fd < 0 && errno == EEXIST && lstat(partial.c_str(), &there) == 0) {
    if (!S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) return partial + " " + whatIsThere(partial);
    if (unlink(partial.c_str()) == 0) fd = open(partial.c_str(), kMake, 0644);
  }
  if (fd < 0) return std::strerror(errno);
  int error = 0;
  for (std::size_t done = 0; done < text.size() && error == 0;) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote > 0)
      done += static_cast<std::size_t>(wrote);
    else if (!(wrote < 0 && errno == EINTR))
      error = wrote < 0 ? errno : EIO;
  }
  if (error == 0 && fchmod(fd, 0644) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(partial.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(partial.c_str());
  return error != 0 ? std::strerror(error) : "";
}

// A label value of the card's words: "fill write" as fill_write, "below A1" as below_a1.
std::string labelWord(const std::string& words) {
  std::string word;
  for (char c : words) word += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

// The card check's: where it stands while it runs; its figures once it has ended.
void cardMetrics(std::string& text, const LiveState& state) {
  if (!state.cardPhase.empty()) {
    family(text, "boardsuite_card_phase_info", "gauge", "The card check's phase now: speeds, fill_write, fill_read or done.");
    appendf(text, "boardsuite_card_phase_info{phase=%s} 1\n", quoted(labelWord(state.cardPhase)).c_str());
    family(text, "boardsuite_card_progress_bytes", "gauge", "The bytes of the card check's fill written or read back so far.");
    appendf(text, "boardsuite_card_progress_bytes %llu\n", static_cast<unsigned long long>(state.cardBytes));
    if (state.cardMBs > 0) {
      family(text, "boardsuite_card_fill_mb_per_second", "gauge", "The fill's speed at its latest progress line, in MB/s.");
      appendf(text, "boardsuite_card_fill_mb_per_second %s\n", number(state.cardMBs).c_str());
    }
  }
  if (!state.card) return;
  const CardRecord& card = *state.card;
  bool speedFamily = false;
  for (const CardFigure& figure : card.figures) {
    if (!figure.median) continue;
    if (!speedFamily)
      family(text, "boardsuite_card_speed", "gauge", "The card's class figures, each the median of its runs.");
    speedFamily = true;
    appendf(text, "boardsuite_card_speed{figure=%s,unit=%s} %s\n", quoted(labelWord(figure.name)).c_str(),
            quoted(figure.unit == "IOPS" ? "iops" : "mb_per_second").c_str(), number(*figure.median).c_str());
  }
  if (card.blocksCounted) {
    family(text, "boardsuite_card_fill_bytes", "gauge", "The fill's bytes read back, by what each block held.");
    const std::pair<const char*, std::uint64_t> classes[] = {{"ok", card.okBlocks},
                                                             {"changed", card.changedBlocks},
                                                             {"corrupted", card.corruptedBlocks},
                                                             {"overwritten", card.overwrittenBlocks},
                                                             {"unreadable", card.unreadableBlocks}};
    for (const auto& [name, blocks] : classes)
      appendf(text, "boardsuite_card_fill_bytes{class=%s} %llu\n", quoted(name).c_str(),
              static_cast<unsigned long long>(blocks) * ::card::kBlockBytes);
    family(text, "boardsuite_card_genuine", "gauge", "1 where every block of the fill read back whole, else 0.");
    appendf(text, "boardsuite_card_genuine %d\n", cardWhole(card) ? 1 : 0);
  }
}

}  // namespace

int verdictValue(const std::string& word) {
  if (word == "PASS") return 0;
  if (word == "PASS-THROTTLED") return 1;
  if (word == "FAIL") return 2;
  if (word == "INTERRUPTED") return 3;
  return 4;
}

std::string prometheusEscaped(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '"')
      escaped += "\\\"";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

std::string prometheusText(const LiveState& state) {
  std::string text;
  family(text, "boardsuite_verdict", "gauge",
         "The session's verdict: 0 PASS, 1 PASS-THROTTLED, 2 FAIL, 3 INTERRUPTED, 4 running.");
  appendf(text, "boardsuite_verdict{command=%s,label=%s} %d\n", quoted(state.command).c_str(),
          quoted(state.label).c_str(), verdictValue(state.verdict));
  int errors = 0;
  for (const LiveCopy& copy : state.copies) errors += copy.errors;
  family(text, "boardsuite_errors_total", "counter", "Errors the session's programs reported.");
  appendf(text, "boardsuite_errors_total %d\n", errors);
  // A value not measured yet is left out: no sample stands for it.
  if (state.celsius) {
    family(text, "boardsuite_temperature_celsius", "gauge", "The board's temperature at the latest sample.");
    appendf(text, "boardsuite_temperature_celsius %s\n", number(*state.celsius).c_str());
  }
  if (state.peakCelsius) {
    family(text, "boardsuite_peak_temperature_celsius", "gauge", "The highest temperature of the session so far.");
    appendf(text, "boardsuite_peak_temperature_celsius %s\n", number(*state.peakCelsius).c_str());
  }
  if (state.armMHz > 0) {
    family(text, "boardsuite_arm_clock_hertz", "gauge", "The ARM clock at the latest sample.");
    appendf(text, "boardsuite_arm_clock_hertz %s\n", number(state.armMHz * 1e6).c_str());
  }
  if (state.throttle) {
    family(text, "boardsuite_throttled_flags", "gauge", "The firmware's latest get_throttled answer, its raw bits.");
    appendf(text, "boardsuite_throttled_flags %u\n", *state.throttle);
  }
  const struct {
    const std::optional<double>& value;
    const char* name;
    const char* help;
  } readings[] = {
      {state.inputVolts, "boardsuite_input_volts", "The board's 5 V input at the latest reading, in volts."},
      {state.boardWatts, "boardsuite_power_watts", "The board's power at the latest reading, in watts."},
      {state.coreVolts, "boardsuite_core_volts", "The processor core's voltage at the latest reading."},
  };
  for (const auto& reading : readings) {
    if (!reading.value) continue;
    family(text, reading.name, "gauge", reading.help);
    appendf(text, "%s %s\n", reading.name, number(*reading.value).c_str());
  }
  bool fanFamily = false;
  for (const auto& [fan, rpm] : state.fanRpm) {
    if (!rpm) continue;
    if (!fanFamily) family(text, "boardsuite_fan_rpm", "gauge", "Each fan's speed at the latest reading, in rpm.");
    fanFamily = true;
    appendf(text, "boardsuite_fan_rpm{fan=%s} %s\n", quoted(fan).c_str(), number(*rpm).c_str());
  }
  // No answer with the flags is no measured 0 s: summary.json says null there.
  if (state.throttlingMeasured) {
    family(text, "boardsuite_throttled_seconds_total", "counter",
           "Seconds of the session with each throttling flag set now, from the firmware's answers.");
    for (int bit = 0; bit < 4; ++bit)
      appendf(text, "boardsuite_throttled_seconds_total{flag=%s} %s\n", quoted(kFlagNames[bit]).c_str(),
              number(state.flagSeconds[bit]).c_str());
  }
  bool speedFamily = false;
  for (const LiveCopy& copy : state.copies) {
    if (!copy.speed) continue;
    if (!speedFamily)
      family(text, "boardsuite_pass_speed", "gauge", "The speed of each copy's latest pass, in its unit.");
    speedFamily = true;
    appendf(text, "boardsuite_pass_speed{stage=%s,copy=%s,unit=%s} %s\n", quoted(copy.stage).c_str(),
            quoted(copy.label).c_str(), quoted(copy.unit).c_str(), number(*copy.speed).c_str());
  }
  // A log not read counts nothing: no 0 stands for what was not looked at.
  if (state.kernelRead) {
    family(text, "boardsuite_kernel_lines_total", "counter", "The kernel's log lines of each class during the session.");
    for (std::size_t c = 0; c < kernel_log::kClasses; ++c)
      appendf(text, "boardsuite_kernel_lines_total{class=%s} %lld\n",
              quoted(kernel_log::className(kernel_log::kAllClasses[c])).c_str(), state.kernelLines[c]);
  }
  cardMetrics(text, state);
  family(text, "boardsuite_last_run_timestamp_seconds", "gauge",
         "When this file was written (Unix time): at the session's end, its end.");
  appendf(text, "boardsuite_last_run_timestamp_seconds %lld\n", static_cast<long long>(state.wallTime));
  return text;
}

std::string sampleJson(double seconds, const LiveState& state) {
  using json = nlohmann::ordered_json;
  json copies = json::array();
  for (const LiveCopy& copy : state.copies) {
    copies.push_back({{"stage", copy.stage},
                      {"copy", copy.label},
                      {"speed", copy.speed ? json(*copy.speed) : json(nullptr)},
                      {"unit", copy.unit}});
  }
  json fans = json::object();
  for (const auto& [fan, rpm] : state.fanRpm) fans[fan] = rpm ? json(*rpm) : json(nullptr);
  const auto reading = [](const std::optional<double>& value) { return value ? json(*value) : json(nullptr); };
  json line = {{"seconds", tenths(seconds)},
                     {"phase", state.phase},
                     {"stage", state.stage.empty() ? json(nullptr) : json(state.stage)},
                     {"temperature", state.celsius ? json(*state.celsius) : json(nullptr)},
                     {"clock", state.armMHz > 0 ? json(state.armMHz) : json(nullptr)},
                     {"flags", state.throttle ? json(*state.throttle) : json(nullptr)},
                     {"input_volts", reading(state.inputVolts)},
                     {"power_watts", reading(state.boardWatts)},
                     {"core_volts", reading(state.coreVolts)},
                     {"fan_rpm", fans},
                     {"copies", copies}};
  // A card session's lines alone have the card's key: the others' stay as they were.
  if (state.command == "card")
    line["card"] = state.cardPhase.empty() ? json(nullptr)
                                           : json{{"phase", state.cardPhase},
                                                  {"bytes", state.cardBytes},
                                                  {"mb_s", state.cardMBs > 0 ? json(state.cardMBs) : json(nullptr)}};
  // Program output may hold bytes that are no UTF-8: they must not end the stream.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string kernelLineJson(const kernel_log::Line& line) {
  using json = nlohmann::ordered_json;
  const json record = {{"kernel",
                        {{"seconds", std::round(line.at * 1000) / 1000},
                         {"class", kernel_log::className(line.cls)},
                         {"priority", line.level},
                         {"text", line.text},
                         {"cut", line.cut}}}};
  return record.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string sessionLabel(const std::string& label, const std::string& out) {
  if (!label.empty()) return label;
  std::error_code error;
  const auto folder = std::filesystem::absolute(out, error).lexically_normal();
  // "results/" names its folder as "results" does.
  return (folder.has_filename() ? folder : folder.parent_path()).filename().string();
}

LiveState finalState(const SessionReport& report) {
  LiveState state;
  state.command = report.request.command;
  state.label = sessionLabel(report.request.label, report.request.out);
  // What stood at the last sample (temperature, clock, flags, pass speeds) is left out: a
  // scrape long after the session would read it as the board's state now.
  state.peakCelsius = report.peakCelsius;
  state.throttlingMeasured = throttlingAvailable(report.record.throttle);
  for (const ThrottleReading& reading : report.record.throttle)
    if (reading.bits)
      for (int bit = 0; bit < 4; ++bit)
        if ((*reading.bits >> bit) & 1u) state.flagSeconds[bit] += report.request.interval;
  for (const CopyVerdict& copy : report.verdict.copies)
    state.copies.push_back({copy.stage, copy.label, copy.unit, std::nullopt, copy.errors});
  state.kernelRead = report.record.kernel.read;
  for (std::size_t c = 0; c < kernel_log::kClasses; ++c) state.kernelLines[c] = report.record.kernel.classes[c].count;
  state.card = report.record.card;
  state.verdict = verdictWord(report);
  state.wallTime = std::time(nullptr);
  return state;
}

std::string outputPathProblem(const std::string& path, bool fifo) {
  // Given empty, it is no file, not the option left out.
  if (path.empty()) return "the path is empty: name a file, or leave the option out";
  if (fifo && path == "-") return "";
  const std::filesystem::path file(path);
  if (!file.has_filename()) return "'" + path + "' names a folder, not a file";
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
  struct stat there{};
  int error = stat(folder.c_str(), &there) != 0 ? errno : !S_ISDIR(there.st_mode) ? ENOTDIR : 0;
  if (error == 0 && access(folder.c_str(), W_OK | X_OK) != 0) error = errno;
  if (error != 0) return "cannot use the folder " + folder + ": " + std::strerror(error);
  if (lstat(path.c_str(), &there) != 0) return errno == ENOENT ? "" : path + ": " + std::strerror(errno);
  // Written through, a link would put the output wherever it points; renamed over, a
  // device would be gone from its folder.
  if (S_ISLNK(there.st_mode)) return path + " is a symbolic link: name the file itself";
  if (S_ISREG(there.st_mode) || (fifo && S_ISFIFO(there.st_mode))) return "";
  return path + (fifo ? " is neither a regular file nor a FIFO" : " is not a regular file");
}

LiveOutputs::LiveOutputs(std::string prometheusPath, std::string samplesPath, double metricsEvery)
    : samplesPath_(std::move(samplesPath)), every_(metricsEvery) {
  if (!prometheusPath.empty()) prometheus_ = fullPath(prometheusPath);
  if (samplesPath_.empty()) return;
  if (samplesPath_ == "-") {
    samplesName_ = "standard output";
    struct stat out{};
    pipe_ = fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode);
    // A description of its own, so that not waiting on the pipe leaves the one whoever
    // started the session shares with others as it was.
    fd_ = pipe_ ? open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    ownFd_ = fd_ >= 0;
    if (fd_ < 0) fd_ = STDOUT_FILENO;
    return;
  }
  samplesName_ = fullPath(samplesPath_);
  // Made anew by each session; a FIFO is opened without waiting for a reader.
  fd_ = open(samplesPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  ownFd_ = fd_ >= 0;
  if (fd_ < 0 && errno == ENXIO) {
    pipe_ = named_ = true;
    return;
  }
  if (fd_ < 0 || !isFifo(fd_, pipe_)) {
    fail(fd_ < 0 ? errno : EEXIST);
    return;
  }
  named_ = pipe_;
}

LiveOutputs::~LiveOutputs() { finish(); }

bool LiveOutputs::metricsDue(double seconds) {
  if (prometheus_.empty() || seconds < nextMetrics_) return false;
  while (nextMetrics_ <= seconds) nextMetrics_ += every_;
  return true;
}

void LiveOutputs::writeMetrics(const LiveState& state) {
  if (prometheus_.empty()) return;
  if (const std::string why = replaceWhole(prometheus_, prometheusText(state)); !why.empty())
    results::noteFailure(prometheus_.c_str(), why.c_str());
}

void LiveOutputs::say(bool& said, const char* what) {
  if (said) return;
  said = true;
  std::fprintf(stderr, "boardsuite: %s%s\n", samplesName_.c_str(), what);
}

void LiveOutputs::fail(int error) {
  results::noteFailure(samplesName_.c_str(), error);
  ended_ = true;
  closeStream();
}

void LiveOutputs::closeStream() {
  if (ownFd_ && close(fd_) != 0 && !pipe_ && !ended_) {
    ended_ = true;
    results::noteFailure(samplesName_.c_str(), errno);
  }
  fd_ = -1;
  ownFd_ = false;
}

bool LiveOutputs::reachReader() {
  if (fd_ >= 0) return true;
  if (!named_ || ended_) return false;
  // A reader may have opened it since the last line: asked again, without waiting.
  fd_ = open(samplesPath_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  ownFd_ = fd_ >= 0;
  bool fifo = false;
  if (fd_ >= 0 && isFifo(fd_, fifo) && fifo) return true;
  if (fd_ >= 0 || errno != ENXIO) {
    fail(fd_ >= 0 ? EEXIST : errno);
    return false;
  }
  say(saidAbsent_, ": nobody reads it, its lines are left out until someone does");
  return false;
}

LiveOutputs::Sent LiveOutputs::push() {
  while (!pending_.empty()) {
    // A pipe with no room would hold up the session: what does not fit now waits.
    pollfd room{fd_, POLLOUT, 0};
    if (pipe_ && poll(&room, 1, 0) == 0) return stalled();
    const ssize_t wrote = ::write(fd_, pending_.data(), pending_.size());
    if (wrote > 0) {
      pending_.erase(0, static_cast<std::size_t>(wrote));
      begun_ = true;
    } else if (wrote < 0 && errno == EAGAIN) {
      return stalled();
    } else if (wrote < 0 && errno == EPIPE && pipe_) {
      pending_.clear();
      begun_ = false;
      return Sent::gone;
    } else if (!(wrote < 0 && errno == EINTR)) {
      if (wrote == 0) errno = EIO;
      return Sent::failed;
    }
  }
  begun_ = false;
  return Sent::all;
}

// A line the reader has begun stays to be finished; one it has not begun is left out.
LiveOutputs::Sent LiveOutputs::stalled() {
  if (!begun_) pending_.clear();
  return Sent::stalled;
}

void LiveOutputs::writeSample(double seconds, const LiveState& state) { writeLine(sampleJson(seconds, state)); }

void LiveOutputs::writeKernelLine(const kernel_log::Line& line) { writeLine(kernelLineJson(line)); }

void LiveOutputs::writeLine(const std::string& line) {
  if (!wantsSamples() || !reachReader()) return;
  Sent sent = pending_.empty() ? Sent::all : push();
  if (sent == Sent::all) {
    pending_ = line + "\n";
    const std::size_t size = pending_.size();
    sent = push();
    if (sent == Sent::all) whole_ += static_cast<off_t>(size);
  }
  if (sent == Sent::stalled) say(saidStalled_, ": its reader does not keep up, lines are left out while it does not");
  if (sent == Sent::gone) {
    say(saidGone_, named_ ? ": its reader went away, lines are left out until another opens it"
                          : ": its reader went away, no more lines are written");
    saidAbsent_ = true;
    closeStream();
    ended_ = !named_;
  }
  if (sent == Sent::failed) {
    const int error = errno;
    // The file made for the stream keeps whole lines only; standard output may hold the
    // console's lines too, and is left as it is.
    if (!pipe_ && samplesPath_ != "-") (void)!ftruncate(fd_, whole_);
    fail(error);
  }
}

void LiveOutputs::finish() {
  // A reader that has taken part of the last line is given a moment for the rest; a
  // signal ends the moment.
  for (int tries = 0; fd_ >= 0 && begun_ && tries < 10; ++tries) {
    pollfd room{fd_, POLLOUT, 0};
    if (poll(&room, 1, 100) < 0 || push() != Sent::stalled) break;
  }
  if (fd_ >= 0) closeStream();
  ended_ = true;
}

}  // namespace boardsuite
