// Parameter texts of the method, light-source, camera, solution,
// solution-changer and microscope-scan kinds: event -> file-form text ->
// event, single lines read into fields, and lines that stop the reader.
#include <cmath>
#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "ProtFixture.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtMethodParams.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "records/MethodProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Pads a kind name to the 32 columns the file form gives it. The name must be at most 32
// characters long.
std::string Pad(const std::string& name) { return name + std::string(32 - name.size(), ' '); }

// Shorthand for an event's typed parameter block, used by every row below.
template <typename T>
T& P(ProtocolEvent* e) {
  return Params_ProtBase<T>(e);
}

// The texts tested here depend on program kind, amplifier mode and ShowSol. The fixture saves
// those three and sets them through Environment, which SetUp and each table row call, so a row
// that changes them cannot affect the next.
class ProtMethodTextTest : public ProtFixture {
 protected:
  void SetUp() override {
    ProtFixture::SetUp();
    savedKind = ProgramKind_StimBase;
    savedState = State_StimBase;
    savedShowSol = Settings_Setup.ShowSol;
    Environment();
  }
  void TearDown() override {
    ProgramKind_StimBase = savedKind;
    State_StimBase = savedState;
    Settings_Setup.ShowSol = savedShowSol;
    ProtFixture::TearDown();
  }
  void Environment() {
    ProgramKind_StimBase = 2;
    State_StimBase.DualChannelAmplifier = false;
    Settings_Setup.ShowSol = 0;
  }

  // Decodes the event and removes the head. In file form the head is 42 characters: the 32-column
  // name plus " ( 0.000s)", exactly as Read builds it. Otherwise the head is 6 plus the length of
  // the kind name. A line shorter than the head comes back whole in angle brackets, so a wrong
  // head shows up in the failed comparison.
  static std::string ParamText(ProtocolEvent* e, bool fileForm = true) {
    char line[256];
    DecodeEvent_ProtDecode(e, 1, 0, line, fileForm);
    const size_t head = fileForm ? 42 : 6 + std::strlen(e->kindName);
    std::string s = line;
    return s.size() >= head ? s.substr(head) : "<" + s + ">";
  }

  // Writes the kind name into a scratch event, builds a full file line from that name, the zero
  // time and the parameter text, and parses it. The parsed event is returned, and a failed parse
  // is reported as a test failure.
  ProtocolEvent* Read(EventKind kind, const std::string& params) {
    ProtocolEvent proto{};
    proto.kind = kind;
    EventToString_ProtASCII(&proto);
    ProtocolEvent* e = nullptr;
    int16_t level = 0;
    EXPECT_TRUE(Parse(Pad(proto.kindName) + " ( 0.000s)" + params, e, level, 2, false)) << params;
    return e;
  }

  ProgramKind savedKind = 2;
  StimBaseState savedState{};
  int8_t savedShowSol = 0;
};

// One round trip: make changes the defaults, text is what writing must produce, readBack is what
// writing the read event must produce, and check tests its fields.
struct Row {
  EventKind kind;
  std::function<void(ProtocolEvent*)> make;   // on the editor defaults
  const char* text;                           // the file-form parameter text
  const char* readBack;                       // its text after reading, NULL: the same
  std::function<void(ProtocolEvent*)> check;  // fields of the event read back
};

