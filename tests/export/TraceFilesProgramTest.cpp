// The program started headless records one sweep; in the Replay window
// the user selects its first trace and uses the Replay menu's "Export
// Trace" in each of its four forms and "Import Trace" from ASCII and
// binary files, answering the file chooser; with a sweep selected both
// refuse. The files hold the shown samples byte for byte; an import
// replaces the stored samples, a short file changes nothing.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/IgorBinary.h"
#include "tests/export/ExportRunFixture.h"

namespace {

class TraceFilesProgramTest : public ExportRunFixture {
 protected:
  std::string Path(const char* name) const { return tmp + "/" + name; }
  void Put(const char* name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary).write(bytes.data(), long(bytes.size()));
  }
  size_t Alerts() const { return AlertTexts().size(); }
  static TraceRecord* Selected() { return CurrTree_TreeTools.Selection.Trace; }

  std::vector<float> shown;
  std::vector<int16_t> before, imported, afterShort;
  double factor = 0, offset = 0, xInterval = 0;
  std::vector<float> wanted;
  std::vector<std::string> refusals, shortMessages;
};

TEST_F(TraceFilesProgramTest, ATraceIsExportedInFourFormsAndImportedFromTwo) {
  Record(1);
  Select(3, 1);
  // A sweep is no trace: both submenus refuse.
  Then(Once([this] {
    const size_t n = Alerts();
    ChooseSub(Bar_MainMenus.ExportMenu, "as ASCII file");
    ChooseSub(Bar_MainMenus.ImportMenu, "from ASCII file");
    const std::vector<std::string> a = AlertTexts();
    refusals.assign(a.begin() + long(n), a.end());
  }));
  Select(4);
  Then(Once([this] {
    TraceRecord* t = Selected();
    ASSERT_NE(t, nullptr);
    const float* data = GetTraceData_Display(Series(), Sweep(1), t, true);
    ASSERT_NE(data, nullptr);
    shown.assign(data, data + t->LoadedPoints);
    xInterval = t->XInterval;
    before = Stored(t);
    factor = t->DataFactor;
    offset = t->IntegerDataOffset;
    AnswerChooser(Path("t.asc"));
    ChooseSub(Bar_MainMenus.ExportMenu, "as ASCII file");
    AnswerChooser(Path("t.bin"));
    ChooseSub(Bar_MainMenus.ExportMenu, "as Binary file");
    AnswerChooser(Path("t.tpl"));
    ChooseSub(Bar_MainMenus.ExportMenu, "as Stimulus Template file");
    AnswerChooser(Path("1 wave.ibw"));
    ChooseSub(Bar_MainMenus.ExportMenu, "as Igor Wave");
  }));
  // Imports: a short ASCII file and a binary file one byte short change
  // nothing; a whole ASCII file replaces the stored samples.
  Then(Once([this] {
    const int32_t n = Selected()->DataPoints;
    std::string asc, shortBin;
    for (int32_t i = 0; i < n; ++i) {
      wanted.push_back(float(((i % 40) - 20) * factor + offset));
      char line[40];
      std::snprintf(line, sizeof line, "%.9g\n", double(wanted.back()));
      asc += line;
    }
    Put("short.asc", asc.substr(0, asc.rfind('\n', asc.size() - 2) + 1));
    Put("short.bin", std::string(size_t(n) * 4 - 1, '\0'));
    Put("whole.asc", asc);
    const size_t a = Alerts();
    AnswerChooser(Path("short.asc"));
    ChooseSub(Bar_MainMenus.ImportMenu, "from ASCII file");
    AnswerChooser(Path("short.bin"));
    ChooseSub(Bar_MainMenus.ImportMenu, "from Binary file");
    const std::vector<std::string> texts = AlertTexts();
    // The choosers' texts aside, what the imports said.
    for (size_t k = a; k < texts.size(); ++k)
      if (texts[k].rfind("Select ", 0) != 0 && texts[k] != "Name:" && !texts[k].empty() && texts[k].back() != '/')
        shortMessages.push_back(texts[k]);
    afterShort = Stored(Selected());
    AnswerChooser(Path("whole.asc"));
    ChooseSub(Bar_MainMenus.ImportMenu, "from ASCII file");
    imported = Stored(Selected());
  }));
  Then(Once([] { Quit(); }));
  RunToQuit();
  ShutDown();

  EXPECT_EQ(refusals, (std::vector<std::string>{"The selection in the Replay window is not a Trace!",
                                                 "The selection in the Replay window is not a Trace!"}));
  ASSERT_FALSE(shown.empty());
  std::string asc, bin;
  for (float v : shown) {
    char line[40];
    std::snprintf(line, sizeof line, "%14.7E\n", double(v));
    asc += line;
    bin.append(reinterpret_cast<const char*>(&v), 4);
  }
  EXPECT_EQ(Slurp(Path("t.asc")), asc);
  EXPECT_EQ(Slurp(Path("t.bin")), bin);
  EXPECT_EQ(Slurp(Path("t.tpl")), bin) << "this edition writes templates unscaled";
  // The wave: version 2, 4-byte reals, the shown samples behind its header.
  const std::string w = Slurp(Path("1 wave.ibw"));
  ASSERT_EQ(w.size(), 126 + bin.size() + 16);
  EXPECT_EQ(w.substr(0, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(w.substr(126, bin.size()), bin);
  char name[32] = "1 wave";
  CheckWaveName_IgorBinary(name);
  EXPECT_NE(w.find(name), std::string::npos) << name;
  if (std::system("/usr/bin/python3 -c 'import igor.binarywave' 2>/dev/null") == 0) {
    const std::string command = "/usr/bin/python3 -c \"from igor import binarywave as b; w = b.load('" +
                                Path("1 wave.ibw") + "')['wave']; print(w['wave_header']['bname'].decode(), "
                                "len(w['wData']), repr(float(w['wData'][1])))\"";
    FILE* p = popen(command.c_str(), "r");
    char line[200] = "";
    if (p && !std::fgets(line, sizeof line, p)) line[0] = 0;
    if (p) pclose(p);
    char expected[200];
    std::snprintf(expected, sizeof expected, "%s %zu ", name, shown.size());
    EXPECT_EQ(std::string(line).rfind(expected, 0), 0u) << line;
  }

  EXPECT_EQ(shortMessages, (std::vector<std::string>{"File has fewer points than Trace",
                                                      "File has fewer points than Trace"}));
  EXPECT_EQ(afterShort, before);
  ASSERT_EQ(imported.size(), wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i)
    ASSERT_NEAR(imported[i] * factor + offset, wanted[i], std::fabs(factor) * 0.51) << i;
}

}  // namespace
