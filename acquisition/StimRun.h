// The sweep runner's state and the preparation of a series and its sweeps.
// One series is acquired at a time; its whole run-time state lives in the
// acquisition descriptor AqDescr_StimRun, which every part that reacts to a
// sweep reads. SetupSweep_StimRun prepares a sweep (and, for the first
// sweep, the series): the checks, the series entry in the data tree, the
// copy of the sequence into the data file's stimulus tree with its
// parameter sources resolved, the acquisition buffers, then the sweep entry
// and one trace entry per sampled, computed and leak trace, and the DA
// templates.
//
// The services of subsystems above this one (amplifier, trace math,
// display, lock-in, photometry, microscope, control window, probe selector,
// continuous and gap-free acquisition, online analysis, solutions) are the
// procedure variables of Services_StimRun (those the stimulus check shares,
// the amplifier's mode check, gap-free state and resting wavelength, are
// the check's); their defaults give the answers
// this system has while those subsystems are absent.
#pragma once
#include <cstdint>

#include "core/RealTime.h"
#include "core/Strings.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"

constexpr int32_t kListEntries_StimRun = 22;
constexpr int32_t kMaxTraces_StimRun = 32;
constexpr int32_t kDaHoldings_StimRun = 14;

struct AqDescr {
  double NextSweepTime;
  double PendingStart;
  double SweepStartTime;
  double SweepEndTime;
  double SweepDuration;
  double SimStartTime;
  double NextSlowSampleTime;
  double HardLeakOffset;
  float SlowSamples[16];
  TraceRecord* ChannelTraces[kListEntries_StimRun];  // by channel position 1..21
  void* DacTemplates[kListEntries_StimRun];
  void* AdcBufferAdrs[kListEntries_StimRun];
  int16_t DacList[kListEntries_StimRun];
  int16_t AdcList[kListEntries_StimRun];
  int16_t EndHolding[kListEntries_StimRun];
  Stimulation* Sequence;  // NIL when no series runs
  Stimulation* StimCopy;
  GroupRecord* Group;
  SeriesRecord* Series;
  SweepRecord* Sweep;
  int32_t SweepNumber;
  int32_t LeakIndex;
  int32_t Averages;
  int32_t MainPoints;
  int32_t LeakPoints;
  int32_t ActualPoints;
  int32_t SimPointsRead;
  int32_t SlowPointsDone;
  int32_t MathMode;
  int32_t AmplModeSwitch;
  uint16_t StartFlags;
  uint8_t SweepKind;  // 0 none, 1 leak before, 2 main, 3 leak after
  bool SweepStopped;
  bool AutoNextSweep;
  uint8_t AqState;
  bool SweepPending;
  bool WaitForTrigger;
  bool StoreSeries;
  bool HasLockIn;
  bool HasChirp;
  bool ExecuteSeries;
  bool Simulated;
  bool SlowAcquisition;
  bool ImmediateMode;
  bool ReadTimeout;
  uint8_t ActiveProbe;
  int32_t ProbeValue;
  int32_t HTSweep;
  int32_t HTSweeps;
  int32_t HTSeries;
  int32_t HTSeriesCount;
  char SeriesLabel[32];
  int32_t SeriesTag;
  // The method-store entry of the method event that starts the series (0
  // none), written into the series when it is added.
  int32_t MethodIndex;
};

extern AqDescr AqDescr_StimRun;
// The board holds no running acquisition (set by InitModule_StimRun).
extern bool BoardRunning_StimRun;

