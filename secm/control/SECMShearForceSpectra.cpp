// The shear-force spectra scan (the oscillator's frequency swept over a
// band, the lock-in's amplitude and phase recorded per step into one sweep)
// and Z tracking, both stepped from the main loop.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/LogUtil.h"
#include "dialogs/ModDialogUt.h"
#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "display/OsciProcs.h"
#include "platform/PCursor.h"
#include "secm/control/SECMShearForceLocal.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMScan.h"

using namespace shear_force;

namespace {

// Short accessors for the three globals this file works on: the window's item values, the spectra
// settings the user edits, and the run state of a sweep. DoStartSpectra copies Points and
// SweepRate from the settings into the run state, so edits made during a sweep do not change the
// sweep already running.
SFItemValues& V() { return Items_SECMShearForce; }
SpectraSettings& S() { return spectrum_SECMShearForce; }
SpectraRunState& R() { return SpectraParam_SECMShearForce; }

// Seconds the controller takes per frequency step.
constexpr double kStepTime = 0.025;
// One read from the data buffer lands here: at most 4096 triples of floats, 12 bytes each, so
// 49152 bytes.
constexpr int32_t kChunkTriples = 4096;
float Chunk[kChunkTriples][3];

// Undoes what DoStartSpectra set before it refused: the record box is unchecked and redrawn, and
// the cursor goes back to shape 0.
void RefusedStart() {
  V().record = false;
  Redraw(Record_SFItem);
  ShowShape_PCursor(0);
}

// The temporary stimulus sequence whose execution creates the spectra
// series: one sweep of two traces, Points samples a frequency step apart.
Stimulation* BuildSequence(int32_t channels) {
  // The frequency spacing of the points. For example, 10000 to 30000 Hz over 51 points gives 400
  // Hz. DoStartSpectra refuses fewer than 2 points before this runs, so the divisor is at least 1.
  const double step = (S().EndFrequency - S().StartFrequency) / double(R().Points - 1);
  return BuildSequence_SECMAmpl(step, 1, channels, R().Points, R().MeasureModes[0], R().MeasureModes[1],
                                R().MeasureModes[2], "sf_spectra", "SF_Spectra");
}

// Writes the value at the run's WriteIndex into the given trace of series 1. A false result ends
// the sweep in DoSpectraScan_SECMShearForce.
bool StoreInTrace(int32_t trace, double value) {
  return WriteToTrace_SECMAq(value, 1, trace, R().WriteIndex);
}

}  // namespace

// Orders the band, then derives the point count, the duration and the sweep rate from it. For
// example, 10000 to 60000 Hz at 20 samples per kHz gives a 50000 Hz band, round(50 * 20) + 1 =
// 1001 points, 1001 * 0.025 = 25.025 s, and a rate of about 1998 Hz/s. An empty band gives 1
// point, 0.025 s and a rate of 0.
void DoUpdateScanSpeed() {
  SpectraSettings& s = S();
  if (s.StartFrequency > s.EndFrequency) std::swap(s.StartFrequency, s.EndFrequency);
  // The samples field keeps 1..500; a value from elsewhere is held there too.
  s.SamplesPerkHz = std::clamp(s.SamplesPerkHz, 1, 500);
  const double band = s.EndFrequency - s.StartFrequency;
  const double points = std::round(band / 1000.0 * s.SamplesPerkHz) + 1.0;
  // A NaN or huge band, for example from a non-finite frequency, falls back to 1 point rather than
  // overflowing the int32 cast.
  s.Points = std::isfinite(points) && points < 1e7 ? int32_t(points) : 1;
  const double duration = s.Points * kStepTime;
  s.SweepRate = band / duration;
  V().duration = duration;
  for (int32_t i : {FStart_SFItem, FEnd_SFItem, Duration_SFItem}) Redraw(i);
}

void SetSamples() { DoUpdateScanSpeed(); }

