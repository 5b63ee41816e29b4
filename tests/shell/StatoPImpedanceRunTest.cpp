// Impedance spectroscopy through the whole program, headless, on the
// simulated Tanq-B with the Stato P1 head on its command port (its large
// EEPROM with the factory version and the default calibration record) and
// the run configuration, the lock-in on. The head's current monitor
// carries an outside cell driven by its cell potential in simulated time.
// The user switches the cell on in the Potentiostat window, makes a new
// data file, and runs protocols of the ".pro" file from the Protocols
// menu; the data file is read back read-only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "core/BufferText.h"
#include "control/WindowSwitch.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "datafile/DataFile.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "methods/EIS_Method.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/tanq/TanqSim.h"
#include "amplifier_front/PotBase.h"
#include "pot_window/PotWindow.h"
#include "protocols/ProtBase.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/MethodProcs.h"
#include "records/StatoTypes.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/StoredFile.h"
#include "tracewin/FileDialog.h"
#include "window/TermIO.h"

namespace {

using Complex = std::complex<double>;

// The cell: Rs 100 ohm + (Rp 10 kohm || C 100 nF); and a resistor of
// about its impedance at the highest frequency.
constexpr double kRs = 100.0, kRp = 1.0e4, kC = 1.0e-7, kResistor = 1590.0;
// The scan's frequencies: 1000 Hz down to 10 Hz, five a decade, as the
// interface's clock adjusts them.
constexpr double kFrequencies[9] = {1000.0, 560.2, 314.0, 178.3, 100.0, 56.34, 31.12, 17.78, 10.0};
constexpr char kSerial[] = "123456";

Complex CellImpedance(double f) { return kRs + kRp / (1.0 + Complex(0.0, 2.0 * M_PI * f * kRp * kC)); }

TanqSimCell Cell() {
  TanqSimCell c;
  c.rs = kRs;
  c.rm = kRp;
  c.cm = kC;
  return c;
}
TanqSimCell Resistor() {
  TanqSimCell c;
  c.rs = kRs;
  c.rm = kResistor - kRs;
  c.cm = 0.0;
  return c;
}

const char kScan[] =
    "PROTOCOL  \"EISscan\"\n"
    "REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
    "   EIS                              ( 0.000s): StartFreq= 1.0000kHz, EndFreq= 10.000Hz, Sine= 10.000mV, "
    "FreqPerDec=5, Cycles=10, Skip=2, Range\n"
    "END_REPEAT                       ( 0.000s)\n";

std::string datPath;
StatoPHeadAnalog headAnalog;
bool started = false;  // the protocol chosen last has started
int32_t cellMode = -1;
int32_t modelCell = -1;
bool phaseRange180 = false, phaseRange180Kept = false;

bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

// The mean of a stored lock-in result trace (what the analysis' "Mean"
// function of it gives); NaN without finite points.
double StoredMean(StoredFile& f, const TraceRecord* t) {
  if (!t || t->DataPoints <= 0 || t->DataFormat != 2) return NAN;
  std::vector<float> v(size_t(t->DataPoints));
  if (!ReadTraceData_DataFile(t, f.trees().DataFile, t->DataOffset, t->DataPoints, 4, v.data(),
                              SwapTrace_DataFile(t), false))
    return NAN;
  double sum = 0.0;
  int32_t n = 0;
  for (float x : v)
    if (std::isfinite(x)) {
      sum += double(x) * t->DataFactor + t->IntegerDataOffset;
      ++n;
    }
  return n > 0 ? sum / n : NAN;
}

// What a series of the scan stored: its sweeps and traces, whether its
// method text reads back into an EIS event, and the means of its lock-in
// impedance traces.
struct Measured {
  int32_t sweeps = 0, traces = 0;
  bool event = false;
  double realZ = NAN, imagZ = NAN, impZ = NAN, phase = NAN;
  // The impedance as a complex number (the lock-in's imaginary part is
  // the negative one).
  Complex z() const { return Complex(realZ, -imagZ); }
};
Measured ReadSeries(StoredFile& f, int32_t g, int32_t s) {
  Measured m;
  m.sweeps = f.SweepsIn(g, s);
  m.traces = f.TracesIn(g, s, 1);
  ProtocolEvent e{};
  SeriesRecord* series = f.Series(g, s);
  m.event = series && MethodeTagToEvent_MethodProcs(series, &e) && e.kind == EIS_EventKind;
  for (int32_t k = 1; k <= m.traces; ++k) {
    const TraceRecord* t = f.Trace(g, s, 1, k);
    const std::string label(t->TraceLabel, strnlen(t->TraceLabel, sizeof t->TraceLabel));
    double* into = label.rfind("Real(Z)", 0) == 0   ? &m.realZ
                   : label.rfind("Imag(Z)", 0) == 0 ? &m.imagZ
                   : label.rfind("Imp|Z|", 0) == 0  ? &m.impZ
                   : label.rfind("Phase", 0) == 0   ? &m.phase
                                                    : nullptr;
    if (into) *into = StoredMean(f, t);
  }
  return m;
}

// The frequencies of the analysis' Notebook rows, one per sweep.
std::vector<double> RowFrequencies(const std::vector<std::string>& notebook) {
  std::vector<double> out;
  for (const std::string& l : notebook) {
    int sweep = 0;
    double f = 0.0;
    if (std::sscanf(l.c_str(), " %d, %lf,", &sweep, &f) == 2) out.push_back(f);
  }
  return out;
}

class StatoPImpedanceRunTest : public ProgramRunFixture {
 protected:
  void TearDown() override {
    Detach_StatoPHeadSim();
    ProgramRunFixture::TearDown();
  }

