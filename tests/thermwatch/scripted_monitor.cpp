// The monitor run against fixtures: scripted_monitor TOOL FREQFILE BOOTCONFIG [options...]
#include "monitor.h"
#include "process_setup.h"

#include <vector>

int main(int argc, char** argv) {
  process::prepare();
  if (argc < 4) return 2;
  thermwatch::Sources sources{argv[1], argv[2], argv[3]};
  std::vector<const char*> args{argv[0]};
  args.insert(args.end(), argv + 4, argv + argc);
  return thermwatch::runMonitor(static_cast<int>(args.size()), args.data(), sources);
}