// Each row writes an event in file form, reads the text back and writes it again. readBack differs
// only where reading sets flags the first text left out, as the second square-wave row shows with
// I-diff and E-mean.
TEST_F(ProtMethodTextTest, WrittenAndReadBack) {
  const Row rows[] = {
      // SqrVoltamm
      {SqrVoltamm_EventKind, nullptr,
       ": Rate= 1.0000V/s, From=-100.00mV, To= 100.00mV, Ampl= 10.000mV, Tau= 10.000ms, Left=80%, "
       "Right=100%, I-forw, I-rev, I-diff, E-mean, Peak1=-100.00mV to 100.00mV",
       nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<SqrVoltammParams>(e);
         EXPECT_EQ(p.scanRate, 1.0);
         EXPECT_EQ(p.startPot, -0.1);
         EXPECT_EQ(p.endPot, 0.1);
         EXPECT_EQ(p.pulseAmpl, 0.01);
         EXPECT_EQ(p.tau, 0.01);
         EXPECT_EQ(p.sampleLeft, 0.8);
         EXPECT_EQ(p.sampleRight, 1.0);
         EXPECT_TRUE(p.createIforw && p.createIreverse && p.createIdiff && p.createEmean);
         EXPECT_FALSE(p.createImon || p.createEmon || p.createSeventh || p.keep);
         EXPECT_EQ(p.cycles, 1);
         EXPECT_EQ(p.analysisKind, 2);
         EXPECT_EQ(p.cursorLeft1, -0.1);
         EXPECT_EQ(p.cursorRight1, 0.1);
       }},
      {SqrVoltamm_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<SqrVoltammParams>(e);
         // 0.805 is written as Left=81% and reads back as 0.81, so this field is rounded to whole
         // percent on the way through.
         p.sampleLeft = 0.805;
         p.createSeventh = p.keep = p.relToEinit = p.alternate = true;
         p.createIforw = p.createIreverse = p.createIdiff = p.createEmean = false;
         p.cycles = 3;
         // Analysis kind 3 writes two peak ranges, the second running the other way. The default
         // kind writes only Peak1, and kind 1 in the next row writes AutoPeak instead.
         p.analysisKind = 3;
       },
       ": Rate= 1.0000V/s, From=-100.00mV, To= 100.00mV, Keep, Ampl= 10.000mV, Tau= 10.000ms, Left=81%, "
       "Right=100%, I-sub, Rel, Alt, Cycles=3, Peak1=-100.00mV to 100.00mV, Peak2= 100.00mV to-100.00mV",
       ": Rate= 1.0000V/s, From=-100.00mV, To= 100.00mV, Keep, Ampl= 10.000mV, Tau= 10.000ms, Left=81%, "
       "Right=100%, I-sub, I-diff, E-mean, Rel, Alt, Cycles=3, Peak1=-100.00mV to 100.00mV, "
       "Peak2= 100.00mV to-100.00mV",
       [](ProtocolEvent* e) {
         auto& p = P<SqrVoltammParams>(e);
         EXPECT_DOUBLE_EQ(p.sampleLeft, 0.81);
         EXPECT_TRUE(p.createSeventh && p.keep && p.relToEinit && p.alternate);
         EXPECT_TRUE(p.createIdiff && p.createEmean);
         EXPECT_EQ(p.cycles, 3);
         EXPECT_EQ(p.analysisKind, 3);
         EXPECT_EQ(p.cursorLeft2, 0.1);
       }},
      {SqrVoltamm_EventKind, [](ProtocolEvent* e) { P<SqrVoltammParams>(e).analysisKind = 1; },
       ": Rate= 1.0000V/s, From=-100.00mV, To= 100.00mV, Ampl= 10.000mV, Tau= 10.000ms, Left=80%, "
       "Right=100%, I-forw, I-rev, I-diff, E-mean, AutoPeak",
       nullptr, [](ProtocolEvent* e) { EXPECT_EQ(P<SqrVoltammParams>(e).analysisKind, 1); }},
      // OCP
      {OCP_EventKind,
       [](ProtocolEvent* e) {
         P<OCPParams>(e).duration = 60.0;
         P<OCPParams>(e).setOCP = true;
       },
       ": Duration= 60.000s, SetOCP", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<OCPParams>(e).duration, 60.0);
         EXPECT_TRUE(P<OCPParams>(e).setOCP);
       }},
      // CV
      {CV_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<CVParams>(e);
         // 0.91234 is written with four digits as 912.3mV and reads back as 0.9123.
         p.revPot2 = 0.91234;
         p.keep = true;
         p.cycles = 3;
         p.revPotIncr1 = 0.01;
         p.endCycle = true;
         p.totDuration = 42.0;
       },
       ": Start= 0.000V, Keep, Rev1=-100.0mV, Rev2= 912.3mV, Rate= 50.00mV, Cycles=3, RevInc1= 10.00mV, "
       "RevInc2= 0.000V, RateInc= 0.000V, Amin=-100.0mV, Amax= 900.0mV, Cmin= 900.0mV, Cmax=-100.0mV, "
       "EndCycle, Dur= 42.00s",
       nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<CVParams>(e);
         EXPECT_DOUBLE_EQ(p.revPot2, 0.9123);
         EXPECT_EQ(p.cycles, 3);
         EXPECT_DOUBLE_EQ(p.revPotIncr1, 0.01);
         EXPECT_TRUE(p.keep && p.endCycle && !p.useEInit && !p.autoRanging);
         EXPECT_EQ(p.totDuration, 42.0);
       }},
      {CV_EventKind,
       [](ProtocolEvent* e) {
         // UseEinit takes the place of Start and Keep in the text, so keep reads back false even
         // though it was set. Cycles at its default of 1 is not written.
         P<CVParams>(e).useEInit = P<CVParams>(e).keep = P<CVParams>(e).autoRanging = true;
         P<CVParams>(e).baseline = 1;
       },
       ": UseEinit, Rev1=-100.0mV, Rev2= 900.0mV, Rate= 50.00mV, Amin=-100.0mV, Amax= 900.0mV, "
       "Cmin= 900.0mV, Cmax=-100.0mV, Range, BCursors, Dur= 0.000s",
       nullptr,
       [](ProtocolEvent* e) {
         EXPECT_TRUE(P<CVParams>(e).useEInit);
         EXPECT_FALSE(P<CVParams>(e).keep);
         EXPECT_EQ(P<CVParams>(e).cycles, 1);
         EXPECT_TRUE(P<CVParams>(e).autoRanging);
         EXPECT_EQ(P<CVParams>(e).baseline, 1);
       }},
      // EIS, edition 2 and edition 0
      {EIS_EventKind, nullptr,
       ": StartFreq= 25.000kHz, EndFreq= 10.000Hz, Sine= 10.000mV, FreqPerDec=10, Cycles=10, Skip=2, "
       "Range, Table",
       nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<EISParams>(e);
         EXPECT_EQ(p.startFreq, 25000.0);
         EXPECT_EQ(p.freqPerDec, 10);
         EXPECT_EQ(p.skipCycles, 2);
         EXPECT_EQ(p.useTheoStim, 0);
         EXPECT_TRUE(p.autoRanging && p.calibTable && !p.calibration);
       }},
      {EIS_EventKind,
       [](ProtocolEvent* e) {
         // Defaults refilled under program kind 0 set useTheoStim, which writes TheoStim.
         // Environment restores the kind before the next row.
         ProgramKind_StimBase = 0;
         FillDefaultEvent_ProtProcs(e, EIS_EventKind, 0);
         P<EISParams>(e).calibration = true;
       },
       ": StartFreq= 25.000kHz, EndFreq= 10.000Hz, Sine= 10.000mV, FreqPerDec=10, Cycles=10, Skip=2, "
       "TheoStim, Range, Table, Calib",
       nullptr, [](ProtocolEvent* e) { EXPECT_EQ(P<EISParams>(e).useTheoStim, 1); }},
      // Thales_EIS and Thales
      {ThalesEIS_EventKind, nullptr,
       ": Set, FMin= 1.0000mHz, FMax= 10.000Hz, FStart= 100.00mHz, Ampl= 50.000mV, Steps=1, Nwl=1, Nws=1",
       nullptr, [](ProtocolEvent* e) { EXPECT_EQ(P<ThalesEISParams>(e).eventMode, 0); }},
      {ThalesEIS_EventKind,
       [](ProtocolEvent* e) {
         // Event mode 1 drops the leading Set and adds a direction word, Dir=Down for dir 1.
         P<ThalesEISParams>(e).eventMode = 1;
         P<ThalesEISParams>(e).dir = 1;
       },
       ": FMin= 1.0000mHz, FMax= 10.000Hz, FStart= 100.00mHz, Ampl= 50.000mV, Steps=1, Nwl=1, Nws=1, Dir=Down",
       nullptr,
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<ThalesEISParams>(e).eventMode, 1);
         EXPECT_EQ(P<ThalesEISParams>(e).dir, 1);
       }},
      {Thales_EventKind, [](ProtocolEvent* e) { P<ThalesParams>(e).connect = true; }, ": Connect: NO_COMMAND",
       nullptr,
       [](ProtocolEvent* e) {
         EXPECT_TRUE(P<ThalesParams>(e).connect);
         EXPECT_STREQ(P<ThalesParams>(e).command, "");
       }},
      {Thales_EventKind, [](ProtocolEvent* e) { std::strcpy(P<ThalesParams>(e).command, "Start"); },
       ": \"Start\"", nullptr,
       [](ProtocolEvent* e) {
         // A command on its own is written in quotes, and connect and disconnect read back false.
         // Connect on its own writes Connect: NO_COMMAND and reads back with an empty command.
         EXPECT_FALSE(P<ThalesParams>(e).connect || P<ThalesParams>(e).disconnect);
         EXPECT_STREQ(P<ThalesParams>(e).command, "Start");
       }},
      // Photometry
      {Photometry_EventKind, nullptr, ":", nullptr, nullptr},
      {Photometry_EventKind,
       [](ProtocolEvent* e) {
         // Each photometry value is written only when its Given flag is set, so the default event
         // writes just the colon.
         P<PhotometryParams>(e).wavelengthGiven = true;
         P<PhotometryParams>(e).wavelength = 340.0;
       },
       ":Wavel=  340.00", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_TRUE(P<PhotometryParams>(e).wavelengthGiven);
         EXPECT_FALSE(P<PhotometryParams>(e).restGiven);
         EXPECT_EQ(P<PhotometryParams>(e).wavelength, 340.0);
       }},
      {Photometry_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<PhotometryParams>(e);
         // With both openShutter and closeShutter set, only Close is written, and only
         // closeShutter reads back.
         p.setRest = p.restGiven = p.speedGiven = p.openShutter = p.closeShutter = true;
         p.restWavelength = 380.0;
         p.speed = 7;
       },
       ": SetRest,  Rest=  380.00, Speed= 7, Close", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<PhotometryParams>(e);
         EXPECT_TRUE(p.setRest && p.restGiven && p.speedGiven && p.closeShutter);
         EXPECT_FALSE(p.openShutter);
         EXPECT_EQ(p.restWavelength, 380.0);
         EXPECT_EQ(p.speed, 7);
       }},
      // Vistrel
      {Vistrel_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<VistrelParams>(e);
         // Action 2 writes neither file format, frame rate nor file name, even though they are
         // set, and the event read back has those Given flags cleared.
         p.action = 2;
         p.fileFormatGiven = p.frameRateGiven = true;
         std::strcpy(p.imageFile, "img");
       },
       ": Action= 2, ", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<VistrelParams>(e).action, 2);
         EXPECT_FALSE(P<VistrelParams>(e).fileFormatGiven || P<VistrelParams>(e).frameRateGiven);
       }},
      {Vistrel_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<VistrelParams>(e);
         p.exposureGiven = p.fileFormatGiven = true;
         p.exposure = 0.02;
         p.action = 1;
         p.fileFormat = 2;
         std::strcpy(p.imageFile, "img");
       },
       ": Exposure=  20.000m,  Action= 1,  Format= 2, File=\"img\"", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<VistrelParams>(e);
         EXPECT_TRUE(p.exposureGiven && p.fileFormatGiven);
         EXPECT_EQ(p.fileFormat, 2);
         EXPECT_STREQ(p.imageFile, "img");
       }},
      {Vistrel_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<VistrelParams>(e);
         p.frameRateGiven = true;
         p.frameRate = 10.0;
         p.action = 6;
         // Commas and quotes inside the file name are written as they stand within the outer
         // quotes, and they read back unchanged.
         std::strcpy(p.imageFile, "my clip, \"take 2\"");
       },
       ": Action= 6,  FPS=  10.000, File=\"my clip, \"take 2\"\"", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<VistrelParams>(e);
         EXPECT_TRUE(p.frameRateGiven);
         EXPECT_EQ(p.frameRate, 10.0);
         EXPECT_STREQ(p.imageFile, "my clip, \"take 2\"");
       }},
      // Solutions
      {Solutions_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<SolutionsParams>(e);
         p.internalGiven = p.markerGiven = true;
         p.internalSolution = 3;
         std::strcpy(p.markerText, "start");
       },
       ": Int=3, Set=\"start\"", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<SolutionsParams>(e);
         EXPECT_TRUE(p.internalGiven && p.markerGiven && !p.externalGiven);
         EXPECT_EQ(p.internalSolution, 3);
         EXPECT_STREQ(p.markerText, "start");
       }},
      {Solutions_EventKind,
       [](ProtocolEvent* e) {
         // ShowSol 2 with a dual-channel amplifier adds the amplifier number, written one higher
         // than stored: amplifier 1 gives Ampl=2.
         Settings_Setup.ShowSol = 2;
         State_StimBase.DualChannelAmplifier = true;
         auto& p = P<SolutionsParams>(e);
         p.externalGiven = p.markerGiven = true;
         p.externalSolution = 12;
         std::strcpy(p.markerText, "wash");
         p.amplifier = 1;
       },
       ": Ext=12, Set=\"wash\", Ampl=2", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<SolutionsParams>(e).amplifier, 1);
         EXPECT_EQ(P<SolutionsParams>(e).externalSolution, 12);
       }},
      // SolChanger
      {SolChanger_EventKind, nullptr, ": Solution=off", nullptr,
       [](ProtocolEvent* e) { EXPECT_EQ(P<SolChangerParams>(e).solution, 0); }},
      {SolChanger_EventKind,
       [](ProtocolEvent* e) {
         // Solution 0 is written as off. A marker is written only when markerGiven is set.
         P<SolChangerParams>(e).solution = 3;
         P<SolChangerParams>(e).markerGiven = true;
         std::strcpy(P<SolChangerParams>(e).markerText, "X");
       },
       ": Solution=3, Marker=\"X\"", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_EQ(P<SolChangerParams>(e).solution, 3);
         EXPECT_STREQ(P<SolChangerParams>(e).markerText, "X");
       }},
      // Tipmira
      {Tipmira_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<TipmiraParams>(e);
         p.setXx = true;
         // 0.001 m is written as 1.0000mm, and scan mode 3 is written as 2D-Scan.
         p.xx = 0.001;
         p.scanMode = 3;
       },
       ": xx= 1.0000mm, 2D-Scan", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<TipmiraParams>(e);
         EXPECT_TRUE(p.setXx && !p.setYy && !p.back);
         EXPECT_EQ(p.xx, 0.001);
         EXPECT_EQ(p.scanMode, 3);
       }},
      {Tipmira_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<TipmiraParams>(e);
         p.relative = p.setYy = p.setZ = true;
         // yy = 0.0123456 rounds to 12.346mm and reads back as 0.012346. Scan mode 12 writes
         // Fast-Matrix together with back, and back reads back set.
         p.yy = 0.0123456;
         p.z = -2e-6;
         p.scanMode = 12;
       },
       ": rel, yy= 12.346mm, z=-2.0000\xB5m, Fast-Matrix, back", nullptr,
       [](ProtocolEvent* e) {
         auto& p = P<TipmiraParams>(e);
         EXPECT_TRUE(p.relative && p.setYy && p.setZ && !p.setZz && p.back);
         EXPECT_DOUBLE_EQ(p.yy, 0.012346);
         EXPECT_EQ(p.scanMode, 12);
       }},
      {Tipmira_EventKind,
       [](ProtocolEvent* e) {
         // relative and back on their own write an empty text, and both read back cleared.
         P<TipmiraParams>(e).relative = true;
         P<TipmiraParams>(e).back = true;
       },
       "", nullptr,
       [](ProtocolEvent* e) {
         EXPECT_FALSE(P<TipmiraParams>(e).relative);
         EXPECT_FALSE(P<TipmiraParams>(e).back);
       }},
      {Tipmira_EventKind, [](ProtocolEvent* e) { P<TipmiraParams>(e).scanMode = 14; },
       ": Fast-ConstDist-Matrix", nullptr, [](ProtocolEvent* e) { EXPECT_FALSE(P<TipmiraParams>(e).back); }},
  };
  // Environment runs first because the EIS and solutions rows change program kind, amplifier or
  // ShowSol inside make.
  for (const Row& row : rows) {
    Environment();
    ProtocolEvent* e = AddEvent(Protocol_ProtBase, row.kind);
    if (row.make) row.make(e);
    SCOPED_TRACE(std::string(e->kindName) + row.text);
    EXPECT_EQ(ParamText(e), row.text);
    ProtocolEvent* back = Read(row.kind, row.text);
    if (row.check) row.check(back);
    EXPECT_EQ(ParamText(back), row.readBack ? row.readBack : row.text);
  }
  // None of the round trips writes anything to the notebook.
  EXPECT_EQ(Notebook(), std::vector<std::string>{});
}

