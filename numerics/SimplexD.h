// Nelder-Mead minimisation of up to 19 parameters in 64-bit reals, driven by
// the caller (reverse communication): Init_SimplexD, then repeatedly evaluate
// f at the parameters handed out and call Next_SimplexD, until a convergence
// test answers TRUE (the caller also bounds the number of evaluations). The
// state is kept in this module: one search at a time.
#pragma once
#include <cstdint>

constexpr int32_t MaxParameters_SimplexD = 19;

// The vertices (vertex j, coordinate i) and the state 1 .. 6 of the search
// (0 while no search is prepared).
extern double Simp_SimplexD[MaxParameters_SimplexD + 1][MaxParameters_SimplexD + 1];
extern int32_t State_SimplexD;
// The relative start step; below 1e-8 it becomes 0.1 at the next Init. It
// keeps its value between searches.
extern double Stepsize_SimplexD;

// Prepares a search of m parameters. An m outside 1 .. 19 is refused:
// FALSE, and Next_SimplexD leaves its parameters alone until a valid Init.
bool Init_SimplexD(int32_t m);
// Takes f at the parameters (count elements, at least m) and overwrites
// them with the next point to evaluate.
void Next_SimplexD(double* parameters, int32_t count, double f);
// result (count elements, at least m) := the mean of all m + 1 vertices.
void Centroid_SimplexD(double* result, int32_t count);
// TRUE right after a call that completed an iteration, when tolerance
// exceeds the spread of the function values (absolute or relative to the
// best value).
bool AbsConv_SimplexD(double tolerance);
bool RelConv_SimplexD(double tolerance);

void InitModule_SimplexD();