// Kind 0 loads the sweep into the controller: the start frequency as microvolts and the increment
// per point. Kind 1 loads Z tracking from the chosen track parameters. Any other kind does
// nothing.
void InitializeRT_Parameters(int32_t kind) {
  if (kind == 0) {
    const double start = 1e6 * FrequencyToVolts(S().StartFrequency);
    const double end = 1e6 * FrequencyToVolts(S().EndFrequency);
    Do_Init_RT_Parameters_SECMGlobal(int32_t(std::lround(start)), (end - start) / R().Points, 0, 0, kStepTime, 0, 0,
                                     uint32_t(R().Points), 4, 6, 0, 10);
  } else if (kind == 1) {
    // With no parameter set chosen yet, the set belonging to the current regulation input is taken
    // and kept.
    if (zTrackPtr_SECMShearForce == nullptr)
      zTrackPtr_SECMShearForce = &zTrack_SECMShearForce[GetRegulationInput_SECMShearForce()];
    const TrackParams& t = *zTrackPtr_SECMShearForce;
    Do_Init_RT_Parameters_SECMGlobal(0, 0, t.Kp * t.Slope, t.SetPoint, 0, t.LimitLow, t.LimitHigh, 0, 0, 0, 0, 9);
  }
}

bool StartSpectraScan_SECMShearForce() {
  DoStartSpectra();
  return true;
}

// Acts as a toggle: pressing again while a sweep runs stops it. The speed update comes before the
// band check, so Points matches the band as it stands now.
void DoStartSpectra() {
  if (SpectraScanRunning_SECMShearForce) {
    DoStopScan();
    Redraw(Record_SFItem);
    return;
  }
  ShowShape_PCursor(2);
  V().record = true;
  Redraw(Record_SFItem);
  DoUpdateScanSpeed();
  // Written in negated form so that a NaN band is refused as well.
  if (!(S().EndFrequency - S().StartFrequency >= 10000.0) || S().Points < 2) {
    OK_Alert("\"End frequency\" must be > \"Start frquency\" + 10 kHz ");
    DoStopScan();
    RefusedStart();
    return;
  }
  // The oscillator is set to the start frequency and given 1 s to settle before the buffer is
  // cleared. Data left over from before the sweep is therefore dropped.
  SF_set_freq_volt_SECMGlobal(FrequencyToVolts(S().StartFrequency));
  Wait_SECMGlobal(1.0);
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  SpectraRunState& r = R();
  r.ReceivedCount = r.WriteIndex = 0;
  r.Points = S().Points;
  r.SweepRate = S().SweepRate;
  r.MeasureModes[0] = 4;
  r.MeasureModes[1] = 6;
  r.MeasureModes[2] = 0;
  ScanParam_SECMScan.ScanMode = 10;
  ScanParam_SECMScan.ChannelCount = 2;
  // The series' stored scan record takes the sweep rate as its speed.
  ModeParams_SECMScan[10].speed = r.SweepRate;
  // The controller's sweep is started before the sequence is built. That order is why a null
  // sequence must stop the task again.
  InitializeRT_Parameters(0);
  Stimulation* sequence = BuildSequence(2);
  if (sequence == nullptr) {
    // The controller's sweep started already: it is stopped again.
    DoStopScanTask_SECMGlobal();
    RefusedStart();
    return;
  }
  // The x axis of both traces starts at the start frequency, in Hz. This happens only when the
  // sequence ran.
  if (ExecAndDelete_SECMAq(sequence, "Hz")) {
    ResetX_OsciProcs();
    for (int32_t t = 1; t <= 2; ++t) {
      TraceRecord* trace = GetTrace_SECMAq(1, t);
      if (trace != nullptr) trace->XStart = S().StartFrequency;
    }
  }
  // The running flag is set last, once every step has succeeded. Until then
  // DoSpectraScan_SECMShearForce ignores the buffer.
  DisableControls_SECMShearForce(false, true);
  SpectraScanRunning_SECMShearForce = true;
  Redraw(Record_SFItem);
}

// Called on each main-loop pass. It reads whatever is waiting, up to one chunk. From each triple,
// the first float goes to trace 1 and the second to trace 2; the third is not used.
void DoSpectraScan_SECMShearForce() {
  if (!SpectraScanRunning_SECMShearForce) return;
  int32_t free = 0, waiting = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, free, waiting);
  bool ending = false, read = false;
  if (waiting > 0) {
    const int32_t bytes = get_data_buffer_SECMGlobal(std::min(waiting, kChunkTriples * 12), Chunk, int32_t(sizeof Chunk));
    // Only whole triples count. For example, 30 bytes give 2 triples, and the clamp keeps a larger
    // report inside Chunk.
    const int32_t triples = std::clamp(bytes / 12, 0, kChunkTriples);
    read = triples > 0;
    SpectraRunState& r = R();
    for (int32_t i = 0; i < triples && !ending; ++i) {
      // Triples beyond the last point have no place in the traces.
      if (r.WriteIndex >= r.Points) {
        ending = true;
        break;
      }
      if (!StoreInTrace(1, Chunk[i][0]) || !StoreInTrace(2, Chunk[i][1])) {
        ending = true;
        break;
      }
      // Only the first triple of a read updates the lock-in values in the state block.
      if (i == 0) {
        SECMState_SECMGlobal.lockIn1 = Chunk[i][0];
        SECMState_SECMGlobal.lockIn2 = Chunk[i][1];
      }
      ++r.ReceivedCount;
      ++r.WriteIndex;
      // The sweep ends once Points triples have arrived. It is stopped after the display update
      // below, so the last points are shown.
      if (r.ReceivedCount >= r.Points) ending = true;
    }
  }
  if (read) DisplaySweep_SECMAq();
  if (ending) DoStopScan();
}

