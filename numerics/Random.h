// Uniform random numbers in 0 .. 1 from one of two table-shuffled linear
// congruential generators (kind 0: three combined sequences with a table
// of 97 reals; kind 1: one sequence with a table of 97 integers), and the
// Gaussian and exponential deviates derived from them. One generator state
// for the whole program, seeded from the clock at start-up.
#pragma once
#include <cstdint>

// TRUE when Gauss_Random must compute a new pair.
extern bool FirstNumber_Random;
// The second deviate of the last pair.
extern double OldValue_Random;

void InitModule_Random();

// Stores the seed and the kind; a negative seed sets the chosen generator
// up at its next draw. Discards a stored Gaussian deviate.
void Init_Random(int32_t seed, int32_t kind);
// The next uniform number of the chosen kind; -1 for a kind other than 0
// or 1.
double Random_Random();
// The next standard normal deviate (polar method, in pairs).
double Gauss_Random();
// The next exponential deviate with mean 1; 0 with a Notebook warning when
// the generator gives a value <= 0.
double Exponential_Random();

// One step of the polar method on two uniform numbers u1, u2: p = 2 u1 - 1,
// q = 2 u2 - 1, s = p^2 + q^2. FALSE when the point must be drawn again
// (outside the unit circle, or at its centre, where the scale -2 ln s / s
// has no value); otherwise first = q f and second = p f.
bool GaussPair_Random(double u1, double u2, double& first, double& second);
