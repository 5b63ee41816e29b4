/*
 * Connects the lock-in computation to the rest of the program by placing its procedures in the
 * hook slots of the stimulation, data, sequence-check, PGF, protocol, continuous-run and
 * setup-dialog layers. Each slot's previous content is saved so that RemoveHooks can restore it.
 * The exported functions classify channels and traces as lock-in ones and decode a stimulus
 * channel's amplitudes and cycles. They also check the LINK chain and the whole-cycle timing of a
 * sequence, run the per-trace and per-sweep computation through LockInCalc, and store calibration
 * values per amplifier state. InitModules_LockIn must run before any hook is used, and
 * Shutdown_LockIn undoes it.
 */
#include "lockin/LockIn.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/Continuous.h"
#include "config/SetupHooks.h"
#include "config_window/SetupHandlers.h"
#include "control/WindowSwitch.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "config/SetupFile.h"
#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/DataHooks.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "dialogs/Alert.h"
#include "display/Display.h"
#include "lockin/LockInCV.h"
#include "lockin/LockInCalc.h"
#include "lockin/LockInDialog.h"
#include "lockin/LockInPgf.h"
#include "lockin/LockInVxN.h"
#include "methods/EIS_Method.h"
#include "pgf_editor/PgfHooks.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRunProcs.h"
#include "records/LockIn.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Bit of StimFlags that marks a DA channel as the lock-in stimulus ("use for LockIn"); it is
// tested by IsLockInStimulus_LockIn.
constexpr uint16_t kUseForLockIn = 1u << 3;

// Texts of one result kind: its name, trace label and Y unit. The unit differs between voltage and
// current clamp, e.g. GM is in S in voltage clamp but in Ohm in current clamp.
struct KindText {
  const char* name;
  const char* label;
  const char* unit;      // voltage clamp
  const char* ccUnit;    // current clamp
};
// One-character, zero-terminated strings made of the program's ohm and degree characters, used as
// units in the kind table.
const char kOhm[2] = {kOhm_LockIn, 0};
const char kDegree[2] = {kDegree_LockIn, 0};

// Kind 0, and any kind outside 1..kKinds_LockIn, maps to the "-" entry with empty texts, so
// callers can pass any value without indexing out of range.
const KindText& Kind(int32_t kind) {
  static const KindText table[kKinds_LockIn + 1] = {
      {"-", "", "", ""},
      {"LockIn_CM", "CM", "F", "F"},
      {"LockIn_GM", "GM", "S", kOhm},
      {"LockIn_GS", "GS", "S", kOhm},
      {"LockIn_Real(Y)", "Real(Y)", "S", kOhm},
      {"LockIn_Imag(Y)", "Imag(Y)", "S", kOhm},
      {"LockIn_DC", "DC", "S", kOhm},
      {"LockIn_Avg", "Avg", "A", "V"},
      {"LockIn_CV", "CV", "F", "F"},
      {"LockIn_GP", "GP", "S", kOhm},
      {"LockIn_Admit(Y)", "Admit(Y)", "S", kOhm},
      {"LockIn_Phase", "Phase", kDegree, kDegree},
      {"LockIn_Real(Z)", "Real(Z)", kOhm, "S"},
      {"LockIn_Imag(Z)", "Imag(Z)", kOhm, "S"},
      {"LockIn_Imp|Z|", "Imp|Z|", kOhm, "S"},
  };
  return table[kind >= 1 && kind <= kKinds_LockIn ? kind : 0];
}

bool ValidKind(int32_t kind) { return kind >= 1 && kind <= kKinds_LockIn; }
// Editions with ProgramKind_StimBase of at most 1 get the parent-input check of
// ValidLockInChannel_LockIn and the amplifier-state test of ComputeTrace_LockIn.
bool ExtendedEdition() { return ProgramKind_StimBase <= 1; }

// On first use, points LockInPtr_LockInCalc at the lock-in block of the program settings. After
// that, every function here reads the same settings block that LockInCalc uses.
LockInSettings& L() {
  if (!LockInPtr_LockInCalc) LockInPtr_LockInCalc = &Settings_Setup.LockIn;
  return *LockInPtr_LockInCalc;
}

// Returns null for a null sequence or for an index outside 1..entry count, so a LINK value of 0 or
// beyond the end is caught by callers as a missing channel.
StimChannel* ChannelAt(Stimulation* sequence, int32_t i) {
  if (!sequence || i < 1 || i > Entries_Tree(sequence)) return nullptr;
  return static_cast<StimChannel*>(Get_Tree(sequence, i));
}

// ---- the sequence check's timing rule -------------------------------------------------
struct AskState {
  bool valid = true;
  bool ask = true;
  bool answer = false;
};

