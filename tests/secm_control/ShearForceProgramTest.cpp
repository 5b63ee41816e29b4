// The constant-distance control as a user runs it in the whole program on
// the simulated microscope with a shear-force unit and a resonance at
// 350 kHz: "Constant Distance Modes" brought up from the "Tipmira" menu, a
// spectrum of 200 to 800 kHz recorded and read back from the data file,
// then Z tracking on the amplitude, which settles on its set point and
// ends by itself over a surface beyond the piezo's travel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "datafile/DataFile.h"
#include "dialogs/ModMenus.h"
#include "platform/secm/MaxApi.h"
#include "platform/secm/SECMSim.h"
#include "secm/control/SECMProcs.h"
#include "secm/control/SECMShearForce.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

// Set by the "New..." step and read after Run() to open the stored file; left empty, the file
// checks after the run are skipped.
std::string datPath;

// Nine significant digits keep the expected strings exact, e.g. 200000 prints "200000" and 5e-05
// stays "5e-05".
std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// Gives an empty vector for a missing trace, a format other than 2, no points or a failed read;
// otherwise reads DataPoints 4-byte values from the trace's offset, swapped as the trace requires.
std::vector<float> Reals(StoredFile& f, const TraceRecord* t) {
  std::vector<float> v;
  if (t == nullptr || t->DataFormat != 2 || t->DataPoints <= 0) return v;
  v.resize(size_t(t->DataPoints));
  if (!ReadTraceData_DataFile(t, f.trees().DataFile, t->DataOffset, t->DataPoints, 4, v.data(),
                              SwapTrace_DataFile(t), false))
    v.clear();
  return v;
}

DialogRecord& W() { return ConstDistModesDescr_SECMShearForce; }

// Plays back a count item with its value in the longInt field, after the item's current value has
// been stored into lastValue.
void TypeCount(int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&W(), i, W().lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&W(), r, true);
}

// Reset to 0 before each wait step; it counts the calls of that step.
int32_t waits = 0;
// Each call moves the fake clock by 50 ms, and the wait gives up after 20000 calls (1000 simulated
// seconds) so a state that never comes cannot hang the run. With Waited(waits >= 200), the test is
// evaluated before the increment, so it returns true on the 201st call, about 10 s.
bool Waited(bool done) {
  AdvanceFakeClock(0.05);
  return done || ++waits > 20000;
}

}  // namespace

// Each test writes its configuration and then drives the program from a script of steps.
class ShearForceProgramTest : public ProgramRunFixture {
 protected:
  // The simulated microscope with the sample, and the demo configuration
  // with the shear-force unit in its slot, in the test's folder.
  void Configure(const SampleModel_SECMSim& sample) {
    // The environment flag and Simulate_MaxApi both select the simulated board, and the sample is
    // set only after the reset.
    setenv("GALVORA_SIMULATE_SECM", "1", 1);
    Simulate_MaxApi(true);
    Reset_SECMSim();
    SetSample_SECMSim(sample);
    // The user's instrument: the simulated microscope with a shear-force
    // unit in its slot, in the file the start reads.
    SECMHardware h;
    DefaultHardware_SECMGlobal(h);
    // All three piezo axes get direction 1.
    h.PiezoDirX = h.PiezoDirY = h.PiezoDirZ = 1;
    h.ModuleSlots[4] = 4;
    // The hardware record is turned into a zero-filled byte image of the fixed size, which is
    // stored as the file the start reads.
    std::string image(kHardwareBytes_SECMGlobal, '\0');
    ConvertHardware_SECMGlobal(reinterpret_cast<uint8_t*>(image.data()), h, true);
    temp_folder::Put(tmp + "Tipmira.config", image);
    WriteConfiguration();
  }
};

