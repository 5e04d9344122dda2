#include "intstress_driver.h"

int main(int argc, char** argv) { return intstress::runIntstress(argc, argv); }
