#include "numerics/BinSearch.h"

namespace {
bool initialized = false;
}  // namespace

void Init_BinSearch(int32_t lowerLimit, int32_t upperLimit, int32_t step,
                    int32_t resolution, BinSearchRecord& record) {
  record.LowerLimit = lowerLimit;
  record.UpperLimit = upperLimit;
  record.Step = step;
  record.Resolution = resolution;
  record.Done = false;
  record.AtLimit = false;
  record.Started = false;
}

void Next_BinSearch(int32_t& value, bool result, BinSearchRecord& r) {
  const int32_t v = value;
  if (!r.Started) {
    r.Low = r.High = v;
    r.LowResult = r.HighResult = result;
    r.Started = true;
  }
  if (r.LowResult == r.HighResult) {
    // No bracket yet: a point beyond the end we moved from becomes that end.
    if (r.LowResult && v < r.Low) {
      r.High = r.Low;
      r.HighResult = r.LowResult;
      r.Low = v;
      r.LowResult = result;
    } else if (!r.HighResult && v > r.High) {
      r.Low = r.High;
      r.LowResult = r.HighResult;
      r.High = v;
      r.HighResult = result;
    }
  }
  if (r.LowResult != r.HighResult) {
    if (result == r.LowResult && v > r.Low) r.Low = v;
    if (result == r.HighResult && v < r.High) r.High = v;
  }

  if (r.LowResult == r.HighResult) {
    // Step outward with a constant step, stopping at the limits. Computed
    // in 64 bits so that a step past the integer range cannot wrap.
    const int64_t from = r.LowResult ? r.Low : r.High;
    int64_t next;
    if (r.LowResult) {
      next = from - static_cast<int64_t>(r.Step);
      if (next < r.LowerLimit) next = r.LowerLimit;
    } else {
      next = from + static_cast<int64_t>(r.Step);
      if (next > r.UpperLimit) next = r.UpperLimit;
    }
    value = static_cast<int32_t>(next);
    if (next == from) {
      r.AtLimit = true;
      r.Done = true;
    }
    return;
  }
  // Inside the bracket: halve the step down to the resolution.
  if (static_cast<int64_t>(r.High) - r.Low <= r.Resolution) {
    value = r.Low;
    r.AtLimit = false;
    r.Done = true;
    return;
  }
  r.Step = r.Step / 2;
  if (r.Step < r.Resolution) r.Step = r.Resolution;
  value = static_cast<int32_t>(static_cast<int64_t>(r.Low) + r.Step);
}

void InitModule_BinSearch() {
  if (initialized) return;
  initialized = true;
}