// Always stops the controller task first. If a sweep is running, it is finished: the oscillator
// frequency is set again and both traces are written to disk. Otherwise, if tracking is running,
// tracking is ended. A running sweep takes precedence over tracking. The cleanup at the end runs
// in every case.
void DoStopScan() {
  DoStopScanTask_SECMGlobal();
  WriteToLog_LogUtil(StrIn::C("ShearForce.DoStopScan: -> call SECMGlobal.DoStopScanTask"));
  if (SpectraScanRunning_SECMShearForce) {
    SpectraScanRunning_SECMShearForce = false;
    V().record = false;
    Redraw(Record_SFItem);
    SetFrequency();
    WriteTraceToDisk_SECMAq(1, 1);
    WriteTraceToDisk_SECMAq(1, 2);
    StopScan_SECMScan();
  } else if (ZTrackRunning_SECMShearForce) {
    WriteToLog_LogUtil(StrIn::C("ShearForce.DoStopScan: ZTrackRunning = FALSE"));
    ZTrackRunning_SECMShearForce = false;
    V().track = false;
    Redraw(Track_SFItem);
  }
  UpdateOnlineAnalysis_SECMAq();
  Stop_SECMAq();
  EnableControls_SECMShearForce();
  ShowShape_PCursor(0);
}

// Toggles Z tracking. Starting loads the tracking parameters into the controller before the
// running flag is set.
void DoStartZTrack_SECMShearForce() {
  if (ZTrackRunning_SECMShearForce) {
    DoStopScan();
  } else {
    ShowShape_PCursor(2);
    V().track = true;
    DisableControls_SECMShearForce(false, false);
    InitializeRT_Parameters(1);
    ZTrackRunning_SECMShearForce = true;
    WriteToLog_LogUtil(StrIn::C("ShearForce.DoStartZTrack: ZTrackRunning = TRUE "));
  }
  Redraw(Track_SFItem);
}

// Stops the controller but leaves V().track set, so SyncZTrack_SECMShearForce can tell that
// tracking should resume. Controls stay disabled.
void DoPauseZTrack_SECMShearForce() {
  if (!ZTrackRunning_SECMShearForce) return;
  WriteToLog_LogUtil(StrIn::C("ShearForce.DoPauseZTrack: ZTrackRunning -> FALSE "));
  DoStopScanTask_SECMGlobal();
  ZTrackRunning_SECMShearForce = false;
}

// Restarts tracking with the parameters as they stand now, but only if the track box is still
// checked.
void SyncZTrack_SECMShearForce() {
  DoPauseZTrack_SECMShearForce();
  if (V().track) DoStartZTrack_SECMShearForce();
}

void DoZTracking_SECMShearForce() {
  if (!ZTrackRunning_SECMShearForce) return;
  // When the controller reports scan state 3, tracking ends just as it would from the button.
  if (GetScanState_SECMGlobal() == 3) DoStopScan();
}

void DisplayLockIn_SECMShearForce() {
  // Reads the lock-in only while the window is open and the const-dist modes pane is visible.
  if (!Open() || !ConstDistModesDescr_SECMShearForce.visible) return;
  double amplitude = 0.0, phase = 0.0;
  SF_get_LockIn_SECMGlobal(amplitude, phase);
  V().lockPhase = phase;
  V().lockAmplitude = amplitude;
  V().adInput = getScaledRegInput_SECMGlobal(RegADIdx_SECMShearForce);
  V().piezo = motor_zpos_SECMGlobal;
  for (int32_t i : {LockPhase_SFItem, LockAmplitude_SFItem, ADInput_SFItem, Piezo_SFItem}) Redraw(i);
}