// A value that should be a whole multiple of unit: adjusted when silent or
// on request, asked once per check.
bool Misfit(double value, double unit, double tolerance, double& adjusted, bool silent,
            AskState& state, const char* question) {
  // e.g. value 0.0105 with unit 0.001 gives r = 10.5, which is 0.5 off a whole number and so a
  // misfit; adjusting gives round(10.5) × 0.001 = 0.011.
  const double r = value / unit;
  // A NaN ratio, as from a zero unit and zero value, counts as a fit because the negated
  // comparison is then true.
  if (!(std::fabs(r - std::round(r)) >= tolerance)) return false;
  bool adjust = silent;
  if (!silent) {
    if (state.ask) {
      Beep_Alert();
      state.ask = false;
      // Reply 1 is "Adjust it"; any other reply leaves the value as it is and marks the check
      // invalid.
      state.answer = Choice_Alert(StrIn::C(question), "Adjust it", "Cancel", "", 1) == 1;
    }
    adjust = state.answer;
    if (!adjust) state.valid = false;
  }
  if (adjust) {
    adjusted = std::round(r) * unit;
    // A value that rounds to zero multiples is raised to one unit, so an adjusted duration is
    // never zero; e.g. r = 0.3 gives one unit, not 0.
    if (adjusted < unit) adjusted = unit;
  }
  // True only when the caller must write adjusted back into its field.
  return adjust;
}

// ---- procedures installed in the layers below -------------------------------------------
// What the layers below held before the lock-in installed its own: given
// back at shutdown, and the fields of computed traces that are not lock-in
// results are passed on to it.
struct Previous {
  ChannelTestProc isLockInChannel;
  TraceTestProc isLockInTrace;
  ChannelValueProc durationFactor, sineAmplitude, squarePos, squareNeg;
  ChannelCycleProc sineCycle, squareCycle;
  ChannelRuleProc validChannel, pgfCheck;
  ChannelDefaultsProc stimDefaults;
  ChannelValueProc_PgfHooks cycle, amplitude;
  LockInEventProc_ProtRunProcs execute;
  bool (*process)(bool);
  bool (*verify)(Stimulation*, StimChannel*, StimChannel*);
  void (*storeValues)(int32_t);
  void (*fillFields)(TraceRecord*, StimChannel*);
  bool (*compute)(SeriesRecord*, SweepRecord*, Stimulation*);
  void (*checkCalibration)();
  LockInBridgeProc bridge;
  ContinuousServices continuous;
  PlainProc_PgfHooks sine, square, cancel;
  bool (*initLockIn)();
  void (*showLockIn)(bool);
};
Previous previous{};
// Set by the first InstallHooks, so that a repeated call does not overwrite the saved originals
// with the lock-in's own procedures. RemoveHooks clears it and does nothing while it is false.
bool installed = false;

// Lock-in result channels get their label and units here; every other channel goes to the
// procedure that held the slot before, if there was one.
void FillComputedFields(TraceRecord* trace, StimChannel* channel) {
  if (IsLockInChannel_LockIn(channel)) {
    FillTraceFields_LockIn(trace, channel);
    return;
  }
  if (previous.fillFields) previous.fillFields(trace, channel);
}
void StoreLockInValues(int32_t key) { StoreValues_LockIn(key); }
bool ComputeLockIn(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence) {
  return ComputeSweep_LockIn(series, sweep, sequence, false, false);
}
bool IsLockInChannelHook(const StimChannel* c) { return IsLockInChannel_LockIn(c); }
bool IsLockInTraceHook(const TraceRecord* t) { return IsLockInTrace_LockIn(t); }
// These adapters return 0 for a null channel instead of calling the getters, which dereference the
// channel without a check.
double LockInCycleHook(StimChannel* c) { return c ? GetLockInCycle_LockIn(c) : 0.0; }
double LockInAmplitudeHook(StimChannel* c) { return c ? GetLockInTheoAmplitude_LockIn(c) : 0.0; }
double DurationFactorHook(StimChannel* c) { return c ? GetDurationFactor_LockIn(c) : 0.0; }
double SineAmplitudeHook(StimChannel* c) { return c ? GetSineAmplitude_LockIn(c) : 0.0; }
double SquarePosHook(StimChannel* c) { return c ? GetSquarePosAmplitude_LockIn(c) : 0.0; }
double SquareNegHook(StimChannel* c) { return c ? GetSquareNegAmplitude_LockIn(c) : 0.0; }
double SineCycleHook(StimChannel* c, double common) {
  return c ? GetSineCycleDuration_LockIn(c, common) : 0.0;
}
double SquareCycleHook(StimChannel* c, double common) {
  return c ? GetSquareCycleDuration_LockIn(c, common) : 0.0;
}
bool ValidChannelHook(Stimulation* s, StimChannel* c, bool fix) {
  return ValidLockInChannel_LockIn(s, c, fix);
}
bool PgfCheckHook(Stimulation* s, StimChannel* c, bool autoFix) { return PgfCheck_LockIn(s, c, autoFix); }
bool ProcessSection(bool toDisk) { return ProcessSettings_LockIn(toDisk); }
void SineButton() { SineExtension_LockInPgf(); }
void SquareButton() { SquareExtension_LockInPgf(); }
// The Configuration window's lock-in option: the window opened when it is
// switched on, hidden when off.
void ShowWindow(bool on) {
  if (on)
    Configure_LockIn();
  else
    Hide_LockIn();
}

