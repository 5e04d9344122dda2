// The kernels on every path: each vector path against the plain path bit for bit, the
// sweeps kept within the words given, and the values the sequences must produce.
#include "kernel_constants.h"
#include "kernel_runs.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace emberfloat;
using namespace emberfloat_tests;

// Word counts on both sides of the group sizes 4, 8 and 16, and the program's own sizes.
const int kWordCounts[] = {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 19, 23, 24, 25, 31, 32, 33, 40, 100, 1000, 1003, 3200};

// How far the first word lies past a 64-byte boundary, in words: a path that aligns its
// vectors begins with that many single words, or none.
constexpr int kShifts[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kMargin = 16;  // words on either side of the n words; keeps the boundary
constexpr float kGuard = 7.0f;

// n words of `buffer`, `shift` words past a 64-byte boundary, each set by wordAt(i),
// with kMargin guard words before and after.
template <class WordAt>
float* placeWords(std::vector<float>& buffer, int n, int shift, WordAt wordAt) {
  // 15 words for the boundary, 8 for the shift.
  buffer.assign(static_cast<std::size_t>(n + 2 * kMargin + 15 + 8), kGuard);
  void* start = buffer.data();
  std::size_t room = buffer.size() * sizeof(float);
  std::align(64, sizeof(float), start, room);
  float* words = static_cast<float*>(start) + kMargin + shift;
  for (int i = 0; i < n; ++i) words[i] = wordAt(i);
  return words;
}

// Every word starts differently, so a lane mixed up with another shows too.
float distinctWord(int i) { return kStartValue - static_cast<float>(i) * 2.5e-7f; }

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

class VectorPathTest : public ::testing::TestWithParam<VectorPath> {};

}  // namespace

// Found by argument-dependent lookup: messages name the path rather than dump its bytes.
namespace emberfloat {
static void PrintTo(const VectorPath& path, std::ostream* out) { *out << path.kernels->name; }
}  // namespace emberfloat

TEST_P(VectorPathTest, MatchesPlainPathBitForBit) {
  const VectorPath& vector = GetParam();
  if (!vector.runsHere) GTEST_SKIP() << "this processor does not report " << vector.needs;
  for (const FormCase& form : kForms) {
    for (int kernelSection = 1; kernelSection <= 3; ++kernelSection) {
      for (int n : kWordCounts) {
        std::vector<float> plainBuffer;
        float* plain = placeWords(plainBuffer, n, 0, distinctWord);
        runOn(plainKernels(), form, kernelSection, plain, n, 7, 3);
        for (int shift : kShifts) {
          std::vector<float> fastBuffer;
          float* fast = placeWords(fastBuffer, n, shift, distinctWord);
          runOn(*vector.kernels, form, kernelSection, fast, n, 7, 3);
          for (int i = 0; i < n; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[i]), std::bit_cast<std::uint32_t>(plain[i]))
                << where(*vector.kernels, form, kernelSection, n) << " shift " << shift << ": word " << i << " is "
                << fast[i] << ", plain path " << plain[i];
          }
        }
      }
    }
  }
}

// Every vector path this build has, named after it ("AVX2+FMA3" as AVX2_FMA3).
INSTANTIATE_TEST_SUITE_P(Built, VectorPathTest, ::testing::ValuesIn(builtVectorPaths()), [](const auto& info) {
  std::string name = info.param.kernels->name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});
// A build whose only path is the plain one has no vector path to compare.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorPathTest);

TEST(KernelPaths, EqualWordsStayEqualAndNoWordOutsideTheCountIsTouched) {
  for (const KernelPath* path : allPaths()) {
    for (const FormCase& form : kForms) {
      for (int kernelSection = 1; kernelSection <= 3; ++kernelSection) {
        for (int n : kWordCounts) {
          for (int shift : kShifts) {
            std::vector<float> buffer;
            float* data = placeWords(buffer, n, shift, [](int) { return kStartValue; });
            runOn(*path, form, kernelSection, data, n, 5, 2);
            const std::string at = where(*path, form, kernelSection, n) + " shift " + std::to_string(shift);
            EXPECT_NE(data[0], kStartValue) << at;
            for (int i = 1; i < n; ++i) ASSERT_EQ(data[i], data[0]) << at << " word " << i;
            for (int i = -kMargin; i < 0; ++i) ASSERT_EQ(data[i], kGuard) << at << " word " << i;
            for (int i = n; i < n + kMargin; ++i) ASSERT_EQ(data[i], kGuard) << at << " word " << i;
          }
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