// Runs the whole program on a simulated microscope with a 350 kHz resonance, records a 200 to 800
// kHz spectrum, then tracks Z on the amplitude until it settles. It then drops the surface out of
// reach so tracking ends, and checks the series and traces read back from the data file.
TEST_F(ShearForceProgramTest, SpectrumRecordedThenZTrackingSettlesAndEnds) {
  // The program runs in a child; only the Note lines come back, and all assertions are made on
  // them afterwards.
  const std::vector<std::string> seen = RunInChild([&] {
    SampleModel_SECMSim sample;
    // The surface lies 20 below the probe; the resonance is 350 kHz with a width of 30 kHz.
    sample.height = -20.0;
    sample.noise = 0.002;
    sample.resonance = 350000.0;
    sample.resonanceWidth = 30000.0;
    Configure(sample);
    script = {
        NoDataFileAtStart,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] {
          datPath = CurrTree_TreeTools.FilePath;
          // Storing is switched on if it is off, so the spectrum ends up in the data file.
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] { return Choose(SECMMenu_SECMProcs, "Constant Distance Modes"); },
        [] {
          Note("window " + std::to_string(InFront(W())) + " unit " + std::to_string(ShearforceActive_SECMGlobal()) +
               " mode " + std::to_string(GetOperationMode_SECMShearForce()));
          TypeValue(W(), FStart_SFItem, 200000);
          TypeValue(W(), FEnd_SFItem, 800000);
          // One sample per kHz over 600 kHz gives 600 + 1 = 601 points.
          TypeCount(Samples_SFItem, 1);
          Note("points " + std::to_string(spectrum_SECMShearForce.Points));
          // Starts the spectrum; the next step waits until it stops running.
          Toggle(W(), Record_SFItem);
          Note("recording " + std::to_string(IsSpectraRunning_SECMShearForce()));
          waits = 0;
          return true;
        },
        [] { return Waited(!IsSpectraRunning_SECMShearForce()); },
        [] {
          // Once the sweep ends, the record switch must be off and acquisition stopped.
          Note("spectra ended switch " + std::to_string(Items_SECMShearForce.record) + " acquiring " +
               std::to_string(State_StimBase.Acquiring));
          // Surface tracking on the amplitude at the resonance.
          PickEntry(W(), Mode_SFItem, 1);
          // Amplitude regulation at the resonance frequency, holding 0.5.
          Press(W(), RegAmpl_SFItem);
          TypeValue(W(), Frequency_SFItem, 350000);
          TypeValue(W(), SetPoint_SFItem, 0.5);
          Toggle(W(), Track_SFItem);
          Note("tracking " + std::to_string(IsZTrackActive_SECMShearForce()) + " regulation " +
               std::to_string(GetRegulationMode_SECMShearForce()));
          waits = 0;
          return true;
        },
        [] { return Waited(waits >= 200); },
        [] {
          double amplitude = 0, phase = 0;
          // The lock-in amplitude must be within 0.01 of the 0.5 set point. The height, rounded to
          // tenths, prints "1" only for values in [0.95, 1.05).
          SF_get_LockIn_SECMGlobal(amplitude, phase);
          Note("settled " + std::to_string(IsZTrackActive_SECMShearForce()) + " amplitude " +
               std::to_string(std::fabs(amplitude - 0.5) < 0.01) + " height " + Num(std::round(ProbeHeight_SECMSim() * 10) / 10));
          // The surface drops far beyond the piezo's reach.
          SampleModel_SECMSim far = Sample_SECMSim();
          far.height = -500.0;
          SetSample_SECMSim(far);
          waits = 0;
          return true;
        },
        [] { return Waited(!IsZTrackActive_SECMShearForce()); },
        [] {
          // Tracking is expected to have ended by itself with its switch shown off; any alerts are
          // noted to help diagnose a failure.
          Note("track ended switch " + std::to_string(Items_SECMShearForce.track));
          for (const std::string& t : AlertTexts()) Note("alert " + t);
          Quit();
          return true;
        },
    };
    Run();
    // Without a data file there is nothing to read back.
    if (datPath.empty()) return;
    StoredFile f(datPath);
    Note("opened " + std::to_string(f.opened()));
    if (!f.opened()) return;
    // Counts the series and the sweeps in group 0, series 1.
    Note("series " + std::to_string(f.AllSeries()) + " sweeps " + std::to_string(f.SweepsIn(0, 1)));
    if (const SeriesRecord* series = f.Series(0, 1))
      Note("record " + std::to_string(series->Scan.ScanMode) + " speed " + Num(series->Scan.ScanSpeed));
    // Trace 1 is the amplitude and trace 2 the phase; only the amplitude is searched for its
    // maximum.
    for (int32_t k = 1; k <= 2; ++k) {
      const TraceRecord* t = f.Trace(0, 1, 1, k);
      if (t == nullptr) continue;
      Note("trace " + std::string(t->TraceLabel) + " " + std::string(t->YUnit) + " " + std::string(t->XUnit) + " " +
           std::to_string(t->DataPoints) + " " + Num(t->XStart) + " " + Num(t->XInterval));
      if (k != 1) continue;
      const std::vector<float> v = Reals(f, t);
      size_t best = 0;
      for (size_t i = 1; i < v.size(); ++i)
        if (v[i] > v[best]) best = i;
      // The frequency of the maximum is XStart + best*XInterval, e.g. 200000 + 150*1000 = 350000;
      // a 1 kHz tolerance allows indices 149 to 151.
      Note("maximum near resonance " + std::to_string(std::fabs(t->XStart + double(best) * t->XInterval - 350000) <= 1000));
    }
  });
  // All notes are joined so that a failed expectation prints the whole run.
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "window 1 unit 1 mode 0")) << all;
  EXPECT_TRUE(HasLine(seen, "points 601")) << all;
  EXPECT_TRUE(HasLine(seen, "recording 1")) << all;
  EXPECT_TRUE(HasLine(seen, "spectra ended switch 0 acquiring 0")) << all;
  EXPECT_TRUE(HasLine(seen, "tracking 1 regulation 1")) << all;
  EXPECT_TRUE(HasLine(seen, "settled 1 amplitude 1 height 1")) << all;
  EXPECT_TRUE(HasLine(seen, "track ended switch 0")) << all;
  EXPECT_TRUE(HasLine(seen, "opened 1")) << all;
  EXPECT_TRUE(HasLine(seen, "series 1 sweeps 1")) << all;
  // The sweep rate: 600 kHz over 601 steps of 25 ms.
  EXPECT_TRUE(HasLine(seen, "record 10 speed " + Num(float(600000 / 15.025)))) << all;
  EXPECT_TRUE(HasLine(seen, "trace SF-ampl V Hz 601 200000 1000")) << all;
  EXPECT_TRUE(HasLine(seen, "trace SF-phase \xA1 Hz 601 200000 1000")) << all;
  EXPECT_TRUE(HasLine(seen, "maximum near resonance 1")) << all;
}