// The impedance method's two procedures as they were before InstallHooks replaced them;
// RemoveHooks puts them back.
void (*eisCorrection)(double, double) = nullptr;
void (*eisRefresh)() = nullptr;

void InstallHooks() {
  StimRunServices& s = Services_StimRun;
  StimRunSweepServices& w = SweepServices_StimRun;
  if (!installed) {
    // Aggregate initialisation takes the slots in the declaration order of Previous's fields, so
    // this list and the struct must stay in the same order. The continuous services are saved as a
    // whole struct value.
    previous = {IsLockInChannel_StimHooks,
                IsLockInTrace_DataHooks,
                GetDurationFactor_StimHooks,
                GetSineAmplitude_StimHooks,
                GetSquarePosAmplitude_StimHooks,
                GetSquareNegAmplitude_StimHooks,
                GetSineCycleDuration_StimHooks,
                GetSquareCycleDuration_StimHooks,
                ValidLockInChannel_StimCheckHooks,
                PgfCheck_LockIn_StimCheckHooks,
                GetStimDefaults_LockIn_StimCheckHooks,
                LockInCycle_PgfHooks,
                LockInAmplitude_PgfHooks,
                ExecuteLockIn_ProtRunProcs,
                Sections_SetupFile[LockIn_Section].process,
                s.VerifyLockIn,
                s.StoreLockInValues,
                s.FillComputedFields,
                w.ComputeLockIn,
                w.CheckLockInCalibration,
                InitializeBridge_LockInCalc,
                Services_Continuous,
                SineExtension_PgfHooks,
                SquareExtension_PgfHooks,
                CancelLockIn_PgfHooks,
                ModuleServices_SetupDialog.initLockIn,
                ModuleServices_SetupDialog.showLockIn};
    installed = true;
  }
  IsLockInChannel_StimHooks = IsLockInChannelHook;
  IsLockInTrace_DataHooks = IsLockInTraceHook;
  GetDurationFactor_StimHooks = DurationFactorHook;
  GetSineAmplitude_StimHooks = SineAmplitudeHook;
  GetSineCycleDuration_StimHooks = SineCycleHook;
  GetSquareCycleDuration_StimHooks = SquareCycleHook;
  GetSquarePosAmplitude_StimHooks = SquarePosHook;
  GetSquareNegAmplitude_StimHooks = SquareNegHook;
  ValidLockInChannel_StimCheckHooks = ValidChannelHook;
  PgfCheck_LockIn_StimCheckHooks = PgfCheckHook;
  GetStimDefaults_LockIn_StimCheckHooks = GetStimDefaults_LockIn;
  LockInCycle_PgfHooks = LockInCycleHook;
  LockInAmplitude_PgfHooks = LockInAmplitudeHook;
  ExecuteLockIn_ProtRunProcs = ExecuteLockIn_LockIn;
  Sections_SetupFile[LockIn_Section].process = ProcessSection;
  s.VerifyLockIn = Verify_LockIn;
  s.StoreLockInValues = StoreLockInValues;
  s.FillComputedFields = FillComputedFields;
  w.ComputeLockIn = ComputeLockIn;
  w.CheckLockInCalibration = CheckCalibration_LockIn;
  InitializeBridge_LockInCalc = Initialize_LockInVxN;
  // Only the seven lock-in members of the continuous services are replaced, and RemoveHooks
  // restores exactly these.
  ContinuousServices& c = Services_Continuous;
  c.SetupLockIn = SetupContinuous_LockInCalc;
  c.InitLockInSweep = InitContinuousSweep_LockInCalc;
  c.FinishLockIn = FinishContinuous_LockInCalc;
  c.LockInChunk = ComputeChunk_LockInCalc;
  c.ClearLockInChunks = ClearChunks_LockInCalc;
  c.LockInResults = ComputeResults_LockInCalc;
  c.LockInSweepDone = ContinuousSweepDone_LockInCalc;
  SineExtension_PgfHooks = SineButton;
  SquareExtension_PgfHooks = SquareButton;
  CancelLockIn_PgfHooks = DoCancel_LockInPgf;
  // The setup dialog's init slot runs Initialize_LockIn as if called from the Configuration
  // window.
  ModuleServices_SetupDialog.initLockIn = [] { return Initialize_LockIn(true); };
  ModuleServices_SetupDialog.showLockIn = ShowWindow;
  // The impedance method's calibration rows set the manual corrections
  // through the window, which shows them.
  eisCorrection = ManualCorrection_EIS_Method;
  eisRefresh = RefreshLockIn_EIS_Method;
  ManualCorrection_EIS_Method = UpdateManualCorrection_LockInDialog;
  RefreshLockIn_EIS_Method = RefreshValues_LockInDialog;
}

