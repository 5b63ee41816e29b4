// The records of the solution tree: one root, the solutions below it and
// the chemicals below each solution. Texts end in a NUL unless they fill
// their array.
#pragma once
#include <cstdint>

struct SolutionRoot {
  int32_t Version;         // 1000
  char BaseFileName[80];   // solution base the copies came from; empty in the base
};

struct SolutionEntry {
  int32_t SolutionIndex;   // lookups take the first solution with a number
  char Name[80];
  double NumericValue;     // the solution value of a series
  char NumericName[30];
  double PH;
  char PHCompound[30];
  double Osmolarity;
};

struct ChemicalEntry {
  double Concentration;    // mol/l
  char ChemicalName[30];
};

constexpr int32_t kLevels_Solution = 3;
extern int32_t RamSizes_Solution[kLevels_Solution];

void InitModule_Solution();
