// Continuous acquisition through the LoxarD driver on simulated units, two
// units of one device at 400 kS/s each (one entry per frame: two inputs and
// two outputs every 5 us tick).
//
//   BM_FIFORead16K / BM_FIFOWrite16K: one 16 KiB FIFO command (transfer
//     size and data), including the simulated unit's work for those frames;
//     next to BM_Memcpy16K, the honest limit of moving the bytes.
//   BM_Poll80ms: one worker poll of both units after 80 ms of acquisition,
//     plus the application's ring reads and writes for that period; the
//     counter period_fraction is its time against the 80 ms period.
//   BM_OverflowFreeRate: runs on the real clock with the polling worker,
//     the units sped up k times; reports the highest k (multiple of
//     400 kS/s per unit) that ran 1.5 s without an input overflow or an
//     output underflow, and what stopped the next multiple. The unit FIFOs
//     (131072 frames) fill in 80 ms at about 8 times the rate, so that is
//     the bound of any driver polling every 80 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/OSLayer.h"
#include "loxard/LoxarD.h"
#include "loxard/LoxarDDeviceSession.h"
#include "loxard/LoxarDServerInterface.h"
#include "loxard/LoxarDService.h"
#include "platform/PClock.h"
#include "platform/PMountTable.h"
#include "platform/loxard/SimLoxarDApi.h"

