// The shared body of the Nelder-Mead search: one design in two real types,
// instantiated by Simplex (32-bit reals) and SimplexD (64-bit reals). Each
// module keeps one Search bound to its own exported vertex table, state and
// step size; everything else of the search lives in the Search itself.
#pragma once
#include <cmath>
#include <cstdint>

namespace simplex_impl {

constexpr int32_t kMaxParameters = 19;
constexpr int32_t kVertices = kMaxParameters + 1;

template <typename Real>
struct Search {
  using Table = Real[kVertices][kVertices];

  constexpr Search(Table& simpTable, int32_t& stateVar, Real& stepsizeVar)
      : Simp(simpTable), State(stateVar), Stepsize(stepsizeVar) {}

  Table& Simp;      // the vertices (vertex j, coordinate k)
  int32_t& State;   // 1 .. 6 during a search, 0 while none is prepared
  Real& Stepsize;   // the relative start step
  Real Resl[kVertices] = {};      // function values of the vertices
  Real Par[kVertices] = {};       // the point handed out
  Real centroid[kVertices] = {};  // of all vertices but the worst
  int32_t high = 0, low = 0;
  int32_t i = 0;  // the vertex being built, evaluated or shrunk
  int32_t m = 0, mp1 = 0, mm1 = 0;
  Real PX = 0, QX = 0;  // the two offsets of the start simplex
  bool ConvCheck = false;

  void HandOut(const Real* point, Real* parameters) const {
    for (int32_t k = 0; k < m; ++k) parameters[k] = point[k];
  }

  // Vertex i of the start simplex from the point v passed in on this call.
  void BuildVertex(const Real* v) {
    for (int32_t k = 0; k < m; ++k) Simp[i][k] = Simp[0][k] + QX * v[k];
    Simp[i][i - 1] = Simp[0][i - 1] + PX * v[i - 1];
  }

  // Strict comparisons from the previous indices: ties keep them.
  void Order() {
    for (int32_t j = 0; j <= m; ++j) {
      if (Resl[j] < Resl[low]) low = j;
      if (Resl[j] > Resl[high]) high = j;
    }
  }

  void Reflect() {
    for (int32_t k = 0; k < m; ++k) {
      Real sum = 0;
      for (int32_t j = 0; j <= m; ++j)
        if (j != high) sum += Simp[j][k];
      centroid[k] = sum / static_cast<Real>(m);
      Par[k] = centroid[k] + (centroid[k] - Simp[high][k]);
    }
  }

  void ReplaceWorst(Real f) {
    for (int32_t k = 0; k < m; ++k) Simp[high][k] = Par[k];
    Resl[high] = f;
  }

  void EndIteration(Real* parameters) {
    Order();
    Reflect();
    HandOut(Par, parameters);
    State = 3;
    ConvCheck = true;
  }

  void ShrinkVertex(Real* parameters) {
    for (int32_t k = 0; k < m; ++k) Simp[i][k] = (Simp[i][k] + Simp[low][k]) / static_cast<Real>(2);
    HandOut(Simp[i], parameters);
  }

  bool Init(int32_t order) {
    ConvCheck = false;
    // The tables hold 20 vertices of 20 coordinates.
    if (order < 1 || order > kMaxParameters) {
      m = mp1 = mm1 = 0;
      State = 0;
      return false;
    }
    m = order;
    mp1 = m + 1;
    mm1 = m - 1;
    if (Stepsize < static_cast<Real>(1e-8)) Stepsize = static_cast<Real>(0.1);
    const Real s = Stepsize;
    const Real root = std::sqrt(static_cast<Real>(mp1));
    const Real denominator = static_cast<Real>(1.414213) * static_cast<Real>(m);
    PX = s * (root + static_cast<Real>(mm1)) / denominator;
    QX = s * (root - static_cast<Real>(1)) / denominator;
    high = low = 0;
    i = 0;
    State = 1;
    return true;
  }

  void Next(Real* parameters, int32_t count, Real f) {
    ConvCheck = false;
    if (State == 0 || parameters == nullptr || count < m) return;
    switch (State) {
      case 1:  // f at the start point
        Resl[0] = f;
        for (int32_t k = 0; k < m; ++k) Simp[0][k] = parameters[k];
        i = 1;
        BuildVertex(parameters);
        HandOut(Simp[i], parameters);
        State = 2;
        break;
      case 2:  // f at vertex i of the start simplex
        Resl[i] = f;
        ++i;
        if (i <= m) {
          BuildVertex(parameters);
          HandOut(Simp[i], parameters);
        } else {
          high = low = 0;
          Order();
          Reflect();
          HandOut(Par, parameters);
          State = 3;
        }
        break;
      case 3:  // f at the reflected point
        if (f <= Resl[low]) {
          ReplaceWorst(f);
          for (int32_t k = 0; k < m; ++k) Par[k] = static_cast<Real>(2) * Par[k] - centroid[k];
          HandOut(Par, parameters);
          State = 4;
        } else if (f >= Resl[high]) {
          for (int32_t k = 0; k < m; ++k)
            Par[k] = static_cast<Real>(0.5) * Simp[high][k] + static_cast<Real>(0.5) * centroid[k];
          HandOut(Par, parameters);
          State = 5;
        } else {
          ReplaceWorst(f);
          EndIteration(parameters);
        }
        break;
      case 4:  // f at the expansion point; Resl[low] is still the old best
        if (f < Resl[low]) ReplaceWorst(f);
        EndIteration(parameters);
        break;
      case 5:  // f at the contraction point
        if (f < Resl[high]) {
          ReplaceWorst(f);
          EndIteration(parameters);
        } else {
          i = 0;
          ShrinkVertex(parameters);
          State = 6;
        }
        break;
      case 6:  // f at shrunk vertex i
        Resl[i] = f;
        ++i;
        if (i <= m) {
          ShrinkVertex(parameters);
        } else {
          EndIteration(parameters);
        }
        break;
      default:
        break;
    }
  }

  void Centroid(Real* result, int32_t count) const {
    if (State == 0 || result == nullptr || count < m) return;
    for (int32_t k = 0; k < m; ++k) {
      Real sum = 0;
      for (int32_t j = 0; j <= m; ++j) sum += Simp[j][k];
      result[k] = sum / static_cast<Real>(mp1);
    }
  }

  bool AbsConv(Real tolerance) const { return ConvCheck && tolerance > Resl[high] - Resl[low]; }

  bool RelConv(Real tolerance) const {
    return ConvCheck && tolerance > std::fabs((Resl[high] - Resl[low]) / Resl[low]);
  }
};

}  // namespace simplex_impl
