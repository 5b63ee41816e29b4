// The configuration file: its checksum, line forms, round trips, the reader's
// rules, old files, and damaged files that must change nothing.
#include <bit>
#include <functional>

#include "ConfigFixture.h"

namespace {

class SetupFileTest : public ConfigFixture {};

// A section of another part: one key, kept aside and put back with the record.
int32_t sectionValue = 0;
int32_t sectionKept = 0;
bool ProcessSection(bool) {
  ProcessInt32_TextFile("PulsedValue", sectionValue);
  return true;
}
void KeepSection(bool restore) {
  if (restore) sectionValue = sectionKept;
  else sectionKept = sectionValue;
}

// The sum is taken over the file's bytes in machine byte order, so the fixed expected value below
// holds only on little-endian machines.
TEST_F(SetupFileTest, ChecksumOfTwoLinesOnALittleEndianMachine) {
  if (std::endian::native != std::endian::little) GTEST_SKIP() << "the sum is taken in machine byte order";
  temp_folder::Put(P("two.set"), "ShownTraces 16\nStoreOnExit  TRUE\n");
  IOHandle file;
  ASSERT_TRUE(Open_IOBytes(StrIn::C(P("two.set").c_str()), nullptr, IORead, file));
  EXPECT_EQ(ComputeCRC_TextFile(file), 653908458u);
  Close_IOBytes(file);
}

// Writes a default record, checks the fixed header and some value forms, then reads it back and
// writes it again; the record and the file must both come out byte-identical.
TEST_F(SetupFileTest, DefaultsReadBackFieldByFieldAndRewriteByteIdentical) {
  ProgramSettings& s = Settings_Setup;
  s.ZapDur = 1.0;
  s.ZapAmpl = -0.12;
  // The four bytes include 0x00 and 0xFF, so the GLPParams text encoding is tested at both ends of
  // the byte range.
  const uint8_t glp[4] = {0xA5, 0x00, 0xFF, 0x12};
  std::memcpy(s.GLPParams, glp, 4);
  ASSERT_TRUE(Write(P("a.set")));
  const std::string written = Record();

  const std::vector<std::string> lines = Lines(P("a.set"));
  // The header lines come first and in this order; the name and version come from the fixture's
  // Galvora and v0.1 strings.
  const char* header[] = {"CONFIGURATION \"Galvora\"", "ProgramVersion \"v0.1, 12-Dec-2026\"", "FileVersion 949",
                          "NextMBBufferSize 16", "IsLittleEndian  TRUE", "NeverStored  TRUE", "FileOS 2",
                          "ShownTraces 16"};
  for (std::size_t i = 0; i < std::size(header); ++i) EXPECT_EQ(lines[i], header[i]);
  EXPECT_EQ(LineOf(lines, "StoreOnExit"), "StoreOnExit  TRUE");
  EXPECT_EQ(LineOf(lines, "ZapDur"), "ZapDur  1.000000000E+00");
  EXPECT_EQ(LineOf(lines, "ZapAmpl"), "ZapAmpl -1.200000000E-01");
  EXPECT_EQ(LineOf(lines, "GLPParams1").substr(0, 20), "GLPParams1 \"%*  //\"!");
  // The line is exactly the key, a blank and two quotes plus 64 encoded characters.
  EXPECT_EQ(LineOf(lines, "GLPParams64").size(), std::string("GLPParams64 \"\"").size() + 64);
  EXPECT_EQ(LineOf(lines, "WindowSwitch8").substr(0, 14), "WindowSwitch8 ");
  EXPECT_EQ(lines.back().substr(0, 4), "CRC ");
  EXPECT_EQ(lines.back(), "CRC " + std::to_string(s.CRC));

  InitSettings_SetupProcs(false);
  // 3 differs from what was written, so the read must overwrite it for the records to match.
  s.ShownTraces = 3;
  bool defaultsSet = false;
  ASSERT_TRUE(Read(P("a.set"), defaultsSet));
  EXPECT_TRUE(defaultsSet);
  EXPECT_TRUE(Record() == written) << "differs at " << Differences(Record(), written);
  // The reader writes nothing to the Notebook when no key is missing.
  EXPECT_TRUE(notebook.empty());  // no key missing

  ASSERT_TRUE(Write(P("b.set")));
  EXPECT_EQ(temp_folder::Slurp(P("a.set")), temp_folder::Slurp(P("b.set")));
}

// Covers values with special text forms and texts filled to their full length (31, 255 and 79
// characters), all of which must read back into the identical record.
TEST_F(SetupFileTest, SpecialValueFormsAndFullLengthTextsReadBack) {
  ProgramSettings& s = Settings_Setup;
  s.ASCIISeparator[0] = '\t';
  s.ASCIISeparator[1] = ' ';
  s.ActiveAmpl = 4;
  s.OldAmpl = 0;
  s.ADBoard = 3;
  s.AmplVersion = 'P';
  // WDescr{100, 10, 300, 400, 4, 9} is written as "10, 300, 400, 100, 4, 9", with the first field
  // moved to fourth place.
  s.NotebookWDescr = WDescr{100, 10, 300, 400, 4, 9};
  s.PrinterParams.Margin[2] = 0.125;
  s.PrinterParams.PrintComment = false;
  DacChannel& d = s.DacTheo[2];
  Assign_Strings(d.Name, StrIn::C(std::string(31, 'N').c_str()));
  Assign_Strings(d.Unit, "mV/cm2");
  d.Mode = 1;
  Assign_Strings(d.LookupTable, "table.txt");
  ChannelParam& a = s.AdcTheo[5];
  Assign_Strings(a.LookupTable, StrIn::C(std::string(255, 'L').c_str()));
  Assign_Strings(a.Unit, "1234567");
  a.Show = true;
  a.Source = AmplifierSource_Setup;
  a.Value = a.StoredValue = -2.5e-12;
  Assign_Strings(s.Username, StrIn::C(std::string(79, 'u').c_str()));
  // 0xFFFF is written as -1, as checked at Graph3D below.
  s.Graph3D = 0xFFFF;
  s.TcKind[36] = -3;
  ASSERT_TRUE(Write(P("s.set")));
  const std::string written = Record();
  const std::vector<std::string> lines = Lines(P("s.set"));
  EXPECT_EQ(LineOf(lines, "ASCIISeparator"), "ASCIISeparator HT, \" \"");
  EXPECT_EQ(LineOf(lines, "ActiveAmpl"), "ActiveAmpl \"StatoK\"");
  EXPECT_EQ(LineOf(lines, "OldAmpl"), "OldAmpl \"\"");
  EXPECT_EQ(LineOf(lines, "ADBoard"), "ADBoard \"Loxar D\"");
  EXPECT_EQ(LineOf(lines, "NotebookWDescr"), "NotebookWDescr 10, 300, 400, 100, 4, 9");
  EXPECT_EQ(LineOf(lines, "PrinterParams"), "PrinterParams  1.00E-01,  4.00E-02,  1.25E-01,  4.00E-02, 3, 1, 1, 0");
  EXPECT_EQ(LineOf(lines, "DacTheo3"),
            "DacTheo3 \"" + std::string(31, 'N') + "\", \"mV/cm2\",  1.000000000E+00,  0.000000000E+00, 1, \"table.txt\"");
  EXPECT_EQ(LineOf(lines, "Graph3D"), "Graph3D -1");

  InitSettings_SetupProcs(false);
  ASSERT_TRUE(Read(P("s.set")));
  EXPECT_TRUE(Record() == written) << "differs at " << Differences(Record(), written);
  EXPECT_EQ(s.ASCIISeparator[0], '\t');
  EXPECT_EQ(s.AdcTheo[5].LookupTable, std::string(255, 'L'));
}

// Reader rules: amplifier and board names match regardless of case, short DacTheo lines fill in
// defaults, and missing keys are counted.
TEST_F(SetupFileTest, ReaderRulesForNamesShortLinesAndMissingKeys) {
  ASSERT_TRUE(Write(P("r.set")));
  struct Case {
    const char* key;
    const char* line;
    std::function<void()> check;
  } cases[] = {
      {"ActiveAmpl", "ActiveAmpl \"statok\"", [] { EXPECT_EQ(Settings_Setup.ActiveAmpl, 4); }},
      {"ActiveAmpl", "ActiveAmpl \"Undefined\"", [] { EXPECT_EQ(Settings_Setup.ActiveAmpl, 10); }},
      {"ADBoard", "ADBoard \"loxar h\"", [] { EXPECT_EQ(Settings_Setup.ADBoard, 2); }},
      {"DacTheo1", "DacTheo1 \"Out\", \"V\",  2.000000000E+00,  0.000000000E+00",
       [] {
         const DacChannel& d = Settings_Setup.DacTheo[0];
         EXPECT_EQ(d.Mode, 0);
         EXPECT_STREQ(d.LookupTable, "");
         EXPECT_EQ(d.Scale, 2.0);
       }},
      {"DacTheo2", "DacTheo2 \"Out\", \"V\",  1.0E+00,  0.0E+00, 1, \"\"",
       [] { EXPECT_EQ(Settings_Setup.DacTheo[1].Mode, 0); }},  // no table: scale and offset
      {"ASCIISeparator", "ASCIISeparator \";\", \"\"", [] {
         EXPECT_EQ(Settings_Setup.ASCIISeparator[0], ';');
         EXPECT_EQ(Settings_Setup.ASCIISeparator[1], '\0');
       }},
  };
  // Each case starts from a fresh copy of r.set, so edits never accumulate; Edit also sets CRC 0,
  // which is accepted outside GLP mode.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    temp_folder::Put(P("c.set"), temp_folder::Slurp(P("r.set")));
    Edit(P("c.set"), c.key, c.line);
    ASSERT_TRUE(Read(P("c.set")));
    c.check();
  }

