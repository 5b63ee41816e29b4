// The "SECM_" keys of the configuration file: written in their order,
// read back, skipped with the option off, and damaged files.
#include <fstream>
#include <sstream>

#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/TextFile.h"
#include "secm_control/SECMControlFixture.h"

// Both helpers use the same file in the fixture's temporary common folder, so every Read
// overwrites what the last Write or Read left there.
class SettingsKeysTest : public SECMControlFixture {
 protected:
  std::string Path() const { return folder + "s.set"; }
  // Write creates or opens the file for reading and writing, sets the text-file variables for
  // writing, lets ProcessSettings_SECMProcs(true) write the keys and closes the file; it then
  // reads the file back as raw bytes, so the tests can search the exact text that was written.
  std::string Write() {
    IOHandle file;
    EXPECT_TRUE(Open_IOBytes(StrIn::C(Path().c_str()), nullptr, IORead | IOWrite | IOCreate, file));
    InitVariables_TextFile(file, true);
    EXPECT_TRUE(ProcessSettings_SECMProcs(true));
    Close_IOBytes(file);
    std::ifstream in(Path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Read first replaces the whole file with content, then opens it read-only and returns what
  // ProcessSettings_SECMProcs(false) reports; the file is closed before returning, whether the
  // read succeeded or not.
  bool Read(const std::string& content) {
    std::ofstream(Path(), std::ios::binary) << content;
    IOHandle file;
    EXPECT_TRUE(Open_IOBytes(StrIn::C(Path().c_str()), nullptr, IORead, file));
    InitVariables_TextFile(file, false);
    const bool ok = ProcessSettings_SECMProcs(false);
    Close_IOBytes(file);
    return ok;
  }
  // Only the first occurrence is changed. If from is absent the text comes back unchanged, and the
  // test then reads the good file instead of the damaged one.
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
};

TEST_F(SettingsKeysTest, WrittenInOrderAndReadBack) {
  SECMSettings& s = SECMSettings_SECMGlobal;
  Assign_Strings(s.medium, "KCl 0.1 M");
  s.RG_value = 12.5;
  s.SECMPosLabelling = 3;
  s.SECMSFHeight = 321;
  s.LedLight = false;
  const std::string text = Write();
  EXPECT_EQ(text.rfind("SECM_Version \"SECM_v1x0\"", 0), 0u) << text;
  const char* order[] = {"SECM_medium", "SECM_tip_diameter", "SECM_DefaultSpeed", "SECM_LedLight",
                         "SECM_SECMMotorsShow", "SECM_SECMScanLeft", "SECM_SECMCorrection", "SECM_SECMSFHeight",
                         "SECM_SECMPosRange", "SECM_SECMPosLabelling", "SECM_SECMPosOverlay"};
  // find gives each key's first position, and each position must be greater than the one before.
  // Starting from 0 also requires that the first key is not at offset 0, which holds because the
  // version line comes first.
  size_t last = 0;
  for (const char* key : order) {
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  // The copy keeps DefaultSpeed as it was written, because SetInitSettings_SECMProcs resets it
  // before the read.
  const SECMSettings written = s;
  SetInitSettings_SECMProcs();
  // The note is cleared by hand because SetInitSettings_SECMProcs keeps notes; without this line
  // the check below would pass even if the read did nothing.
  s.medium[0] = 0;
  ASSERT_TRUE(Read(text));
  EXPECT_STREQ(s.medium, "KCl 0.1 M");
  EXPECT_EQ(s.RG_value, 12.5);
  EXPECT_EQ(s.SECMPosLabelling, 3);
  EXPECT_EQ(s.SECMSFHeight, 321);
  EXPECT_FALSE(s.LedLight);
  EXPECT_EQ(s.DefaultSpeed, written.DefaultSpeed);
}

TEST_F(SettingsKeysTest, OptionOffNeitherWritesNorReads) {
  Settings_Setup.SECM = false;
  EXPECT_EQ(Write(), "");
  SECMSettings_SECMGlobal.RG_value = 3.0;
  EXPECT_TRUE(Read("SECM_RG_value   1.000000000E+01\n"));
  EXPECT_EQ(SECMSettings_SECMGlobal.RG_value, 3.0);
}

TEST_F(SettingsKeysTest, DefaultsKeepTheNotes) {
  SECMSettings& s = SECMSettings_SECMGlobal;
  Assign_Strings(s.tip_material, "Pt");
  s.DefaultSpeed = 12.0;
  s.SECMPosOverlay = false;
  // Numbers and flags return to their defaults (DefaultSpeed 12 becomes 500, overlay becomes
  // true), while the tip_material note is left as it was.
  SetInitSettings_SECMProcs();
  EXPECT_STREQ(s.tip_material, "Pt");
  EXPECT_EQ(s.DefaultSpeed, 500.0);
  EXPECT_TRUE(s.SECMPosOverlay);
  EXPECT_EQ(s.SECMScanTop, 556);
  EXPECT_EQ(s.tip_diameter, 1e-5);
}

TEST_F(SettingsKeysTest, DamagedFiles) {
  SECMSettings& s = SECMSettings_SECMGlobal;
  const std::string good = Write();
  // A missing key: its line in the Notebook, the field kept, the rest read.
  s.RG_value = 77.0;
  s.SECMScanTop = 1;
  TakeNotebookLines();
  DefaultLines_Hooks.clear();
  // The renamed key is never found. The report of this can land in the Notebook or in the hooks'
  // default lines, so both are collected before the check.
  const std::string missing = Replace(good, "SECM_RG_value", "XECM_RG_value");
  EXPECT_TRUE(Read(missing));
  EXPECT_EQ(s.RG_value, 77.0);
  // SECMScanTop returns from 1 to the written 556, which shows that reading went on past the
  // missing key.
  EXPECT_EQ(s.SECMScanTop, 556);
  std::vector<std::string> said = TakeNotebookLines();
  said.insert(said.end(), DefaultLines_Hooks.begin(), DefaultLines_Hooks.end());
  EXPECT_TRUE(Has(said, "\"SECM_RG_value\" not found.")) << Joined(said);
  // A 40-character note is cut to 23 characters.
  const std::string forty(40, 'n');
  EXPECT_TRUE(Read(Replace(good, "SECM_medium \"\"", "SECM_medium \"" + forty + "\"")));
  EXPECT_EQ(std::string(s.medium), forty.substr(0, 23));
  // A doubled key is read from its first line.
  s.SECMMotorsShow = true;
  // The FALSE line comes first, so it is the value read, even though TRUE follows it.
  EXPECT_TRUE(Read(Replace(good, "SECM_SECMMotorsShow  TRUE", "SECM_SECMMotorsShow  FALSE\nSECM_SECMMotorsShow  TRUE")));
  EXPECT_FALSE(s.SECMMotorsShow);
  // An unreadable value ends the run: the keys after it stay, FALSE.
  s.SECMScanTop = 5;
  // An unreadable boolean stops the read with false; SECMScanTop, written after LedLight, keeps
  // the value 5.
  EXPECT_FALSE(Read(Replace(good, "SECM_LedLight  TRUE", "SECM_LedLight  maybe")));
  EXPECT_EQ(s.SECMScanTop, 5);
  // No key at all: every field kept, still TRUE.
  s.SECMScanTop = 9;
  EXPECT_TRUE(Read("nothing here\n"));
  EXPECT_EQ(s.SECMScanTop, 9);
}
