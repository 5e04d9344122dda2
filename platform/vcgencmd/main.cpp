#include "firmware_readings.h"

int main(int argc, char** argv) { return standin::answer(argc, argv, stdout); }