  // The head with analog on the Tanq-B's command port; the interface's
  // own inputs noiseless.
  void OnTheTanqB(const StatoPHeadAnalog& analog) {
    WriteConfiguration();
    TanqSimConfig board = FromName_TanqSim("tanq-b");
    board.cell.noise = 0.0;
    Configure_TanqSim(board);
    StatoPHeadConfig head;
    head.port = 1;
    head.eeprom = true;
    head.analog = analog;
    headAnalog = analog;
    Attach_StatoPHeadSim(head);
    FactoryRecords();
    // The methods start once a process: a program run earlier in this one
    // may have left a calibration table loaded.
    InitModule_EIS_Method();
  }

  // The head as it leaves the factory: version text and the default
  // calibration record in its EEPROM, written through the register layer.
  static void FactoryRecords() {
    InitModule_StatoTypes();
    InitModule_StPSet();
    InitModule_VelnorBoards();
    InitModule_VelnorEEPROM();
    State_StatoTypes.CommandOut = 9;
    State_StatoTypes.CommandIn = 17;
    SendToHardware_StPSet = true;
    ASSERT_TRUE(InitInterface_Tanq(TanqB_BoardKind));
    ActiveBoard_StPSet(1);
    char error[256] = "";
    ASSERT_TRUE(WriteVersion_StPEEPROM(StrIn::C((std::string(kSerial) + "A").c_str()), error)) << error;
    StatoPScale record{};
    Defaults_StPScale(record);
    ASSERT_TRUE(WriteScale_StPEEPROM(record, error)) << error;
    Shutdown_Tanq();
    SendToHardware_StPSet = false;
  }

  // A protocol run from the Protocols menu, its end awaited; before it
  // the head gets cell as its outside cell, as the user connects it.
  static void Execute(const std::string& name, const TanqSimCell& cell) {
    Then([name, cell] {
      headAnalog.outsideCell = cell;
      SetAnalog_StatoPHeadSim(headAnalog);
      started = false;
      return Choose(Bar_MainMenus.ProtocolMenu, "Execute " + name);
    });
    Then([] {
      AdvanceFakeClock(0.005);
      started = started || State_StimBase.ProtocolRunning;
      return started && !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring;
    });
  }

  // A protocol run from the Protocols menu that the user stops with the
  // Control window's Stop button once stopHere holds (never: it runs to its
  // end, or ends at once); then its end awaited.
  static void ExecuteAndStop(const std::string& name, std::function<bool()> stopHere) {
    static int32_t passes = 0;
    Then([name] {
      headAnalog.outsideCell = Cell();
      SetAnalog_StatoPHeadSim(headAnalog);
      started = false;
      passes = 0;
      return Choose(Bar_MainMenus.ProtocolMenu, "Execute " + name);
    });
    Then([stopHere] {
      AdvanceFakeClock(0.005);
      started = started || State_StimBase.ProtocolRunning;
      if (started && State_StimBase.ProtocolRunning && stopHere && stopHere())
        ClickItem(Dialog_ControlDialog, Stop_ControlDialog);
      const bool idle = !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring;
      return idle && (started || ++passes > 200);
    });
  }