namespace {

const int32_t kAdc0[8] = {1}, kAdc1[8] = {2};
const int32_t kDac0[8] = {1}, kDac1[8] = {2};

double speed = 1.0;
double SpedUpNow() { return speed * ElapsedSeconds(); }

// Two simulated units of one device in a fresh volumes root, the driver
// open on them.
struct Rig {
  Rig() {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/loxard-benchXXXXXX" : "/tmp/loxard-benchXXXXXX";
    root = mkdtemp(base.data()) ? base : "";
    SetVolumesRoot_PMountTable(root);
    for (int32_t i = 0; i < 2; ++i) {
      SimLoxarDConfig c;
      c.device_serial_number = "BENCH";
      c.unit_count = 2;
      c.unit_index = i;
      units.push_back(SimLoxarDUnit::Create(root + "/Velnor LoxarD " + std::to_string(i), c));
      AddMountPoint_PMountTable(units.back()->Volume());
    }
    LoxarD_DriverOpen(&driver, 1);
    LoxarD_DriverRefreshConfiguration(driver);
    ok = LoxarD_DeviceOpen(driver, 0, 0, &device) == 0;
    for (int32_t u = 0; ok && u < 2; ++u)
      ok = LoxarD_ContinuousInitialize(device, u, 1, kAdc0, kAdc1, kDac0, kDac1, 1, 0, 0) == 0;
  }
  ~Rig() {
    LoxarD_DeviceClose(device);
    LoxarD_DriverClose(driver);
    units.clear();
    ClearMountPoints_PMountTable();
    SetVolumesRoot_PMountTable("");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  LoxarDUnitSession* Unit(int32_t u) {
    return LoxarDService::GetService()->GetDeviceManager()->GetSession(0)->GetUnitSession(u);
  }

  // The application's side of one period: read all input, top up output.
  void Exchange() {
    for (int32_t u = 0; u < 2; ++u) {
      LoxarDUnitBufferClient* ring = device->GetUnitBuffer(u);
      int32_t in = ring->DataInputGetReadAvailable();
      while (in > 0) {
        int32_t n = in < kChunk ? in : kChunk;
        int16_t* data[2] = {a.data(), b.data()};
        LoxarD_ContinuousInputRead(device, u, n, data);
        in -= n;
      }
      int32_t free = ring->DataOutputGetWriteAvailable();
      while (free > 0) {
        int32_t n = free < kChunk ? free : kChunk;
        int16_t* data[2] = {a.data(), b.data()};
        LoxarD_ContinuousOutputWrite(device, u, n, data);
        free -= n;
      }
    }
  }

  static constexpr int32_t kChunk = 65536;
  std::string root;
  std::vector<std::unique_ptr<SimLoxarDUnit>> units;
  LoxarDDriver* driver = nullptr;
  LoxarDDeviceSessionClient* device = nullptr;
  std::vector<int16_t> a = std::vector<int16_t>(kChunk, 1000), b = std::vector<int16_t>(kChunk, -1000);
  bool ok = false;
};

void BM_Memcpy16K(benchmark::State& state) {
  std::vector<uint8_t> from(16384, 1), to(16384);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 16384);
}
BENCHMARK(BM_Memcpy16K);

// The units run on a fake clock that each iteration moves on by the 4096
// frames one 16 KiB command carries.
void BM_FIFORead16K(benchmark::State& state) {
  InstallFakeClock(100.0, 1e9);
  Now_PClock = ElapsedSeconds;
  {
    Rig rig;
    LoxarDServerInterfaceContinuousArm(0);
    LoxarDServerInterfaceContinuousStart(0);
    std::vector<uint8_t> data(16384);
    for (auto _ : state) {
      AdvanceFakeClock(4096 * 5e-6);
      if (rig.Unit(0)->ContinuousInputReadBlock(16384, data.data()) != 0) state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16384);
  }
  RemoveFakeClock();
}
BENCHMARK(BM_FIFORead16K);

void BM_FIFOWrite16K(benchmark::State& state) {
  InstallFakeClock(100.0, 1e9);
  Now_PClock = ElapsedSeconds;
  {
    Rig rig;
    LoxarDServerInterfaceContinuousArm(0);
    LoxarDServerInterfaceContinuousStart(0);
    std::vector<uint8_t> data(16384, 3);
    for (auto _ : state) {
      AdvanceFakeClock(4096 * 5e-6);
      if (rig.Unit(0)->ContinuousOutputWriteBlock(16384, data.data()) != 0) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16384);
  }
  RemoveFakeClock();
}
BENCHMARK(BM_FIFOWrite16K);

void BM_Poll80ms(benchmark::State& state) {
  InstallFakeClock(100.0, 1e9);
  Now_PClock = ElapsedSeconds;
  {
    Rig rig;
    if (!rig.ok) state.SkipWithError("no device");
    LoxarDServerInterfaceContinuousArm(0);
    rig.Exchange();
    LoxarDServerInterfaceContinuousStart(0);
    int32_t overflows = 0;
    for (auto _ : state) {
      AdvanceFakeClock(0.08);
      LoxarDServerInterfaceDeviceContinuousPoll(0);
      rig.Exchange();
      for (int32_t u = 0; u < 2; ++u) overflows += rig.device->GetUnitBuffer(u)->GetStatus() != 0;
    }
    state.counters["period_fraction"] =
        benchmark::Counter(double(state.iterations()) * 0.08, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["faults"] = overflows;
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * 16000 * 4);  // samples in and out
  }
  RemoveFakeClock();
}
BENCHMARK(BM_Poll80ms)->Unit(benchmark::kMillisecond);

// 0 when both units ran `seconds` at `k` times their rate without an input
// overflow (else 1) or an output underflow (else 2).
int32_t fault = 0;
bool RunsClean(double k, double seconds) {
  speed = k;
  Now_PClock = SpedUpNow;
  bool clean = true;
  {
    Rig rig;
    if (!rig.ok) return false;
    LoxarD_ContinuousArm(rig.device);
    rig.Exchange();
    LoxarD_ContinuousStart(rig.device);
    double end = ElapsedSeconds() + seconds;
    while (clean && ElapsedSeconds() < end) {
      Mach_Sleep(0.02);
      rig.Exchange();
      for (int32_t u = 0; u < 2; ++u) {
        const LoxarDUnitDescriptor* d = rig.device->GetUnitBuffer(u)->unit_descriptor;
        if (d->input_overflow_detected.load() || d->status.load() != 0) fault = 1, clean = false;
        else if (d->output_underflow_detected.load()) fault = 2, clean = false;
      }
    }
    LoxarD_ContinuousStop(rig.device);
  }
  Now_PClock = ElapsedSeconds;
  return clean;
}

void BM_OverflowFreeRate(benchmark::State& state) {
  double best = 0;
  for (auto _ : state) {
    best = 0;
    for (double k : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0}) {
      if (!RunsClean(k, 1.5)) break;
      best = k;
    }
  }
  state.counters["multiple_of_400kS"] = best;
  state.counters["next_fault"] = fault;  // 1 input overflow, 2 output underflow
}
BENCHMARK(BM_OverflowFreeRate)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