// ---- services of the layers above ----------------------------------------------------
struct StimRunServices {
  // Control window: the running-average count; storing switched on; the
  // comment item redrawn after the comment was cleared.
  int32_t (*RunningAverage)();
  void (*ActivateStore)();
  void (*UpdateComment)();
  // Probe selector: its fields set for a new series (FALSE refuses), its
  // stimuli expanded (FALSE refuses) and collapsed again, the trace counts
  // of main and leak traces passed through it.
  bool (*SetFirstActiveProbe)();
  bool (*ExpandStim)(Stimulation* sequence);
  void (*CollapseStim)(Stimulation* sequence);
  int32_t (*ProbeTraceID)(int32_t count);
  int32_t (*ProbeTraceIDLeak)(int32_t count);
  // Trace math (TraceMath by default): the mode-switch instructions (FALSE
  // with a message refuses); whether the copy may run continuously; the
  // keyword readers of a channel's build instruction. Each reader may leave
  // a message for the Notebook in message (empty: none).
  bool (*SwitchMode)(Stimulation* sequence, int32_t& mathMode, int32_t& amplModeSwitch,
                     StrOut message);
  bool (*AllowContinuous)(Stimulation* copy);
  int32_t (*GetTraceID)(StimChannel* channel, StrOut message);
  void (*ReadTraceKeywords)(StimChannel* channel, TraceRecord* trace, StrOut message);
  void (*GetTraceKind)(StimChannel* channel, TraceRecord* trace, StrOut message);
  void (*CopyYRange)(StimChannel* channel, TraceRecord* trace, StrOut message);
  // Continuous acquisition: set-up of the copy (TRUE: it takes the series)
  // and whether it runs afterwards. Gap-free recording: series set-up
  // (FALSE with a message refuses), building its stimulus.
  bool (*SetupContinuous)(Stimulation* copy);
  bool (*ContinuousRunning)();
  bool (*SetupGapFree)(StrOut message);
  void (*BuildGapFreeStimulus)(Stimulation* sequence, int32_t sweep);
  // Photometry: stimulus adjusted for the light source (FALSE with a
  // message refuses); the fields of a new trace of the channel.
  bool (*AdjustStimulus)(Stimulation* sequence, StrOut message);
  void (*FillPhotometryFields)(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                               Stimulation* sequence, StimChannel* channel);
  // Amplifier: stimulus range for the sequence, hardware-leak expansion
  // (FALSE refuses), the amplifier-state entry of a series (its index), the filter factor
  // of the copy, the state of a sweep (FALSE refuses), the Y range of an
  // AD input, the data scaler of hardware leak compensation, the data
  // factor and the parameters of a trace, the solutions per channel.
  void (*StimRanging)(Stimulation* sequence);
  bool (*ExpandLeakComp)(Stimulation* sequence);
  int32_t (*AddAmplSeries)(Stimulation* copy, bool store);
  void (*SetFilterFactor)(Stimulation* copy);
  bool (*FillAmplState)(Stimulation* copy, int32_t amplIndex, int32_t sweep);
  double (*AdcYRange)(int32_t adcChannel);
  void (*LeakCompDataScaler)(TraceRecord* trace, double& scaler);
  void (*SetDataFactor)(TraceRecord* trace);
  void (*FillTraceParams)(TraceRecord* trace, StimChannel* channel);
  bool (*AddAmplSolutions)();
  // Lock-in: a channel's parameters verified (FALSE refuses), the
  // parameters stored with the amplifier state, the fields of a computed
  // trace (lock-in, chirp, square-wave voltammetry).
  bool (*VerifyLockIn)(Stimulation* sequence, StimChannel* source, StimChannel* channel);
  void (*StoreLockInValues)(int32_t amplIndex);
  void (*FillComputedFields)(TraceRecord* trace, StimChannel* channel);
  // Display: the absolute page recomputed; the page number shown.
  void (*AbsolutePage)();
  void (*UpdatePage)();
  // Analysis window: the method copied into the data file (FALSE fails).
  bool (*CopyOnlinePlot)(StrIn methodName);
  // Protocols: the comment macros expanded into the series comment.
  void (*InterpretComment)(StrIn text, StrOut comment);
  // Replay window: the selection moves to an entry.
  void (*NewSelection)(void* entry);
  // Microscope: series values and the X, Y, Z position (axis 0..2).
  void (*SECMSeriesParam)(SeriesRecord* series);
  double (*SECMPosition)(int32_t axis);
  // Solutions: the used ones added to the solution tree (FALSE fails).
  bool (*AddSolution)(int32_t internal, int32_t external);
};
extern StimRunServices Services_StimRun;
void ResetServices_StimRun();

// ---- interfaces ----------------------------------------------------------------------
// Resets the descriptor (once, by the protocol runner's initialisation).
void InitAqDescr_StimRun();
// Marks the board as not running and initialises the buffer allocator.
void InitModule_StimRun();
// Releases the acquisition buffers and shuts the template generator down.
void Shutdown_StimRun();
// Prepares sweep sweepNumber of sequence, and with firstSweep the series.
// label (capacity labelHigh + 1) is the series label, cleared when used.
bool SetupSweep_StimRun(char* label, int32_t labelHigh, Stimulation* sequence, bool firstSweep,
                        int32_t sweepNumber, bool executeSeries, bool correctInterval,
                        bool simulated);
// The display page width of the sequence, its default page width when the
// sample interval exceeds it.
double GetPageWidth_StimRun(Stimulation* sequence);
// The amplifier fills its state for the sweep; for sweep 1 with the
// microscope on, the microscope adds its series values.
bool FillAmplFields_StimRun(int32_t sweepNumber);
// The series, sweep and trace fields at each start of the sweep.
bool FillSweepFields_StimRun(bool firstSweep);
// Records the solutions of the sweep: the first internal and external
// solution of the settings, or the amplifier's per channel when "ShowSol"
// is 2. FALSE when adding fails.
bool AddSolutions_StimRun();
