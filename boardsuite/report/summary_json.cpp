// summary.json: the session in one object, its fields described in the manual page (SUMMARY FIELDS).
#include "card_lines.h"
#include "judge/card_log.h"
#include "judge/card_verdict.h"
#include "judge/kernel_lines.h"
#include "judge/throttle.h"
#include "programs/result_text.h"
#include "report/session_report.h"
#include "report/summary_fields.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

namespace boardsuite {

namespace {

using nlohmann::json;
namespace f = summary_fields;

// Turns a SessionReport into the text of summary.json. Small helpers each convert one part of the
// report to a JSON value, and summaryJson joins those values into one object, repairs its strings
// and prints it. The report is only read and the helpers keep no state, so their order matters
// only where one value is built from another. A figure that was not measured, not given or does
// not apply is written as null, which a reader can tell from a real 0. Fields that are no
// std::optional mark absence with a zero, a negative number or an empty string, and the code tests
// for that mark before it writes them.
json optionalNumber(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// The most copies one stage started: those that ran side by side on the usable CPUs.
int runCopies(const SessionReport& report) {
  // Counts copies per stage and keeps the highest count reached. With four copies started in one
  // stage and three in another, the counters end at 4 and 3 and the result is 4, not 7, because
  // stages do not add up. A session in which no copy started gives 0.
  std::map<std::string, int> started;
  int most = 0;
  // A negative startedAt marks a copy that never started; 0 is a valid moment, so the test is >=
  // 0. The map creates a stage's counter at zero on its first copy, and ++ before the comparison
  // makes that copy count as 1.
  for (const CopyVerdict& copy : report.verdict.copies)
    if (copy.startedAt >= 0) most = std::max(most, ++started[copy.stage]);
  return most;
}

// Without a reading the object holds the available field alone: the bits and both lists of names
// are left out, not written as null or empty. A reader must therefore look at available first.
// With a reading of no flags, available is true.
json throttleJson(const std::optional<unsigned>& bits) {
  if (!bits) return {{f::answer::available, false}};
  // JSON has no hexadecimal numbers, so the bits are written as a string: 327685 becomes
  // "0x50005". The longest text for a 32-bit value is 0x, eight digits and the closing null, 11
  // bytes, which fits.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", *bits);
  return {{f::answer::available, true},
          {f::answer::bits, hex},
          {f::answer::now, throttleNames(*bits, false)},
          {f::answer::sinceBoot, throttleNames(*bits, true)}};
}

// kAllCores is 0, so a plain number would read as no copies at all; it is written as the word
// "all" instead. The field can thus hold a string or a number.
json copiesJson(int copies) { return copies == kAllCores ? json("all") : json(copies); }

// Writes the general settings for each command, then a block for each load that the command runs.
// A load that does not run has no block at all, so a missing key here means not run, while a null
// inside a block means not set.
json settingsJson(const Request& request) {
  const bool mix = request.command == "mix";
  const MixSettings& loads = request.mix;
  // Tells whether a load belongs to this run: its own command was given, or all, or a mix that
  // includes it. The caller passes inMix because each load marks its absence from a mix in its own
  // way. For command "memory" only the memory block is written; for a mix with loads.memory at 0
  // that block is missing.
  const auto runs = [&](const char* command, bool inMix) {
    return request.command == command || request.command == "all" || (mix && inMix);
  };
  // The braces make an object because each inner pair begins with a string; the library would turn
  // a list with any other kind of element into an array. Keep each entry a key and a value.
  json settings = {{f::settings::intervalSeconds, request.interval},
                   {f::settings::idleSeconds, request.idleSeconds},
                   {f::settings::cooldownSeconds, request.cooldownSeconds},
                   {f::settings::maxTempC, request.maxTemp ? json(*request.maxTemp) : json(nullptr)},
                   {f::settings::failOn, throttleNames(request.failOn, false)}};
  // Adds the kernel classes to the fail_on list that already holds the throttling names. The
  // prefix "kernel-" tells the two kinds apart in one list. failOnKernel is a set of bits, one
  // tested for each class, so the names follow the order of kAllClasses.
  for (const kernel_log::Class c : kernel_log::kAllClasses)
    if (request.failOnKernel & kernelClassBit(c))
      settings[f::settings::failOn].push_back(std::string("kernel-") + kernel_log::className(c));
  // Here the test is against kLeftOut, not > 0 as for the other loads: 0 copies of burnin means
  // all cores, so a mix with 0 does include it.
  if (runs("burnin", loads.burnin != kLeftOut)) {
    const BurninSettings& burnin = request.burnin;
    // These are the settings of the burnin load itself, written unchanged in a mix too; the number
    // of copies set for the mix stands in the mix block. A section or kwords of 0 leaves the
    // choice to the program and is written as null.
    settings[f::settings::burnin] = {{f::settings::program, burnin.program},
                          {f::settings::minutes, burnin.minutes},
                          {f::settings::copies, copiesJson(burnin.copies)},
                          {f::settings::section, burnin.section > 0 ? json(burnin.section) : json(nullptr)},
                          {f::settings::kwords, burnin.kwords > 0 ? json(burnin.kwords) : json(nullptr)}};
  }
  if (runs("memory", loads.memory > 0)) {
    const MemorySettings& memory = request.memory;
    settings[f::settings::memory] = {{f::settings::program, "intstress"},
                          {f::settings::kbytes, memory.kbytes},
                          {f::settings::secondsPerTest, memory.seconds},
                          {f::settings::copies, copiesJson(memory.copies)}};
  }
  // The second argument is false because a mix has no loops load: this block appears for the
  // commands loops and all alone.
  if (runs("loops", false)) {
    const LoopsSettings& loops = request.loops;
    settings[f::settings::loops] = {{f::settings::program, "livloops"},
                         {f::settings::secondsPerKernel, loops.seconds},
                         {f::settings::copies, copiesJson(loops.copies)}};
  }
  if (runs("storage", loads.storage > 0)) {
    const StorageSettings& storage = request.storage;
    // Zero or less means that the option was not given, so it becomes null and not a number that
    // looks like a request.
    const auto given = [](int value) { return value > 0 ? json(value) : json(nullptr); };
    // The file size and the reading minutes are worked out by functions from the storage settings,
    // while the other values are copied or turned into null when unset.
    settings[f::settings::storage] = {{f::settings::program, "storestress"},
                           {f::settings::copies, copiesJson(storage.copies)},
                           {f::settings::folder, storage.folder.empty() ? json(nullptr) : json(storage.folder)},
                           {f::settings::patterns, given(storage.patterns)},
                           {f::settings::repeats, given(storage.repeats)},
                           {f::settings::minutes, given(storage.minutes)},
                           {f::settings::blockSeconds, given(storage.blockSeconds)},
                           {f::settings::cached, storage.cached},
                           {f::settings::fileMbytes, storageFileMbytes(storage)},
                           {f::settings::readingMinutes, storageReadingMinutes(storage)}};
  }
  if (runs("graphics", loads.graphics > 0)) {
    const GraphicsSettings& graphics = request.graphics;
    // The number of tests, their seconds and the picture size come from graphicsShape, which
    // derives them from the settings in both modes. Take them from there and not from the request,
    // so that the summary follows that one calculation.
    const GraphicsShape shape = graphicsShape(graphics);
    // A benchmark is not set by minutes, so its minutes are null; in reliability mode the number
    // is written.
    settings[f::settings::graphics] = {{f::settings::program, "Vistamark"},
                            {f::settings::mode, graphics.benchmark ? "benchmark" : "reliability"},
                            {f::settings::minutes, graphics.benchmark ? json(nullptr) : json(graphics.minutes)},
                            {f::settings::tests, shape.tests},
                            {f::settings::secondsPerTest, shape.testSeconds},
                            {f::settings::width, shape.width},
                            {f::settings::height, shape.height},
                            {f::settings::offScreen, graphics.offScreen}};
  }
  // Compares the command directly instead of calling runs, because the command all does not bring
  // in the card check.
  if (request.command == "card") {
    const CardSettings& card = request.card;
    settings[f::settings::card] = {{f::settings::program, "cardcheck"},
                                   {f::settings::folder, card.folder},
                                   {f::card::speedOnly, card.speedOnly},
                                   {f::card::fillOnly, card.fillOnly},
                                   {f::card::fillLimitBytes, card.fillLimit > 0 ? json(card.fillLimit) : json(nullptr)},
                                   {f::card::keep, card.keep}};
  }
  // Stands outside the card block, so it is listed whatever the command was. Being appended last,
  // it follows the throttling and kernel names in the list.
  if (request.failOnCardClass) settings[f::settings::failOn].push_back("card-class");
  // In this block a load that is left out is 0. For burnin that needs the extra test: kLeftOut is
  // written as 0, whereas a stored 0 goes through copiesJson and comes out as "all".
  if (mix)
    settings[f::settings::mix] = {{f::settings::minutes, loads.minutes},
                                  {f::settings::burnin, loads.burnin == kLeftOut ? json(0) : copiesJson(loads.burnin)},
                                  {f::settings::memory, loads.memory},
                                  {f::settings::storage, loads.storage},
                                  {f::settings::graphics, loads.graphics}};
  return settings;
}

// Writes one copy's verdict with its passes in the order they were recorded. The session-level
// list in summaryJson is made of these objects.
json copyJson(const CopyVerdict& copy) {
  // Stays null when the copy has no speed, so that a reader never finds a minimum, median and
  // maximum of 0 for a copy that reported none.
  json speed = nullptr;
  if (copy.speed) speed = {{f::speed::unit, copy.unit}, {f::speed::min, copy.speed->min}, {f::speed::median, copy.speed->median}, {f::speed::max, copy.speed->max}};
  // Begins as an array and not as a default json, which is null: a copy without passes then gives
  // [] and the field keeps its type.
  json passes = json::array();
  for (const Pass& pass : copy.passList) passes.push_back({{f::pass::seconds, pass.seconds}, {f::pass::speed, pass.speed}, {f::pass::sound, pass.sound}});
  // An empty load falls back to the stage's name, so the field always names something the stage
  // name can supply. An expected count of 0 or less is unknown and becomes null, and so does a
  // negative start or end; a copy that started at second 0 keeps its 0.
  return {{f::copy::label, copy.label},
          {f::copy::stage, copy.stage},
          {f::copy::load, copy.load.empty() ? json(copy.stage) : json(copy.load)},
          {f::copy::resultsFile, copy.resultsFile},
          {f::copy::sound, copy.sound()},
          {f::copy::passes, copy.passes},
          {f::copy::passesExpected, copy.passesExpected > 0 ? json(copy.passesExpected) : json(nullptr)},
          {f::copy::errors, copy.errors},
          {f::copy::speed, speed},
          {f::copy::passList, passes},
          {f::copy::startedAtSeconds, copy.startedAt >= 0 ? json(copy.startedAt) : json(nullptr)},
          {f::copy::endedAtSeconds, copy.endedAt >= 0 ? json(copy.endedAt) : json(nullptr)},
          {f::copy::errorLines, copy.errorLines},
          {f::copy::problems, copy.problems}};
}

// [{"from_seconds", "to_seconds"}] for stretches of the session.
json stretchesJson(const std::vector<Stretch>& stretches) {
  // No stretches must give [] and not null, hence the explicit array.
  json list = json::array();
  for (const Stretch& stretch : stretches) list.push_back({{f::span::fromSeconds, stretch.from}, {f::span::toSeconds, stretch.to}});
  return list;
}

json phasesJson(const Phases& phases) {
  // Both ends are needed: a phase that began but has no recorded end is null, not half an object.
  const auto span = [](const std::optional<double>& from, const std::optional<double>& to) {
    return from && to ? json{{f::span::fromSeconds, *from}, {f::span::toSeconds, *to}} : json(nullptr);
  };
  // A load that never began is none, not one of no length.
  return {{f::phases::idle, span(phases.idleStart, phases.idleEnd)},
          {f::phases::load, phases.loadBegan ? span(phases.loadStart, phases.loadEnd) : json(nullptr)},
          {f::phases::cooldown, span(phases.loadEnd, phases.cooldownEnd)}};
}

// The figures arrive already worked out; this only sets the absent ones to null.
json coolingJson(const CoolingFigures& cooling) {
  json held = json::object();
  // Keyed by the stage's name, so two entries with one name would leave the later one. A stage
  // without a share keeps its key with null, and a session without stages gives {}.
  for (const SpeedHeld& stage : cooling.speedHeld) held[stage.stage] = optionalNumber(stage.share);
  // fullClockFrom is tied to fullClockMHz because it is no optional itself: without a full clock
  // there is nothing for it to explain, and it is written as null.
  return {{f::cooling::idleC, optionalNumber(cooling.idleC)},
          {f::cooling::peakC, optionalNumber(cooling.peakC)},
          {f::cooling::peakAtSeconds, optionalNumber(cooling.peakAtSeconds)},
          {f::cooling::peakFlat, cooling.peakFlat},
          {f::cooling::steadyC, optionalNumber(cooling.steadyC)},
          {f::cooling::firstThrottleSeconds, optionalNumber(cooling.firstThrottleSeconds)},
          {f::cooling::fullClockMHz, cooling.fullClockMHz ? json(*cooling.fullClockMHz) : json(nullptr)},
          {f::cooling::fullClockShare, optionalNumber(cooling.fullClockShare)},
          {f::cooling::fullClockFrom, cooling.fullClockMHz ? json(cooling.fullClockFrom) : json(nullptr)},
          {f::cooling::speedHeld, held},
          {f::cooling::cooldownSeconds, optionalNumber(cooling.cooldownSeconds)}};
}

// Has three outcomes to tell apart: no card was checked and the whole value is null; a part was
// not run and speeds or fill is null; a part ran and single figures are null.
json cardJson(const SessionReport& report) {
  if (!report.record.card) return nullptr;
  namespace c = f::card;
  const CardRecord& checked = *report.record.card;
  json speeds = nullptr;
  // Without any figure the speeds are null as a whole. Once there is one, all four keys are
  // written, those without a figure as null, so that a reader can look up each key without testing
  // for it.
  if (!checked.figures.empty()) {
    speeds = json::object();
    // Pairs the name under which a figure was recorded with its field in the summary. A new kind
    // of measurement needs a line here, or it is left out of the output without a message.
    const std::pair<const char*, const char*> names[] = {{::card::kSequentialWrite, c::sequentialWrite},
                                                         {::card::kSequentialRead, c::sequentialRead},
                                                         {::card::kRandomWrite, c::randomWrite},
                                                         {::card::kRandomRead, c::randomRead}};
    for (const auto& [name, field] : names) {
      // The name is captured as a copy of its own because a structured binding cannot be captured
      // directly in a lambda before C++20. The first figure with the name is taken.
      const auto figure = std::find_if(checked.figures.begin(), checked.figures.end(),
                                       [&, name = name](const CardFigure& one) { return one.name == name; });
      speeds[field] = figure == checked.figures.end()
                          ? json(nullptr)
                          : json{{c::median, optionalNumber(figure->median)},
                                 {c::min, optionalNumber(figure->min)},
                                 {c::max, optionalNumber(figure->max)},
                                 {c::runs, figure->runs}};
    }
  }
  json fill = nullptr;
  if (checked.filled) {
    // The record counts in blocks; the summary gives both blocks and bytes, and the bytes are the
    // count times kBlockBytes.
    const auto bytes = [](std::uint64_t blocks) { return blocks * ::card::kBlockBytes; };
    // Blocks that were never counted hold numbers that say nothing, so they become null; a 0 in
    // the summary means that blocks were counted and none was of that kind.
    const auto counted = [&](std::uint64_t value) { return checked.blocksCounted ? json(value) : json(nullptr); };
    json write = json::array(), read = json::array(), steps = json::array();
    // The comma keeps the two pushes together, so entry i of the step sizes belongs to entry i of
    // the write speeds. The step sizes are taken from the write steps alone.
    for (const CardFillStep& step : checked.writeSteps) write.push_back(step.mbPerSecond), steps.push_back(step.bytes);
    for (const CardFillStep& step : checked.readSteps) read.push_back(step.mbPerSecond);
    const auto holds = cardHoldsBytes(checked);
    // The field genuine needs care: it is null when the blocks were not counted, and also when the
    // check was stopped while the card still looked whole, since the rest was not seen. A stopped
    // check that had already found the card not whole still gives false, because more checking
    // could not undo that.
    fill = {{c::cardBytes, checked.cardBytes},
            {c::freeBytes, checked.freeBytes},
            {c::plannedBytes, checked.plannedBytes},
            {c::writtenBytes, checked.writtenBytes},
            {c::okBytes, counted(bytes(checked.okBlocks))},
            {c::changedBytes, counted(bytes(checked.changedBlocks))},
            {c::corruptedBytes, counted(bytes(checked.corruptedBlocks))},
            {c::overwrittenBytes, counted(bytes(checked.overwrittenBlocks))},
            {c::unreadableBytes, counted(bytes(checked.unreadableBlocks))},
            {c::okBlocks, counted(checked.okBlocks)},
            {c::changedBlocks, counted(checked.changedBlocks)},
            {c::corruptedBlocks, counted(checked.corruptedBlocks)},
            {c::overwrittenBlocks, counted(checked.overwrittenBlocks)},
            {c::unreadableBlocks, counted(checked.unreadableBlocks)},
            {c::firstFailedBytes, checked.firstFailedBytes ? json(*checked.firstFailedBytes) : json(nullptr)},
            {c::holdsBytes, holds ? json(*holds) : json(nullptr)},
            {c::genuine, !checked.blocksCounted || (checked.stopped && cardWhole(checked)) ? json(nullptr)
                                                                                       : json(cardWhole(checked))},
            {c::writeEnded, checked.writeEnded.empty() ? json(nullptr) : json(checked.writeEnded)},
            {c::writeMBsByStep, write},
            {c::readMBsByStep, read},
            {c::stepBytes, steps}};
  }
  // May be empty, when the figures allow no class; the field is then null.
  const auto cls = cardClass(checked);
  // The size of the speed file is written only beside figures, and the kernel lines are given as a
  // count.
  return {{c::folder, checked.folder},
          {c::device, checked.device.empty() ? json(nullptr) : json(checked.device)},
          {c::directIo, checked.direct ? json(*checked.direct) : json(nullptr)},
          {c::speedFileBytes, checked.figures.empty() ? json(nullptr) : json(checked.speedFileBytes)},
          {c::speeds, speeds},
          {c::cardClass, cls ? json(*cls) : json(nullptr)},
          {c::fill, fill},
          {c::kernelLines, cardKernelLines(report).size()},
          {c::stopped, checked.stopped}};
}

json kernelJson(const kernel_log::Seen& seen) {
  namespace k = f::kernel;
  // Negative means that it never happened, and 0 is the start of the clock, so 0 is kept.
  const auto moment = [](double at) { return at >= 0 ? json(at) : json(nullptr); };
  // Shared by the lines of each class and by the users' lines, so both have the same form.
  const auto linesJson = [](const std::vector<kernel_log::Line>& kept) {
    json lines = json::array();
    for (const kernel_log::Line& line : kept)
      lines.push_back({{k::seconds, line.at}, {k::priority, line.level}, {k::text, line.text}, {k::cut, line.cut}});
    return lines;
  };
  json classes = json::object();
  // Each class gets its entry, even with a count of 0: a reader can then tell a class that was
  // looked for and not seen from one it does not know.
  for (const kernel_log::Class c : kernel_log::kAllClasses) {
    const kernel_log::ClassSeen& of = seen.of(c);
    classes[kernel_log::className(c)] = {{k::count, of.count}, {k::firstSeconds, moment(of.first)},
                                         {k::lastSeconds, moment(of.last)}, {k::lines, linesJson(of.lines)}};
  }
  // The reason for not reading is given only when the log was not read. A failure during the
  // reading is a separate pair of fields, so a log can be readable and still have read_failed set.
  return {{k::readable, seen.read},
          {k::notRead, seen.read ? json(nullptr) : json(seen.notRead)},
          {k::path, seen.path},
          {k::records, seen.records},
          {k::usersRecords, seen.othersRecords},
          {k::usersLines, linesJson(seen.othersLines)},
          {k::overwritten, seen.overwritten},
          {k::unreadable, seen.unreadable},
          {k::cut, seen.cut},
          {k::outside, seen.outside},
          {k::readFailed, seen.failure.empty() ? json(nullptr) : json(seen.failure)},
          {k::readFailedAtSeconds, moment(seen.failedAt)},
          {k::underVoltageAtSeconds, moment(seen.underVoltageAt)},
          {k::classes, classes}};
}

// The limit comes from the request and not from the measurements, so it is written even when the
// volts could not be measured. A fan without readings keeps its name with null speeds, and a board
// without fans gives [].
json powerJson(const PowerFigures& power, const std::optional<double>& limit) {
  json fans = json::array();
  for (const FanFigures& fan : power.fans)
    fans.push_back({{f::fan::name, fan.name},
                    {f::fan::rpmMedian, optionalNumber(fan.rpmMedian)},
                    {f::fan::rpmPeak, optionalNumber(fan.rpmPeak)}});
  return {{f::power::source, power.source.empty() ? json(nullptr) : json(power.source)},
          {f::power::inputVoltsIdle, optionalNumber(power.inputVoltsIdle)},
          {f::power::inputVoltsMin, optionalNumber(power.inputVoltsMin)},
          {f::power::inputVoltsMinAtSeconds, optionalNumber(power.inputVoltsMinAt)},
          {f::power::wattsMedian, optionalNumber(power.wattsMedian)},
          {f::power::wattsPeak, optionalNumber(power.wattsPeak)},
          {f::power::wattsPeakAtSeconds, optionalNumber(power.wattsPeakAt)},
          {f::power::coreVoltsMin, optionalNumber(power.coreVoltsMin)},
          {f::power::coreVoltsMax, optionalNumber(power.coreVoltsMax)},
          {f::power::minInputVolts, optionalNumber(limit)},
          {f::power::inputVoltsSag, optionalNumber(power.inputVoltsSag)},
          {f::power::secondsBelowMinInputVolts, optionalNumber(power.secondsBelowLimit)},
          {f::power::belowMinInputVoltsFromSeconds, optionalNumber(power.belowLimitFrom)},
          {f::power::fans, fans}};
}

// A folder's name or a program's words may hold bytes that are no UTF-8: each is
// replaced, as in every output, so that the summary is JSON that any reader takes.
void makeWellFormed(json& value) {
  // Changes the strings in place through a reference. Arrays and objects are walked to any depth,
  // but the loop over an object yields its values and not its keys. Numbers, booleans and null
  // fall through both tests untouched.
  if (value.is_string()) {
    std::string& text = value.get_ref<std::string&>();
    if (!isValidUtf8(text)) text = validUtf8(text);
  } else if (value.is_structured()) {
    for (json& item : value) makeWellFormed(item);
  }
}

}  // namespace

// An exitStatus below zero means that the caller has none to report, and the status is then taken
// from the verdict. A status of 0 or more is written as it is, even where the verdict would give
// another.
std::string summaryJson(const SessionReport& report, int exitStatus) {
  json copies = json::array();
  for (const CopyVerdict& copy : report.verdict.copies) copies.push_back(copyJson(copy));
  json events = json::array();
  // Each fall is given in seconds of the session and as a time of day worked out from the
  // session's start, so it can be matched with the samples and with other logs.
  for (const ClockFall& fall : report.falls) {
    events.push_back({{f::clock_fall::seconds, fall.at},
                      {f::clock_fall::time, utcText(report.record.startedWall, fall.at)},
                      {f::clock_fall::temperatureC, optionalNumber(fall.celsius)},
                      {f::clock_fall::armMHzBefore, fall.fromMHz},
                      {f::clock_fall::armMHz, fall.toMHz},
                      {f::clock_fall::throttled, throttleJson(fall.throttle)}});
  }
  const json stretches = stretchesJson(report.stretches);

  // Worked out once, as both the seconds for each flag and the throttling block below draw on it.
  const LoadThrottling load = loadThrottling(report);
  json flagSeconds = json::object();
  // The seconds are looked up by the flag's bit and written under its name. Without throttling
  // readings each flag keeps its key with null, because 0 would claim that the flag was watched
  // and never set.
  for (const ThrottleFlag& flag : kThrottleFlags)
    flagSeconds[flag.name] = report.throttlingAvailable ? json(load.flagSeconds[flag.bit]) : json(nullptr);
  // Null when no limit was asked for. With a limit that was not reached, the object is there and
  // the moment and temperature inside it are null.
  json limit = nullptr;
  if (report.request.maxTemp)
    limit = {{f::limit::maxTempC, *report.request.maxTemp},
             {f::limit::reachedAtSeconds, optionalNumber(report.record.limitAt)},
             {f::limit::reachedC, optionalNumber(report.record.limitCelsius)},
             {f::limit::loadSecondsNotMeasured, loadTemperatureUnmeasured(report)}};

  json unwritten = json::array();
  // Keeps the file name alone. For "out/summary.json" the last slash is at 3 and the text from 4
  // is taken; without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole path
  // stays.
  for (const std::string& path : report.unwritten) unwritten.push_back(path.substr(path.rfind('/') + 1));

  // The library keeps an object's keys sorted, so the order of these lines does not show in the
  // file. The lowest clock is tested through the highest: when maxArmMHz is not above 0 no clock
  // was read, and both are null.
  json summary = {
      {f::top::format, f::kFormatName},
      {f::top::formatVersion, f::kFormatVersion},
      {f::top::command, report.request.command},
      {f::top::label, report.request.label.empty() ? json(nullptr) : json(report.request.label)},
      {f::top::verdict, verdictWord(report)},
      {f::top::verdictReasons, outcome(report).reasons},
      {f::top::exitStatus, exitStatus >= 0 ? exitStatus : verdictStatus(report)},
      {f::top::complete, !report.verdict.interrupted},
      {f::top::filesNotWritten, unwritten},
      {f::top::started, utcText(report.record.startedWall)},
      {f::top::seconds, report.record.seconds},
      {f::top::settings, settingsJson(report.request)},
      {f::top::board,
       {{f::board::model, report.board.model},
        {f::board::kernel, report.board.kernel},
        {f::board::machine, report.board.machine},
        {f::board::hostname, report.board.hostname},
        {f::board::deviceTree, report.board.deviceTree},
        {f::board::onlineCores, report.board.onlineCores},
        {f::board::usableCpus, report.board.usableCpus > 0 ? json(report.board.usableCpus) : json(nullptr)},
        {f::board::copiesRun, runCopies(report)}}},
      {f::top::temperatureC, {{f::peak, optionalNumber(report.peakCelsius)}}},
      {f::top::armMHz,
       {{f::min, report.maxArmMHz > 0 ? json(report.minArmMHz) : json(nullptr)},
        {f::max, report.maxArmMHz > 0 ? json(report.maxArmMHz) : json(nullptr)}}},
      {f::top::throttling,
       {{f::throttling::available, report.throttlingAvailable},
        {f::throttling::last, throttleJson(report.lastThrottle)},
        {f::throttling::throttledStretches, stretches},
        {f::throttling::loadSecondsThrottled, report.throttlingAvailable ? json(load.seconds) : json(nullptr)},
        {f::throttling::loadSecondsByFlag, flagSeconds},
        {f::throttling::loadSecondsNotMeasured, report.throttlingAvailable ? json(load.unmeasured) : json(nullptr)},
        {f::throttling::gaps, stretchesJson(report.gaps)},
        {f::throttling::underVoltageSeen, load.underVoltageSeen},
        {f::throttling::clockFalls, events}}},
      {f::top::phases, phasesJson(report.phases)},
      {f::top::limit, limit},
      {f::top::cooling, coolingJson(report.cooling)},
      {f::top::power, powerJson(report.power, report.request.minInputVolts)},
      {f::top::kernel, kernelJson(report.record.kernel)},
      {f::top::card, cardJson(report)},
      {f::top::copies, copies},
      {f::top::notes, report.verdict.notes},
      {f::top::samples, report.samples.size()},
      {f::top::frontend,
       {{f::frontend::cpuSeconds, report.record.frontendCpuSeconds}, {f::frontend::samplerCpuSeconds, report.record.samplerCpuSeconds}}},
  };
  // Has to come after the object is complete and before dump, so that the strings from all the
  // helpers are covered and bad bytes in values are replaced by validUtf8 and not by dump's own
  // rule.
  makeWellFormed(summary);
  // The keys are the front-end's own names; should one hold such bytes, it is replaced too.
  return summary.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace boardsuite
