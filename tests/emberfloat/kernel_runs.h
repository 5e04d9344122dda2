// Running the kernels of one path and form from a test: the process-wide values the
// kernels read are set for the call and the path is put back afterwards.
#pragma once

#include "burnin_state.h"
#include "kernel_path.h"
#include "kernels.h"

#include <string>
#include <vector>

namespace emberfloat_tests {

struct FormCase {
  const char* name;
  void (*runTests)();
};
inline const FormCase kForms[] = {{"form1", &emberfloat::form1::runTests}, {"form2", &emberfloat::form2::runTests}};

// The plain path and every vector path this processor runs.
inline std::vector<const emberfloat::KernelPath*> allPaths() {
  std::vector<const emberfloat::KernelPath*> paths{&emberfloat::plainKernels()};
  for (const emberfloat::VectorPath& path : emberfloat::builtVectorPaths())
    if (path.runsHere) paths.push_back(path.kernels);
  return paths;
}

// Makes `calls` runTests calls of `repeats` sweeps over the first n words of data.
inline void runOn(const emberfloat::KernelPath& path, const FormCase& form, int kernelSection, float* data, int n,
                  int sweeps, int calls = 1) {
  using namespace emberfloat;
  kernelPath = &path;
  words = n;
  repeats = sweeps;
  section = kernelSection;
  x_cpu = data;
  for (int c = 0; c < calls; ++c) form.runTests();
  kernelPath = nullptr;
  x_cpu = nullptr;
}

inline std::string where(const emberfloat::KernelPath& path, const FormCase& form, int kernelSection, int n) {
  return std::string(path.name) + " " + form.name + " section " + std::to_string(kernelSection) + " words " +
         std::to_string(n);
}

}  // namespace emberfloat_tests
