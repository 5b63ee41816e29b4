// Chirp spectroscopy: a stimulus channel's chirp segments (segment class 5)
// as linear or exponential sine sweeps or as the periodic broadband
// spectroscopy chirp; the checks of chirp channels and of their result
// channels; and, after each sweep whose sequence has spectroscopy chirps,
// the response of every parent trace averaged over its chirp segments,
// transformed into gain and phase per frequency, optionally divided by a
// reference, and turned into up to eight result traces (kinds 21..28).
// Everything is active only while the configuration's "SpectroscopyOn" is
// set. The settings live in ChirpSettings_Chirp and in the configuration
// file; the windows of method_window/ edit them.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct Stimulation;
struct StimChannel;
struct StimSegment;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

enum ChirpTraceKind : int32_t {
  Avg_Chirp = 21,
  Phase_Chirp = 22,
  AdmitY_Chirp = 23,
  RealY_Chirp = 24,
  ImagY_Chirp = 25,
  RealZ_Chirp = 26,
  ImagZ_Chirp = 27,
  ImpZ_Chirp = 28,
};

// The "Use for Spectroscopy" bit of a channel's flag word.
constexpr uint16_t kUseForSpectroscopy_Chirp = 1u << 6;

struct ChirpSettings {
  char ID[16];
  double RefElementResistor;
  double YRangeAdmitY, YRangePhase, YRangeRealY, YRangeImagY, YRangeRealZ, YRangeImagZ, YRangeImpZ;
  double LogCompFactor;
  int32_t CorrectionMode;  // 0 none, 1..32 display slot, 33.. trace buffer
  int32_t ParentTrace;     // offline: display slot - 1, negative every parent
  uint8_t InputSource;     // 0 raw data, 1 existing chirp average
  bool CreateAvg, CreateAdmitY, CreatePhase, CreateRealY, CreateImagY, CreateRealZ, CreateImagZ, CreateImpZ;
  bool RefElementCorrection;
  bool RefElementUseRes;
  bool LogCompression;
};
extern ChirpSettings ChirpSettings_Chirp;
// The defaults: "Chirp_v1", 10000 Ohm, Y ranges 1 (phase 180), factor 1.4,
// everything else 0.
void SetDefaults_Chirp(ChirpSettings& settings);

// ---- names and predicates -------------------------------------------------------------
// The kind's name ("Chirp_Avg" ..) or "-", written into text.
void GetName_Chirp(int32_t kind, StrOut text);
// The label ("Avg", "-Imag(Z)" ..) and Y unit of a kind ("" for others).
const char* GetLabel_Chirp(int32_t kind);
const char* GetUnit_Chirp(int32_t kind);
bool IsChirpChannel_Chirp(const StimChannel* channel);
bool IsChirpTrace_Chirp(const TraceRecord* trace);
bool IsChirpAverage_Chirp(const TraceRecord* trace);
bool IsLinear_Chirp(const StimChannel* channel);
bool IsQuadratic_Chirp(const StimChannel* channel);
double GetAmplitude_Chirp(StimChannel* channel);
void CheckChirpMode_Chirp(StimChannel* channel);
// The smallest b x 2^k not below a (b itself for b <= 0 or a NaN a).
double GetMultipleOf2_Chirp(double a, double b);

// ---- checks and defaults --------------------------------------------------------------
// The chirp parameters and segments of a stimulus channel; without fix a
// failure beeps, shows its message and gives FALSE; with fix the values are
// corrected.
bool CheckChannel_Chirp(Stimulation* sequence, StimChannel* channel, bool fix);
// A chirp result channel's link; FALSE with the reason in message.
bool ValidChirpChannel_Chirp(Stimulation* sequence, StimChannel* channel, StrOut message);
void GetStimDefaults_Chirp(Stimulation* sequence, StimChannel* channel);
// The fields of a new result trace (label, units, frequency axis).
void FillTraceFields_Chirp(SweepRecord* sweep, TraceRecord* trace, Stimulation* sequence);

// ---- templates --------------------------------------------------------------------------
// The normalised chirp (-1 .. 1) of a segment of points samples into
// output. pre: in, the samples before output that may be written; out,
// those written (the pre-chirp). FALSE (and zeros) when the spectroscopy
// chirp cannot be made.
bool MakeChirpTemplate_Chirp(Stimulation* sequence, StimChannel* channel, StimSegment* segment,
                             int32_t sweep, double duration, int32_t points, float* output, int32_t& pre);

// ---- computation --------------------------------------------------------------------------
bool ComputeSweep_Chirp(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool offline);
bool ComputeTrace_Chirp(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, Stimulation* sequence,
                        bool offline);
// The spectra of K points compressed in place onto a logarithmic axis by
// factor; the new point count.
int32_t LogCompress_Chirp(float* values, int32_t count, double factor);

// ---- settings ----------------------------------------------------------------------------
bool ProcessSettings_Chirp(bool writing);

// ---- module ---------------------------------------------------------------------------------
// The configuration window of the layer above (method_window/): built
// (FALSE: could not be), shown, hidden, closed for good. Defaults: TRUE and
// nothing.
struct ChirpWindowServices {
  bool (*initialize)();
  void (*configure)();
  void (*hide)();
  void (*shutdown)();
};
extern ChirpWindowServices Window_Chirp;

void InitModules_Chirp();
bool Initialize_Chirp();
void Configure_Chirp();
void Hide_Chirp();
void Shutdown_Chirp();
// At program end: Shutdown_Chirp, and the procedures installed below are
// given back (the next start installs them afresh).
void ShutdownModule_Chirp();
