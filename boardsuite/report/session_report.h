// report/: writing one down. The console's verdict text, summary.json (its field names in
// summary_fields.h), samples.csv, the SVG writer, its plots and report.svg.
//
// The session's reports, all written from the judged session: the verdict as the console
// shows it, summary.json, samples.csv and report.svg, each file written whole.
#pragma once

#include "judge/judged_session.h"
#include "judge/outcome.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

// The verdict as the console shows it (fixed-width lines).
std::string verdictText(const SessionReport& report);
// Its cooling figures' lines.
std::string coolingText(const SessionReport& report);
// Its supply and power lines ("Supply: 5.08 V at rest, lowest 4.86 V at 2:12 into the load,
// a sag of 0.22 V; board power 9.4 W peak, 8.7 W median (power-management chip's rails)"),
// their moments put on the load's clock by the phases.
std::string supplyText(const PowerFigures& power, const Phases& phases);
// The console's last line: " Verdict: WORD: its reasons".
std::string verdictLine(const SessionReport& report, bool writeFailed = false);
// exitStatus: the status the process ends with; -1 for the verdict's.
std::string summaryJson(const SessionReport& report, int exitStatus = -1);
std::string samplesCsv(const SessionReport& report);
std::string reportSvg(const SessionReport& report);

// Writes the three files into the results folder, each whole or not at all (a written
// copy replaces the old one only when complete). summary.json, the record other tools
// read, takes its room first and is put in place last. Each file that cannot be written
// is said on standard error ("boardsuite: cannot write PATH: reason") and added to
// report.unwritten, and the others are still tried; the summary names them and records
// the status the process ends with (endStatus of exitStatus). False when one could not
// be written.
bool writeReportFiles(SessionReport& report, int exitStatus);
// One such file, by way of path.partial made anew beside it (never through a symbolic
// link, nor onto a file of someone else's): 0, or the errno value of what failed.
int writeWholeFile(const std::string& path, const std::string& text);
// writeWholeFile of folder/name, its failure said once (results::noteFailure).
bool writeWhole(const std::string& folder, const char* name, const std::string& text);

}  // namespace boardsuite