  // The program with the protocols of text in its ".pro" file and the
  // lock-in on (spectroscopy mode, manual correction neutral): a new data
  // file with storing on, the cell switched on from the Potentiostat
  // window's mode list, then the runs the test adds; the Notebook goes
  // into notebook.
  void Start(const std::string& text) {
    const std::string pro = tmp + "EIS.pro";
    temp_folder::Put(pro, "PROTOCOL-FILE 9\n\n" + text);
    Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
    Settings_Setup.LockInOn = true;
    Settings_Setup.LockIn.LockIn_LMode = 4;
    Settings_Setup.LockIn.LockIn_Calibration = 2;
    Settings_Setup.LockIn.LockIn_ManualPhaseShift = 0.0;
    Settings_Setup.LockIn.LockIn_ManualAttenuation = 1.0;
    StoreConfiguration();
    notebook.clear();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
        [] {
          PickEntry(Dialog_PotBase, 14, 2);  // "cell on", potentiostatic
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        [] {
          datPath = CurrTree_TreeTools.FilePath;
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          cellMode = State_StatoTypes.CellMode;
          return true;
        },
    };
  }
  void Finish() {
    Then([] {
      Flush_TermIO();
      notebook = NotebookLines();
      Quit();
      return true;
    });
    Run();
  }

