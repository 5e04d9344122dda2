#include "monitor.h"

int main(int argc, char** argv) { return thermwatch::runMonitor(argc, argv); }
