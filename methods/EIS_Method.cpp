#include "methods/EIS_Method.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Hooks.h"
#include "core/RealTime.h"
#include "methods/MethodHooks.h"
#include "state/StimBase.h"

namespace {
constexpr int32_t kPerDecade[7] = {1, 2, 5, 10, 20, 50, 100};
double DefaultRate() { return 100000.0; }

int32_t Frequencies(double start, double end, int32_t perDecade) {
  if (!(start > 0.0) || !(end > 0.0) || perDecade <= 0) return 0;
  const double decades = std::fabs(std::log10(end / start));
  return int32_t(std::floor(decades * perDecade + 1e-9)) + 1;
}
}  // namespace

double (*SampleRate_EIS_Method)() = DefaultRate;

int32_t FreqPerDecade_to_Integer_EIS_Method(int32_t index) {
  return index >= 0 && index < 7 ? kPerDecade[index] : 10;
}

int32_t FreqPerDecade_to_Enumeration_EIS_Method(int32_t number) {
  for (int32_t i = 0; i < 7; ++i)
    if (kPerDecade[i] == number) return i;
  return 3;
}

int32_t FrequencyCount_EIS_Method(const EISParams& p) {
  return Frequencies(p.startFreq, p.endFreq, p.freqPerDec);
}

double TotalTime_EIS_Method(const EISParams& p) {
  const int32_t n = FrequencyCount_EIS_Method(p);
  if (n <= 0) return 0.0;
  const double ratio = n > 1 ? std::pow(p.endFreq / p.startFreq, 1.0 / (n - 1)) : 1.0;
  double total = 0.0, f = p.startFreq;
  for (int32_t i = 0; i < n; ++i, f *= ratio) total += (std::max(p.cycleCount, 1) + std::max(p.skipCycles, 0)) / f;
  return total;
}

void CheckParams_EIS_Method(EISParams& p, bool commandPort, int32_t ranges) {
  auto limitFreq = [](double& f, int32_t item) {
    const double g = std::clamp(std::isfinite(f) ? f : 0.001, 0.001, MaxFrequency_EIS_Method);
    if (g != f) {
      f = g;
      RedrawEditorItem_MethodHooks(item);
    }
  };
  limitFreq(p.startFreq, 411);
  limitFreq(p.endFreq, 412);
  if (!commandPort) p.autoRanging = false;
  if (ranges <= 0 && On_ProtBase(p.calibTable)) {
    p.calibTable = false;
    RedrawEditorItem_MethodHooks(421);
  }
  if (p.cycleCount < 1) {
    p.cycleCount = 1;
    RedrawEditorItem_MethodHooks(415);
  }
  if (p.skipCycles < 1) {
    p.skipCycles = 1;
    RedrawEditorItem_MethodHooks(416);
  }
  if (!(p.sineAmpl >= 0.001)) {
    p.sineAmpl = 0.001;
    RedrawEditorItem_MethodHooks(414);
  }
  if (FreqPerDecade_to_Integer_EIS_Method(FreqPerDecade_to_Enumeration_EIS_Method(p.freqPerDec)) != p.freqPerDec) {
    p.freqPerDec = 10;
    RedrawEditorItem_MethodHooks(413);
  }
  // The sweep at the lowest frequency must fit the sample points.
  const double lowest = std::min(p.startFreq, p.endFreq);
  const double perCycle = SampleRate_EIS_Method() / lowest;
  if (perCycle > 0.0) {
    const double fits = std::floor(MaxSamplePoints_EIS_Method / perCycle) - p.skipCycles;
    if (p.cycleCount > fits) {
      p.cycleCount = int32_t(std::max(1.0, fits));
      RedrawEditorItem_MethodHooks(415);
    }
  }
}

void GetTotLength_EIS_Method(const EISParams& p, int32_t ranges, StrOut text) {
  const int32_t n = FrequencyCount_EIS_Method(p);
  const double total = TotalTime_EIS_Method(p);
  if (n <= 0 || !(total > 0.0)) {
    Assign_Strings(text, StrIn::C("--:--:--"));
    return;
  }
  char time[40];
  ToTime_RealTime(total, StrOut(time, sizeof time - 1), total < 60.0);
  char out[120];
  if (On_ProtBase(p.calibration))
    std::snprintf(out, sizeof out, "%d x %d -> %s", int(ranges), int(n), time);
  else
    std::snprintf(out, sizeof out, "%d -> %s", int(n), time);
  Assign_Strings(text, StrIn::C(out));
}

void CheckInput_EIS_Method() {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(EIS_EventKind);
  if (!e) return;
  EISParams& p = Params_ProtBase<EISParams>(e);
  CheckParams_EIS_Method(p, State_StimBase.AmplKind == 0, CurrentRanges_MethodHooks());
  BuildSequence_MethodHooks(e);
  if (On_ProtBase(p.debug)) {
    const int32_t n = FrequencyCount_EIS_Method(p);
    const double ratio = n > 1 ? std::pow(p.endFreq / p.startFreq, 1.0 / (n - 1)) : 1.0;
    double f = p.startFreq;
    for (int32_t i = 0; i < n; ++i, f *= ratio) {
      char line[64];
      std::snprintf(line, sizeof line, "%d: %.6g Hz", int(i + 1), f);
      WriteLine_Hooks(line);
    }
  }
  RedrawEventPane_MethodHooks();
}

void SetFreqPerDecade_EIS_Method(int32_t index) {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(EIS_EventKind);
  if (!e) return;
  Params_ProtBase<EISParams>(e).freqPerDec = FreqPerDecade_to_Integer_EIS_Method(index);
  CheckInput_EIS_Method();
}

int32_t UpdateFreqPerDecade_EIS_Method() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(EIS_EventKind);
  const int32_t index = FreqPerDecade_to_Enumeration_EIS_Method(e ? Params_ProtBase<EISParams>(e).freqPerDec : 10);
  SetEditorValue_MethodHooks(413, index);
  return index;
}

void UpdateTotLength_EIS_Method() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(EIS_EventKind);
  char text[80] = {};
  if (e) GetTotLength_EIS_Method(Params_ProtBase<EISParams>(e), CurrentRanges_MethodHooks(), StrOut(text, sizeof text - 1));
  SetEditorText_MethodHooks(422, text);
}

bool LoadCalibration_EIS_Method(const SeriesRecord*) { return false; }

void GetCalibrationCorrection_EIS_Method(const EISParams&, double, int32_t) {}