// Restores every slot that InstallHooks replaced. FinishContinuous_LockInCalc is called once the
// continuous slots hold their previous procedures again.
void RemoveHooks() {
  if (!installed) return;
  installed = false;
  StimRunServices& s = Services_StimRun;
  StimRunSweepServices& w = SweepServices_StimRun;
  IsLockInChannel_StimHooks = previous.isLockInChannel;
  IsLockInTrace_DataHooks = previous.isLockInTrace;
  GetDurationFactor_StimHooks = previous.durationFactor;
  GetSineAmplitude_StimHooks = previous.sineAmplitude;
  GetSquarePosAmplitude_StimHooks = previous.squarePos;
  GetSquareNegAmplitude_StimHooks = previous.squareNeg;
  GetSineCycleDuration_StimHooks = previous.sineCycle;
  GetSquareCycleDuration_StimHooks = previous.squareCycle;
  ValidLockInChannel_StimCheckHooks = previous.validChannel;
  PgfCheck_LockIn_StimCheckHooks = previous.pgfCheck;
  GetStimDefaults_LockIn_StimCheckHooks = previous.stimDefaults;
  LockInCycle_PgfHooks = previous.cycle;
  LockInAmplitude_PgfHooks = previous.amplitude;
  ExecuteLockIn_ProtRunProcs = previous.execute;
  Sections_SetupFile[LockIn_Section].process = previous.process;
  s.VerifyLockIn = previous.verify;
  s.StoreLockInValues = previous.storeValues;
  s.FillComputedFields = previous.fillFields;
  w.ComputeLockIn = previous.compute;
  w.CheckLockInCalibration = previous.checkCalibration;
  InitializeBridge_LockInCalc = previous.bridge;
  ContinuousServices& c = Services_Continuous;
  c.SetupLockIn = previous.continuous.SetupLockIn;
  c.InitLockInSweep = previous.continuous.InitLockInSweep;
  c.FinishLockIn = previous.continuous.FinishLockIn;
  c.LockInChunk = previous.continuous.LockInChunk;
  c.ClearLockInChunks = previous.continuous.ClearLockInChunks;
  c.LockInResults = previous.continuous.LockInResults;
  c.LockInSweepDone = previous.continuous.LockInSweepDone;
  FinishContinuous_LockInCalc();
  SineExtension_PgfHooks = previous.sine;
  SquareExtension_PgfHooks = previous.square;
  CancelLockIn_PgfHooks = previous.cancel;
  ModuleServices_SetupDialog.initLockIn = previous.initLockIn;
  ModuleServices_SetupDialog.showLockIn = previous.showLockIn;
  ManualCorrection_EIS_Method = eisCorrection;
  RefreshLockIn_EIS_Method = eisRefresh;
}

}  // namespace

// ---- tests ------------------------------------------------------------------------------
bool IsLockInChannel_LockIn(const StimChannel* c) {
  // A result channel is an AD channel in mode 4 whose AdcChannel field holds a valid result kind
  // rather than a hardware channel number.
  return c && c->AdcMode == 4 && ValidKind(c->AdcChannel);
}
bool IsLockInTrace_LockIn(const TraceRecord* t) {
  // A result trace has the virtual bit set in DataKind and names its result kind in SourceChannel.
  return t && (t->DataKind & VirtualBit_Pulsed) != 0 && ValidKind(t->SourceChannel);
}
bool IsLockInAverage_LockIn(const TraceRecord* t) {
  return IsLockInTrace_LockIn(t) && t->SourceChannel == Avg_LockIn;
}
bool IsLockInStimulus_LockIn(const StimChannel* c) { return c && (c->StimFlags & kUseForLockIn) != 0; }
bool UseDurationFactor_LockIn(const StimChannel* c) {
  // Square cycle mode 2, or a duration factor below 0.001, means no factor is used;
  // GetDurationFactor_LockIn then returns 0.5.
  return c && c->SquareCycleMode != 2 && c->SquareDurFactor >= 0.001;
}
bool UseSineParameters_LockIn(const StimChannel* c) {
  // With both cycle modes at 2, the square wave takes the sine's amplitude and cycle.
  return c && c->SineCycleMode == 2 && c->SquareCycleMode == 2;
}
bool IsOff_LockIn() { return L().LockIn_LMode == 0; }

// ---- getters -----------------------------------------------------------------------------
double GetSineAmplitude_LockIn(StimChannel* c) {
  return VoltageParameter_StimDecode(c->SineAmplitude, c->SineAmplSource, 0);
}
double GetSquarePosAmplitude_LockIn(StimChannel* c) {
  if (UseSineParameters_LockIn(c)) return GetSineAmplitude_LockIn(c);
  return VoltageParameter_StimDecode(c->SquarePosAmplitude, c->SquarePosSource, 0);
}
// In sine-parameter mode this returns the negated sine amplitude. With a duration factor it
// returns the stored negative amplitude as it is. Otherwise it returns the positive amplitude
// negated, read through the negative amplitude's source.
double GetSquareNegAmplitude_LockIn(StimChannel* c) {
  if (UseSineParameters_LockIn(c)) return -GetSineAmplitude_LockIn(c);
  if (UseDurationFactor_LockIn(c))
    return VoltageParameter_StimDecode(c->SquareNegAmplitude, c->SquareNegSource, 0);
  return -VoltageParameter_StimDecode(c->SquarePosAmplitude, c->SquareNegSource, 0);
}
double GetLockInTheoAmplitude_LockIn(StimChannel* c) {
  return c->SineCycleMode == 2 ? GetSineAmplitude_LockIn(c) : GetSquarePosAmplitude_LockIn(c);
}
double GetDurationFactor_LockIn(StimChannel* c) {
  return UseDurationFactor_LockIn(c) ? c->SquareDurFactor : 0.5;
}
double GetSineCycleDuration_LockIn(StimChannel* c, double common) {
  // Cycle mode 1 uses the common cycle passed in; any other mode uses the channel's own cycle.
  return c->SineCycleMode == 1 ? common : c->SineCycle;
}
double GetSquareCycleDuration_LockIn(StimChannel* c, double common) {
  if (UseSineParameters_LockIn(c)) return c->SineCycle;
  return c->SquareCycleMode == 1 ? common : c->SquareCycle;
}
// The cycle that sets the computation's points per cycle: the sine cycle in sine mode 2, otherwise
// the square cycle.
double GetLockInCycle_LockIn(StimChannel* c) {
  return c->SineCycleMode == 2 ? c->SineCycle : c->SquareCycle;
}