  // Missing lines keep their value and are reported as new parameters.
  temp_folder::Put(P("m.set"), temp_folder::Slurp(P("r.set")));
  // Removing the three lines still lets the read succeed; the fields keep the values they had
  // before the read.
  for (const char* key : {"ActiveAmpl", "OldAmpl", "ADBoard"}) Edit(P("m.set"), key, "");
  notebook.clear();
  ASSERT_TRUE(Read(P("m.set")));
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 10);
  EXPECT_EQ(Settings_Setup.ADBoard, 0);
  ASSERT_FALSE(notebook.empty());
  // The count 3 matches the three removed keys, and the first report names the first of them in
  // file order.
  EXPECT_EQ(notebook.back(), "Configuration file successfully loaded, 3 new parameter(s) added.");
  EXPECT_EQ(notebook.front(), "\"ActiveAmpl\" not found.");

  temp_folder::Put(P("o.set"), temp_folder::Slurp(P("r.set")));
  // A file without FileOS is also read and counted as one new parameter.
  Edit(P("o.set"), "FileOS", "");
  notebook.clear();
  ASSERT_TRUE(Read(P("o.set")));
  ASSERT_FALSE(notebook.empty());
  EXPECT_EQ(notebook.back(), "Configuration file successfully loaded, 1 new parameter(s) added.");
}

