// The polling path of Tanq-A and Tanq-B runs longer than the board FIFO,
// on the real clock, every channel on (4 outputs, 8 inputs) at the
// shortest step the board allows: the share of a CPU the polling thread
// takes (it also produces the simulated board's samples when it looks),
// its worst wake after the planned time next to the time the FIFO takes to
// fill, the fullest the board FIFO was at a pass, and overflows (must stay
// 0). Then the highest rate the simulated board runs at without an
// overflow, as a multiple of the board's own limit. Last, reading the AD
// ring (de-interleaving 8 channels) next to memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <vector>

#include "core/OSLayer.h"
#include "daq/ADTimerTask.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "platform/tanq/TanqSim.h"

namespace {

double Cpu(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct RunResult {
  bool started = false;
  bool overflow = false;
  bool complete = false;
  double wall = 0.0, pollCpu = 0.0;
  double worstLate = 0.0, fillTime = 0.0, mostWaiting = 0.0;
  int32_t passes = 0;
};

// One run of the seconds given (board time) at speed times the board's
// clock, read by the main thread every 5 ms like the acquisition loop.
RunResult Run(TanqSimBoard sim, uint8_t kind, double speed, double seconds) {
  RunResult r;
  TanqSimConfig config;
  config.board = sim;
  config.cell.cm = 0.0;
  config.cell.rm = config.cell.rs = 1.0e6;
  config.cell.gain = 2.0e6;
  config.speed = speed;
  Configure_TanqSim(config);
  InitModule_Tanq();
  WriteToTermIO = false;
  if (!InitInterface_Tanq(kind)) return r;
  SecPerTick /= speed;
  MinSamplingTime /= speed;
  const int32_t da = 4, ad = 8;
  double interval = 8 * MinSamplingTime;
  const int32_t points = static_cast<int32_t>(seconds / interval);
  std::vector<std::vector<int16_t>> daData(da, std::vector<int16_t>(points)), adData(ad, std::vector<int16_t>(points));
  for (int32_t c = 0; c < da; ++c)
    for (int32_t k = 0; k < points; ++k) daData[c][k] = static_cast<int16_t>((k * (c + 3)) % 20000);
  int16_t daCodes[4] = {0, 1, 2, 3}, adCodes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  int16_t* daBuf[4];
  for (int32_t c = 0; c < da; ++c) daBuf[c] = daData[c].data();
  bool immediate = false;
  double wall0 = ElapsedSeconds(), proc0 = Cpu(CLOCK_PROCESS_CPUTIME_ID), main0 = Cpu(CLOCK_THREAD_CPUTIME_ID);
  r.started = StartStimAndSample_Tanq(da, ad, points, points, 1, daCodes, adCodes, interval, daBuf, nullptr,
                                      immediate, true, false) &&
              IsRunning_ADTimerTask();
  int32_t got = 0;
  while (r.started && got < points) {
    SleepSeconds(0.005);
    int32_t n = 0;
    bool running = false, timeout = false;
    if (!AvailableStimAndSample_Tanq(n, running, timeout) || timeout) break;
    if (n > points - got) n = points - got;
    if (n > 0) {
      int16_t* adBuf[8];
      for (int32_t c = 0; c < ad; ++c) adBuf[c] = adData[c].data() + got;
      if (!ReadStimAndSample_Tanq(ad, n, false, adBuf)) break;
      got += n;
    }
    if (!running) break;
  }
  r.overflow = ADTask.State == 4 || Status_Tanq() == 3;
  r.complete = got == points;
  double wall = ElapsedSeconds() - wall0;
  double poll = (Cpu(CLOCK_PROCESS_CPUTIME_ID) - proc0) - (Cpu(CLOCK_THREAD_CPUTIME_ID) - main0);
  Halt_Tanq();
  r.wall = wall;
  r.pollCpu = poll;
  r.worstLate = ADTask.WorstLateness;
  r.fillTime = FIFOLength_TanqBase * MinSamplingTime;
  r.mostWaiting = static_cast<double>(ADTask.MostWaiting) / FIFOLength_TanqBase;
  r.passes = ADTask.Passes;
  Shutdown_Tanq();
  Reset_TanqSim();
  return r;
}

const struct {
  TanqSimBoard sim;
  uint8_t kind;
  const char* name;
} kBoards[2] = {{TanqA_TanqSim, TanqA_BoardKind, "Tanq-A"}, {TanqB_TanqSim, TanqB_BoardKind, "Tanq-B"}};

void BM_PollingPath(benchmark::State& state) {
  const auto& b = kBoards[state.range(0)];
  state.SetLabel(b.name);
  RunResult r;
  for (auto _ : state) r = Run(b.sim, b.kind, 1.0, 2.0);
  if (!r.started) state.SkipWithError("the run did not start");
  state.counters["poll_cpu_share"] = r.wall > 0 ? r.pollCpu / r.wall : 0.0;
  state.counters["worst_wake_late_ms"] = r.worstLate * 1e3;
  state.counters["fifo_fill_ms"] = r.fillTime * 1e3;
  state.counters["fullest_fifo"] = r.mostWaiting;
  state.counters["overflows"] = r.overflow ? 1 : 0;
  state.counters["complete"] = r.complete ? 1 : 0;
  state.counters["passes"] = r.passes;
}
BENCHMARK(BM_PollingPath)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Doubles the board's clock until a run overflows or is not read
// completely: the last clean speed is the multiple of the board's limit.
void BM_HighestOverflowFreeRate(benchmark::State& state) {
  const auto& b = kBoards[state.range(0)];
  state.SetLabel(b.name);
  double best = 0.0, share = 0.0;
  for (auto _ : state) {
    for (double speed : {1.0, 2.0, 4.0, 8.0, 10.0, 16.0, 24.0, 32.0, 48.0, 64.0}) {
      // Long enough to need the polling task: half a second, at least 1.5
      // board FIFOs.
      double seconds = 1.5 * (b.kind == TanqB_BoardKind ? 262144 : 16383) * 5.0e-6 / speed;
      RunResult r = Run(b.sim, b.kind, speed, seconds > 0.5 ? seconds : 0.5);
      if (!r.started || r.overflow || !r.complete) break;
      best = speed;
      share = r.wall > 0 ? r.pollCpu / r.wall : 0.0;
    }
  }
  state.counters["multiple_of_limit"] = best;
  state.counters["poll_cpu_share_there"] = share;
}
BENCHMARK(BM_HighestOverflowFreeRate)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reading 8 interleaved channels out of the AD ring, next to memcpy.
constexpr int32_t kChannels = 8;
constexpr int32_t kPoints = 65536;

void BM_RingRead(benchmark::State& state) {
  std::vector<int16_t> ring(kChannels * kPoints, 7);
  std::vector<std::vector<int16_t>> out(kChannels, std::vector<int16_t>(kPoints));
  int16_t* buffers[kChannels];
  for (int32_t c = 0; c < kChannels; ++c) buffers[c] = out[c].data();
  InitModule_ADTimerTask();
  ADTask.AdBuffer = ring.data();
  ADTask.AdRingLength = kChannels * kPoints;
  ADTask.AdGroup = kChannels;
  for (auto _ : state) {
    ADTask.AdWritePos = kChannels * kPoints / 2;  // the data wrap once
    ADTask.AdAvailable = kChannels * kPoints;
    int32_t points = kPoints;
    ReadData_ADTimerTask(points, 1, 1, kChannels, kChannels, buffers);
    benchmark::DoNotOptimize(out[7][kPoints - 1]);
  }
  ADTask.AdBuffer = nullptr;
  state.SetBytesProcessed(int64_t(state.iterations()) * kChannels * kPoints * 2);
}
BENCHMARK(BM_RingRead);

void BM_RingReadMemcpy(benchmark::State& state) {
  std::vector<int16_t> ring(kChannels * kPoints, 7), out(kChannels * kPoints);
  for (auto _ : state) {
    std::memcpy(out.data(), ring.data(), out.size() * 2);
    benchmark::DoNotOptimize(out[out.size() - 1]);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kChannels * kPoints * 2);
}
BENCHMARK(BM_RingReadMemcpy);

}  // namespace