// A trace with a positive ADChannel names its channel directly. Otherwise the first channel whose
// result kind, AD mode and DA link all match the trace is returned, or null when none does.
StimChannel* GetSelfChannel_LockIn(const TraceRecord* trace, Stimulation* sequence) {
  if (!trace || !sequence) return nullptr;
  if (trace->ADChannel > 0) return ChannelAt(sequence, trace->ADChannel);
  for (int32_t i = 1; i <= Entries_Tree(sequence); ++i) {
    StimChannel* c = ChannelAt(sequence, i);
    if (c->AdcChannel == trace->SourceChannel && c->AdcMode == static_cast<uint8_t>(trace->SourceKind) &&
        c->LinkChannel == trace->LinkDAChannel)
      return c;
  }
  return nullptr;
}

// ---- names and defaults -------------------------------------------------------------------
void GetName_LockIn(int32_t kind, StrOut text) { Assign_Strings(text, StrIn::C(Kind(kind).name)); }

// An invalid kind leaves text unchanged.
void GetYUnit(int32_t kind, bool currentClamp, StrOut text) {
  if (!ValidKind(kind)) return;
  Assign_Strings(text, StrIn::C(currentClamp ? Kind(kind).ccUnit : Kind(kind).unit));
}

void GetLabel_LockIn(TraceRecord* trace, int32_t kind) {
  if (!trace || !ValidKind(kind)) return;
  Assign_Strings(trace->TraceLabel, StrIn::C(Kind(kind).label));
  // RecordingMode 4 selects the current-clamp unit.
  GetYUnit(kind, trace->RecordingMode == 4, trace->YUnit);
  // A nonzero amplifier index is appended to the label, e.g. index 2 turns "CM" into "CM_2".
  if (trace->AmplIndex != 0) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%d", static_cast<int>(trace->AmplIndex));
    Concat_Strings(trace->TraceLabel, StrIn::C(suffix));
  }
}

TraceRecord* FillTraceFields_LockIn(TraceRecord* trace, StimChannel* channel) {
  if (!trace || !channel) return trace;
  GetLabel_LockIn(trace, channel->AdcChannel);
  // The averaged cycle is known only at the sweep's end: a continuous run
  // writes it after the sweep, not chunk by chunk.
  if (channel->AdcChannel == Avg_LockIn) trace->LoaderByte2 = 1;
  return trace;
}

// CompFactor is the points per cycle times the averaged cycles. E.g. a 1 ms cycle at a 10 µs
// interval with SineAverage 4 gives round(100) × 4 = 400. The value falls back to 1 when the
// source or sequence is missing, the interval is not positive, or the factor lies outside [1,
// 2e9), which keeps it within int32.
void SetCompressionFactor(Stimulation* sequence, StimChannel* channel) {
  if (!channel) return;
  if (channel->SineAverage <= 0) channel->SineAverage = 1;
  if (channel->AdcChannel == Avg_LockIn) {
    channel->CompFactor = 1;
    return;
  }
  StimChannel* source = GetChannelDASource_StimDecode(channel, sequence);
  double factor = 0.0;
  if (source && sequence && sequence->SampleInterval > 0.0) {
    const int32_t m = source->SineAverage > 0 ? source->SineAverage : 1;
    factor = std::round(GetLockInCycle_LockIn(source) / sequence->SampleInterval) * m;
  }
  channel->CompFactor = factor >= 1.0 && factor < 2.0e9 ? static_cast<int32_t>(factor) : 1;
}

void GetStimDefaults_LockIn(Stimulation* sequence, StimChannel* channel) {
  if (!channel) return;
  // Sets bit 0 of the compression mode and clears bit 1.
  channel->CompMode = static_cast<uint16_t>((channel->CompMode | 1u) & ~2u);
  channel->CompSkip = 0;
  channel->CompOffset = 0;
  channel->LeakStore = 0;
  if (channel->AdcChannel == Avg_LockIn)
    channel->CompFactor = 1;
  else
    SetCompressionFactor(sequence, channel);
  // AmplMode 2 selects the current-clamp unit.
  GetYUnit(channel->AdcChannel, channel->AmplMode == 2, channel->AdcUnit);
  // Drops whatever comes before the first semicolon of the build instruction, keeping the
  // semicolon and the rest; e.g. "abc;def" becomes ";def". Text that starts with ';' or has no
  // semicolon stays as it is. The length is bounded by the array even without a terminator.
  char* text = channel->BuildInstruction;
  const size_t length = strnlen(text, sizeof channel->BuildInstruction);
  const char* semicolon = static_cast<const char*>(std::memchr(text, ';', length));
  if (semicolon && semicolon > text) {
    const size_t from = static_cast<size_t>(semicolon - text);
    std::memmove(text, semicolon, length - from);
    text[length - from] = 0;
  }
}

