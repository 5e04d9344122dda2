// Ctrl-C and SIGTERM ask the check to stop rather than end it at once: every loop looks
// between two blocks, so the check still says what it found so far and removes its files.
#pragma once

namespace cardcheck {

void stopOnEndingSignals();  // once, early in main
bool stopAsked();
void askStop();  // as Ctrl-C would: for tests
int stopSignal();  // the signal that asked, 0 for none
void clearStopForTests();

}  // namespace cardcheck
