// The lock-in computation of a sweep and its phase and attenuation
// calibration. One parent trace (the recorded response) of one lock-in
// stimulus channel becomes, for every evaluated group of m cycles of n
// points, one point of each result kind, plus the averaged waveform of one
// cycle: the response is correlated with sine and cosine tables of the
// stimulus (or with a recorded second trace), corrected by the active
// calibration, and turned into admittance, impedance, phase and the cell
// model of the lock-in mode. After acquisition the results go into the
// sweep's result traces; offline they are created and stored.
//
// The settings record, its keys and the module start-up of the
// calibration state are records/LockInCalc.
#pragma once
#include <cstdint>

#include "lockin/LockIn.h"
#include "records/LockInCalc.h"

struct StimSegment;
struct AmplStateRecord;

// Indices of the thirteen result vectors.
enum LockInVector : int32_t {
  RealY_Vector = 0,
  ImagY_Vector,
  AdmitY_Vector,
  Phase_Vector,
  RealZ_Vector,
  ImagZ_Vector,
  ImpZ_Vector,
  CM_Vector,
  GM_Vector,
  GS_Vector,
  DC_Vector,
  CV_Vector,
  GP_Vector,
  kVectors_LockInCalc
};

struct LockInContext {
  LockInContext* next;
  Stimulation* sequence;
  StimChannel* stimulus;  // the DA channel with the lock-in stimulus
  StimChannel* input;     // the AD channel that recorded the parent
  SeriesRecord* series;
  SweepRecord* sweep;
  TraceRecord* parent;
  TraceRecord* second;  // the recorded stimulus, or NIL
  int32_t inputIndex;   // of the input channel in the sequence, from 1
  // Continuous use: the start of the last chunk seen (-1 none), where the
  // present chunk starts in the parent's buffer (the samples before it
  // came with earlier chunks) and how far the recorded stimulus is filled.
  int32_t lastChunkEnd;
  int32_t chunkStart, secondEnd;
  bool offline, subtractLeak, continuous, resultsPending;
  int32_t amplIndex;
  double cSlow, gSeries;
  double rsFraction, gFurther;
  double cSlowReal, cSlowImag;  // C-slow admittance added in mode 1
  bool valuesKnown, cSlowOn, rsCompOn, currentClamp;
  AmplStateRecord* amplState;
  LockInParams* stored;
  double plPhase, attenuation, phase, plA, plB, drivingVoltage, dcFactor;
  double meanPhase;
  double omegaCSlow, omega;
  double x, y, dc;
  double sumX, sumY, sumDC;      // raw
  double sumX2, sumY2, sumDC2;   // after the C-slow correction
  double sumCM, sumGM, sumGS;
  int32_t n, m, nm;
  int32_t groupsDone, cyclesFed, groupsToSkip, carried;
  StimSegment* segment;
  int32_t segmentIndex, segmentPoints, segmentStart;
  uint8_t segmentClass;
  double sine[kMaxPointsPerCycle_LockIn];
  double cosine[kMaxPointsPerCycle_LockIn];
  float waveform[kMaxPointsPerCycle_LockIn];
  const float* leak;
  int32_t leakPoints;
  int32_t resultCount;
  float* vectors[kVectors_LockInCalc];
  TraceRecord* traces[kVectors_LockInCalc];
};

// The current calibration.
struct CriticalParams {
  double attenuation;
  double phase;
  double calculatedCycle;
  double calculatedInterval;
  double plFactorA;
  double plFactorB;
  bool measuredValid;
  bool calculatedValid;
  bool plValid;
};
extern CriticalParams CriticalParams_LockInCalc;
// The phase of the piecewise-linear mode, degrees (kept with the program's
// run, not in the settings file).
extern double PLPhase_LockInCalc;
// The context of the per-sweep computation (NIL until the first one).
extern LockInContext* DefaultContext_LockInCalc;

// ---- computation -----------------------------------------------------------------------
bool Compute_LockInCalc(Stimulation* sequence, StimChannel* stimulus, StimChannel* input,
                        SeriesRecord* series, SweepRecord* sweep, TraceRecord* parent,
                        bool offline);