// ---- checks -------------------------------------------------------------------------------
bool ValidLockInChannel_LockIn(Stimulation* sequence, StimChannel* channel, bool fix) {
  if (!channel) return false;
  StimChannel* parent = ChannelAt(sequence, channel->LinkChannel);
  // A LINK that names no channel, or the result channel itself, leads to
  // no recorded input: refused before anything of it is read.
  if (!parent || parent == channel) {
    OK_Alert("LINK channel does not exist.");
    return false;
  }
  LockInSettings& s = L();
  // Only in the extended edition, when calibration is not manual (2) and no parent trace is
  // chosen, must the parent be the current monitor, or the voltage monitor in current clamp.
  if (ExtendedEdition() && s.LockIn_Calibration != 2 && s.LockIn_ParentTrace == 0) {
    const bool cc = channel->AmplMode == 2;
    auto fits = [cc](const StimChannel* c) { return c && (cc ? c->IsVmonAdc : c->IsImonAdc); };
    if (!fits(parent)) {
      StimChannel* found = nullptr;
      int32_t index = 0;
      if (fix) {
        for (int32_t i = 1; i <= Entries_Tree(sequence) && !found; ++i)
          if (fits(ChannelAt(sequence, i))) {
            found = ChannelAt(sequence, i);
            index = i;
          }
      }
      if (!found) {
        OK_Alert(StrIn::C(cc ? "The LINK channel of LockIn trace must point to a voltage channel!"
                             : "The LINK channel of a LockIn trace must point to a current channel!"));
        return false;
      }
      channel->LinkChannel = index;
      parent = found;
    }
  }
  // The parent's own LINK must name a DA channel that has the lock-in stimulus flag.
  StimChannel* stimulus = ChannelAt(sequence, parent->LinkChannel);
  if (!stimulus || !IsLockInStimulus_LockIn(stimulus)) {
    OK_Alert("\"use for LockIn\" is not set in LINK channel of the ADC channel!");
    return false;
  }
  // With no second input trace there is nothing more to check.
  if (stimulus->VChannel <= 0) return true;
  if (s.LockIn_Calibration != 2) {
    OK_Alert("\"Stimulus trace\" allowed only with manual calibration.");
    if (!fix) return false;
    stimulus->VChannel = 0;
    return true;
  }
  // A second input trace needs a skip of at least 1; with fix set, the skip becomes 1 and the
  // check passes.
  if (stimulus->SineSkip <= 0) {
    OK_Alert("\"LockIn_Skip\" must be > 0 when using second input trace.");
    if (!fix) return false;
    stimulus->SineSkip = 1;
  }
  return true;
}

