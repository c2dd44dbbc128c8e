/*
** 32-bit two's-complement arithmetic with wrap-around.  The target's code
** relies on integer overflow wrapping; in C++ signed overflow is undefined,
** so every place that depends on the wrap goes through these helpers, which
** compute in unsigned arithmetic and convert back.
*/
#ifndef PLATFORM_WRAP32_H
#define PLATFORM_WRAP32_H

#include <cstdint>

inline int32_t w32_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t w32_sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t w32_mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
inline int32_t w32_neg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
/* Shift left of the bit pattern; the count is taken modulo 32 as on x86. */
inline int32_t w32_shl(int32_t a, int n) { return (int32_t)((uint32_t)a << (n & 31)); }
/* Arithmetic shift right (defined for negative values since C++20). */
inline int32_t w32_sar(int32_t a, int n) { return a >> (n & 31); }
/* Division that never traps: INT32_MIN / -1 wraps to INT32_MIN.  b != 0. */
inline int32_t w32_div(int32_t a, int32_t b) { return (b == -1) ? w32_neg(a) : a / b; }
/* Remainder that never traps: INT32_MIN % -1 is 0.  b != 0. */
inline int32_t w32_rem(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

#endif