// Each kind of damage must make the read fail with its own alert text and leave both the record
// and the extra section untouched.
TEST_F(SetupFileTest, DamagedFilesGiveTheirMessageAndChangeNothing) {
  // Registers the section so the written file carries a PulsedValue line, as checked at 488; it is
  // unregistered at the end of the test.
  Sections_SetupFile[ShowPulsed_Section] = {ProcessSection, KeepSection};
  sectionValue = 5;
  ASSERT_TRUE(Write(P("good.set")));
  ASSERT_NE(LineOf(Lines(P("good.set")), "PulsedValue"), "");
  const std::string good = temp_folder::Slurp(P("good.set"));
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    const char* message;
  } cases[] = {
      {"another program", [](const std::string& p) { Edit(p, "CONFIGURATION", "CONFIGURATION \"Other\""); },
       "File \"x.set\" is not a correct Configuration file!"},
      {"old binary file",
       [](const std::string& p) { temp_folder::Put(p, std::string("Galvora") + std::string(60, '\0')); },
       "This is an old binary Configuration file. It can be converted with version 2x40!"},
      {"no NeverStored", [](const std::string& p) { Edit(p, "NeverStored", ""); }, "Error loading Configuration:"},
      {"truncated", [good](const std::string& p) { temp_folder::Put(p, good.substr(0, good.size() / 2)); },
       "\"CRC\" not found."},
      {"bad CRC",
       [](const std::string& p) {
         std::vector<std::string> l = Lines(p);
         l.back() = "CRC 12345";
         PutLines(p, l);
       },
       "CRC error in Configuration file."},
      {"unknown amplifier", [](const std::string& p) { Edit(p, "ActiveAmpl", "ActiveAmpl \"Nope\""); },
       "\"ActiveAmpl\": Amplifier incorrect."},
      {"unknown interface", [](const std::string& p) { Edit(p, "ADBoard", "ADBoard \"Tanq-Z\""); },
       "\"ADBoard\": ADBoard incorrect."},
      {"binhex below blank", [](const std::string& p) { Edit(p, "GLPParams3", "GLPParams3 \"  \x01 \""); },
       "\"GLPParams\": encoding error."},
      {"missing quote", [](const std::string& p) { Edit(p, "Username", "Username Nobody"); },
       "\"Username\": starting quotes not found."},
      {"bad number", [](const std::string& p) { Edit(p, "ShownTraces", "ShownTraces x"); },
       "\"ShownTraces\": encoding error."},
      {"parameter cut short", [](const std::string& p) { Edit(p, "IGain", "IGain \"\", \"Gain\", \"A\",  1.0E+00"); },
       "\"IGain\": encoding error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    temp_folder::Put(P("x.set"), good);
    c.damage(P("x.set"));
    // The record is set to non-default values (7, "kept", and 9 in the section) before each read,
    // so a refused read that wrote anything would show in the byte comparison.
    InitSettings_SetupProcs(false);
    Settings_Setup.ShownTraces = 7;
    Assign_Strings(Settings_Setup.Username, "kept");
    sectionValue = 9;
    const std::string before = Record();
    // Clears earlier alerts, so AlertTexts holds only this case's messages; "x.set" in the first
    // message is the file name used at 525.
    ClearAppeared_PModal();
    EXPECT_FALSE(Read(P("x.set")));
    EXPECT_TRUE(Record() == before) << "the record changed";
    EXPECT_EQ(sectionValue, 9);
    EXPECT_NE(AlertTexts().find(c.message), std::string::npos) << AlertTexts();
  }
  Sections_SetupFile[ShowPulsed_Section] = {};
}