// Channels that are not lock-in stimuli always pass. A stimulus needs at least one sample per
// cycle and at most kMaxPointsPerCycle_LockIn. Every segment of its timing source that is not of
// class 2 must then last whole multiples of cycle × average. With silent set, misfits are adjusted
// without asking, while a zero-point or oversized cycle simply fails.
bool PgfCheck_LockIn(Stimulation* sequence, StimChannel* channel, bool silent) {
  if (!channel || !IsLockInStimulus_LockIn(channel)) return true;
  StimChannel* timing = GetChannelTimeSource_StimDecode(channel);
  if (!timing || !sequence) return false;
  const double interval = sequence->SampleInterval;
  double cycle = GetLockInCycle_LockIn(channel);
  // e.g. a 1 ms cycle at a 10 µs interval gives 100 points; an interval of zero gives 0 points and
  // fails.
  const double points = interval > 0.0 ? std::round(cycle / interval) : 0.0;
  if (!(points >= 1.0)) {
    if (!silent) {
      Beep_Alert();
      OK_Alert("LockIn: zero points per cycle!");
    }
    return false;
  }
  if (channel->SineAverage < 1) channel->SineAverage = 1;
  AskState state;
  if (points > kMaxPointsPerCycle_LockIn) {
    // The computation holds no more coefficients than this: a larger cycle
    // never passes, asked or not.
    if (silent) return false;
    // The question is asked here, so the later Misfit calls do not ask again and reuse this
    // answer.
    state.ask = false;
    const int16_t choice = Choice_Alert(
        "Too many sine points per cycle for Lock In! Max = 100000 points. Do you want to adjust it?",
        "Adjust it", "Cancel", "", 1);
    state.answer = choice == 1;
    if (!state.answer) return false;
    // The cycle is cut to the largest allowed length. ChanFlag2 decides whether it is written to
    // the square or the sine cycle.
    cycle = interval * kMaxPointsPerCycle_LockIn;
    if (channel->ChanFlag2)
      channel->SquareCycle = cycle;
    else
      channel->SineCycle = cycle;
  }
  // e.g. a 1 ms cycle with SineAverage 4 requires durations in multiples of 4 ms.
  const double unit = cycle * channel->SineAverage;
  char question[160];
  std::snprintf(question, sizeof question,
                "Segment Duration is not an integer multiple of the sine cycle%s. Do you want to adjust it?",
                channel->SineAverage > 1 ? " * average" : "");
  for (int32_t k = 1; k <= Entries_Tree(timing); ++k) {
    auto* seg = static_cast<StimSegment*>(Get_Tree(timing, k));
    if (seg->SegmentClass == 2) continue;
    // The unit is only checked when the timing has at least one segment that is not of class 2.
    if (!(unit > 0.0)) {
      Beep_Alert();
      OK_Alert("Duration must be > 0s for a Sine-Cycle.");
      return false;
    }
    double adjusted = 0.0;
    if (Misfit(seg->Duration, unit, 2e-5, adjusted, silent, state, question)) seg->Duration = adjusted;
    if (Misfit(seg->DeltaTIncrement, unit, 1e-5, adjusted, silent, state,
               "Delta t-Increment is not an integer multiple of the sine cycle. Do you want to adjusted it?"))
      seg->DeltaTIncrement = adjusted;
    // The delta t-factor must itself be a whole number, hence unit 1.
    if (Misfit(seg->DeltaTFactor, 1.0, 1e-5, adjusted, silent, state,
               "Delta t-Factor is not an integer multiple of the sine cycle. Do you want to adjusted it?"))
      seg->DeltaTFactor = adjusted;
  }
  // False when any adjustment was refused; true when every value fitted or was adjusted.
  return state.valid;
}

// Calculated calibration (mode 1) is refused in current clamp. After that the result channel's
// compression factor is recomputed, Vrev and skip are updated from the DA channel, and the series
// check of LockInVxN decides the result.
bool Verify_LockIn(Stimulation* sequence, StimChannel* daChannel, StimChannel* inputChannel) {
  if (!daChannel) return false;
  if (daChannel->AmplMode == 2 && L().LockIn_Calibration == 1) {
    Beep_Alert();
    OK_Alert("LockIn: \"Calculated Calibration\" not allowed in current clamp mode.");
    return false;
  }
  if (IsLockInChannel_LockIn(inputChannel)) SetCompressionFactor(sequence, inputChannel);
  UpdateVrevAndSkip_LockInCalc(daChannel);
  return CheckSeries_LockInVxN(sequence, daChannel, inputChannel);
}

void CheckCalibration_LockIn() { CheckCalibration_LockInCalc(); }

// ---- computation entries -------------------------------------------------------------------
bool ComputeTrace_LockIn(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                         Stimulation* sequence, bool offline) {
  // True means nothing to compute here, and the sweep goes on with the next trace.
  if (IsOff_LockIn() || !series || !sweep || !sequence || !sequence->LockInEnabled || !trace)
    return true;
  const bool candidate =
      (!State_StimBase.MarkedOnly || trace->Mark != 0) && IsParentTrace_LockInCalc(sequence, trace);
  // In the extended edition, a missing amplifier state for the trace's index (0 counts as 1)
  // returns false, which stops ComputeSweep_LockIn. This happens even for traces that are not
  // candidates.
  if (ExtendedEdition()) {
    const int32_t index = trace->AmplIndex > 0 ? trace->AmplIndex : 1;
    if (!GetState_AmplTree(series->AmplStateSeries, index)) return false;
  }
  if (!candidate) return true;
  StimChannel* da = GetTraceDASource_StimDecode(trace, sequence);
  StimChannel* ad = GetTraceADSource_StimDecode(trace, sequence);
  // The trace is skipped unless its DA channel is in mode 1, is flagged as the stimulus with the
  // sine or square flag set, and the trace has loaded data.
  if (!da || !ad || da->DacMode != 1 || !IsLockInStimulus_LockIn(da) ||
      (!da->ChanFlag1 && !da->ChanFlag2) || !trace->TraceData || trace->LoadedPoints <= 0)
    return true;
  // Upper-case copy of the AD channel's build instruction, bounded by its array and terminated by
  // the extra zero byte. "NoLockIn" in any letter case therefore turns the computation off for
  // this trace.
  char upper[sizeof ad->BuildInstruction + 1] = {};
  for (size_t i = 0; i < sizeof ad->BuildInstruction && ad->BuildInstruction[i]; ++i)
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(ad->BuildInstruction[i])));
  if (std::strstr(upper, "NOLOCKIN")) return true;
  // An offline recomputation first refreshes Vrev and skip, as Verify_LockIn does before a run.
  if (offline) UpdateVrevAndSkip_LockInCalc(da);
  return Compute_LockInCalc(sequence, da, ad, series, sweep, trace, offline);
}

