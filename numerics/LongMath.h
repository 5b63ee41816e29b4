// Long-real mathematics: the NaN and infinity constants, validity tests on
// the bit pattern of 64-bit reals, powers with the program's conventions,
// degree and radian conversion and the evenness test.
// Part of the kernel library: includes nothing but the standard library.
#pragma once
#include <cstdint>

// A quiet NaN (top 16 bits 0x7FFF, the rest 0).
extern double NaN_LongMath;
// A 32-bit NaN (bit pattern 0x7FF80000).
extern float NaN_Short_LongMath;
// Positive infinity (top 16 bits 0x7FF0, the rest 0).
extern double Inf_LongMath;

void InitModule_LongMath();

// TRUE unless all exponent bits are set (neither NaN nor infinite).
bool IsValidNumber_LongMath(double x);
// All exponent bits set and a mantissa other than 0.
bool IsNaN_LongMath(double x);
// All exponent bits set and a mantissa of 0 (either sign).
bool IsInf_LongMath(double x);

// 1 when the exponent is 0 (whatever the base), else pow(base, exponent).
double power_LongMath(double base, double exponent);
// 1 for n = 0; 0 for a base of 0 or NaN; the signed power otherwise.
double powerI_LongMath(double base, int32_t n);

double DegToRad_LongMath(double x);
double RadToDeg_LongMath(double x);

// TRUE when the IEEE remainder of n divided by 2 is 0.
bool IsEven_LongMath(int32_t n);
