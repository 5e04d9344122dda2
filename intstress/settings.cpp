/*
 * Defines the shared settings with their defaults, and the verdict text that the two message
 * functions switch.
 */
#include "settings.h"

#include <cstring>

namespace intstress {

int useMemKB = 8;
int RrunSecs = 1;
int testPasses = 1;
int TrunSecs = 1;
int testlog = 0;
bool askForNote = false;

char logfile[80] = "logInt0.txt";
FILE* outfile = nullptr;
char version[30] = "Linux/ARM A7 v1.0";
char errormsg[128] = "                    No Errors Detected ";

void clearErrorMessage() { std::strcpy(errormsg, "                    No Errors Detected "); }

// The name is copied in at the call, so logfile must be set beforehand.
void setErrorMessage() { std::snprintf(errormsg, sizeof errormsg, "                    ERRORS - See %s logfile ", logfile); }

}  // namespace intstress
