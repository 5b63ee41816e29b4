// The amplifier's full self test as the operator runs it, headless: the
// Vexa layer started on the simulated Loxar H with a rack of two boards and
// a probe selector of two positions, each board's position with a probe of
// its own, the range file of the test limits in the program's folder, and
// the "Calibrate" menu installed. The operator chooses "Full Test" for all
// amplifiers, plugs the BNC cables the external-test dialog asks for,
// answers each alert as it comes, and saves and prints the protocols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../amplifier_calibration/RangeFiles.h"
#include "../daq/TanqFixture.h"
#include "../dialogs/LayerHooks.h"
#include "../window/ScreenLinesFixture.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNCalibMenu.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTestUt.h"
#include "amplifier/calibration/VxNTester.h"
#include "core/Buffer.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModMenus.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/head/VexaNHeadProbes.h"
#include "text/Printer.h"
#include "window/ANSIEvents.h"
#include "window/ANSITerm.h"
#include "window/Graphics.h"

namespace {

constexpr int32_t kBoards = 2, kPositions = 2;

// The operator's eyes on the framework's dialogs (the external-test
// dialog): looked at whenever the program waits for input.
std::function<void()> user;
void (*fakeSleep)(double) = nullptr;
double giveUp = 0;  // a run still going then is ended: no test waits forever
void SleepWithUser(double deadline) {
  if (user) user();
  if (ElapsedSeconds() > giveUp) {
    ADD_FAILURE() << "the run did not end";
    Terminate_MacEnv();
  }
  fakeSleep(deadline);
}

// Every value of a results block, with whether the probe tests (which run
// at every probe position) measure it.
template <typename F>
void EachValue(VxNMuxResults& m, VxNResults& r, F f) {
  auto transfer = [&](TransferTest& t, bool probe) {
    f(t.Gain, probe, false);
    f(t.Offset, probe, false);
    f(t.Noise, probe, false);
  };
  auto span = [&](SpanTest& t) {
    f(t.Max, false, false);
    f(t.Min, false, false);
    f(t.Offset, false, false);
    f(t.Noise, false, false);
  };
  auto filter = [&](FilterTest& t) {
    f(t.Fo, false, false);
    f(t.Q, false, false);
  };
  auto exponential = [&](ExponentialTest& t) {
    f(t.Tau, false, true);
    f(t.Amplitude, false, false);
    f(t.Base, false, false);
  };
  auto transfers = [&](TransferTest* t, int n, bool probe = false) {
    for (int i = 0; i < n; ++i) transfer(t[i], probe);
  };
  auto values = [&](TestValue* v, int n, bool probe = false) {
    for (int i = 0; i < n; ++i) f(v[i], probe, false);
  };
  transfers(m.Mux, 4);
  transfers(r.F1Transfer, 4);
  for (FilterTest& t : r.F1Response) filter(t);
  values(&r.F1Risetime.Amp, 1), values(&r.F1Risetime.y1, 1), values(&r.F1Risetime.y2, 1), values(&r.F1Risetime.y3, 1);
  span(r.ProbeOffsetDac), span(r.AltProbeOffsetDac);
  for (ExponentialTest& t : r.SlowTau) exponential(t);
  transfers(r.HFComp, 3), values(&r.HFGain, 1), transfer(r.ProbeToIMon1, false);
  transfers(r.OutputAmp, 6), transfers(r.OutputAmpFilter, 4), transfers(r.Filter2, 3);
  span(r.Clipping), transfer(r.MuxSource, false);
  for (FilterTest& t : r.F2Response) filter(t);
  transfer(r.VmonFilter, false), span(r.F2OffsetDac), transfer(r.Out1pF, false), transfer(r.Out10pF, false);
  filter(r.AutoZero);
  transfer(r.StimBuffer, false), transfers(r.StimScaling, 2), transfers(r.StimDacAndFilter, 2);
  for (FilterTest& t : r.StimFilter) filter(t);
  transfer(r.CCFeedThru, false), values(r.CCStepResponse, 2), values(&r.CCVmon, 1), values(r.CCStim, 3);
  transfers(r.CCGains, 4), values(r.CCTracking, 6);
  transfers(r.GLeak, 2), values(&r.GLeakFeedThru, 1), transfer(r.Vref, false), transfer(r.VrefX2, false);
  span(r.VpOffsetDac), values(&r.StimTo10pF, 1), transfers(r.RSeries, 4);
  for (ExponentialTest& t : r.RsCompTau) exponential(t);
  transfers(r.CFastAmp1_10pF, 5), transfers(r.CFastAmp2_10pF, 6);
  transfers(r.CFastAmp1_100pF, 5), transfers(r.CFastAmp2_100pF, 6);
  for (ExponentialTest& t : r.CFastTaus) exponential(t);
  transfers(r.CSlow, 6);
  for (ExponentialTest& t : r.GSeries) exponential(t);
  transfers(r.CSlowTo1pF, 3), transfers(r.CSlowTo10pF, 3), exponential(r.RsFactor);
  transfers(r.External, 9), transfers(r.SHTransfer, 2), span(r.SHFeedThru[0]), span(r.SHFeedThru[1]);
  transfer(r.Input10M, true), transfer(r.CMR, true);
  values(r.ProbeOffsets, 3, true), values(r.ProbeOut, 3, true);
  transfers(r.Test1pF, 3, true), transfers(r.Test10pF, 3, true);
  for (TestValue* row : {r.ProbeNoise[0], r.ProbeNoise[1], r.ProbeNoise[2]}) values(row, 4, true);
  values(r.NoiseTest, 2, true), values(r.RefGainTrim, 4, true);
}

// The range file: limits taken around what a run on the nominal rack
// measured (learned once per process, the first test that needs it).
std::string learnedRanges;

class AmplifierSelfTestRunTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    saved = {DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
             SampleCorrection_ADMeasure, TestWriteMode_ADMeasure};
    // The Vexa layer starts as the program starts it on its interface.
    InitAllModules_VxNInit();
    InitModule_TestBase();
    Configure_TanqSim(Board(TanqH_TanqSim));
    Attach_VexaNHeadSim(1, {'S', 'S'});
    AttachSelector_VexaNHeadSim(0);
    Probes();
    MapActiveBoard_VxNBase = 0;
    MaxSelectors_VxNBase = kPositions;
    temp_folder::Put(P("VxTVersion.On"), "123456S2\n");       // two boards in the rack
    temp_folder::Put(P("VexaSelector.On"), "654321A02x02\n");  // a selector for both, two probes
    char message[256];
    int32_t first = 0, last = 0;
    ASSERT_EQ(0, DoInitializeAndCheckForLife_VxNInit(message, first, last, 3, false, false, true, false, nullptr,
                                                     nullptr))
        << message;
    FinishInitialization_VxNInit(false, BoardVersion_VxNBase, FirstRackBoards_VxNBase, SecondRackBoards_VxNBase);
    ASSERT_EQ(kBoards, VxNBoards_VxNBase);
    ASSERT_EQ(kPositions, MaxSelectors_VxNBase);
    Error_VxNError = 0;
    TestWriteMode_ADMeasure = 0;
    // The windows, alerts and menus of the program, headless.
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    InstallLayers_Test();
    // The terminals' buffers anew: a whole-program test of this process
    // that ran before gave its heap back.
    ASSERT_TRUE(Initialize_ANSITerm());
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    InitModule_Protocol();
    InitModule_VxNTestGraphics();
    InitModule_VxNTester();
    InitModule_VxNAutoCal();
    LoadDefaults_VxNScale();
    NewMenuBar_PMenu(129, "Galvora");
    InitModule_ModMenus();
    InitModule_Alert();
    InitModule_InputDialog();
    InitModule_FileSelect();
    InitTesterModules_VxNCalibMenu();
    Install_VxNCalibMenu(false, nullptr, nullptr);
    Initialized_VxNBase = true;
    ASSERT_TRUE(Initialize_Graphics());
    Initialize_Printer();
    Assign_Strings(PrintFolder_Printer, StrIn::C(tmp.c_str()));
    TakeNotebookLines();
    Shown_PModal = [this](PDialog*) { Operate(); };
    ClockSource c = CurrentClockSource();
    fakeSleep = c.sleepUntil;
    c.sleepUntil = SleepWithUser;
    SetClockSource(c);
    user = [this] { AtTheExternalTest(); };
  }
  void TearDown() override {
    user = nullptr;
    ClockSource c = CurrentClockSource();
    c.sleepUntil = fakeSleep;
    SetClockSource(c);
    Shown_PModal = nullptr;
    Assign_Strings(PrintFolder_Printer, "");
    Initialized_VxNBase = false;
    ShutdownTesterModules_VxNCalibMenu();
    InitModule_Protocol();
    ClearAnswers_PModal();
    while (RootDialog_ModDialogTools.next) Shutdown_ModDialog(RootDialog_ModDialogTools.next);
    // The event reader keeps the last event's window, gone now.
    ResetState_ANSIEvents();
    ClearQueue_PEvents();
    Shutdown_PBackend();
    ForceVrefX2_VxNBase = false;
    ForceCFastHigh_VxNBase = false;
    InitModule_TestBase();
    Shutdown_VxNAD();
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
    // The measurements' timing corrections the Vexa layer set.
    DacToAdcDelay_ADMeasure = saved.delay;
    InputFilterTau_ADMeasure = saved.input;
    OutputFilterTau_ADMeasure = saved.output;
    SampleCorrection_ADMeasure = saved.sample;
    TestWriteMode_ADMeasure = saved.writeMode;
    TanqFixture::TearDown();
  }
  struct {
    double delay, input, output, sample;
    int32_t writeMode;
  } saved{};

  // ---- the rack --------------------------------------------------------------------------

  // Each board's probes: the nominal plant with every layer on the board's
  // channels (a VexaT board of a multi-board rack: board 0 with the
  // stimulus on DA 3 and its monitors on AD 5 and 6, board 1 on DA 2 and
  // AD 3 and 4), its clipping indicator on its input of the Loxar H
  // (inputs 0 and 2); change makes a board's position faulty.
  using Change = std::function<void(int32_t board, int32_t position, VexaNProbe_HeadSim&)>;
  static void Probes(const Change& change = nullptr) {
    for (int32_t b = 0; b < kBoards; ++b)
      for (int32_t p = 1; p <= kPositions; ++p) {
        VexaNProbe_HeadSim probe;
        probe.analog.muxAdc = 7;
        probe.analog.testDac = 0;
        probe.analog.stimDac = b == 0 ? 3 : 2;
        probe.analog.vmonAdc = b == 0 ? 5 : 3;
        probe.analog.imonAdc = b == 0 ? 6 : 4;
        probe.checks.clipInput = b == 0 ? 0 : 2;
        if (change) change(b, p, probe);
        SetProbe_VexaNHeadSim(b, p, probe);
      }
  }
  // The sockets of a board of this rack: the test and the external CC
  // input from DA 1, the stimulus input from DA 0, current monitor 1 to
  // AD 0, the voltage monitor and current monitor 2 to the board's pair.
  static VexaNCables_HeadSim Cabling(int32_t board) {
    VexaNCables_HeadSim c;
    c.testInput = 1;
    c.stimInput = 0;
    c.extCCInput = 1;
    c.imon1 = 0;
    c.vmon = board == 0 ? 5 : 3;
    c.imon2 = board == 0 ? 6 : 4;
    return c;
  }

  // ---- the operator ----------------------------------------------------------------------

  // At the external-test dialog: the cables it asks for, then Done.
  void AtTheExternalTest() {
    DialogRecord* d = nullptr;
    WindowNameToDialogPtr_ModDialogLoop(StrIn::C("ExternalTest"), d);
    if (d == nullptr) {
      answering = false;
      return;
    }
    if (answering) return;
    answering = true;
    ++externalDialogs;
    const int32_t board = State_VxNTypes.Board;  // the dialog's title names it
    VexaNCables_HeadSim c = Cabling(board);
    if (board == forgetStimulusCable) c.stimInput = -1;
    SetCables_VexaNHeadSim(c);
    PostKey_PEvents(13);  // Return: Done
  }
  // At each alert: the cables and the switch as it asks, then the answer
  // scripted for the first of its texts that holds a key, or the answer a
  // user gives it.
  void Operate() {
    const PModalRecord& shown = Appeared_PModal().back();
    std::string text;
    for (const std::string& t : shown.texts) text += t + "\n";
    auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
    if (has("Connect:")) {
      VexaNCables_HeadSim sampleHold;  // the test DAC's socket to AD 0
      sampleHold.sampleHold = 0;
      SetCables_VexaNHeadSim(sampleHold);
    }
    if (has("remove now all BNC-cables")) SetCables_VexaNHeadSim(VexaNCables_HeadSim{});
    if (has("10 MOhm position")) SetSwitch_VexaNHeadSim(k10MOhm_HeadSim);
    if (has("0.5 GOhm position")) SetSwitch_VexaNHeadSim(k500MOhm_HeadSim);
    if (has("shield")) SetSwitch_VexaNHeadSim(kShielded_HeadSim);
    if (has("shield") && atShield) atShield();
    for (auto& [key, answers] : script)
      if (has(key.c_str()) && !answers.empty()) {
        QueueButton_PModal(answers.front());
        answers.erase(answers.begin());
        return;
      }
    if (has("all or the active probe only:") || has("Write protocol(s) of all")) {
      QueueButton_PModal("All");
    } else if (has("Path for Protocol files to write:")) {
      Choose(tmp);
    } else if (has("Protocol file to print:")) {
      Choose(tmp + "Selftest-" + std::to_string(State_VxNTypes.Board + 1) + "_1.txt");
    } else if (has("Do you want to proceed?") || has("Do you want to print it now?")) {
      QueueButton_PModal("Yes");
    } else {
      // The re-initialisation finds no scale file on disk: go on without.
      bool repeat = false, cancel = false;
      for (const std::string& b : shown.buttons) repeat = repeat || b == "Repeat", cancel = cancel || b == "Cancel";
      if (repeat && cancel) QueueButton_PModal("Cancel");
    }
  }
  static void Choose(const std::string& path) {
    PScriptedAnswer a;
    a.item = 1;
    a.texts = {{8, path}};
    QueueAnswer_PModal(a);
  }
  void Menu(const char* item) {
    int32_t found = 0;
    for (int32_t i = 1; i <= CountItems_ModMenus(Menu_VxNCalibMenu) && found == 0; ++i) {
      char t[80];
      GetItemText_ModMenus(Menu_VxNCalibMenu, i, t);
      if (std::string(t) == item) found = i;
    }
    ASSERT_NE(0, found) << item;
    giveUp = ElapsedSeconds() + 3600;
    ProcessMenuCommand_ModMenus(Menu_VxNCalibMenu * 65536 + found);
  }

  // ---- what the program said -------------------------------------------------------------

  std::vector<std::string> FirstTexts() const {
    std::vector<std::string> v;
    for (const PModalRecord& r : Appeared_PModal()) v.push_back(r.texts.empty() ? r.name : r.texts[0]);
    return v;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts)
        if (t.rfind("Status of ", 0) == 0) out.push_back(t);
    return out;
  }
  static std::string File(int32_t board, int32_t position) {
    return "Selftest-" + std::to_string(board + 1) + "_" + std::to_string(position) + ".txt";
  }
  // The failed lines of a protocol.
  static std::vector<std::string> FailedLines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(text))
      if (l.find("FAILED") != std::string::npos) out.push_back(l);
    return out;
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text)
      if (c == '\n')
        out.push_back(line), line.clear();
      else
        line += c;
    if (!line.empty()) out.push_back(line);
    return out;
  }

  // ---- the range file --------------------------------------------------------------------

  std::string RangesName() const {
    char name[256] = "";
    MakeRangesName_VxNTester(StrIn::C("Selftest_"), StrOut(name));
    return name;
  }
  // Writes the range file of the limits: learned from a run of the
  // nominal rack against open limits, the first time.
  void WriteRanges() {
    if (learnedRanges.empty()) Learn();
    temp_folder::Put(RangesName(), learnedRanges);
  }
  // The range file of a block's limits; its modifications section for a
  // board with the FastCC and TrueCC options.
  void WriteRangeFile(const VxNMuxResults& mux, const VxNResults& r, const VxNHFResults& hf) {
    using namespace range_files;
    Buffering_Protocol = true;
    ASSERT_TRUE(OpenOutFile_Protocol(S("Modifications.txt")));
    Line("Modifications:");
    Line("FastCC");
    Section("CC FeedThru", &r.CCFeedThru, 1, Transfer);
    WriteLn_Protocol(), Line("CCStepResponse"), Limits(r.CCStepResponse[0]);
    Line("              "), Limits(r.CCStepResponse[1]);
    WriteLn_Protocol(), Line("CCVmon"), Gain(r.CCVmon);
    WriteLn_Protocol(), Line("CCStim"), Gain(r.CCStim[0]);
    Line("      "), Gain(r.CCStim[1]);
    Line("      "), Gain(r.CCStim[2]);
    WriteLn_Protocol(), Line("TrueCC");
    Line("HF "), Gain(r.HFGain);
    Section("CC FeedThru", &r.CCFeedThru, 1, Transfer);
    WriteLn_Protocol(), Line("CCStepResponse"), Limits(r.CCStepResponse[0]);
    Line("              "), Limits(r.CCStepResponse[1]);
    Section("CCGains", r.CCGains, 4, Transfer);
    WriteLn_Protocol(), Line("CCTrackMax 5");
    Line("CCTracking"), Limits(r.CCTracking[0]);
    for (int i = 1; i < 6; ++i) Line("          "), Limits(r.CCTracking[i]);
    WriteLn_Protocol(), Line("TestDac-S&H");
    Transfer(r.SHTransfer[0]), Transfer(r.SHTransfer[1]), Span(r.SHFeedThru[0]), Span(r.SHFeedThru[1]);
    Transfer(r.SHTransfer[1]);
    Section("ExtCCStim", &r.External[2], 1, Transfer);
    WriteLn_Protocol(), Line("VexaT-F1_100kHz_Risetime"), Risetime(r.F1Risetime);
    WriteLn_Protocol();
    Flush_Protocol();
    CloseOutFile_Protocol();
    Buffering_Protocol = false;
    RangeFileOptions o;
    o.modifications = false;
    // The rack's boards hold no C-fast table: its entries are left open.
    TestValue table[3];
    for (int i = 0; i < 3; ++i) {
      table[i] = Nominal_VxNMakeAuto[i];
      Nominal_VxNMakeAuto[i] = TestValue{0, kNoLower_Protocol, kNoUpper_Protocol};
    }
    WriteRangeFile_RangeFiles(RangesName().c_str(), mux, r, hf, o);
    for (int i = 0; i < 3; ++i) Nominal_VxNMakeAuto[i] = table[i];
    std::string text = temp_folder::Slurp(RangesName());
    const size_t at = text.find("END of SELFTEST");
    ASSERT_NE(std::string::npos, at);
    text.insert(at, temp_folder::Slurp("Modifications.txt"));
    temp_folder::Put(RangesName(), text);
  }
  void Learn() {
    VxNMuxResults mux{};
    VxNResults results{};
    VxNHFResults hf{};
    EachValue(mux, results, [](TestValue& v, bool, bool) { v = TestValue{0, kNoLower_Protocol, kNoUpper_Protocol}; });
    WriteRangeFile(mux, results, hf);
    Probes();
    Menu("Full Test");
    ASSERT_EQ(size_t(kBoards), Statuses().size()) << Joined(FirstTexts());
    // Each value's limits: around the measured values of every board at
    // its first position, and of every position for the probe tests.
    bool first = true;
    for (int32_t b = 0; b < kBoards; ++b)
      for (int32_t p = 1; p <= kPositions; ++p) {
        VxNMuxResults* m = nullptr;
        VxNResults* r = nullptr;
        VxNHFResults* h = nullptr;
        ASSERT_TRUE(SetResultsPointers_VxNTestUt(uint8_t(b), uint8_t(p), m, r, h));
        std::vector<TestValue*> into;
        EachValue(mux, results, [&](TestValue& v, bool, bool) { into.push_back(&v); });
        size_t i = 0;
        EachValue(*m, *r, [&](TestValue& v, bool probe, bool tau) {
          TestValue& limits = *into[i++];
          if (p > 1 && !probe) return;
          const double d = std::fabs(v.Value) * (tau ? 0.05 : 0.03) + (tau ? 1e-7 : 0.01);
          if (first || limits.Lower == kNoLower_Protocol) {
            limits = TestValue{v.Value, v.Value - d, v.Value + d};
          } else {
            limits.Lower = std::min(limits.Lower, v.Value - d);
            limits.Upper = std::max(limits.Upper, v.Value + d);
          }
        });
        first = false;
      }
    WriteRangeFile(mux, results, hf);
    learnedRanges = temp_folder::Slurp(RangesName());
    Fresh();
  }
  // A run leaves nothing behind for the next: the test modules shut down
  // and started again, as the program's service window does (a fresh
  // result store that reads the range file anew), the menu installed anew,
  // the dialogs' record cleared.
  void Fresh() {
    ShutdownTesterModules_VxNCalibMenu();
    InitTesterModules_VxNCalibMenu();
    Install_VxNCalibMenu(false, nullptr, nullptr);
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    script.clear();
    externalDialogs = 0;
    forgetStimulusCable = -1;
    TakeNotebookLines();
  }
  // Whether a line names an entry in capitals (beside "FAILED").
  static bool CapitalLabel(const std::string& line) {
    std::string word;
    for (char ch : line + " ") {
      if (std::isalpha(static_cast<unsigned char>(ch))) {
        word += ch;
        continue;
      }
      bool upper = word.size() >= 2 && word != "FAILED";
      for (char w : word) upper = upper && std::isupper(static_cast<unsigned char>(w));
      if (upper) return true;
      word.clear();
    }
    return false;
  }
  // The headings of a protocol under which a line failed.
  static std::set<std::string> FailedSections(const std::string& protocol) {
    std::set<std::string> out;
    std::string section;
    bool blank = true;
    for (const std::string& l : Lines(protocol)) {
      if (blank && !l.empty() && l[0] != ' ') section = l;
      blank = l.empty();
      if (l.find("FAILED") != std::string::npos) out.insert(section);
    }
    return out;
  }

  std::map<std::string, std::vector<std::string>> script;
  std::function<void()> atShield;  // what happens while the operator shields the probe
  bool answering = false;
  int32_t forgetStimulusCable = -1;  // the board whose stimulus cable the operator forgets
  int32_t externalDialogs = 0;
};