// Writing derives back from the scan mode and stores it in the event. Under the default mode a set
// back is cleared; mode 11 sets back and writes it.
TEST_F(ProtMethodTextTest, WritingChangesWhatTheScanModeForces) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, Tipmira_EventKind);
  P<TipmiraParams>(e).back = true;
  ParamText(e);
  EXPECT_FALSE(P<TipmiraParams>(e).back);
  P<TipmiraParams>(e).scanMode = 11;
  EXPECT_EQ(ParamText(e), ": Fast3D-Scan, back");
  EXPECT_TRUE(P<TipmiraParams>(e).back);
}

// Dur= appears in the file form of a CV event but not in the other form.
TEST_F(ProtMethodTextTest, CvDurationIsInTheFileFormOnly) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, CV_EventKind);
  EXPECT_NE(ParamText(e, true).find("Dur="), std::string::npos);
  EXPECT_EQ(ParamText(e, false).find("Dur="), std::string::npos);
}

// A series' method text, stored as the methods store it (file form and its
// NUL), reads back into the event; a series without a method index, an
// index beyond the store, or no store give no event.
TEST_F(ProtMethodTextTest, SeriesMethodTextReadsBackIntoTheEvent) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, CV_EventKind);
  P<CVParams>(e).revPot2 = 0.4;
  P<CVParams>(e).cycles = 2;
  P<CVParams>(e).totDuration = 16.0;
  char line[256];
  // The method line is stored in file form, and the length passed counts its terminating NUL.
  ASSERT_TRUE(DecodeEvent_ProtDecode(e, 0, 0, line, true));
  MethodStore* store = nullptr;
  char message[256] = "";
  ASSERT_TRUE(Create_MethodProcs(store, "Methods.VR", message)) << message;
  // The lookup finds the methods store through CurrTree_TreeTools.Methods. The store is swapped in
  // here and the old one is restored before the store is shut down.
  void* const saved = CurrTree_TreeTools.Methods;
  CurrTree_TreeTools.Methods = store;
  int32_t index = 0;
  ASSERT_TRUE(AddMethod_MethodProcs(store, line, int32_t(std::strlen(line)) + 1, index, message));
  SeriesRecord series{};
  std::strcpy(series.MethodName, "CV");
  series.MethodIndex = index;
  ProtocolEvent back{};
  EXPECT_TRUE(MethodeTagToEvent_MethodProcs(&series, &back));
  EXPECT_EQ(back.kind, CV_EventKind);
  EXPECT_EQ(P<CVParams>(&back).revPot2, 0.4);
  EXPECT_EQ(P<CVParams>(&back).cycles, 2);
  EXPECT_EQ(P<CVParams>(&back).totDuration, 16.0);
  // Index 0, a negative index and the index one past the added method each give no event.
  for (int32_t bad : {0, -1, index + 1}) {
    series.MethodIndex = bad;
    EXPECT_FALSE(MethodeTagToEvent_MethodProcs(&series, &back)) << bad;
  }
  series.MethodIndex = index;
  EXPECT_FALSE(MethodeTagToEvent_MethodProcs(nullptr, &back));
  CurrTree_TreeTools.Methods = nullptr;
  EXPECT_FALSE(MethodeTagToEvent_MethodProcs(&series, &back));
  CurrTree_TreeTools.Methods = saved;
  Shutdown_MethodProcs(store);
}

