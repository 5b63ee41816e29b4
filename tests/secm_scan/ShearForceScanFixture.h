// The whole program headless as ScanProgramFixture runs it, with a
// shear-force unit in its slot of the microscope, so that the constant-
// distance control (Z tracking, approaches) works on the simulated sample.
#pragma once
#include "secm_scan/ScanProgramFixture.h"

class ShearForceScanFixture : public ScanProgramFixture {
 protected:
  std::vector<std::string> RecordWithUnit(std::vector<Step> steps, std::function<void(StoredFile&)> check) {
    return RunInChild([&] {
      setenv("GALVORA_SIMULATE_SECM", "1", 1);
      Simulate_MaxApi(true);
      Reset_SECMSim();
      SetSample_SECMSim(sample);
      // The user's instrument: the simulated microscope with a shear-force
      // unit in its slot, in the file the start reads.
      SECMHardware h;
      DefaultHardware_SECMGlobal(h);
      h.PiezoDirX = h.PiezoDirY = h.PiezoDirZ = 1;
      h.ModuleSlots[4] = 4;
      std::string image(kHardwareBytes_SECMGlobal, '\0');
      ConvertHardware_SECMGlobal(reinterpret_cast<uint8_t*>(image.data()), h, true);
      temp_folder::Put(tmp + "Tipmira.config", image);
      WriteConfiguration();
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
  }
};
