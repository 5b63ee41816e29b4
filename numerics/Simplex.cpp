/*
 * Runs one Nelder-Mead search in 32-bit reals for the whole program. Each exported function
 * forwards to a single Search that holds references to the exported vertex table, state and step
 * size, so whatever Init and Next change shows in those globals at once.
 */
#include "numerics/Simplex.h"

#include "numerics/LongMath.h"
#include "numerics/SimplexImpl.h"

static_assert(MaxParameters_Simplex == simplex_impl::kMaxParameters);

float Simp_Simplex[MaxParameters_Simplex + 1][MaxParameters_Simplex + 1];
int32_t State_Simplex = 0;
float Stepsize_Simplex = 0;

namespace {

bool initialized = false;
simplex_impl::Search<float> search(Simp_Simplex, State_Simplex, Stepsize_Simplex);

}  // namespace

bool Init_Simplex(int32_t order) { return search.Init(order); }

void Next_Simplex(float* parameters, int32_t count, float f) { search.Next(parameters, count, f); }

void Centroid_Simplex(float* result, int32_t count) { search.Centroid(result, count); }

bool AbsConv_Simplex(float tolerance) { return search.AbsConv(tolerance); }

bool RelConv_Simplex(float tolerance) { return search.RelConv(tolerance); }

void InitModule_Simplex() {
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
}
