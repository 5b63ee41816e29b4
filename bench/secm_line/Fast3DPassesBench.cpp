// A fast 3D scan as a user records it, in the whole program started
// headless on the simulated microscope (in a child process, the program
// clock faked): "Fast 3D Scan" over the XY piezo stage, two lines of 1001
// points at 1 ms per point, three traces (I-mon and two more inputs),
// storing on. The main loop passes every 10 ms of the program clock; every
// pass of the microscope's periodic task from Start until the scan has
// ended is timed (draining the controller's buffer, scaling, storing the
// triples into the traces, redrawing the sweep, and at each line's end
// storing its traces into the data file and moving to the next line).
//
// BM_Fast3DLinePasses: the passes' summed time per line (manual time); its
// counter "share" is that time as a part of the line's 1.001 s. Aim: under
// 5 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/secm_line/RecordedRun.h"
#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm_scan/ShearForceScanFixture.h"
#include "shell/ChainHooks.h"

namespace {

constexpr int32_t kPoints = 1001;
constexpr int32_t kLines = 2;
constexpr double kPointSeconds = 0.001;
constexpr double kLineSeconds = kPoints * kPointSeconds;
constexpr double kPassSeconds = 0.01;

struct Passes {
  double seconds = 0;  // all passes of the scan
  int64_t count = 0;
  int32_t channels = 0;
  bool ok = false;
};

Passes timed;
bool timing = false;
void (*periodicSECM)() = nullptr;

void TimedPeriodicTask() {
  if (!timing) return periodicSECM();
  const auto start = std::chrono::steady_clock::now();
  periodicSECM();
  timed.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ++timed.count;
  if (ScanFlag_SECMScan() == 0) timing = false;
}

void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

class Fast3DRun : public ShearForceScanFixture {
 protected:
  std::vector<std::string> RecordScan() {
    sample.height = -1.0;
    sample.tipRadius = 1.0;
    sample.noise = 0.01;
    return RecordWithUnit(
        {[] { return Choose(SECMMenu_SECMProcs, "Scan"); },
         [] {
           double scale = 0.0, offset = 0.0;
           SampleModel_SECMSim m = Sample_SECMSim();
           m.gains[0] = GetIGainDisk_SECMAmpl(scale, offset);
           SetSample_SECMSim(m);
           PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(13)));
           return true;
         },
         // Two more inputs (entries counted from 0, "Off" first); without a
         // dual-channel amplifier the second and fourth are not offered.
         [] {
           PickEntry(Dialog_SECMScan, SecondChannel_SECMScan, 3);
           return true;
         },
         [] {
           PickEntry(Dialog_SECMScan, ThirdChannel_SECMScan, 5);
           TypeValue(Dialog_SECMScan, Width_SECMScan, 50.0);
           TypeCount(Dialog_SECMScan, XSamples_SECMScan, kPoints);
           TypeValue(Dialog_SECMScan, Height_SECMScan, 5.0);
           TypeCount(Dialog_SECMScan, YSamples_SECMScan, kLines);
           TypeValue(Dialog_SECMScan, StepTime_SECMScan, kPointSeconds);
           if (!Controls_SECMScan.alternate) Toggle(Dialog_SECMScan, Alternate_SECMScan);
           periodicSECM = Services_ChainHooks.periodicSECM;
           Services_ChainHooks.periodicSECM = TimedPeriodicTask;
           timed = Passes{};
           Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
           timing = ScanFlag_SECMScan() != 0;
           Note("started " + std::to_string(timing) + " channels " +
                std::to_string(int(ScanParam_SECMScan.ChannelCount)));
           return true;
         },
         [] {
           AdvanceFakeClock(kPassSeconds);
           return !timing || idleCalls > 400000;
         },
         [] {
           Services_ChainHooks.periodicSECM = periodicSECM;
           char line[128];
           std::snprintf(line, sizeof line, "passes %.9g %lld", timed.seconds, static_cast<long long>(timed.count));
           Note(line);
           return true;
         }},
        [](StoredFile& f) {
          int32_t full = 0;
          for (int32_t w = 1; w <= f.SweepsIn(0, 1); ++w)
            for (int32_t k = 1; k <= 3; ++k) {
              const TraceRecord* t = f.Trace(0, 1, w, k);
              if (t != nullptr && t->DataPoints == kPoints) ++full;
            }
          Note("full traces " + std::to_string(full));
        });
  }
};

Passes measured;

// The program runner is a test fixture: the scan is recorded as the one
// test this run asks for, the first time the benchmark asks for it.
TEST_F(Fast3DRun, Scan) {
  Passes r;
  bool stored = false;
  for (const std::string& l : RecordScan()) {
    long long count = 0;
    double seconds = 0;
    int started = 0, channels = 0;
    if (std::sscanf(l.c_str(), "passes %lf %lld", &seconds, &count) == 2) {
      r.seconds = seconds;
      r.count = count;
    }
    if (std::sscanf(l.c_str(), "started %d channels %d", &started, &channels) == 2) r.channels = started ? channels : 0;
    // The last line is written twice; each line holds its three traces.
    if (l.rfind("full traces ", 0) == 0) stored = std::atoi(l.c_str() + 12) >= 3 * kLines;
  }
  r.ok = stored && r.channels == 3 && r.count > 0;
  measured = r;
}

const Passes& Scan() {
  static const bool ran = RunRecording_Bench("Fast3DRun.Scan");
  if (!ran) measured.ok = false;
  return measured;
}

void BM_Fast3DLinePasses(benchmark::State& state) {
  const Passes& p = Scan();
  if (!p.ok) return state.SkipWithError("the scan was not recorded with three traces");
  const double perLine = p.seconds / kLines;
  for (auto _ : state) state.SetIterationTime(perLine);
  state.counters["passes"] = double(p.count);
  state.counters["share"] = perLine / kLineSeconds;
}
BENCHMARK(BM_Fast3DLinePasses)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