// Refilling the defaults resets positions and the connect flag but keeps Tipmira's relative flag
// and Thales's command. Vistrel's defaults are 0.01 for exposure and 5.0 for frame rate.
TEST_F(ProtMethodTextTest, DefaultsKeepTheRecordsRelativeFlagAndCommand) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, Tipmira_EventKind);
  P<TipmiraParams>(e).relative = true;
  P<TipmiraParams>(e).xx = 5;
  FillDefaultEvent_ProtProcs(e, Tipmira_EventKind, 0);
  EXPECT_TRUE(P<TipmiraParams>(e).relative);
  EXPECT_EQ(P<TipmiraParams>(e).xx, 0.0);
  ProtocolEvent* t = AddEvent(Protocol_ProtBase, Thales_EventKind);
  std::strcpy(P<ThalesParams>(t).command, "Go");
  P<ThalesParams>(t).connect = true;
  FillDefaultEvent_ProtProcs(t, Thales_EventKind, 0);
  EXPECT_STREQ(P<ThalesParams>(t).command, "Go");
  EXPECT_FALSE(P<ThalesParams>(t).connect);
  ProtocolEvent* v = AddEvent(Protocol_ProtBase, Vistrel_EventKind);
  EXPECT_EQ(P<VistrelParams>(v).exposure, 0.01);
  EXPECT_EQ(P<VistrelParams>(v).frameRate, 5.0);
}

