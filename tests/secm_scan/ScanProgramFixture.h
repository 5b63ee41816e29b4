// The whole program headless with the simulated microscope
// (GALVORA_SIMULATE_SECM=1), as `make run` starts it with the configuration
// and the microscope's file that its run folder gets,
// in a child process of its own: a new data file with storing on, then the
// test's steps; after the quit the data file is read back in the child and
// what it holds is noted for the test.
#pragma once
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/SetupStart.h"
#include "control/ControlDialog.h"
#include "datafile/DataFile.h"
#include "dialogs/ModMenus.h"
#include "platform/secm/MaxApi.h"
#include "platform/secm/SECMSim.h"
#include "secm/instrument/SECMGlobal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace scan_program {

inline std::string datPath;

// The stored samples of a 4-byte-real trace.
inline std::vector<float> Reals(StoredFile& f, const TraceRecord* t) {
  std::vector<float> v;
  if (t == nullptr || t->DataFormat != 2 || t->DataPoints <= 0) return v;
  v.resize(size_t(t->DataPoints));
  if (!ReadTraceData_DataFile(t, f.trees().DataFile, t->DataOffset, t->DataPoints, 4, v.data(),
                              SwapTrace_DataFile(t), false))
    v.clear();
  return v;
}

inline std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

}  // namespace scan_program

class ScanProgramFixture : public ProgramRunFixture {
 protected:
  // The sample under the probe before the start (the simulated microscope
  // starts afresh in the child).
  SampleModel_SECMSim sample{};
  // A protocol file's text, made the configured protocol file (none when empty).
  std::string protocols;

  // The scratch heap that the program's start makes and its shutdown frees,
  // made again for as long as the object lives: the data file read back in
  // the child after the shutdown gets the display's trace buffer for its
  // traces' Y ranges from it, as File > Open Read Only gets it in the
  // running program.
  struct StartScratch {
    StartScratch() { AllocateScratch_SetupProcs(); }
    ~StartScratch() { Shutdown_SetupProcs(); }
    StartScratch(const StartScratch&) = delete;
    StartScratch& operator=(const StartScratch&) = delete;
  };

  // Runs steps after the start (data file made, storing on), quits, and
  // hands the data file to check; everything noted comes back.
  std::vector<std::string> Record(std::vector<Step> steps, std::function<void(StoredFile&)> check) {
    const std::vector<std::string> seen = RunInChild([&] {
      setenv("GALVORA_SIMULATE_SECM", "1", 1);
      Simulate_MaxApi(true);
      Reset_SECMSim();
      SetSample_SECMSim(sample);
      // `make run`'s configuration with the simulated microscope: the
      // microscope switched on, the test's folder its common folder, which
      // holds the simulated microscope's "Tipmira.config".
      WriteConfiguration();
      Note("microscope " + std::to_string(Settings_Setup.SECM) + " " +
           std::to_string(std::string(Settings_Setup.CommonPath) == tmp) + " " +
           std::to_string(temp_folder::Slurp(tmp + "Tipmira.config").size()));
      if (!protocols.empty()) {
        temp_folder::Put(tmp + "Scan.pro", protocols);
        Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C((tmp + "Scan.pro").c_str()));
      }
      StoreConfiguration();
      script = {
          NoDataFileAtStart,
          [] { return Choose(FileMenu_ModMenus, "New..."); },
          [] {
            scan_program::datPath = CurrTree_TreeTools.FilePath;
            if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
            return true;
          },
      };
      for (Step& s : steps) script.push_back(std::move(s));
      script.push_back([] {
        for (const std::string& t : AlertTexts()) Note("alert " + t);
        Quit();
        return true;
      });
      Run();
      if (scan_program::datPath.empty()) return;
      const StartScratch scratch;
      StoredFile f(scan_program::datPath);
      Note("opened " + std::to_string(f.opened()));
      if (f.opened()) check(f);
    });
    // The configuration switched the microscope on in the folder that holds
    // the whole "Tipmira.config".
    EXPECT_TRUE(HasLine(seen, "microscope 1 1 504")) << All(seen);
    return seen;
  }
  static std::string All(const std::vector<std::string>& seen) {
    std::string s;
    for (const std::string& l : seen) s += l + "\n";
    return s;
  }
};