// A FileVersion of 931 makes the reader number indexed keys from 1, so key n fills element n-1.
// Element 0 gets "N1", and element 15 gets "N16" from key 16.
TEST_F(SetupFileTest, OldFilesNumberIndexedKeysFromOne) {
  ProgramSettings& s = Settings_Setup;
  for (int32_t i = 0; i < kValues_Setup; ++i) Assign_Strings(s.ValueName[i], StrIn::C(("N" + std::to_string(i)).c_str()));
  for (int32_t i = 0; i < kSlots_Setup; ++i) s.TraceRGB[i] = RGBColour{uint16_t(i), 0, 0};
  ASSERT_TRUE(Write(P("v.set")));
  Edit(P("v.set"), "FileVersion", "FileVersion 931");
  InitSettings_SetupProcs(false);
  ASSERT_TRUE(Read(P("v.set")));
  EXPECT_STREQ(s.ValueName[0], "N1");
  EXPECT_STREQ(s.ValueName[15], "N16");
  // Element 16 has no key in an old file, so it gets the repaired name "Value-17".
  EXPECT_STREQ(s.ValueName[16], "Value-17");  // not in an old file: repaired as empty
  EXPECT_EQ(s.TraceRGB[0].red, 1);
  EXPECT_EQ(s.TraceRGB[16].red, 17);
  // In the old numbering, key 18 is the first trace buffer, element 33. Key 21 fills element 36.
  EXPECT_EQ(s.TraceRGB[33].red, 18);  // the first trace buffer under key number 18
  EXPECT_EQ(s.TraceRGB[36].red, 21);
  EXPECT_EQ(s.WindowSwitch[78], 3);
  EXPECT_EQ(s.WindowSwitch[79], 0);
}

