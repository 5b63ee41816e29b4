// The refresh of the microscope's windows on the simulated microscope
// (headless, the program clock faked so that the controller's pauses cost
// no time): a pass of the periodic task that refreshes the Motors and
// Positions windows while the probe travels along X (the positions read,
// the fields and the trail drawn), next to a pass between two refreshes.
// The refresh runs every 0.25 s: the counter "share" is the pass's time as
// a part of that period. Aim: share under 2 %, a pass between refreshes
// under 5 µs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/secm/MaxApi.h"
#include "platform/secm/SECMSim.h"
#include "secm/control/SECMMotors.h"
#include "secm/control/SECMPosition.h"
#include "secm/control/SECMProcs.h"
#include "secm/instrument/SECMGlobal.h"
#include "state/Setup.h"
#include "window/TermIO.h"

namespace {

bool Prepare() {
  static bool ready = false;
  if (ready) return true;
  InstallFakeClock(1000.0, 1.7e9);
  SetFakeClockAutoAdvance(true);
  Start_PBackend(Headless_PBackend, 1024, 768);
  InitModule_TermIO();
  InitModule_Alert();
  char folder[] = "/tmp/secmbenchXXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  const std::string common = std::string(folder) + "/";
  // The demo configuration with plain piezo directions, as the file holds it.
  SECM_Demo_SECMGlobal = true;
  LoadSECMHardware_SECMGlobal();
  SECMHardware h = HW_SECMGlobal;
  h.PiezoDirX = h.PiezoDirY = h.PiezoDirZ = 1;
  std::string image(kHardwareBytes_SECMGlobal, '\0');
  ConvertHardware_SECMGlobal(reinterpret_cast<uint8_t*>(image.data()), h, true);
  if (FILE* f = std::fopen((common + "Tipmira.config").c_str(), "wb")) {
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  SECM_Demo_SECMGlobal = false;
  Assign_Strings(Settings_Setup.CommonPath, StrIn::C(common.c_str()));
  Settings_Setup.SECM = true;
  setenv("GALVORA_SIMULATE_SECM", "1", 1);
  Simulate_MaxApi(true);
  Reset_SECMSim();
  InitAllModules_SECMProcs();
  SetInitSettings_SECMProcs();
  SECMSettings_SECMGlobal.SECMMotorsShow = SECMSettings_SECMGlobal.SECMPositionShow = true;
  ready = InitDialog_SECMProcs() && MotorsDescr_SECMMotors.visible && PositionsDescr_SECMPosition.visible;
  return ready;
}

void BM_RefreshWhileTheProbeTravels(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the microscope did not start");
  motor_set_velocity_SECMGlobal(20.0);
  double target = 1000.0;
  motor_lauf_SECMGlobal(4, target);
  for (auto _ : state) {
    state.PauseTiming();
    // A refresh is due; a probe at the end of its travel turns back.
    AdvanceFakeClock(0.25);
    NextUpdateTime_SECMProcs = 0.0;
    if (!motor_IsMoving_SECMGlobal()) {
      target = target > 0 ? 0.0 : 1000.0;
      motor_lauf_SECMGlobal(4, target);
    }
    state.ResumeTiming();
    PeriodicTask_SECMProcs();
  }
  state.counters["share"] = benchmark::Counter(0.25 * double(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefreshWhileTheProbeTravels)->Unit(benchmark::kMicrosecond);

void BM_PassBetweenRefreshes(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the microscope did not start");
  NextUpdateTime_SECMProcs = GetTime_RealTime() + 1e9;
  for (auto _ : state) PeriodicTask_SECMProcs();
}
BENCHMARK(BM_PassBetweenRefreshes);

}  // namespace
