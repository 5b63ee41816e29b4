// The model-fit stage of the full HF calibration: the least-squares scan
// with its convolutions over the whole fine tau grid (more cells than a
// calibration evaluates), on compressed main responses of a model current
// monitor. Its fits are 3-column least squares of the compressed bins; the
// benchmark writes the basis matrices of every evaluated cell to the file
// named by GALVORA_HF_MATRICES, and the report times numpy.linalg.lstsq on
// them, as many fits per cell as the scan makes (26 gain factors, 16
// simplex steps and the centroid).
//
// And the whole calibration of the medium range on the simulated board
// (its plant's current monitor off its factory values), whose samples
// follow a clock the benchmark advances: the scan's share of it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNCalHF.h"
#include "amplifier/calibration/VxNCalHFLocal.h"
#include "core/OSLayer.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "platform/head/VexaNHeadSim.h"
#include "platform/tanq/TanqSim.h"

using namespace vxn_calhf;

namespace {

// The compressed responses of the medium range's references: the main
// pole of 170 us alone (HF compensation off) and its complement, with a
// fast and a slow component of the probe.
void ModelReferences() {
  Sample.half = 513;
  Sample.first = 4;
  Sample.interval = 20e-6;
  SetCompression();
  auto lag = [](double t, double tau) { return 1.0 - std::exp(-t / tau); };
  for (int32_t i = 0; i < CNumPoints; ++i) {
    double off = 0.0, on = 0.0;
    for (int32_t j = CStart[i]; j < CStart[i] + CLength[i]; ++j) {
      const double t = (j + 0.5) * Sample.interval;
      const double probe = 1.0 - 0.05 * (1.0 - lag(t, 93e-6)) - 0.04 * (1.0 - lag(t, 458e-6));
      off += 0.15 * (1.0 - lag(t, 170e-6)) * probe;
      on += 0.15 * lag(t, 170e-6) * probe;
    }
    Functions[0][i] = static_cast<float>(off / CLength[i]);
    Functions[1][i] = static_cast<float>(on / CLength[i]);
  }
  DefaultAmplitudes[0] = 6.0f;
  DefaultAmplitudes[1] = 6.0f;
  DirectMeasurement = false;
  TestWriteMode_ADMeasure = 0;
}

void BM_HFModelFitScan(benchmark::State& state) {
  ModelReferences();
  int64_t cells = 0;
  for (auto _ : state) {
    ClearTheMatrix();
    ScanTheRegion(0, 18, 0, 19, 18, 19, 1.25);
    benchmark::DoNotOptimize(ErrorMatrix);
  }
  for (int32_t i = 0; i <= 18; ++i)
    for (int32_t j = 0; j <= 19; ++j) cells += ErrorMatrix[i][j] != 0.0f ? 1 : 0;
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["fits"] = static_cast<double>(cells * 43);
  // The basis of every evaluated cell at gain factor 1, for the numpy
  // reference: cells, rows, then per cell the rows x 3 matrix row by row.
  if (const char* path = std::getenv("GALVORA_HF_MATRICES")) {
    if (FILE* f = std::fopen(path, "wb")) {
      const int32_t header[2] = {static_cast<int32_t>(cells), CNumPoints};
      std::fwrite(header, sizeof header, 1, f);
      for (int32_t i = 0; i <= 18; ++i)
        for (int32_t j = 0; j <= 19; ++j) {
          if (ErrorMatrix[i][j] == 0.0f) continue;
          SetTauValues(i, j, 1.25);
          float c[4];
          TestAFactor(1.0f, c);
          for (int32_t k = 0; k < CNumPoints; ++k) {
            const double row[3] = {FitFunction[0][k], FitFunction[1][k], FitFunction[2][k]};
            std::fwrite(row, sizeof row, 1, f);
          }
        }
      std::fclose(f);
    }
  }
}
BENCHMARK(BM_HFModelFitScan)->Unit(benchmark::kMillisecond);

// The simulated Tanq-H with a rack of one board on the amplifier port and
// the board's calibration plant behind its channels.
bool StartBoard() {
  InstallFakeClock(100.0, 1.0e9);
  TanqSimConfig config;
  config.board = TanqH_TanqSim;
  Configure_TanqSim(config);
  InitModule_Tanq();
  InitModule_VelnorBoards();
  InitModule_VxNBase();
  InitModule_VxNSet();
  LoadDefaults_VxNScale();
  InitModule_VxNPanel();
  if (!InitInterface_Tanq(LoxarH_BoardKind)) return false;
  Attach_VexaNHeadSim(1, {'S'});
  BoardVersion_VxNBase = 'S';
  SendToHardware_VxNSet = true;
  GetDefaultState_VxNPanel();
  LoadTheState_VxNPanel();
  VxNBoardLatch_VxNSet(0);
  const VxNState& s = State_VxNTypes;
  VexaNAnalog_HeadSim a;
  a.muxAdc = s.MuxAdc;
  a.stimDac = s.StimDac;
  a.testDac = s.TestDac;
  a.vmonAdc = s.VMonAdc;
  SetAnalog_VexaNHeadSim(a);
  VexaNPlant_HeadSim p;
  VexaNMonitorHF_HeadSim& m = p.networks.monitorHF[1];
  m = VexaNMonitorHF_HeadSim{560.0, 700.0, 2.2e-5 * 4096.0 / 560.0};
  m.fastAmp.value = 0.05;
  m.fastTau.value = 93e-6;
  m.slowAmp.value = 0.04;
  m.slowTau.value = 458e-6;
  m.on = true;
  SetPlant_VexaNHeadSim(p);
  InitModule_VxNCalHF();
  return true;
}

void StopBoard() {
  Shutdown_VxNCalHF();
  Detach_VexaNHeadSim();
  Shutdown_Tanq();
  Reset_TanqSim();
  RemoveFakeClock();
}

void BM_HFFullCalibration(benchmark::State& state) {
  if (!StartBoard()) {
    state.SkipWithError("no simulated Tanq-H");
    return;
  }
  HFCalResult results[3] = {};
  for (auto _ : state) {
    LoadDefaults_VxNScale();
    results[1].MaxPeakDeviation = 0.02;
    benchmark::DoNotOptimize(CompleteCalibration_VxNCalHF(results, true, false));
  }
  state.counters["peak_deviation"] = results[1].PeakDeviation;
  StopBoard();
}
BENCHMARK(BM_HFFullCalibration)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