bool ComputeSweep_LockIn(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence,
                         bool offline, bool cvOnly) {
  if (IsOff_LockIn() || !series || !sweep || !sequence || !sequence->LockInEnabled) return true;
  // cvOnly runs only the CV computation over the whole sweep and always succeeds.
  if (cvOnly) {
    ComputeCVSweep_LockInCV(series, sweep, sequence);
    return true;
  }
  int32_t count = 0;
  TraceRecord* trace = nullptr;
  // Traces in display slots come first, then every trace whose TraceID lies outside 1..32. The
  // first false result stops the sweep and is returned.
  while (NextTraceByTraceCount_Display(sweep, count, trace))
    if (!ComputeTrace_LockIn(series, sweep, trace, sequence, offline)) return false;
  // Traces outside the display slots follow in the order of the sweep.
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    if (t->TraceID >= 1 && t->TraceID <= 32) continue;
    if (!ComputeTrace_LockIn(series, sweep, t, sequence, offline)) return false;
  }
  return true;
}

// ---- stored block ---------------------------------------------------------------------------
void StoreParams(LockInParams& block) {
  const LockInSettings& s = L();
  const CriticalParams& c = CriticalParams_LockInCalc;
  block.MeasuredValid = c.measuredValid;
  block.MeasuredPhase = c.measuredValid ? s.LockIn_IntPhase : 0.0;
  block.MeasuredAttenuation = c.measuredValid ? s.LockIn_IntAttenuation : 0.0;
  block.PLValid = c.plValid && s.LockIn_LMode == 2;
  block.PLPhase = block.PLValid ? PLPhase_LockInCalc : 0.0;
  block.PLFactorA = block.PLValid ? c.plFactorA : 0.0;
  block.PLFactorB = block.PLValid ? c.plFactorB : 0.0;
  block.TotalPhaseShift = s.LockIn_TotPhaseShift;
  block.TotalAttenuation = s.LockIn_TotAttenuation;
  block.LockInMode = s.LockIn_LMode;
  block.CalibrationMode = s.LockIn_Calibration;
}

// Writes the block into every amplifier state of the series with this key. Returns false when the
// series or any state is missing, which can happen after earlier states were already written.
bool StoreValues_LockIn(int32_t key) {
  AmplSeriesRecord* series = GetSeries_AmplTree(key);
  if (!series) return false;
  const int32_t states = Entries_Tree(series);
  for (int32_t i = 1; i <= states; ++i) {
    auto* state = static_cast<AmplStateRecord*>(Get_Tree(series, i));
    if (!state) return false;
    StoreParams(state->LockIn);
  }
  return true;
}

// ---- protocol event, start-up ---------------------------------------------------------------
bool ExecuteLockIn_LockIn(ProtocolEvent* event) {
  if (!event) return false;
  // Each range is set only when flagged and positive. writeMode 0 leaves the write flag as it is,
  // 1 sets it and any other value clears it.
  const LockInEventParams& p = Params_ProtBase<LockInEventParams>(event);
  LockInSettings& s = L();
  if (p.setCmRange && p.cmRange > 0.0) s.LockIn_YRange_CM = p.cmRange;
  if (p.setGmRange && p.gmRange > 0.0) s.LockIn_YRange_GM = p.gmRange;
  if (p.setGsRange && p.gsRange > 0.0) s.LockIn_YRange_GS = p.gsRange;
  if (p.writeMode != 0) s.LockIn_WriteFlag = p.writeMode == 1;
  return true;
}

// The dialog, PGF and calculation modules are initialised and the calibration reset before the VxN
// part is set up and its parameters read; the hooks are installed last.
void InitModules_LockIn() {
  InitModule_LockInDialog();
  InitModule_LockInPgf();
  InitModule_LockInCalc();
  ResetCalibration_LockInCalc();
  Initialize_LockInVxN(true);
  GetLockInParams_LockInVxN();
  InstallHooks();
}

// Returns true when the dialog is already open or opens now, and registers it in
// Windows_SetupProcs. Returns false when the dialog fails to open.
bool Initialize_LockIn(bool fromConfiguration) {
  Initialize_LockInCalc(fromConfiguration);
  // A measured calibration of an earlier run stays in use after a restart.
  RestoreCalibration_LockInCalc();
  if (Dialog_LockIn.open) return true;
  if (!Initialize_LockInDialog()) return false;
  Windows_SetupProcs.lockIn = &Dialog_LockIn;
  return true;
}

void Configure_LockIn() {
  // When the window switch is refused, only a beep results; the dialog is still registered if it
  // is open.
  if (AllowToSwitch_WindowSwitch())
    Configure_LockInDialog();
  else
    Beep_Alert();
  if (Dialog_LockIn.open) Windows_SetupProcs.lockIn = &Dialog_LockIn;
}

void Hide_LockIn() { HideDialog_LockInDialog(); }

// The hooks are removed before the modules shut down. The window slot is cleared only if it still
// names this dialog.
void Shutdown_LockIn() {
  RemoveHooks();
  Shutdown_LockInPgf();
  Shutdown_LockInDialog();
  if (Windows_SetupProcs.lockIn == &Dialog_LockIn) Windows_SetupProcs.lockIn = nullptr;
}
