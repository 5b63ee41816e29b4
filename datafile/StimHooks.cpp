/*
 * Supplies the default procedures of the stimulus hook variables; each reads only the channel's
 * own fields, and the ones that check give 0 or false for a nil channel. Amplitudes are resolved
 * through VoltageParameter_StimDecode with their source field. The square amplitudes call through
 * the hook variables, so an installed sine or positive-amplitude procedure changes them too.
 * ResetDefaults_StimHooks assigns the same procedures as the initialisers.
 */
#include "datafile/StimHooks.h"

#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"

namespace {
bool initialized = false;

StimRoot* NoPoolRoot() { return nullptr; }
bool NotLockIn(const StimChannel*) { return false; }
// Nil gives false; otherwise AdcMode must be 4 and AdcChannel 21 to 28 inclusive.
bool ChirpKindChannel(const StimChannel* c) {
  return c && c->AdcMode == 4 && c->AdcChannel >= 21 && c->AdcChannel <= 28;
}

// Has no nil check; every caller here tests the channel first.
bool SquareUsesSine(const StimChannel* c) {
  return c->SineCycleMode == 2 && c->SquareCycleMode == 2;
}
// Example: SquareCycleMode 0 with a factor of 0.0005 is not in use, so DurationFactor gives 0.5.
bool DurationFactorInUse(const StimChannel* c) {
  return c->SquareCycleMode != 2 && c->SquareDurFactor >= 0.001;
}

double SineAmplitude(StimChannel* c) {
  return c ? VoltageParameter_StimDecode(c->SineAmplitude, c->SineAmplSource, 0) : 0.0;
}
double DurationFactor(StimChannel* c) {
  if (!c) return 0.0;
  return DurationFactorInUse(c) ? c->SquareDurFactor : 0.5;
}
double SineCycle(StimChannel* c, double segmentDuration) {
  if (!c) return 0.0;
  return c->SineCycleMode == 0 || c->SineCycleMode == 2 ? c->SineCycle : segmentDuration;
}
double SquareCycle(StimChannel* c, double segmentDuration) {
  if (!c) return 0.0;
  if (SquareUsesSine(c)) return c->SineCycle;
  return c->SquareCycleMode == 0 || c->SquareCycleMode == 2 ? c->SquareCycle : segmentDuration;
}
double SquarePos(StimChannel* c) {
  if (!c) return 0.0;
  if (SquareUsesSine(c)) return GetSineAmplitude_StimHooks(c);
  return VoltageParameter_StimDecode(c->SquarePosAmplitude, c->SquarePosSource, 0);
}
double SquareNeg(StimChannel* c) {
  if (!c) return 0.0;
  if (SquareUsesSine(c)) return -GetSineAmplitude_StimHooks(c);
  if (DurationFactorInUse(c)) {
    return VoltageParameter_StimDecode(c->SquareNegAmplitude, c->SquareNegSource, 0);
  }
  // Mirrors the positive amplitude through the hook, so 0.05 gives -0.05.
  return -GetSquarePosAmplitude_StimHooks(c);
}
double ChirpAmplitude(StimChannel* c) {
  return c ? VoltageParameter_StimDecode(c->ChirpAmplitude, c->ChirpAmplSource, 0) : 0.0;
}

// n is clamped to the loaded samples: with 100 loaded, first 90 and n 20, the mean is over samples
// 90 to 99. A start at or past the loaded count, or no data, gives 0.
double LoadedMean(const TraceRecord* t, int32_t first, int32_t n) {
  if (!t || !t->TraceData || first < 0 || n <= 0) return 0.0;
  if (first >= t->LoadedPoints) return 0.0;
  if (n > t->LoadedPoints - first) n = t->LoadedPoints - first;
  double sum = 0.0;
  for (int32_t k = 0; k < n; ++k) sum += static_cast<double>(t->TraceData[first + k]);
  return sum / n;
}
}  // namespace

PoolRootProc PoolRoot_StimHooks = NoPoolRoot;
ChannelTestProc IsLockInChannel_StimHooks = NotLockIn;
ChannelTestProc IsChirpChannel_StimHooks = ChirpKindChannel;
ChannelValueProc GetDurationFactor_StimHooks = DurationFactor;
ChannelValueProc GetSineAmplitude_StimHooks = SineAmplitude;
ChannelCycleProc GetSineCycleDuration_StimHooks = SineCycle;
ChannelCycleProc GetSquareCycleDuration_StimHooks = SquareCycle;
ChannelValueProc GetSquarePosAmplitude_StimHooks = SquarePos;
ChannelValueProc GetSquareNegAmplitude_StimHooks = SquareNeg;
ChannelValueProc GetChirpAmplitude_StimHooks = ChirpAmplitude;
TraceMeanProc ComputeMean_StimHooks = LoadedMean;

void ResetDefaults_StimHooks() {
  PoolRoot_StimHooks = NoPoolRoot;
  IsLockInChannel_StimHooks = NotLockIn;
  IsChirpChannel_StimHooks = ChirpKindChannel;
  GetDurationFactor_StimHooks = DurationFactor;
  GetSineAmplitude_StimHooks = SineAmplitude;
  GetSineCycleDuration_StimHooks = SineCycle;
  GetSquareCycleDuration_StimHooks = SquareCycle;
  GetSquarePosAmplitude_StimHooks = SquarePos;
  GetSquareNegAmplitude_StimHooks = SquareNeg;
  GetChirpAmplitude_StimHooks = ChirpAmplitude;
  ComputeMean_StimHooks = LoadedMean;
}

// Only sets the flag; the hook variables are set by their initialisers.
void InitModule_StimHooks() {
  if (initialized) return;
  initialized = true;
}
