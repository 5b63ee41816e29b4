#include "display/OsciProcs.h"

#include <cmath>

#include "datafile/Pulsed.h"
#include "display/OsciDialog.h"
#include "state/Setup.h"

namespace {

// The settings index an action writes: the shared entry 0 with several
// channels, else the slot; NIL-safe.
int32_t IndexFor(int32_t slot) {
  if (Settings_Setup.MultiChannels > 1) return 0;
  return slot >= 0 && slot < kSlots_Setup ? slot : -1;
}

}  // namespace

void SetTraceCenter_OsciProcs(const TraceRecord* trace, double value, int32_t slot) {
  const int32_t i = IndexFor(slot);
  if (i < 0 || !trace || !std::isfinite(value)) return;
  ProgramSettings& p = Settings_Setup;
  if (p.AutoYScaling) {
    const double lo = trace->LoaderReal1, hi = trace->LoaderReal2;
    const double o = 0.5 * ((hi + lo) * 0.5 - value) / (hi - lo);
    if (std::isfinite(o)) p.AutoOffset[i] = o;
  } else if (p.FixedYScale) {
    const double d = value - (p.FixedYmax[i] + p.FixedYmin[i]) * 0.5;
    p.FixedYmin[i] += d;
    p.FixedYmax[i] += d;
  } else {
    const double o = -(value * 0.5 / trace->YRange);
    if (std::isfinite(o)) p.DispOffset[i] = p.FreezeZeroLine ? o * p.DispGain[i] : o;
  }
  HandleMultiChannels_OsciDialog();
  RedrawYItems_OsciDialog();
}

void SetTraceMinMax_OsciProcs(const TraceRecord* trace, double max, double min, int32_t slot) {
  ProgramSettings& p = Settings_Setup;
  const int32_t n = p.MultiChannels;
  const int32_t i = IndexFor(slot);
  if (i < 0 || !trace || !std::isfinite(max) || !std::isfinite(min)) return;
  const double f = n > 1 ? 1.0 / n : 1.0;
  const double r = trace->YRange;
  p.AutoGain[i] = 1;
  p.AutoOffset[i] = 0;
  const double m = (max - min) * 0.05;
  const double top = max + m, bottom = min - m, h = top - bottom;
  if (h > 0 && std::isfinite(r) && r != 0) {
    p.DispGain[i] = 2 * r / h;
    const double l = -((top + bottom) * 0.5 / h);
    p.DispOffset[i] = p.FreezeZeroLine ? l * f : (l / (2 * r / h)) * f;
  }
  p.FixedYmax[i] = top;
  p.FixedYmin[i] = bottom;
  HandleMultiChannels_OsciDialog();
  RedrawYItems_OsciDialog();
}