// Lines read into a zero-filled record: fallbacks and bad input.
TEST_F(ProtMethodTextTest, LinesReadIntoFields) {
  // A word where a number belongs stops the reading: the fallbacks apply.
  ProtocolEvent* e = Read(SqrVoltamm_EventKind, ": Rate=x, From=1V, Cycles=1000000, AutoPeak");
  // Rate=x stops the reading, so every later field keeps its fallback: From=1V is not read, cycles
  // is 1 and AutoPeak is not seen.
  EXPECT_EQ(P<SqrVoltammParams>(e).scanRate, 0.0);
  EXPECT_EQ(P<SqrVoltammParams>(e).startPot, 0.0);
  EXPECT_EQ(P<SqrVoltammParams>(e).cycles, 1);
  EXPECT_EQ(P<SqrVoltammParams>(e).analysisKind, 0);
  e = Read(SqrVoltamm_EventKind, ": From=NaN, Cycles=1000000, Peak1=-1mV");
  // NaN is accepted as a number and reading continues, so cycles is read as 1000000.
  EXPECT_TRUE(std::isnan(P<SqrVoltammParams>(e).startPot));
  EXPECT_EQ(P<SqrVoltammParams>(e).cycles, 1000000);
  EXPECT_EQ(P<SqrVoltammParams>(e).analysisKind, 0);  // no "to"
  // I-diff and E-mean end up set even though the line does not name them.
  EXPECT_TRUE(P<SqrVoltammParams>(e).createIdiff && P<SqrVoltammParams>(e).createEmean);

  ProtocolEvent* s = AddEvent(Protocol_ProtBase, SqrVoltamm_EventKind);
  // The out-of-range analysis kind 9 still writes a Peak2 range, and a NaN sample point is written
  // as Left=0%.
  P<SqrVoltammParams>(s).analysisKind = 9;
  P<SqrVoltammParams>(s).scanRate = NAN;
  P<SqrVoltammParams>(s).sampleLeft = NAN;
  EXPECT_NE(ParamText(s).find("Left=0%"), std::string::npos);
  EXPECT_NE(ParamText(s).find("Peak2="), std::string::npos);

  e = Read(OCP_EventKind, ": Duration=x, SetOCP");
  // Duration=x stops the reading before SetOCP is reached.
  EXPECT_FALSE(P<OCPParams>(e).setOCP);

  e = Read(CV_EventKind, ": Start=1V, Rev1=2V, Baseline_Cursors");
  // Baseline_Cursors after the start and reversal values sets baseline 1, while cycles keeps its
  // fallback of 1.
  EXPECT_EQ(P<CVParams>(e).baseline, 1);
  EXPECT_EQ(P<CVParams>(e).cycles, 1);

  // A wavelength typed without the written form's padding still lets the
  // shutter word after it be read.
  for (const char* text : {": Wavel= 340, Open", ": Wavel=340,Open", ": Wavel=  340.00, Open"}) {
    e = Read(Photometry_EventKind, text);
    EXPECT_TRUE(P<PhotometryParams>(e).wavelengthGiven) << text;
    EXPECT_EQ(P<PhotometryParams>(e).wavelength, 340.0) << text;
    EXPECT_TRUE(P<PhotometryParams>(e).openShutter) << text;
  }

  e = Read(Vistrel_EventKind, ": Exposure=x, Bin=3");
  // Unlike the square-wave reader, a bad exposure marks the exposure as given with the value 0,
  // and reading goes on to Bin=3.
  EXPECT_TRUE(P<VistrelParams>(e).exposureGiven);
  EXPECT_EQ(P<VistrelParams>(e).exposure, 0.0);
  EXPECT_EQ(P<VistrelParams>(e).binning, 3);

  e = Read(Solutions_EventKind, ": Int=2, Ampl=99");
  // Ampl=99 is not accepted and amplifier stays 0, while Int=2 is still read.
  EXPECT_EQ(P<SolutionsParams>(e).amplifier, 0);
  EXPECT_TRUE(P<SolutionsParams>(e).internalGiven);

  // z and zz are separate keys, and each sets only its own flag.
  e = Read(Tipmira_EventKind, ": z=3um");
  EXPECT_TRUE(P<TipmiraParams>(e).setZ);
  EXPECT_FALSE(P<TipmiraParams>(e).setZz);
  e = Read(Tipmira_EventKind, ": zz=3um");
  EXPECT_TRUE(P<TipmiraParams>(e).setZz);
  EXPECT_FALSE(P<TipmiraParams>(e).setZ);
  // A scan-mode word ends the reading, so the xx after it is not read.
  e = Read(Tipmira_EventKind, ": 2D-Scan, xx=1mm");
  EXPECT_EQ(P<TipmiraParams>(e).scanMode, 3);
  EXPECT_FALSE(P<TipmiraParams>(e).setXx);
  // A bad xx at the start stops the reading, so no later field is set and scan mode stays 0.
  e = Read(Tipmira_EventKind, ": xx=?, yy=1mm, Matrix, back");
  EXPECT_FALSE(P<TipmiraParams>(e).setXx || P<TipmiraParams>(e).setYy || P<TipmiraParams>(e).back);
  EXPECT_EQ(P<TipmiraParams>(e).scanMode, 0);
  e = Read(Tipmira_EventKind, ": Fast-Matrix");
  // Fast-Matrix on its own sets back, just as writing mode 12 added it above.
  EXPECT_TRUE(P<TipmiraParams>(e).back);
  Notebook();
}