  static inline std::vector<std::string> notebook;
};

// The scan of the cell, and before it the same scan of a resistor, whose
// result is the chain's own uncorrected transfer (the two monitors'
// inputs sampled in turn, their filters): each scan is a new group of nine
// one-sweep series carrying the event, at the scan's frequencies; the
// cell's "RealZ", "ImagZ", "ImpZ" and "Phase" are its impedance times that
// transfer within 1 % and 1 degree.
TEST_F(StatoPImpedanceRunTest, ScanOfACellGivesItsImpedanceTimesTheChainsTransfer) {
  StatoPHeadAnalog analog;
  analog.externalCell = true;
  OnTheTanqB(analog);
  Start(kScan);
  Execute("EISscan", Resistor());
  Execute("EISscan", Cell());
  Finish();
  EXPECT_EQ(cellMode, 0);
  EXPECT_EQ(0, QueuedAnswers_PModal());
  for (const std::string& t : AlertTexts()) EXPECT_EQ(t.rfind("Exit Galvora", 0), 0u) << t;

  // The analysis' row of each sweep: the scan's frequencies, twice.
  const std::vector<double> rows = RowFrequencies(notebook);
  ASSERT_EQ(rows.size(), 18u) << ::testing::PrintToString(notebook);
  for (size_t i = 0; i < 18; ++i) EXPECT_NEAR(rows[i], kFrequencies[i % 9], 0.005 * kFrequencies[i % 9]) << i;

  StoredFile f = ReadBack(datPath);
  ASSERT_TRUE(f.opened());
  const int32_t groups = f.Groups();
  ASSERT_GE(groups, 2);
  for (int32_t g : {groups - 1, groups}) ASSERT_EQ(f.SeriesIn(g), 9) << g;
  for (int32_t s = 1; s <= 9; ++s) {
    SCOPED_TRACE("frequency " + std::to_string(kFrequencies[s - 1]));
    const Measured r = ReadSeries(f, groups - 1, s);
    const Measured m = ReadSeries(f, groups, s);
    for (const Measured& x : {r, m}) {
      EXPECT_EQ(x.sweeps, 1);
      EXPECT_EQ(x.traces, 9);
      EXPECT_TRUE(x.event);
    }
    // The chain's transfer: near unity (the inputs sampled half an
    // interval apart lag the current by up to 1.8 degrees).
    const Complex transfer = r.z() / kResistor;
    EXPECT_NEAR(std::abs(transfer), 1.0, 0.01);
    EXPECT_NEAR(std::arg(transfer) * 180.0 / M_PI, 0.0, 2.0);
    const Complex z = CellImpedance(kFrequencies[s - 1]) * transfer;
    const double tolerance = 0.01 * std::abs(z);
    EXPECT_NEAR(m.realZ, z.real(), tolerance);
    EXPECT_NEAR(m.imagZ, -z.imag(), tolerance);
    EXPECT_NEAR(m.impZ, std::abs(z), tolerance);
    EXPECT_NEAR(m.phase, -std::arg(z) * 180.0 / M_PI, 1.0);
  }
  // At 1000 Hz the cell itself: 1590.6 ohm, 77.40 degrees.
  EXPECT_NEAR(std::abs(CellImpedance(1000.0)), 1590.6, 0.05);
  EXPECT_NEAR(-std::arg(CellImpedance(1000.0)) * 180.0 / M_PI, 77.40, 0.005);
}

const char kCalibrationScans[] =
    "PROTOCOL  \"EIScal\"\n"
    "REPEAT                           ( 0.000s): Owner=\"EIS_Calibrate\"\n"
    "   REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
    "      EIS                              ( 0.000s): StartFreq= 1.0000kHz, EndFreq= 10.000Hz, Sine= 10.000mV, "
    "FreqPerDec=5, Cycles=3, Skip=1, Table, Calib\n"
    "   END_REPEAT                       ( 0.000s)\n"
    "END_REPEAT                       ( 0.000s)\n"
    "PROTOCOL  \"EIStable\"\n"
    "REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
    "   EIS                              ( 0.000s): StartFreq= 1.0000kHz, EndFreq= 10.000Hz, Sine= 10.000mV, "
    "FreqPerDec=5, Cycles=10, Skip=2, Range, Table\n"
    "END_REPEAT                       ( 0.000s)\n";

// With a gain error and a lag of its own on every current range (each
// range a different one, so that the column of another range would not
// do) the uncorrected scan misses the cell's impedance. A calibration
// protocol over the scan's frequencies measures the ranges on the head's
// model cells and writes its ".EIS" file, a line per frequency with a pair
// per range; after the Potentiostat window's reset and the cell switched on
// again, the scan that uses the table gives the cell's impedance within
// 1 % and 1 degree.
TEST_F(StatoPImpedanceRunTest, TheCalibrationTableTakesOutTheRangesErrors) {
  StatoPHeadAnalog analog;
  analog.externalCell = true;
  for (int32_t r = 0; r < 12; ++r) {
    analog.currentRangeGain[r] = 1.0 + 0.015 * r;
    analog.currentRangeCorner[r] = 40000.0 / (r + 1);
  }
  OnTheTanqB(analog);
  Start(std::string(kScan) + kCalibrationScans);
  Execute("EISscan", Cell());
  Then([] {
    phaseRange180 = Settings_Setup.LockIn.LockIn_PhaseRange180;
    return true;
  });
  Execute("EIScal", Cell());
  // The calibration leaves the last model cell in: the Potentiostat
  // window's reset takes it out, and the cell goes on again.
  Then([] {
    phaseRange180Kept = Settings_Setup.LockIn.LockIn_PhaseRange180 == phaseRange180;
    return Choose(SwitchMenu_WindowSwitch, "Potentiostat");
  });
  Then([] {
    Press(Dialog_PotBase, 116);
    PickEntry(Dialog_PotBase, 14, 2);
    modelCell = State_StatoTypes.P.ModelCell;
    return Choose(SwitchMenu_WindowSwitch, "Control Window");
  });
  Execute("EIStable", Cell());
  Finish();
  EXPECT_EQ(cellMode, 0);
  EXPECT_EQ(modelCell, 0);
  EXPECT_TRUE(phaseRange180Kept);
  for (const std::string& t : AlertTexts()) EXPECT_EQ(t.rfind("Exit Galvora", 0), 0u) << t;

  // The file: nine lines of counter, frequency and a pair per range, each
  // number in exponent notation in ten characters and a blank.
  const std::string path = tmp + "StatoP1_USB_" + kSerial + ".EIS";
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), "EIS Calibration file stored: \"" + path + "\"."),
            notebook.end())
      << ::testing::PrintToString(notebook);
  const std::string file = temp_folder::Slurp(path);
  const std::vector<std::string> lines = Lines(file);
  ASSERT_EQ(lines.size(), 9u) << file;
  const std::regex shape("[ 0-9]{3} ( ?-?[0-9]\\.[0-9]{3}E[-+][0-9]{2} ){21}");
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
    std::vector<double> v;
    const char* c = lines[i].c_str();
    for (char* end = nullptr;; c = end) {
      const double x = std::strtod(c, &end);
      if (end == c) break;
      v.push_back(x);
    }
    ASSERT_EQ(v.size(), 2u + 2u * 10u) << lines[i];
    EXPECT_EQ(v[0], double(i + 1));
    EXPECT_NEAR(v[1], kFrequencies[i], 0.005 * kFrequencies[i]);
  }

  StoredFile f = ReadBack(datPath);
  ASSERT_TRUE(f.opened());
  // The calibration adds no group of its own.
  const int32_t groups = f.Groups();
  ASSERT_GE(groups, 2);
  ASSERT_EQ(f.SeriesIn(groups - 1), 9);
  ASSERT_EQ(f.SeriesIn(groups), 9);
  int32_t missed = 0;
  for (int32_t s = 1; s <= 9; ++s) {
    SCOPED_TRACE("frequency " + std::to_string(kFrequencies[s - 1]));
    const Complex z = CellImpedance(kFrequencies[s - 1]);
    const Measured raw = ReadSeries(f, groups - 1, s);
    if (std::fabs(raw.impZ / std::abs(z) - 1.0) > 0.01 || std::fabs(raw.phase + std::arg(z) * 180.0 / M_PI) > 1.0)
      ++missed;
    const Measured m = ReadSeries(f, groups, s);
    const double tolerance = 0.01 * std::abs(z);
    EXPECT_NEAR(m.realZ, z.real(), tolerance);
    EXPECT_NEAR(m.imagZ, -z.imag(), tolerance);
    EXPECT_NEAR(m.impZ, std::abs(z), tolerance);
    EXPECT_NEAR(m.phase, -std::arg(z) * 180.0 / M_PI, 1.0);
  }
  EXPECT_EQ(missed, 9);
}