bool IsParentTrace_LockInCalc(Stimulation* sequence, TraceRecord* trace);
void SetYrange_LockInCalc(TraceRecord* trace);
void ComputeYrange_LockInCalc(TraceRecord* trace);
// The phase folded as the settings ask: with "LockIn_PhaseRange180" off a
// phase of a negative X or Y goes into 0..360.
double AlignPhase_LockInCalc(double phase, double x, double y);
// The correlation of one group: m cycles of n points of samples against the
// tables; x and y receive the sums times 2/(n m), dc the plain sum.
void Correlate_LockInCalc(const float* samples, const double* sine, const double* cosine,
                          int32_t n, int32_t m, double& x, double& y, double& dc);

// ---- continuous sweeps -------------------------------------------------------------------
// A continuous run keeps one context per recording AD channel that feeds
// lock-in result channels; each compressed chunk of a parent (or of its
// recorded stimulus) is correlated group by group and the result points go
// straight into the result traces' buffers at their group index.
// The contexts of the run; nonStored: the run's table of samples not
// stored, by TraceCount (0..tableHigh), which grows for the result traces
// of segments not stored. FALSE (no contexts) in mode 0, for a LINK channel
// that names no channel, a failed allocation or no lock-in result channel.
bool SetupContinuous_LockInCalc(Stimulation* sequence, int32_t* nonStored, int32_t tableHigh);
// The start of every sweep: parent, calibration, result buffers. FALSE
// discards all contexts, with a Notebook line, for the rest of the run.
bool InitContinuousSweep_LockInCalc(Stimulation* sequence, SweepRecord* sweep, SeriesRecord* series);
// One chunk of one trace: chunkPoints values from index chunkStart of the
// trace's buffer, in the segment of that index (from 1) of its stimulus
// channel; for a segment not stored, the values it would have had.
void ComputeChunk_LockInCalc(Stimulation* sequence, int32_t segment, int32_t chunkStart, int32_t chunkPoints,
                             TraceRecord* trace);
// A new page: the result traces' buffers to NaN.
void ClearChunks_LockInCalc();
// The sweep's means and the fields of the result traces (the averaged
// cycle as its samples); the second finds nothing left after the first.
void ComputeResults_LockInCalc();
void ContinuousSweepDone_LockInCalc();
// Releases every context.
void FinishContinuous_LockInCalc();
// The first context of the run (NIL: none).
extern LockInContext* ContextBase_LockInCalc;

// ---- calibration -----------------------------------------------------------------------
bool ValidSeries_LockInCalc(Stimulation* sequence, StimChannel* stimulus, StimChannel* input,
                            void* amplifierRecord, bool valuesKnown, bool silent,
                            int32_t amplIndex);
// The next stored segment with points from index on; its class, start and
// points (at the input's compression); index moves past it.
bool GetNextSegment_LockInCalc(Stimulation* sequence, StimChannel* channel, StimChannel* input,
                               StimSegment*& segment, int32_t sweep, int32_t& index,
                               int32_t& points, int32_t& start, uint8_t& segmentClass);
void UpdateVrevAndSkip_LockInCalc(StimChannel* stimulus);
void InternalCalibration_LockInCalc();
bool ValidCalibrationSequence_LockInCalc(Stimulation* sequence, bool report);
void ExternalCalibration_LockInCalc(Stimulation* sequence);
void SetPLPhase_LockInCalc(Stimulation* sequence);
void CheckCalibration_LockInCalc();
// The PL phase and factors of mode 2 in the context; FALSE: no results.
bool SetupPWLinear_LockInCalc(LockInContext& context);
void VexaN_RS_Compensation(LockInContext& context, double& x, double& y, double& dc);
// The current calibration from the stored measured one (at start).
void RestoreCalibration_LockInCalc();
// The calculation state to its start.
void ResetCalibration_LockInCalc();

// ---- filter models (phase in degrees) --------------------------------------------------
double BesselPhase4P_LockInCalc(double x);
double BesselAtt4P_LockInCalc(double x);
double ButterworthPhase_LockInCalc(double x);
double ButterworthAtt_LockInCalc(double x);
double GeneralPhase_LockInCalc(double r, double c1, double c2, double t, double f);
double GeneralAtt_LockInCalc(double r, double c1, double c2, double t, double f);
void BesselPhaseAndAtt5P_LockInCalc(double f, int32_t filterType, double& phase,
                                    double& attenuation);
