// The lock-in measurement's public face: the fourteen result kinds with
// their names, labels and units; the tests that recognise lock-in channels,
// traces and stimuli; the wave getters of a stimulus channel; the defaults
// and checks the stimulus editor and the sequence check apply to lock-in
// channels; the per-sweep entry of the sweep runner; the protocol event
// "LockIn"; the block of lock-in values stored with every amplifier state;
// and the start-up and shutdown of the whole lock-in part.
//
// Three kinds of channel meet in one sequence: a stimulus channel (an
// analog output whose sine or square segments are flagged "use for
// LockIn"), an input channel that records the response (its LINK channel is
// the stimulus), and one result channel per requested kind (AD mode 4, the
// kind as AD channel number, its LINK channel the recording input).
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct Stimulation;
struct StimChannel;
struct TraceRecord;
struct SeriesRecord;
struct SweepRecord;
struct ProtocolEvent;
struct LockInParams;

// ---- result kinds ---------------------------------------------------------------------
enum LockInTraceKind : int16_t {
  CM_LockIn = 1,
  GM_LockIn = 2,
  GS_LockIn = 3,
  RealY_LockIn = 4,
  ImagY_LockIn = 5,
  DC_LockIn = 6,
  Avg_LockIn = 7,  // the averaged response of one cycle
  CV_LockIn = 8,
  GP_LockIn = 9,
  AdmitY_LockIn = 10,
  Phase_LockIn = 11,
  RealZ_LockIn = 12,
  ImagZ_LockIn = 13,
  ImpZ_LockIn = 14,
};
constexpr int32_t kKinds_LockIn = 14;
// The Mac Roman bytes of the units ohm and degree.
constexpr char kOhm_LockIn = static_cast<char>(0xBD);
constexpr char kDegree_LockIn = static_cast<char>(0xA1);
// The computation holds the coefficients of at most this many points per cycle.
constexpr int32_t kMaxPointsPerCycle_LockIn = 100000;

// ---- tests (no side effects) -----------------------------------------------------------
bool IsLockInChannel_LockIn(const StimChannel* channel);   // AD mode 4, kind 1..14
bool IsLockInTrace_LockIn(const TraceRecord* trace);       // computed, kind 1..14
bool IsLockInAverage_LockIn(const TraceRecord* trace);     // a lock-in trace of kind 7
bool IsLockInStimulus_LockIn(const StimChannel* channel);  // "use for LockIn"
bool UseDurationFactor_LockIn(const StimChannel* channel);
bool UseSineParameters_LockIn(const StimChannel* channel);
bool IsOff_LockIn();

// ---- stimulus getters ------------------------------------------------------------------
double GetSineAmplitude_LockIn(StimChannel* channel);
double GetSquarePosAmplitude_LockIn(StimChannel* channel);
double GetSquareNegAmplitude_LockIn(StimChannel* channel);
// The theoretical stimulus amplitude by which results are normalised.
double GetLockInTheoAmplitude_LockIn(StimChannel* channel);
double GetDurationFactor_LockIn(StimChannel* channel);
double GetSineCycleDuration_LockIn(StimChannel* channel, double common);
double GetSquareCycleDuration_LockIn(StimChannel* channel, double common);
double GetLockInCycle_LockIn(StimChannel* channel);
// The channel that produced a trace; NIL when none.
StimChannel* GetSelfChannel_LockIn(const TraceRecord* trace, Stimulation* sequence);

// ---- names and defaults ----------------------------------------------------------------
// The kind's name ("LockIn_Real(Y)"); "-" outside 1..14.
void GetName_LockIn(int32_t kind, StrOut text);
// The kind's unit; current clamp swaps siemens and ohms. Nothing outside 1..14.
void GetYUnit(int32_t kind, bool currentClamp, StrOut text);
// Label and Y unit of a result trace; "_<index>" for amplifier index above 0.
void GetLabel_LockIn(TraceRecord* trace, int32_t kind);
TraceRecord* FillTraceFields_LockIn(TraceRecord* trace, StimChannel* channel);
void GetStimDefaults_LockIn(Stimulation* sequence, StimChannel* channel);
void SetCompressionFactor(Stimulation* sequence, StimChannel* channel);

// ---- checks ----------------------------------------------------------------------------
bool ValidLockInChannel_LockIn(Stimulation* sequence, StimChannel* channel, bool fix);
bool PgfCheck_LockIn(Stimulation* sequence, StimChannel* channel, bool silent);
bool Verify_LockIn(Stimulation* sequence, StimChannel* daChannel, StimChannel* inputChannel);
void CheckCalibration_LockIn();

// ---- computation -----------------------------------------------------------------------
bool ComputeSweep_LockIn(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence,
                         bool offline, bool cvOnly);
bool ComputeTrace_LockIn(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                         Stimulation* sequence, bool offline);

// ---- stored block ----------------------------------------------------------------------
// Fills one block from the current calibration and the settings.
void StoreParams(LockInParams& block);
// Writes the block into every state of the amplifier-tree series with that
// key; FALSE when the series or one of its states is missing.
bool StoreValues_LockIn(int32_t amplifierSeriesKey);

// ---- protocol event, start-up ----------------------------------------------------------
bool ExecuteLockIn_LockIn(ProtocolEvent* event);
// Module start-up: the computation's state, a full reset of the settings
// and the lock-in's procedures in the layers below.
void InitModules_LockIn();
// After the settings were loaded (and when the option is switched on).
bool Initialize_LockIn(bool fromConfiguration);
// Opens the "LockIn Configuration" window (a beep while switching windows
// is not allowed); hides it.
void Configure_LockIn();
void Hide_LockIn();
// Gives the layers below their own procedures back.
void Shutdown_LockIn();
