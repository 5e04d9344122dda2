// The kernels on every path: the vector path against the plain path bit for bit, the
// sweeps kept within the words given, and the values the sequences must produce.
#include "kernel_constants.h"
#include "kernel_runs.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace emberfloat;
using namespace emberfloat_tests;

// Word counts on both sides of the group sizes 4 and 16, and the program's own sizes.
const int kWordCounts[] = {1, 3, 4, 5, 15, 16, 17, 19, 31, 33, 100, 1000, 1003, 3200};

std::vector<float> distinctWords(int n) {
  std::vector<float> data(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) data[static_cast<std::size_t>(i)] = kStartValue - static_cast<float>(i) * 2.5e-7f;
  return data;
}

// Double-precision value of one application, for checking the sequences' formulas.
double formula(int kernelSection, double x) {
  auto term = [x](float add, float mul) { return (x + add) * mul; };
  if (kernelSection == 1) return term(aval, xval);
  double value = term(aval, bval) - term(cval, dval) + term(eval, fval);
  if (kernelSection == 2) return value;
  value += -term(gval, hval) + term(jval, kval) - term(lval, mval) + term(oval, pval) - term(qval, rval) +
           term(sval, tval) - term(uval, vval) + term(wval, yval);
  return value;
}

}  // namespace

TEST(KernelPaths, VectorPathMatchesPlainPathBitForBit) {
  const KernelPath* vector = vectorKernels();
  if (vector == nullptr) GTEST_SKIP() << "this processor has no vector path (no fused multiply-add)";
  for (const FormCase& form : kForms) {
    for (int kernelSection = 1; kernelSection <= 3; ++kernelSection) {
      for (int n : kWordCounts) {
        // Every word starts differently, so a lane mixed up with another shows too.
        std::vector<float> plain = distinctWords(n);
        std::vector<float> fast = plain;
        runOn(plainKernels(), form, kernelSection, plain.data(), n, 7, 3);
        runOn(*vector, form, kernelSection, fast.data(), n, 7, 3);
        for (int i = 0; i < n; ++i) {
          const auto s = static_cast<std::size_t>(i);
          ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[s]), std::bit_cast<std::uint32_t>(plain[s]))
              << where(*vector, form, kernelSection, n) << ": word " << i << " is " << fast[s] << ", plain path "
              << plain[s];
        }
      }
    }
  }
}

TEST(KernelPaths, EqualWordsStayEqualAndNoWordBeyondTheCountIsTouched) {
  constexpr float kGuard = 7.0f;
  for (const KernelPath* path : allPaths()) {
    for (const FormCase& form : kForms) {
      for (int kernelSection = 1; kernelSection <= 3; ++kernelSection) {
        for (int n : kWordCounts) {
          std::vector<float> data(static_cast<std::size_t>(n), kStartValue);
          data.resize(data.size() + 16, kGuard);
          runOn(*path, form, kernelSection, data.data(), n, 5, 2);
          const std::string at = where(*path, form, kernelSection, n);
          EXPECT_NE(data[0], kStartValue) << at;
          for (int i = 1; i < n; ++i) ASSERT_EQ(data[static_cast<std::size_t>(i)], data[0]) << at << " word " << i;
          for (int i = n; i < n + 16; ++i) ASSERT_EQ(data[static_cast<std::size_t>(i)], kGuard) << at << " word " << i;
        }
      }
    }
  }
}

TEST(Kernels, OneTriadApplicationToTheStartValue) {
  for (const KernelPath* path : allPaths()) {
    for (const FormCase& form : kForms) {
      for (int n : {1, 16}) {  // a leftover word, and words in vector lanes
        std::vector<float> data(static_cast<std::size_t>(n), kStartValue);
        runOn(*path, form, 1, data.data(), n, 1);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.9f", data[0]);
        EXPECT_STREQ(shown, "0.999968946") << where(*path, form, 1, n);
      }
    }
  }
}

TEST(Kernels, OneApplicationFollowsEachSectionsFormula) {
  for (const FormCase& form : kForms) {
    for (int kernelSection = 1; kernelSection <= 3; ++kernelSection) {
      for (float start : {kStartValue, 0.5f, 0.01f}) {
        std::vector<float> data(16, start);
        runOn(activeKernels(), form, kernelSection, data.data(), 16, 1);
        const double expected = formula(kernelSection, start);
        // Up to eleven roundings of an accumulator below 8.
        EXPECT_NEAR(data[0], expected, 3e-6) << form.name << " section " << kernelSection << " from " << start;
      }
    }
  }
}

TEST(Kernels, FormsAgreeInSectionsOneAndTwoAndDifferOnlySlightlyInThree) {
  for (int kernelSection = 1; kernelSection <= 3; ++kernelSection) {
    std::vector<float> first(3200, kStartValue);
    std::vector<float> second = first;
    runOn(activeKernels(), kForms[0], kernelSection, first.data(), 3200, 5000);
    runOn(activeKernels(), kForms[1], kernelSection, second.data(), 3200, 5000);
    if (kernelSection < 3) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(first[0]), std::bit_cast<std::uint32_t>(second[0])) << kernelSection;
    } else {
      // The two orders round differently at each step, and the value still drifts slowly
      // after 5000 sweeps: close, but not the same.
      EXPECT_NE(first[0], second[0]);
      EXPECT_NEAR(first[0], second[0], 1e-3);
    }
  }
}

TEST(Kernels, RepeatsSweepsPerRunTestsCallInBothForms) {
  for (const FormCase& form : kForms) {
    for (int kernelSection = 1; kernelSection <= 3; ++kernelSection) {
      std::vector<float> once(20, kStartValue);
      std::vector<float> thrice = once;
      runOn(activeKernels(), form, kernelSection, once.data(), 20, 1, 3);
      runOn(activeKernels(), form, kernelSection, thrice.data(), 20, 3, 1);
      EXPECT_EQ(thrice, once) << form.name << " section " << kernelSection;
      EXPECT_NE(once[0], kStartValue);
    }
  }
}

TEST(Kernels, OtherSectionsAndEmptyCountsDoNothing) {
  for (const FormCase& form : kForms) {
    for (int kernelSection : {0, 4, -1}) {
      std::vector<float> data(20, kStartValue);
      runOn(activeKernels(), form, kernelSection, data.data(), 20, 3);
      EXPECT_EQ(data, std::vector<float>(20, kStartValue)) << form.name << " section " << kernelSection;
    }
    for (int n : {0, -5}) runOn(activeKernels(), form, 3, nullptr, n, 3);
  }
}
