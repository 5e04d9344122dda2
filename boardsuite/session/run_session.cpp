// The session's phases in order: the idle phase, the load's stages, the cool-down; then
// the sampler and the monitor stopped and the record completed.
#include "session/run_session.h"

#include "firmware_tool.h"
#include "install_layout.h"
#include "judge/card_log.h"
#include "judge/throttle.h"
#include "programs/result_text.h"
#include "session/child_process.h"
#include "session/sampler.h"
#include "session/session.h"
#include "session/stopping.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace boardsuite {

namespace {

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}


}  // namespace

SessionRecord Session::run() {
  sayTheSensors();
  kernel_.start();
  sampler_.start();
  startMonitor();
  if (plan_.idleSeconds > 0 && !stopping()) {
    progress_.phase = "idle";
    record_.idleStart = now();
    waitFor(plan_.idleSeconds);
    record_.idleEnd = now();
    noteStop("the idle phase");
  }
  progress_.phase = "load";
  record_.loadStart = now();
  record_.loadBegan = !stopping();
  for (std::size_t i = 0; i < plan_.stages.size() && !stopping(); ++i) {
    progress_.stageNumber = static_cast<int>(i) + 1;
    runStage(plan_.stages[i]);
    noteStop("stage " + plan_.stages[i].name + " (" + std::to_string(i + 1) + " of " +
             std::to_string(plan_.stages.size()) + ")");
  }
  record_.loadEnd = now();
  // The card check's record, read back once it has ended.
  for (const CopyRecord& copy : record_.copies)
    if (copy.run.load == "card" && copy.text) record_.card = readCardLog(*copy.text);
  // The cool-down follows a load the temperature limit stopped, as any other; there is
  // none after a load that never began. An interrupted one ends where it was stopped.
  if (plan_.cooldownSeconds > 0 && !endingSignalCame() && record_.loadBegan) {
    progress_.phase = "cooldown";
    waitFor(plan_.cooldownSeconds);
    noteStop("the cool-down");
    record_.cooldownEnd = now();
  }
  // The board's own full clock, once the load is over; not from a tool that fell silent.
  if (!sampler_.silent() && !endingSignalCame()) record_.armFreqMHz = askArmFreq(record_.firmwareTool, toolTimeLimit_);
  stop_.stop();
  sampler_.join();
  record_.kernel = kernel_.finish();
  record_.firmwareSaid = sampler_.complaint;
  record_.firmwareStatus = sampler_.complaintStatus;
  record_.samplerCpuSeconds = sampler_.cpuSeconds + power_.cpuSeconds;
  record_.powerSource = power_.powerSource();
  record_.inputVoltsProblem = power_.inputVoltsProblem();
  if (monitor_.started()) {
    if (!monitorFinished_) monitor_.stop();
    watch_.lastLook();
    if (!monitorFinished_) finish(monitorNow(), monitor_, monitorOffset_);
  }
  // The last samples went to the stream with their readings first.
  record_.throttle = std::move(sampler_.readings);
  record_.power = std::move(sampler_.powerReadings);
  record_.interrupted = endingSignalCame();
  record_.interruptedBy = endingSignal();
  record_.seconds = now();
  if (console_ != nullptr) console_->clear();
  record_.frontendCpuSeconds = cpuSeconds(RUSAGE_SELF);
  return std::move(record_);
}

void Session::sayTheSensors() {
  std::string temperature = "the firmware's measure_temp";
  if (record_.firmwareTool == firmware::standinPath()) {
    // The stand-in names its source: the CPU's own hwmon sensor, else a thermal zone.
    const shell::Answer which =
        shell::capture("exec " + shell::quoted(record_.firmwareTool) + " --which measure_temp", toolTimeLimit_);
    const std::string prefix = "measure_temp: ";
    const std::string said = shell::firstLine(which.output, 200);
    const std::string source = which.answered && which.status == 0 && startsWith(said, prefix)
                                   ? said.substr(prefix.size())
                                   : std::string();
    if (!source.empty() && !startsWith(source, "thermal_zone")) record_.temperatureSensor = source;
    temperature = source.empty() ? "" : source;
  }
  std::string fans;
  for (const std::string& name : record_.fanNames) fans += (fans.empty() ? "" : ", ") + name;
  if (console_ != nullptr)
    console_->say(std::string(" Sensors: ") +
                  (temperature.empty() ? "no temperature sensor found" : "temperature from " + temperature) +
                  "; fans: " + (fans.empty() ? "none" : fans));
}

void Session::noteStop(const std::string& where) {
  if (!endingSignalCame() || record_.interruptedAt >= 0) return;
  record_.interruptedAt = now();
  record_.interruptedIn = where;
}

void Session::waitFor(double seconds) {
  const double end = now() + seconds;
  while (!endingSignalCame() && now() < end && !(progress_.phase == "idle" && stopping())) {
    look();
    pauseUntilSignal(std::min(SessionWatch::kLookSeconds, end - now()));
  }
}

int cpufreqMaxMHz(const std::string& root) {
  std::FILE* file = std::fopen((root + "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq").c_str(), "r");
  if (file == nullptr) return 0;
  long long khz = 0;
  const bool read = std::fscanf(file, "%lld", &khz) == 1;
  std::fclose(file);
  // kHz: no processor's full clock lies outside 1 MHz to 100 GHz.
  return read && khz >= 1000 && khz <= 100000000 ? static_cast<int>(khz / 1000) : 0;
}

std::string programPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return install::runningProgramFolder() + "/" + program;
}

SessionRecord runSession(const SessionPlan& plan, const std::string& firmwareTool, double toolTimeLimit,
                         StatusConsole* console, LiveOutputs* outputs) {
  Session session(plan, firmwareTool.empty() ? firmware::toolPath() : firmwareTool, toolTimeLimit, console,
                  outputs);
  return session.run();
}

}  // namespace boardsuite
