#include "burnin_driver.h"

#include "burnin_options.h"
#include "burnin_report.h"
#include "burnin_state.h"
#include "console.h"
#include "cpuidc.h"
#include "results_file.h"
#include "verification.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace emberfloat {

namespace {

struct RunRecord {
  float expected = 0;
  bool noCalculation = false;
  ErrorList errors;
};

// Pass 1 calls runTests until loopsecs have passed, which fixes repeat2; later passes
// repeat exactly that work. Only these calls are timed.
void timeRunTests(int pass, void (*runTests)()) {
  cpuidc::start_time();
  if (pass == 1) {
    do {
      runTests();
      cpuidc::end_time();
      ++repeat2;
    } while (cpuidc::secs < loopsecs && repeat2 < INT_MAX);
  } else {
    for (int r = 0; r < repeat2; ++r) runTests();
    cpuidc::end_time();
  }
}

// Returns false when the data array cannot be had.
bool runPass(int pass, const Form& form, RunRecord& record) {
  x_cpu = static_cast<float*>(std::malloc(static_cast<std::size_t>(size_x)));
  if (x_cpu == nullptr) return false;
  std::fill(x_cpu, x_cpu + words, kStartValue);

  timeRunTests(pass, form.runTests);
  if (pass == 1) {
    record.expected = x_cpu[0];
    record.noCalculation = record.expected == kStartValue;
  }

  // The sweeps column must stay a 32-bit figure even for a kernel far faster than any.
  const int sweeps = static_cast<int>(std::min<long long>(static_cast<long long>(repeat2) * repeats, INT_MAX));
  // Single precision from the first factor: words x opwd alone can pass 32 bits.
  const float mflops = static_cast<float>(words) * static_cast<float>(opwd) * 0.000001f *
                       static_cast<float>(repeats) * static_cast<float>(repeat2) / static_cast<float>(cpuidc::secs);
  writePassStart(pass, sweeps, cpuidc::secs, mflops);

  const WordError context{words, opwd, sweeps, 0, 0, 0};
  const bool allSame = verifyWords(x_cpu, words, record.expected, context, record.errors);
  writeVerdict(allSame, x_cpu[0]);

  std::free(x_cpu);
  x_cpu = nullptr;
  return true;
}

}  // namespace

int runBurnin(int argc, const char* const* argv, const Form& form, const RunSettings& settings) {
  startState(form.defaultSection, settings.loopSeconds);
  readOptions(argc, argv);
  deriveRunValues();

  outfile = results::open(logfile);
  if (outfile == nullptr) {
    std::puts(" Cannot open results file \n");
    console::pressEnter(settings.keyboard);
    return 0;
  }
  cpuidc::getDetails();
  writeBanner(form.versionText, settings.bootConfig);

  RunRecord record;
  for (int pass = 1; pass <= passes; ++pass) {
    if (!runPass(pass, form, record)) {
      std::printf(" Can't Allocate %d Memory Words - ERROR WILL EXIT\n", words);
      console::pressEnter(settings.keyboard);
      results::close(outfile);
      outfile = nullptr;
      return results::exitStatus(1);
    }
  }

  writeEnd(record.noCalculation, record.errors);
  results::close(outfile);
  outfile = nullptr;
  return results::exitStatus(0);
}

}  // namespace emberfloat
