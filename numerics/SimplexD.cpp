/*
 * Runs one Nelder-Mead search in 64-bit reals for the whole program. Each exported function
 * forwards to one Search that is bound by reference to the exported vertex table, state and step
 * size.
 */
#include "numerics/SimplexD.h"

#include "numerics/LongMath.h"
#include "numerics/SimplexImpl.h"

// The exported table must have exactly the template's dimensions, since Search binds to a
// reference of that array type.
static_assert(MaxParameters_SimplexD == simplex_impl::kMaxParameters);

double Simp_SimplexD[MaxParameters_SimplexD + 1][MaxParameters_SimplexD + 1];
int32_t State_SimplexD = 0;
double Stepsize_SimplexD = 0;

namespace {

bool initialized = false;
simplex_impl::Search<double> search(Simp_SimplexD, State_SimplexD, Stepsize_SimplexD);

}  // namespace

bool Init_SimplexD(int32_t order) { return search.Init(order); }

void Next_SimplexD(double* parameters, int32_t count, double f) { search.Next(parameters, count, f); }

void Centroid_SimplexD(double* result, int32_t count) { search.Centroid(result, count); }

bool AbsConv_SimplexD(double tolerance) { return search.AbsConv(tolerance); }

bool RelConv_SimplexD(double tolerance) { return search.RelConv(tolerance); }

void InitModule_SimplexD() {
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
}
