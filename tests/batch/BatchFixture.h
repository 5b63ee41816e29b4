// Batch control between a test and the module: a temporary folder as the
// program's folder (the batch files lie in it), the Notebook, a fake clock
// that the test moves on, and batch control as after the program's start.
// The test plays the other side by writing the files' bytes itself.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "batch/QZCommIO.h"
#include "core/OSLayer.h"
#include "platform/PBackend.h"
#include "protocols/ProtRunProcs.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/core/TempFolderFixture.h"
#include "tests/window/ScreenLinesFixture.h"
#include "window/TermIO.h"

class BatchFixture : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    EnterTemp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_TermIO();
    InstallFakeClock(100.0, 1.0e9);
    InitSettings_SetupProcs(false);
    // The last export's name, as at the program's start: an earlier test's
    // names a folder that is gone, and a bare export name is taken in it.
    ExportFileName_ProtRunProcs[0] = 0;
    State_StimBase.ControlStatus = 0;
    State_StimBase.BatchActive = false;
    InitModules_QZComm();
    Services_QZComm = DefaultServices_QZComm;
    TakeNotebookLines();
  }
  void TearDown() override {
    Close_QZComm();
    InitModules_QZComm();
    ExportFileName_ProtRunProcs[0] = 0;
    RemoveFakeClock();
    Shutdown_PBackend();
    TempFolderFixture::TearDown();
  }

  std::string In() const { return tmp + "VxNBatch.In"; }
  std::string Out() const { return tmp + "VxNBatch.Out"; }
  std::string OutBytes() const { return temp_folder::Slurp(Out()); }

  // A receiver (or sender) as the configuration makes it, the batch files
  // in the test's folder.
  bool StartAs(int8_t kind, bool polling, uint8_t addresses = 0, uint8_t target = 0) {
    Settings_Setup.BatchCommKind = kind;
    Settings_Setup.BatchCommPolling = polling;
    Settings_Setup.BatchCommAddresses = addresses;
    Settings_Setup.BatchCommTarget = target;
    Assign_Strings(Settings_Setup.BatchCommPath, StrIn::C(tmp.c_str()));
    State_StimBase.BatchActive = true;
    return Startup_QZComm();
  }
  // One pass of the main loop once the sleep interval has passed.
  bool Pass(double seconds = 0.2) {
    AdvanceFakeClock(seconds);
    return Process_QZComm();
  }
  // The bytes of a block as the other side writes them with LF line ends.
  static std::string Block(char sign, int32_t sig, const std::vector<std::string>& lines) {
    char head[16];
    std::snprintf(head, sizeof head, "%c%08d\n", sign, sig);
    std::string b = head;
    for (const std::string& l : lines) b += l + "\n";
    return b;
  }
  void Send(int32_t sig, const std::vector<std::string>& lines) { temp_folder::Put(In(), Block('+', sig, lines)); }
  // The lines of the out-file's block (header first), split at LF.
  std::vector<std::string> Answer() const {
    std::vector<std::string> out;
    std::string line;
    for (char c : OutBytes()) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }
  // The answer to one block of lines (header left out).
  std::vector<std::string> Ask(int32_t sig, const std::vector<std::string>& lines, double seconds = 0.2) {
    Send(sig, lines);
    Pass(seconds);
    std::vector<std::string> a = Answer();
    if (!a.empty()) a.erase(a.begin());
    return a;
  }
};