// What a constant-distance scan asks of the control for its traces: the Z
// position in metres over half the piezo's travel and the Z slope in the
// regulation signal's unit per metre.
TEST_F(ShearForceProgramTest, ConstantDistanceTracesGetTheirUnits) {
  // Starts an acquisition from a constant-distance sequence and notes the labels, units and ranges
  // of traces 2 and 3 under both regulation modes.
  const std::vector<std::string> seen = RunInChild([&] {
    Configure(SampleModel_SECMSim{});
    script = {
        NoDataFileAtStart,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] {
          Stimulation* s = BuildSequence_SECMAmpl(1e-6, 1, 3, 10, 0, 7, 8, "ConstDist", "CDTest");
          // The sequence is executed and then deleted; 1 means it was started.
          Note("exec " + std::to_string(ExecAndDelete_SECMAq(s, "m")));
          // Under regulation 1, trace 3's unit is V/m; under regulation 2, it is the other unit
          // the expected lines show.
          for (uint8_t regulation : {uint8_t(1), uint8_t(2)}) {
            Regulation_SECMShearForce = regulation;
            // The trace parameters are set again after each change of regulation, so the new unit
            // reaches the trace records.
            SetTraceParameters_SECMShearForce(1);
            for (int32_t k = 2; k <= 3; ++k) {
              const TraceRecord* t = GetTrace_SECMAq(1, k);
              if (t != nullptr)
                Note("trace " + std::to_string(k) + " " + t->TraceLabel + " " + t->YUnit + " " + Num(t->YRange));
            }
          }
          // Regulation goes back to 1 before the acquisition is stopped and the program quits.
          Regulation_SECMShearForce = 1;
          Stop_SECMAq();
          Quit();
          return true;
        },
    };
    Run();
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "exec 1")) << all;
  // 5e-05 m is half of a piezo travel of 1e-4 m.
  EXPECT_TRUE(HasLine(seen, "trace 2 z_pos m 5e-05")) << all;
  EXPECT_TRUE(HasLine(seen, "trace 3 z_slope V/m 1e+11")) << all;
  EXPECT_TRUE(HasLine(seen, "trace 3 z_slope \xA1/m 1e+11")) << all;
}

// In demo mode no data arrive: the hardware layer's demo reads give zero
// triples, and the spectrum is recorded from them to its last point.
TEST_F(ShearForceProgramTest, DemoModeSpectrumHoldsZeros) {
  const std::vector<std::string> seen = RunInChild([&] {
    // Without the simulation flag the program starts in demo mode on a configuration that has only
    // the SECM switch and the common path set.
    unsetenv("GALVORA_SIMULATE_SECM");
    WriteConfiguration();
    Settings_Setup.SECM = true;
    Assign_Strings(Settings_Setup.CommonPath, StrIn::C(tmp.c_str()));
    StoreConfiguration();
    script = {
        NoDataFileAtStart,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] {
          datPath = CurrTree_TreeTools.FilePath;
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] { return Choose(SECMMenu_SECMProcs, "Constant Distance Modes"); },
        [] {
          TypeValue(W(), FStart_SFItem, 200000);
          // A 10 kHz band; the expected 11 points match one sample per kHz plus the end point.
          TypeValue(W(), FEnd_SFItem, 210000);
          Toggle(W(), Record_SFItem);
          Note("demo recording " + std::to_string(IsSpectraRunning_SECMShearForce()));
          waits = 0;
          return true;
        },
        [] { return Waited(!IsSpectraRunning_SECMShearForce()); },
        [] {
          Quit();
          return true;
        },
    };
    Run();
    if (datPath.empty()) return;
    StoredFile f(datPath);
    // Only the amplitude trace of group 0, series 1, sweep 1 is checked.
    const TraceRecord* t = f.opened() ? f.Trace(0, 1, 1, 1) : nullptr;
    if (t == nullptr) return;
    const std::vector<float> v = Reals(f, t);
    int32_t zeros = 0;
    // Every point must be exactly 0, since demo reads give zero triples.
    for (float x : v) zeros += x == 0.0f ? 1 : 0;
    Note("demo points " + std::to_string(v.size()) + " zeros " + std::to_string(zeros));
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "demo recording 1")) << all;
  EXPECT_TRUE(HasLine(seen, "demo points 11 zeros 11")) << all;
}
