// The 23 fixed constants of the burn-in kernels, each the single-precision number
// nearest to its decimal value. The addends are small and the multipliers close to 1,
// so a word starting at 0.999999 stays between 0 and 1 however often a kernel runs.
#pragma once

namespace emberfloat {

inline constexpr float aval = 0.00002f;
inline constexpr float xval = 0.99995f;
inline constexpr float bval = 0.99998f;
inline constexpr float cval = 0.000011f;
inline constexpr float dval = 1.000011f;
inline constexpr float eval = 0.000012f;
inline constexpr float fval = 0.999992f;
inline constexpr float gval = 0.000013f;
inline constexpr float hval = 1.000013f;
inline constexpr float jval = 0.000014f;
inline constexpr float kval = 0.999994f;
inline constexpr float lval = 0.000015f;
inline constexpr float mval = 1.000015f;
inline constexpr float oval = 0.000016f;
inline constexpr float pval = 0.999996f;
inline constexpr float qval = 0.000017f;
inline constexpr float rval = 1.000017f;
inline constexpr float sval = 0.000018f;
inline constexpr float tval = 1.000018f;
inline constexpr float uval = 0.000019f;
inline constexpr float vval = 1.000019f;
inline constexpr float wval = 0.000021f;
inline constexpr float yval = 1.000021f;

}  // namespace emberfloat