// The fixture makes the temp folder the default directory, so the empty StoreDef.On file there is
// found and the writer puts CRC 0.
TEST_F(SetupFileTest, StoreDefOnWritesAZeroChecksumThatReadsBack) {
  temp_folder::Put(P("StoreDef.On"), "");
  ASSERT_TRUE(Write(P("d.set")));
  EXPECT_EQ(Lines(P("d.set")).back(), "CRC 0");
  EXPECT_TRUE(Read(P("d.set")));
  // With GLP on, the zero sum is checked like any other and the same file is refused.
  State_StimBase.GLP = true;  // GLP mode checks every sum
  EXPECT_FALSE(Read(P("d.set")));
}

// ReadBatchPath_SetupFile takes only the BatchComm keys. ShownTraces stays at 5 although the file
// holds another value.
TEST_F(SetupFileTest, BatchReaderTakesOnlyItsKeys) {
  ProgramSettings& s = Settings_Setup;
  s.BatchCommKind = 1;
  s.BatchCommSync = true;
  Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
  ASSERT_TRUE(Write(P("b.set")));
  s.BatchCommKind = 0;
  s.BatchCommSync = false;
  Clear_Strings(s.BatchCommPath);
  s.ShownTraces = 5;
  EXPECT_TRUE(ReadBatchPath_SetupFile(StrIn::C(P("b.set").c_str())));
  EXPECT_EQ(s.BatchCommKind, 1);
  EXPECT_TRUE(s.BatchCommSync);
  EXPECT_EQ(std::string(s.BatchCommPath), tmp);
  EXPECT_EQ(s.ShownTraces, 5);
  // With BatchCommKind 0 the call returns FALSE, and a file that does not exist also returns
  // FALSE.
  Edit(P("b.set"), "BatchCommKind", "BatchCommKind 0");
  EXPECT_FALSE(ReadBatchPath_SetupFile(StrIn::C(P("b.set").c_str())));
  EXPECT_FALSE(ReadBatchPath_SetupFile(StrIn::C(P("none.set").c_str())));
}

TEST(SetupFileNames, AmplifierKindsAndNames) {
  // Pairs of kind in and kind out. 0 stays 0, 1 becomes 2, 8 becomes 9, 10 becomes 1, and 9, 11
  // and 255 all become 10.
  const uint8_t fixed[][2] = {{0, 0}, {1, 2}, {8, 9}, {10, 1}, {9, 10}, {11, 10}, {255, 10}};
  for (const auto& f : fixed) {
    uint8_t kind = f[0];
    FixAmplifierKind_SetupFile(kind);
    EXPECT_EQ(kind, f[1]) << int(f[0]);
  }
  uint8_t kind = 0;
  // An empty name is accepted as kind 0. Names match regardless of case, as "STATOC4" gives 8. An
  // unknown name returns FALSE and leaves kind at 10.
  EXPECT_TRUE(NameToAmplifier_SetupFile("", 'P', kind));
  EXPECT_EQ(kind, 0);
  EXPECT_TRUE(NameToAmplifier_SetupFile("STATOC4", 'P', kind));
  EXPECT_EQ(kind, 8);
  EXPECT_FALSE(NameToAmplifier_SetupFile("StatoX", 'P', kind));
  EXPECT_EQ(kind, 10);
}

}  // namespace
