// The integer stress test's process-wide settings and results stream, as the options
// leave them and the groups read them.
#pragma once

#include <cstdio>

namespace intstress {

extern int useMemKB;    // data area in KBytes (256 words each)
extern int RrunSecs;    // minimum seconds of one pass
extern int testPasses;  // passes per test
extern int TrunSecs;    // seconds per test as reported: RrunSecs x testPasses
extern int testlog;     // log number 0 to 99, part of the results file name
extern bool askForNote; // option P: ask for a line of text at the end

extern char logfile[80];
extern FILE* outfile;
extern char version[30];
extern char errormsg[128];

// The group verdict back to its start text, and to the text naming the results file.
void clearErrorMessage();
void setErrorMessage();

}  // namespace intstress