TEST_F(AmplifierSelfTestRunTest, ANominalRackPassesAndItsFourProtocolsHoldEverySection) {
  WriteRanges();
  Probes();
  Menu("Full Test");
  const std::vector<std::string> texts = FirstTexts();
  EXPECT_EQ(kBoards, externalDialogs) << Joined(texts);
  const std::vector<std::string> statuses = Statuses();
  ASSERT_EQ(size_t(kBoards), statuses.size()) << Joined(texts);
  for (const std::string& status : statuses) {
    EXPECT_NE(std::string::npos, status.find("    Amplifier:     OK")) << status;
    EXPECT_NE(std::string::npos, status.find("    Probe:     OK")) << status;
    EXPECT_NE(std::string::npos, status.find("    Connections:     OK")) << status;
    EXPECT_EQ(std::string::npos, status.find("Please, print now")) << status;
  }
  EXPECT_EQ(0u, std::count(texts.begin(), texts.end(), "Do you want to print it now?"));

  Menu("Save Protocol");
  for (int32_t b = 0; b < kBoards; ++b)
    for (int32_t p = 1; p <= kPositions; ++p) {
      SCOPED_TRACE(File(b, p));
      ASSERT_TRUE(std::filesystem::exists(File(b, p))) << Joined(FirstTexts());
      const std::string protocol = temp_folder::Slurp(File(b, p));
      EXPECT_EQ(std::vector<std::string>{}, FailedLines(protocol)) << protocol;
      std::vector<const char*> sections = {"VexaN: Input10M", "CMR", "Test1pF", "Test10pF"};
      if (p == 1)
        sections.insert(sections.end(), {"Filter1 Response", "Output Amp Filter", "Clipping", "Stim Buffer", "V-ref",
                                         "CSlow", "CFastTaus", "Rs factor", "Stim Input"});
      for (const char* section : sections) EXPECT_NE(std::string::npos, protocol.find(section)) << section;
    }
}

