/*
 * Supplies the default procedure for every stimulus-check hook declared in the header. Each
 * default reports an absent subsystem: no stimulus DAC and no amplifier, a unit multiplier, rules
 * that accept any channel or sequence, and a refused mode switch. The hook variables receive these
 * defaults at static initialisation, and ResetDefaults_StimCheckHooks installs them again. The
 * one-time InitModule_StimCheckHooks initialises the Stim and Digitizer modules that the holding
 * and segment defaults read.
 */
#include "acquisition/StimCheckHooks.h"

#include "acquisition/Digitizer.h"
#include "daq/TanqBase.h"
#include "datafile/Stim.h"

namespace {
// Set by the first InitModule_StimCheckHooks call, so later calls return without initialising the
// dependent modules again.
bool initialized = false;

bool NoStimFactor(int32_t, double&, double&) { return false; }
double UnitMultiplier(int32_t) { return 1.0; }
// Ignores both the channel and the galvanostatic flag, so every DA channel gets the same limit
// from TanqBase.
double InterfaceMaximum(int32_t, bool) { return MaxOutVolts_TanqBase; }
bool NoDac(int32_t) { return false; }
bool NoChannel(StimChannel*) { return false; }
bool AnySequence(Stimulation*) { return true; }
// Returns 4, which the header's family list gives as "none", so callers treat the amplifier as
// absent.
uint8_t NoAmplifier() { return 4; }
// Writes a refusal that names the requested clamp mode into message, so the caller gets a reason
// along with the FALSE result.
bool NoModeSwitch(bool voltageClamp, int16_t*, int32_t, int32_t, int32_t, StrOut message) {
  Assign_Strings(message, voltageClamp ? StrIn("VC-Switch not supported in Galvora.")
                                       : StrIn("CC-Switch not supported in Galvora."));
  return false;
}
bool Passes(Stimulation*, StimChannel*, bool) { return true; }
bool PassesWithText(Stimulation*, StimChannel*, bool, StrOut) { return true; }
bool StimChannelPasses(StimChannel*, StrOut) { return true; }
void NoDefaults(Stimulation*, StimChannel*) {}
bool SequencePasses(Stimulation*, StrOut) { return true; }
bool Never() { return false; }
double NoResting() { return 0.0; }
double DigitizerHolding(Stimulation*, StimChannel* c) {
  // Reads the digitizer's AmplHolding only for a non-null channel whose DacChannel lies in
  // 0..kDacChannels_Digitizer-1; a null channel or any other index gives 0 instead of reading
  // outside the array.
  return c && c->DacChannel >= 0 && c->DacChannel < kDacChannels_Digitizer ? IO_Digitizer.Dac[c->DacChannel].AmplHolding
                                                                           : 0.0;
}
bool NoSourceHolding(Stimulation*, StimChannel*) { return false; }
void NoField(int32_t) {}

// A null segment is left alone; a null sequence only skips the sample-interval check below.
void EditorSegment(Stimulation* sequence, StimSegment* segment) {
  if (!segment) return;
  *segment = StimSegment{};
  segment->SegmentClass = 0;
  segment->StoreKind = 1;
  segment->Voltage = 0.0;
  segment->Duration = 0.01;
  // Example: a SampleInterval of 0.008 s gives 0.016 > 0.01, so Duration becomes 0.016; at 0.002 s
  // the 0.01 s default stays, because a segment must span at least two samples.
  if (sequence && 2.0 * sequence->SampleInterval > segment->Duration)
    segment->Duration = 2.0 * sequence->SampleInterval;
  segment->DeltaVFactor = 1.0;
  segment->DeltaTFactor = 1.0;
}
}  // namespace

