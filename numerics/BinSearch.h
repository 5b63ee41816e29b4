// Integer bracketing search, driven by the caller: the caller tests the
// value handed out, passes the yes/no result to Next_BinSearch, and stops
// when Done. The test is expected to be TRUE above and FALSE below the value
// sought; the result is the highest value known to give FALSE, or the limit.
#pragma once
#include <cstdint>

struct BinSearchRecord {
  bool Done;
  bool AtLimit;  // ended at a limit without a change of the test result
  bool Started;
  int32_t Low;
  bool LowResult;
  int32_t High;
  bool HighResult;
  int32_t LowerLimit, UpperLimit;
  int32_t Step;
  int32_t Resolution;  // smallest step and final interval width
};

void Init_BinSearch(int32_t lowerLimit, int32_t upperLimit, int32_t step,
                    int32_t resolution, BinSearchRecord& record);
// Takes the test result at value and overwrites value with the next one.
void Next_BinSearch(int32_t& value, bool result, BinSearchRecord& record);

void InitModule_BinSearch();