TEST_F(AmplifierSelfTestRunTest, AFaultFailsTheEntriesMeasuringItAndIsSavedAndPrinted) {
  WriteRanges();
  struct Case {
    const char* fault;
    int32_t board, position;  // where it is
    Change change;
    bool cable;  // the operator forgets the stimulus cable of the board
    std::set<std::string> failed;  // the sections of its protocol with a failed entry
    const char* status;            // the status line that says "NOT ok"
  } cases[] = {
      {"a C-slow switch bit open", 1, 1,
       [](int32_t b, int32_t p, VexaNProbe_HeadSim& probe) {
         if (b == 1 && p == 1) probe.plant.networks.cslowSteps[1].value = 0.0;
       },
       false, {"CSlow"}, "    Amplifier:     NOT ok"},
      {"filter-1 setting 2 at half its corner", 0, 1,
       [](int32_t b, int32_t p, VexaNProbe_HeadSim& probe) {
         if (b == 0 && p == 1) probe.checks.f1Corner[2].value = probe.filters.f1Corner[2].value = 5e3;
       },
       false, {"Filter1 Response", "Output Amp Filter"}, "    Amplifier:     NOT ok"},
      {"the stimulus cable missing", 0, 1, nullptr, true, {"Dac-3 to Stim Input"}, "    Connections:     NOT ok"},
      // A fault of the probe itself, at its second position only: its
      // capacitor tests fail there and nowhere else.
      {"the second probe's 1 pF injection capacitor at half", 1, 2,
       [](int32_t b, int32_t p, VexaNProbe_HeadSim& probe) {
         if (b == 1 && p == 2) probe.plant.injCap[1].value = 0.5e-12;
       },
       false, {"Test1pF", "Test10pF"}, "    Probe:     NOT ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Fresh();
    const std::string printed = tmp + "printed-" + std::to_string(&c - cases) + "/";
    std::filesystem::create_directory(printed);
    Assign_Strings(PrintFolder_Printer, StrIn::C(printed.c_str()));
    Probes(c.change);
    if (c.cable) forgetStimulusCable = c.board;
    script["Connection test failed:"] = {"Continue"};
    for (int32_t b = 0; b < kBoards; ++b)
      for (int32_t p = 1; p <= kPositions; ++p) std::filesystem::remove(File(b, p));
    Menu("Full Test");
    const std::vector<std::string> texts = FirstTexts();
    const std::vector<std::string> statuses = Statuses();
    ASSERT_EQ(size_t(kBoards), statuses.size()) << Joined(texts);
    for (int32_t b = 0; b < kBoards; ++b) {
      const bool faulty = b == c.board;
      EXPECT_EQ(faulty, statuses[size_t(b)].find(c.status) != std::string::npos) << statuses[size_t(b)];
      size_t notOk = 0;
      for (size_t at = statuses[size_t(b)].find("NOT ok"); at != std::string::npos;
           at = statuses[size_t(b)].find("NOT ok", at + 1))
        ++notOk;
      EXPECT_EQ(faulty ? 1u : 0u, notOk) << statuses[size_t(b)];
      EXPECT_EQ(faulty, statuses[size_t(b)].find("Please, print now the protocol file(s), then keep them for the "
                                                 "service of the amplifier.") != std::string::npos);
    }
    EXPECT_EQ(1, std::count(texts.begin(), texts.end(), "Do you want to print it now?")) << Joined(texts);
    // The faulty board's protocols, saved after its status; only its
    // faulty position's holds failed entries.
    for (int32_t p = 1; p <= kPositions; ++p) {
      SCOPED_TRACE(File(c.board, p));
      ASSERT_TRUE(std::filesystem::exists(File(c.board, p))) << Joined(texts);
      const std::string protocol = temp_folder::Slurp(File(c.board, p));
      EXPECT_EQ(p == c.position ? c.failed : std::set<std::string>{}, FailedSections(protocol)) << protocol;
      for (const std::string& l : FailedLines(protocol)) EXPECT_TRUE(CapitalLabel(l)) << l;
    }
    // Printed: the faulty board's protocols, one after the other, the failed
    // lines among the printed text.
    std::vector<std::string> pdfs;
    for (const auto& e : std::filesystem::directory_iterator(printed))
      if (e.path().extension() == ".pdf") pdfs.push_back(e.path().string());
    ASSERT_EQ(size_t(kPositions), pdfs.size()) << Joined(texts);
    std::string text;
    for (const std::string& pdf : pdfs) {
      ASSERT_EQ(0, std::system(("pdftotext '" + pdf + "' '" + pdf + ".txt'").c_str()));
      text += temp_folder::Slurp(pdf + ".txt");
    }
    for (const std::string& l : FailedLines(temp_folder::Slurp(File(c.board, c.position)))) {
      std::string label = l.substr(0, l.find_first_of("0123456789-"));
      while (!label.empty() && label.back() == ' ') label.pop_back();
      while (!label.empty() && label.front() == ' ') label.erase(label.begin());
      EXPECT_NE(std::string::npos, text.find(label)) << label;
    }
    EXPECT_NE(std::string::npos, text.find("FAILED"));
  }
}

// Results the store cannot hold end the run before its first test: the
// Notebook names the failure, and the amplifier is re-initialised.
TEST_F(AmplifierSelfTestRunTest, ResultsThatCannotBeAllocatedEndTheRun) {
  WriteRanges();
  // While the operator shields the probe the system gives no more memory
  // and another heap takes every block the buffer heap still has.
  const SystemAllocProc saved = SystemAllocate_Buffer;
  BufferHandle filler = nullptr;
  atShield = [&] {
    if (filler != nullptr) return;
    SystemAllocate_Buffer = [](int64_t) -> void* { return nullptr; };
    filler = Create_Buffer("/Filler", RecordHeap_Buffer);
    ASSERT_NE(nullptr, filler);
    // (Not to the last byte: an empty heap would be set up anew, and the
    // system's refusal then ends the program.)
    for (int32_t size : {1 << 20, 1 << 16, 1 << 12})
      for (int32_t i = 0; i < 100000; ++i) {
        void* p = nullptr;
        Allocate_Buffer(filler, size, p);
        if (p == nullptr) break;
      }
  };
  Menu("Full Test");
  atShield = nullptr;
  if (filler != nullptr) Delete_Buffer(filler);
  SystemAllocate_Buffer = saved;
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "allocation error in VexaTest. ")) << Joined(lines);
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "   ... Aborted."));
  const std::vector<std::string> texts = FirstTexts();
  EXPECT_EQ(std::vector<std::string>{}, Statuses()) << Joined(texts);
  EXPECT_EQ(1, std::count(texts.begin(), texts.end(), "Amplifier re-initialized!")) << Joined(texts);
  EXPECT_EQ(externalDialogs, 0);
  EXPECT_FALSE(Terminated_MacEnv);
}

}  // namespace