// These initialisers and ResetDefaults_StimCheckHooks must name the same procedures, so that a
// reset restores exactly the start-up behaviour.
AmplStimFactorProc AmplStimFactor_StimCheckHooks = NoStimFactor;
CCMultiplierProc GetCCMultiplier_StimCheckHooks = UnitMultiplier;
MaxDacVoltProc MaxDacVolt_StimCheckHooks = InterfaceMaximum;
DacTestProc IsStimDac_StimCheckHooks = NoDac;
ChannelTest IsImonAdc_StimCheckHooks = NoChannel;
SequenceTest CheckMode_StimCheckHooks = AnySequence;
AmplFamilyProc AmplFamily_StimCheckHooks = NoAmplifier;
ModeSwitchProc MakeModeSwitchTemplate_StimCheckHooks = NoModeSwitch;
ChannelRuleProc ValidLockInChannel_StimCheckHooks = Passes;
ChannelRuleTextProc ValidChirpChannel_StimCheckHooks = PassesWithText;
ChannelRuleTextProc ValidPhotoChannel_StimCheckHooks = PassesWithText;
ChannelRuleProc PgfCheck_LockIn_StimCheckHooks = Passes;
ChannelRuleProc CheckChannel_Chirp_StimCheckHooks = Passes;
StimChannelRuleProc ValidStimChannel_StimCheckHooks = StimChannelPasses;
ChannelDefaultsProc GetStimDefaults_LockIn_StimCheckHooks = NoDefaults;
ChannelDefaultsProc GetStimDefaults_Chirp_StimCheckHooks = NoDefaults;
ChannelTest IsQuadratic_StimCheckHooks = NoChannel;
SequenceRuleProc CheckStimulus_GapFree_StimCheckHooks = SequencePasses;
StateProc IsGapFree_StimCheckHooks = Never;
RestingProc GetResting_StimCheckHooks = NoResting;
ChannelHoldingProc PresentHolding_ProbeSelector_StimCheckHooks = DigitizerHolding;
ChannelFlagProc SetDASourceHolding_StimCheckHooks = NoSourceHolding;
SequenceTest ValidHolding_StimCheckHooks = AnySequence;
SegmentDefaultsProc FillDefaultStimSegment_StimCheckHooks = EditorSegment;
ParamFieldProc UpdateParamField_StimCheckHooks = NoField;

// Marks the module as initialised before the dependent modules are initialised, so a call that
// comes back here during them returns at once.
void InitModule_StimCheckHooks() {
  if (initialized) return;
  initialized = true;
  InitModule_Stim();
  InitModule_Digitizer();
}

// Any hook left out of this list keeps whatever procedure an owner installed.
void ResetDefaults_StimCheckHooks() {
  AmplStimFactor_StimCheckHooks = NoStimFactor;
  GetCCMultiplier_StimCheckHooks = UnitMultiplier;
  MaxDacVolt_StimCheckHooks = InterfaceMaximum;
  IsStimDac_StimCheckHooks = NoDac;
  IsImonAdc_StimCheckHooks = NoChannel;
  CheckMode_StimCheckHooks = AnySequence;
  AmplFamily_StimCheckHooks = NoAmplifier;
  MakeModeSwitchTemplate_StimCheckHooks = NoModeSwitch;
  ValidLockInChannel_StimCheckHooks = Passes;
  ValidChirpChannel_StimCheckHooks = PassesWithText;
  ValidPhotoChannel_StimCheckHooks = PassesWithText;
  PgfCheck_LockIn_StimCheckHooks = Passes;
  CheckChannel_Chirp_StimCheckHooks = Passes;
  ValidStimChannel_StimCheckHooks = StimChannelPasses;
  GetStimDefaults_LockIn_StimCheckHooks = NoDefaults;
  GetStimDefaults_Chirp_StimCheckHooks = NoDefaults;
  IsQuadratic_StimCheckHooks = NoChannel;
  CheckStimulus_GapFree_StimCheckHooks = SequencePasses;
  IsGapFree_StimCheckHooks = Never;
  GetResting_StimCheckHooks = NoResting;
  PresentHolding_ProbeSelector_StimCheckHooks = DigitizerHolding;
  SetDASourceHolding_StimCheckHooks = NoSourceHolding;
  ValidHolding_StimCheckHooks = AnySequence;
  FillDefaultStimSegment_StimCheckHooks = EditorSegment;
  UpdateParamField_StimCheckHooks = NoField;
}