// Every prefix of a full line, and the line with its numbers left out or
// not numbers, still gives an event of its kind, which can be written.
TEST_F(ProtMethodTextTest, DamagedLinesStillGiveEvents) {
  // Each kind is given many set flags, so its written text has many fields to damage.
  const std::pair<EventKind, std::function<void(ProtocolEvent*)>> kinds[] = {
      {SqrVoltamm_EventKind,
       [](ProtocolEvent* e) {
         P<SqrVoltammParams>(e).cycles = 3;
         P<SqrVoltammParams>(e).analysisKind = 3;
         P<SqrVoltammParams>(e).keep = P<SqrVoltammParams>(e).relToEinit = true;
       }},
      {OCP_EventKind, [](ProtocolEvent* e) { P<OCPParams>(e).setOCP = true; }},
      {CV_EventKind,
       [](ProtocolEvent* e) {
         P<CVParams>(e).cycles = 4;
         P<CVParams>(e).keep = P<CVParams>(e).endCycle = true;
         P<CVParams>(e).baseline = 1;
       }},
      {EIS_EventKind, nullptr},
      {ThalesEIS_EventKind, [](ProtocolEvent* e) { P<ThalesEISParams>(e).dir = 1; }},
      {Photometry_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<PhotometryParams>(e);
         p.restGiven = p.wavelengthGiven = p.setRest = p.speedGiven = p.openShutter = true;
       }},
      {Vistrel_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<VistrelParams>(e);
         p.action = 1;
         p.binningGiven = p.exposureGiven = p.fileFormatGiven = true;
         std::strcpy(p.imageFile, "a, \"b\"");
       }},
      {Solutions_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<SolutionsParams>(e);
         p.internalGiven = p.externalGiven = p.markerGiven = true;
         std::strcpy(p.markerText, "m");
       }},
      {SolChanger_EventKind,
       [](ProtocolEvent* e) {
         P<SolChangerParams>(e).solution = 2;
         P<SolChangerParams>(e).markerGiven = true;
       }},
      {Tipmira_EventKind,
       [](ProtocolEvent* e) {
         auto& p = P<TipmiraParams>(e);
         p.relative = p.setXx = p.setYy = p.setZz = p.setFf = p.setZ = true;
         p.scanMode = 12;
       }},
  };
  // Matches each written number, with its sign and decimals, and leaves unit suffixes in place.
  const std::regex number("[-+]?[0-9]+(\\.[0-9]+)?");
  for (const auto& [kind, make] : kinds) {
    ProtocolEvent* e = AddEvent(Protocol_ProtBase, kind);
    if (make) make(e);
    const std::string full = ParamText(e);
    SCOPED_TRACE(full);
    // Three damaged forms: numbers removed, numbers replaced by NaN, and numbers replaced by
    // 1e999, which overflows a double.
    std::vector<std::string> lines = {std::regex_replace(full, number, ""), std::regex_replace(full, number, "NaN"),
                                      std::regex_replace(full, number, "1e999")};
    // Adds every proper prefix, from the empty text up to one character short of the full text.
    for (size_t n = 0; n < full.size(); ++n) lines.push_back(full.substr(0, n));
    for (const std::string& line : lines) {
      ProtocolEvent* back = Read(kind, line);
      // ASSERT ends the test at the first line that gives no event, because the following lines
      // use that event.
      ASSERT_NE(back, nullptr) << line;
      EXPECT_EQ(back->kind, kind) << line;
      // The written text is not checked; the call shows only that an event read from a damaged
      // line can still be written.
      ParamText(back);
    }
  }
  Notebook();
}

}  // namespace