// A ".EIS" file of lines in the calibration's own form: one line per
// frequency, each with the same phase and attenuation for all ten ranges.
std::string TableFile(const std::vector<double>& frequencies, double phase, double attenuation) {
  std::string file;
  for (size_t i = 0; i < frequencies.size(); ++i) {
    char line[400] = "";
    CalibrationLine_EIS_Method(int32_t(i + 1), frequencies[i], StrOut(line, sizeof line - 1));
    for (int32_t r = 0; r < 10; ++r) AppendCalibrationPair_EIS_Method(phase, attenuation, StrOut(line, sizeof line - 1));
    file += std::string(line) + "\n";
  }
  return file;
}

// The head's calibration file as a user may leave it: missing, empty, cut
// in its second line, with a letter in a number. Each time the scan that
// asks for the table says what is wrong and measures uncorrected, although
// the lock-in still holds the correction an earlier table left; the file
// stays as it was. A file of one good line, fewer rows than the scan has
// frequencies, corrects every frequency with that line, and keeps doing so
// when the file is damaged afterwards: the head's file is read once.
TEST_F(StatoPImpedanceRunTest, AnUnusableTableLeavesTheScanUncorrected) {
  StatoPHeadAnalog analog;
  analog.externalCell = true;
  OnTheTanqB(analog);
  const std::string path = tmp + "StatoP1_USB_" + kSerial + ".EIS";
  const std::string good = TableFile({1000.0, 560.2}, 10.0, 2.0);
  const std::string oneLine = TableFile({1000.0}, 10.0, 2.0);
  const std::string secondLine = good.substr(oneLine.size());
  struct Case {
    const char* what;
    bool exists;
    std::string file;
    const char* alert;  // the start of the alert
  };
  static const std::vector<Case> cases = {
      {"missing", false, "", "Error loading EIS Calibration file: "},
      {"empty", true, "", "Error loading EIS Calibration table: the file holds no line."},
      {"cut", true, oneLine + secondLine.substr(0, 70), "Error loading EIS Calibration table: attenuation mismatch."},
      {"letter", true, oneLine + "  2  S.602E+02" + secondLine.substr(14),
       "Error loading EIS Calibration table: frequency mismatch."},
      {"one line", true, oneLine, nullptr},
      // Damaged after it was read: the head's table is not read again.
      {"read once", true, "x\n", nullptr},
  };
  static std::vector<std::string> kept;
  kept.clear();
  Start(kCalibrationScans);
  for (const Case& c : cases) {
    Then([c, path] {
      std::remove(path.c_str());
      if (c.exists) temp_folder::Put(path, c.file);
      // What a scan with another table leaves in the lock-in.
      Settings_Setup.LockIn.LockIn_ManualPhaseShift = 10.0;
      Settings_Setup.LockIn.LockIn_ManualAttenuation = 2.0;
      return true;
    });
    Execute("EIStable", Cell());
    Then([c, path] {
      kept.push_back(!c.exists ? (temp_folder::Exists(path) ? "made" : "") : temp_folder::Slurp(path));
      return true;
    });
  }
  Finish();
  const std::vector<std::string> alerts = AlertTexts();
  std::string said;
  for (const std::string& a : alerts) said += a + "\n";
  for (const Case& c : cases) {
    if (!c.alert) continue;
    EXPECT_EQ(std::count_if(alerts.begin(), alerts.end(),
                            [&](const std::string& a) { return a.rfind(c.alert, 0) == 0; }),
              1)
        << c.what << "\n" << said;
  }
  EXPECT_TRUE(HasLine(notebook, "Error loading EIS Calibration file: \"" + path + "\".")) << said;
  EXPECT_EQ(said.find("counter encode error"), std::string::npos) << said;
  ASSERT_EQ(kept.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(kept[i], cases[i].exists ? cases[i].file : "") << cases[i].what;

  StoredFile f = ReadBack(datPath);
  ASSERT_TRUE(f.opened());
  const int32_t groups = f.Groups();
  ASSERT_GE(groups, int32_t(cases.size()));
  const int32_t first = groups - int32_t(cases.size()) + 1;
  for (size_t i = 0; i < cases.size(); ++i) {
    const int32_t g = first + int32_t(i);
    ASSERT_EQ(f.SeriesIn(g), 9) << cases[i].what;
    for (int32_t s = 1; s <= 9; ++s) {
      SCOPED_TRACE(std::string(cases[i].what) + " at " + std::to_string(kFrequencies[s - 1]));
      const Complex z = CellImpedance(kFrequencies[s - 1]);
      const double phase = -std::arg(z) * 180.0 / M_PI;
      const Measured m = ReadSeries(f, g, s);
      if (cases[i].alert) {
        // Uncorrected: the cell through the chain's near-unity transfer.
        EXPECT_NEAR(m.impZ / std::abs(z), 1.0, 0.02);
        EXPECT_NEAR(m.phase, phase, 2.5);
      } else {
        const Measured raw = ReadSeries(f, first, s);
        EXPECT_NEAR(m.impZ / raw.impZ, 2.0, 0.02);
        EXPECT_NEAR(m.phase - raw.phase, -10.0, 0.2);
      }
    }
  }
}


// The running EIS event's parameters; NIL when another event runs.
const EISParams* RunningScan() {
  ProtocolEvent* e = Event_ProtBase;
  return State_StimBase.ProtocolRunning && e && e->kind == EIS_EventKind ? &Params_ProtBase<EISParams>(e) : nullptr;
}

const char kStopsAndEnds[] =
    "PROTOCOL  \"EISslow\"\n"
    "REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
    "   EIS                              ( 0.000s): StartFreq= 50.000mHz, EndFreq= 10.000mHz, Sine= 10.000mV, "
    "FreqPerDec=5, Cycles=10, Skip=2, Range\n"
    "END_REPEAT                       ( 0.000s)\n"
    "PROTOCOL  \"EISalone\"\n"
    "REPEAT                           ( 0.000s): Owner=\"Other\"\n"
    "   REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
    "      EIS                              ( 0.000s): StartFreq= 1.0000kHz, EndFreq= 10.000Hz, Sine= 10.000mV, "
    "FreqPerDec=5, Cycles=3, Skip=1, Table, Calib\n"
    "   END_REPEAT                       ( 0.000s)\n"
    "END_REPEAT                       ( 0.000s)\n";

// Runs the user stops midway lose nothing: a calibration stopped in its
// first range writes no file, so the head's calibration stays as it was
// and corrects the next scan; a stopped scan, like the calibration, gives
// the potentiostat's automatic ranging back. A scan whose start frequency
// needs more points per cycle than the ranging before the scan samples
// ends at once without a message, and a calibration scan outside its
// range loop says so; neither adds a group.
TEST_F(StatoPImpedanceRunTest, StoppedAndImpossibleRunsLoseNothing) {
  StatoPHeadAnalog analog;
  analog.externalCell = true;
  OnTheTanqB(analog);
  const std::string path = tmp + "StatoP1_USB_" + kSerial + ".EIS";
  static std::string file;
  file = TableFile({1000.0}, 10.0, 2.0);
  static std::vector<std::string> after;
  after.clear();
  Start(std::string(kScan) + kCalibrationScans + kStopsAndEnds);
  Then([path] {
    temp_folder::Put(path, file);
    PotState_PotBase.AutoRange = true;
    return true;
  });
  ExecuteAndStop("EIScal", [] {
    const EISParams* p = RunningScan();
    return p && p->calibrationStep == 1 && p->locFreqIndex >= 3;
  });
  // As after a calibration, the Potentiostat window's reset takes the
  // model cell out, and the cell goes on again.
  Then([path] {
    // The lines measured so far stay in their buffer.
    char first[400] = "";
    if (BufferHandle lines = Lookup_Buffer("EIS_Calibrate")) Get_BufferText(lines, 1, StrOut(first, sizeof first - 1));
    after.push_back("calibration: file " + std::string(temp_folder::Slurp(path) == file ? "kept" : "changed") +
                    ", ranging " + (PotState_PotBase.AutoRange ? "on" : "off") + ", first line " + first);
    return Choose(SwitchMenu_WindowSwitch, "Potentiostat");
  });
  Then([] {
    Press(Dialog_PotBase, 116);
    PickEntry(Dialog_PotBase, 14, 2);
    PotState_PotBase.AutoRange = true;
    return Choose(SwitchMenu_WindowSwitch, "Control Window");
  });
  ExecuteAndStop("EISscan", [] {
    const EISParams* p = RunningScan();
    return p && p->locFreqIndex >= 3;
  });
  Then([] {
    after.push_back(std::string("scan: ranging ") + (PotState_PotBase.AutoRange ? "on" : "off"));
    return true;
  });
  ExecuteAndStop("EIStable", nullptr);
  ExecuteAndStop("EISslow", nullptr);
  ExecuteAndStop("EISalone", nullptr);
  Finish();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].rfind("calibration: file kept, ranging on, first line   1  1.000E+03 ", 0), 0u) << after[0];
  EXPECT_EQ(after[1], "scan: ranging on");
  EXPECT_EQ(temp_folder::Slurp(path), file);
  std::vector<std::string> alerts = AlertTexts();
  alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                              [](const std::string& a) { return a.rfind("Exit Galvora", 0) == 0; }),
               alerts.end());
  EXPECT_EQ(alerts,
            (std::vector<std::string>{"Impedance Spectroscopy: preceding REPEAT EIS_Calibration event not found."}));

  StoredFile f = ReadBack(datPath);
  ASSERT_TRUE(f.opened());
  // The stopped scan's group, then the scan with the table; the runs that
  // ended at once added none.
  const int32_t groups = f.Groups();
  ASSERT_GE(groups, 2);
  EXPECT_GE(f.SeriesIn(groups - 1), 3);
  EXPECT_LT(f.SeriesIn(groups - 1), 9);
  ASSERT_EQ(f.SeriesIn(groups), 9);
  for (int32_t s = 1; s <= 9; ++s) {
    SCOPED_TRACE("frequency " + std::to_string(kFrequencies[s - 1]));
    const Complex z = CellImpedance(kFrequencies[s - 1]);
    const Measured m = ReadSeries(f, groups, s);
    EXPECT_NEAR(m.impZ / std::abs(z), 2.0, 0.04);
    EXPECT_NEAR(m.phase, -std::arg(z) * 180.0 / M_PI - 10.0, 2.5);
  }
}

}  // namespace
