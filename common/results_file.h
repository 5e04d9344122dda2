// The results file is the run's record: every write of it is checked, and the first
// failure is said once on standard error. The programs' own statuses stay as they are
// otherwise; a run whose record could not be kept ends with kWriteFailed. The record
// holds whole lines only: a failed write is taken back to the last line end, and the
// record then takes no more text, so that it never reads as complete with lines lost.
#pragma once

#include <cstdio>

namespace results {

// Exit status of a run whose results file (or, for the firmware stand-in, whose output)
// could not be written in full.
inline constexpr int kWriteFailed = 3;

// Opens the results file for appending (mode "a+") and remembers its name for the
// message. The buffer is large enough that only the program's own flushes write it out,
// so the file never holds part of a line that is still being written. Only a regular
// file is taken: a link, folder, FIFO or device node in its place is refused without a
// wait, and null returned; why it could not be had is said on standard error.
FILE* open(const char* name);

// Flushes the results file; ending signals are held off meanwhile so that a write is
// never cut short. Returns false (after saying so, the first time) when it failed, or
// when an earlier write had failed.
bool flush(FILE* file);

// Flushes and closes the results file; false when anything failed.
bool close(FILE* file);

// Reports a failed write of another output of the program (name, errno value): the first
// failure of the run is said once on standard error.
void noteFailure(const char* name, int error);
// The same, with the reason in words where no errno value says it ("it is a FIFO").
void noteFailure(const char* name, const char* why);

// Whether any write of the record failed so far.
bool failed();

// The status to end with: normal, unless the record could not be written.
int exitStatus(int normal);

// Forgets earlier failures: for tests that run a program's driver several times.
void resetForTests();

}  // namespace results
