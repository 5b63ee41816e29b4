// A 2D line as a user records it, in the whole program started headless on
// the simulated microscope (in a child process, the program clock faked):
// "2D Scan" on the XX axis, 100 µm at 10 µm/s with 1001 samples, the most
// the Scan window allows (100 samples per second of line), I-mon, storing
// on. The main loop passes every 1 ms of the program clock; every pass of
// the microscope's periodic task from Start until the line has ended is
// timed (reading the simulated buffer, scaling, storing the samples into
// the trace, redrawing the sweep, and at the end storing the trace into the
// data file).
//
// BM_LinePasses: the passes' summed time (manual time); its counter
// "share" is that sum as a part of the line's 10 s. Aim: under 2 %.
// BM_LinePassWithoutData: the mean time of a pass of the running line that
// finds no new samples in the buffer (one more pass right after each pass
// of the loop). Aim: under 5 µs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/secm_line/RecordedRun.h"
#include "secm/control/SECMProcs.h"
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm_scan/ScanProgramFixture.h"
#include "shell/ChainHooks.h"

namespace {

constexpr double kLineSeconds = 10.0;
constexpr double kPassSeconds = 0.001;

// What the timed passes came to.
struct Passes {
  double seconds = 0;        // all passes of the line
  int64_t count = 0;
  double emptySeconds = 0;   // passes of the running line without new samples
  int64_t empty = 0;
  int32_t samples = 0;       // the line's samples at its end
  bool ok = false;
};

Passes timed;
bool timing = false;
void (*periodicSECM)() = nullptr;

void TimedPeriodicTask() {
  if (!timing) return periodicSECM();
  const bool running = ScanFlag_SECMScan() == 1;
  const int32_t before = ScanParam_SECM2DScan.samplesDone;
  const auto start = std::chrono::steady_clock::now();
  periodicSECM();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timed.seconds += took;
  ++timed.count;
  if (running && ScanFlag_SECMScan() == 1 && ScanParam_SECM2DScan.samplesDone == before) {
    timed.emptySeconds += took;
    ++timed.empty;
  }
  if (ScanFlag_SECMScan() == 0) timing = false;
}

// A pass right after another, as a main loop that passes faster than the
// samples arrive makes it: the buffer has nothing new. Timed apart, not
// counted among the line's passes.
void PassWithoutData() {
  if (!timing || ScanFlag_SECMScan() != 1) return;
  const int32_t before = ScanParam_SECM2DScan.samplesDone;
  const auto start = std::chrono::steady_clock::now();
  periodicSECM();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (ScanFlag_SECMScan() == 1 && ScanParam_SECM2DScan.samplesDone == before) {
    timed.emptySeconds += took;
    ++timed.empty;
  }
  if (ScanFlag_SECMScan() == 0) timing = false;
}

class LineRun : public ScanProgramFixture {
 protected:
  // The line recorded once in a child; what it noted.
  std::vector<std::string> RecordLine() {
    sample.height = -5.0;
    sample.tipRadius = 5.0;
    sample.stripeWidth = 50.0;
    sample.noise = 0.01;
    return Record(
        {[] { return Choose(SECMMenu_SECMProcs, "Scan"); },
         Once([] {
           double scale = 0.0, offset = 0.0;
           SampleModel_SECMSim m = Sample_SECMSim();
           m.gains[0] = GetIGainDisk_SECMAmpl(scale, offset);
           SetSample_SECMSim(m);
           PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(2)));
           PickEntry(Dialog_SECMScan, AxisMode_SECMScan, 1);
           TypeValue(Dialog_SECMScan, Width_SECMScan, 100.0);
           StoreItemValue_ModDialog(&Dialog_SECMScan, XSamples_SECMScan, Dialog_SECMScan.lastValue, false);
           MacroItem r{};
           r.item = int16_t(XSamples_SECMScan);
           r.value.longInt = 1001;
           PlaybackItem_ModDialog(&Dialog_SECMScan, r, true);
           TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
           periodicSECM = Services_ChainHooks.periodicSECM;
           Services_ChainHooks.periodicSECM = TimedPeriodicTask;
           timed = Passes{};
           Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
           timing = ScanFlag_SECMScan() == 1;
           Note("started " + std::to_string(timing));
         }),
         [] {
           PassWithoutData();
           AdvanceFakeClock(kPassSeconds);
           return !timing || idleCalls > 400000;
         },
         Once([] {
           Services_ChainHooks.periodicSECM = periodicSECM;
           char line[256];
           std::snprintf(line, sizeof line, "passes %.9g %lld %.9g %lld %d", timed.seconds,
                         static_cast<long long>(timed.count), timed.emptySeconds, static_cast<long long>(timed.empty),
                         ScanParam_SECM2DScan.samplesDone);
           Note(line);
         })},
        [](StoredFile& f) {
          const TraceRecord* t = f.Trace(0, 1, 1, 1);
          Note("stored " + std::to_string(t != nullptr ? t->DataPoints : 0));
        });
  }
};

Passes measured;

// The program runner is a test fixture: the line is recorded as the one
// test this binary runs, the first time a benchmark asks for it.
TEST_F(LineRun, Line) {
  Passes r;
  for (const std::string& l : RecordLine()) {
    long long count = 0, empty = 0;
    int samples = 0;
    double seconds = 0, emptySeconds = 0;
    if (std::sscanf(l.c_str(), "passes %lf %lld %lf %lld %d", &seconds, &count, &emptySeconds, &empty, &samples) ==
        5) {
      r.seconds = seconds;
      r.count = count;
      r.emptySeconds = emptySeconds;
      r.empty = empty;
      r.samples = samples;
    }
    if (l == "stored 1001") r.ok = true;
  }
  r.ok = r.ok && r.samples == 1001 && r.count > 0;
  measured = r;
}

const Passes& Line() {
  static const bool ran = RunRecording_Bench("LineRun.Line");
  if (!ran) measured.ok = false;
  return measured;
}

void BM_LinePasses(benchmark::State& state) {
  const Passes& p = Line();
  if (!p.ok) return state.SkipWithError("the line was not recorded");
  for (auto _ : state) state.SetIterationTime(p.seconds);
  state.counters["passes"] = double(p.count);
  state.counters["share"] = p.seconds / kLineSeconds;
}
BENCHMARK(BM_LinePasses)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LinePassWithoutData(benchmark::State& state) {
  const Passes& p = Line();
  if (!p.ok || p.empty == 0) return state.SkipWithError("the line had no pass without data");
  for (auto _ : state) state.SetIterationTime(p.emptySeconds / double(p.empty));
  state.counters["passes"] = double(p.empty);
}
BENCHMARK(BM_LinePassWithoutData)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
