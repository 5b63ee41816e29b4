// The scan engine on the simulated microscope: the hardware layer's
// fixture (headless screen, Notebook, alerts, fake clock, "Tipmira.config"
// in a temporary folder) with the engine started afresh and its Scan window
// set up for each test; the program-wide state is put back afterwards.
#pragma once
#include "records/StatoTypes.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMScan.h"
#include "secm_instrument/SECMFixture.h"
#include "state/StimBase.h"
#include "window/ANSITerm.h"

class SECMScanFixture : public SECMFixture {
 protected:
  void SetUp() override {
    SECMFixture::SetUp();
    // The terminal heap as a whole-program test in this process left it.
    Initialize_ANSITerm();
    savedState = State_StimBase;
    savedStato = State_StatoTypes;
    State_StatoTypes.CellMode = 0;
    Microscope();
    InitModule_SECMScan();
    ASSERT_TRUE(InitDialog_SECMScan());
    SpeedAndDirection_SECMScan = 10.0;
    TakeNotebookLines();
    TakeAlertTexts();
  }
  void TearDown() override {
    Shutdown_SECMScan();
    InitModule_SECMScan();
    State_StimBase = savedState;
    State_StatoTypes = savedStato;
    TakeNotebookLines();
    SECMFixture::TearDown();
  }
  // The Scan window's list set to mode (which must be in the list).
  static void Select(uint8_t mode) {
    Controls_SECMScan.listIndex = Map_ScanMode_To_ScanMenu(mode);
    ASSERT_EQ(Map_ScanMenu_To_ScanMode(Controls_SECMScan.listIndex), mode);
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  StimBaseState savedState{};
  StatoState savedStato{};
};
