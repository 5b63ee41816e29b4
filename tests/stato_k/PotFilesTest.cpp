// The state and scale files on disk: real files in the test's temporary
// folder, the alerts and file dialogs answered by script.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "StatoKFixture.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/OSLayer.h"
#include "daq/VelnorEEPROM.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "platform/head/EEPROMHeadSim.h"
#include "potentiostat/stato_k/PotFiles.h"
#include "potentiostat/stato_k/StKEEPROM.h"
#include "potentiostat/stato_k/StKInit.h"

namespace {

// Reads the whole file as bytes. A file that does not exist gives an empty vector, which is how
// the tests check that a save wrote nothing.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Replaces the file with exactly these bytes. An empty vector leaves a zero-length file, which is
// the "empty" case of the bad state files.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Builds a 256-byte page 0 for the large EEPROM: the 12-byte ID text at offset 0 and the version
// text from offset 16. strlen copies no terminator; the zeros that follow end the text.
std::vector<uint8_t> Page0(const char* version) {
  std::vector<uint8_t> page(256, 0);
  std::memcpy(page.data(), "EEPROM_Stato", 12);
  std::memcpy(page.data() + 16, version, std::strlen(version));
  return page;
}

// Every test starts headless with the alert, file-select, EEPROM and file modules initialized. No
// answers are queued and no dialogs are recorded. The scale is not taken from disk, and board 'F'
// with serial "123456" is in the live scale record and in both channel copies.
class PotFilesTest : public StatoKFixture {
 protected:
  void SetUp() override {
    StatoKFixture::SetUp();
    // Alerts and file dialogs need a backend. The headless one takes their answers from the
    // scripted queue filled by QueueButton_PModal and Choose.
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_Alert();
    InitModule_FileSelect();
    Initialize_FileSelect();
    InitModule_VelnorEEPROM();
    InitModule_PotFiles();
    // Answers are consumed in queue order, so each test queues the answers for its dialogs in the
    // order those dialogs appear.
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    ScaleFromDisk_StKInit = false;
    Clear_Strings(ScaleFileName_StKInit);
    std::remove("StatoKVersion.On");
    InitState_StKPanel();
    Letter('F');
    // The serial number is what the per-device names "ST123456.STK" and "SC123456.STK" and the
    // serial check of a loaded scale file are compared against.
    std::strcpy(Scale_StKScale.SerialNumber, "123456");
    Scale_StKScale.BoardVersion = 'F';
    // Both channel copies start equal to the live record, so a two-channel save only differs where
    // a test changes them.
    Scales_StKScale[0] = Scales_StKScale[1] = Scale_StKScale;
  }
  void TearDown() override {
    // Takes the EEPROM off the lines so the next test starts without it.
    Detach_EEPROMHeadSim();
    ClearAnswers_PModal();
    StatoKFixture::TearDown();
  }
  // The head's EEPROMs on the lines, the large one holding this version.
  static void AttachEEPROM(const char* version) {
    // Register 32 selects the chips. The chain and inputChain pass the line traffic on to the
    // Stato K head simulation so its registers keep decoding behind the EEPROM.
    EEPROMHeadConfig c = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
    c.selectRegister = 32;
    c.chain = Observe_StatoKHeadSim;
    c.inputChain = Input_StatoKHeadSim;
    Attach_EEPROMHeadSim(c);
    SetLarge_EEPROMHeadSim(0, Page0(version));
    // Kind 2 marks the large EEPROM as present. With that kind it is the scale's read target
    // unless ScaleFromDisk_StKInit is set, and it is always a write target.
    State_StatoTypes.K.EEPROMVersion = 2;
  }
  // Answers the next file dialog with this path.
  static void Choose(const std::string& path) {
    // Queue this after the answers of any alerts that come before the file dialog, as "Find" is
    // queued before the chosen path.
    PScriptedAnswer a;
    a.item = 1;
    a.texts = {{8, path}};
    QueueAnswer_PModal(a);
  }
  // Every visible text of every dialog that appeared, one line each.
  static std::vector<std::string> Texts() {
    std::vector<std::string> all;
    // Appeared does a substring search over these texts, so a message still matches when it is
    // only part of a longer text.
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) all.push_back(t);
    return all;
  }
  static bool Appeared(const std::string& text) {
    for (const std::string& t : Texts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  // Packs the state record into a buffer of the module's buffer size, then cuts it to the state
  // file size (168 bytes). Comparing two such images compares the states byte for byte.
  static std::vector<uint8_t> StateImage(const StatoState& s) {
    std::vector<uint8_t> image(kBufferSize_StKFiles, 0);
    StateToFile_StKFiles(&s, image.data(), false);
    image.resize(kStateFileSize_StKFiles);
    return image;
  }
  // The size comes from GetScaleFileSize_StKFiles, which follows the channel count: 316 bytes for
  // one channel and 640 bytes for two.
  static std::vector<uint8_t> ScaleImage(StatoKScale* scales) {
    std::vector<uint8_t> image(kBufferSize_StKFiles, 0);
    ScaleToFile_StKFiles(scales, image.data());
    image.resize(static_cast<size_t>(GetScaleFileSize_StKFiles()));
    return image;
  }
};

TEST_F(PotFilesTest, StateFileIsOneRecordInTheHostsOrderAndReadsBackTheSame) {
  State_StatoTypes.K.CurrentRange = 5;
  State_StatoTypes.EInitial = 0.125;
  // The flag starts opposite to the host, so the check after saving shows that the save writes the
  // host's own order.
  State_StatoTypes.LittleEndian = !IsLittleEndian();
  Assign_Strings(StateFileName_PotFiles, StrIn::C(P("ST123456.STK").c_str()));
  ASSERT_TRUE(SaveStateFile_PotFiles());
  const std::vector<uint8_t> bytes = ReadBytes(P("ST123456.STK"));
  // The file holds exactly the packed record, with no header or padding.
  EXPECT_EQ(StateImage(State_StatoTypes), bytes);
  ASSERT_EQ(168u, bytes.size());
  EXPECT_EQ(IsLittleEndian() ? 1 : 0, State_StatoTypes.LittleEndian);
  const StatoState saved = State_StatoTypes;
  // Changes the live state so that the load is seen to restore the saved values.
  State_StatoTypes.K.CurrentRange = 1;
  State_StatoTypes.EInitial = 0.0;
  ASSERT_TRUE(LoadStateFile_PotFiles(true, true));
  EXPECT_EQ(StateImage(saved), StateImage(State_StatoTypes));
  EXPECT_EQ(5, State_StatoTypes.K.CurrentRange);
  // A good file loads without any dialog.
  EXPECT_TRUE(Appeared_PModal().empty());
}

TEST_F(PotFilesTest, BadStateFilesAskToFindTheRightOne) {
  const std::vector<uint8_t> good = StateImage(State_StatoTypes);
  std::vector<uint8_t> statoP = good;
  // Puts the other product's 7-character magic and its terminator over the 8-byte magic.
  std::memcpy(statoP.data(), "SPSTATE", 8);
  StatoState other = State_StatoTypes;
  // A record whose version field the loader rejects.
  other.Version = 901;
  const std::vector<uint8_t> newer = StateImage(other);
  // One byte over and one byte under 168 bytes, to show the size must match exactly.
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"169 bytes", longer, "Error loading \"ST123456.STK\" file!"},
      {"167 bytes", shorter, "Error loading \"ST123456.STK\" file!"},
      {"empty", {}, "Error loading \"ST123456.STK\" file!"},
      {"Stato P state", statoP, "This is not a StatoK state file!"},
      {"other version", newer, "Incompatible state file !"},
  };
  Assign_Strings(StateFileName_PotFiles, StrIn::C(P("ST123456.STK").c_str()));
  State_StatoTypes.K.CurrentRange = 6;
  // For every bad file there is one alert offering Continue or Find. Continue makes the load
  // return TRUE without reading anything, so CurrentRange keeps the 6 set before the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(P("ST123456.STK"), c.bytes);
    ClearAppeared_PModal();
    QueueButton_PModal("Continue");
    EXPECT_TRUE(LoadStateFile_PotFiles(true, false));
    ASSERT_EQ(1u, Appeared_PModal().size());
    const PModalRecord& r = Appeared_PModal().back();
    EXPECT_TRUE(Appeared(c.message));
    EXPECT_TRUE(Appeared("Do you want to find the correct STATE file?"));
    EXPECT_EQ((std::vector<std::string>{"Continue", "Find"}), r.buttons);
    EXPECT_EQ(6, State_StatoTypes.K.CurrentRange);  // nothing read
  }
  // "Exit" ends the load with FALSE; "Find" takes another file.
  ClearAppeared_PModal();
  // The file still holds the last case's bytes. Called with true as the second argument, the alert
  // puts Exit in front of Continue and Find, and Exit makes the load return FALSE.
  QueueButton_PModal("Exit");
  EXPECT_FALSE(LoadStateFile_PotFiles(true, true));
  EXPECT_EQ((std::vector<std::string>{"Exit", "Continue", "Find"}), Appeared_PModal().back().buttons);
  other = State_StatoTypes;
  other.K.CurrentRange = 3;
  // A good file with range 3 at another path. After Find, the file dialog is answered with it, and
  // the chosen path becomes the state file name.
  WriteBytes(P("ST999.STK"), StateImage(other));
  QueueButton_PModal("Find");
  Choose(P("ST999.STK"));
  EXPECT_TRUE(LoadStateFile_PotFiles(true, true));
  EXPECT_EQ(3, State_StatoTypes.K.CurrentRange);
  EXPECT_EQ(P("ST999.STK"), std::string(StateFileName_PotFiles));
  // Without asking, a missing file is no error and changes nothing.
  ClearAppeared_PModal();
  Assign_Strings(StateFileName_PotFiles, StrIn::C(P("none.STK").c_str()));
  EXPECT_TRUE(LoadStateFile_PotFiles(false, true));
  EXPECT_TRUE(Appeared_PModal().empty());
  EXPECT_EQ(3, State_StatoTypes.K.CurrentRange);
}

TEST_F(PotFilesTest, AskAndSaveStateFileStartsAtThePerDeviceName) {
  Assign_Strings(StateFileName_PotFiles, StrIn::C(P("whatever.STK").c_str()));
  // Corrupts the live magic, so finding "SKSTATE" in the file shows that the save writes the magic
  // itself.
  std::memcpy(State_StatoTypes.Magic, "XXXXXXX", 8);
  QueueButton_PModal("Yes");
  Choose(P("ST123456.STK"));
  EXPECT_TRUE(AskAndSaveStateFile_PotFiles());
  // Three dialogs in order: the question, the file dialog and the confirmation.
  ASSERT_EQ(3u, Appeared_PModal().size());
  EXPECT_TRUE(Appeared("SAVE the STATE-file to disk?"));
  // The file dialog is seeded with the per-device name built from the serial number, not the
  // earlier name "whatever.STK".
  EXPECT_EQ("ST123456.STK", Appeared_PModal()[1].fields.empty() ? "" : Appeared_PModal()[1].fields[0]);
  EXPECT_TRUE(Appeared("STATE-file saved."));
  const std::vector<uint8_t> bytes = ReadBytes(P("ST123456.STK"));
  ASSERT_EQ(168u, bytes.size());
  EXPECT_EQ(0, std::memcmp(bytes.data(), "SKSTATE", 8));
  // No answer: nothing asked further, nothing saved.
  ClearAppeared_PModal();
  // With No, the question is the only dialog and the call returns FALSE.
  QueueButton_PModal("No");
  EXPECT_FALSE(AskAndSaveStateFile_PotFiles());
  EXPECT_EQ(1u, Appeared_PModal().size());
}

TEST_F(PotFilesTest, ScaleFileOfOneOrTwoChannels) {
  // One channel: 316 bytes.
  Scale_StKScale.DiffAmpOffset[0] = 11;
  Assign_Strings(ScaleFileName_StKInit, StrIn::C(P("SC123456.STK").c_str()));
  ASSERT_TRUE(SaveScaleFile_PotFiles());
  // A copy, because ScaleImage takes a non-const pointer.
  StatoKScale one = Scale_StKScale;
  EXPECT_EQ(ScaleImage(&one), ReadBytes(P("SC123456.STK")));
  EXPECT_EQ(316u, ReadBytes(P("SC123456.STK")).size());
  Scale_StKScale.DiffAmpOffset[0] = 0;
  // Loading one channel fills both the live record and copy 0.
  ASSERT_TRUE(LoadScaleFile_PotFiles(true, false));
  EXPECT_EQ(11, Scale_StKScale.DiffAmpOffset[0]);
  EXPECT_EQ(11, Scales_StKScale[0].DiffAmpOffset[0]);

  // Two channels: 640 bytes; both records load whatever channel is active.
  Letter('H', 1);
  AssignVersion_StKPanel('H');
  Scales_StKScale[0].DiffAmpOffset[0] = 20;
  Scale_StKScale.DiffAmpOffset[0] = 21;  // the live ring record replaces copy 1
  ASSERT_TRUE(SaveScaleFile_PotFiles());
  EXPECT_EQ(640u, ReadBytes(P("SC123456.STK")).size());
  // Saving copied the live record into copy 1, replacing the 20 would-be value with 21.
  EXPECT_EQ(21, Scales_StKScale[1].DiffAmpOffset[0]);
  // Everything is zeroed, so each value seen after the load must come from the two records in the
  // 640-byte file.
  Scales_StKScale[0].DiffAmpOffset[0] = Scales_StKScale[1].DiffAmpOffset[0] = Scale_StKScale.DiffAmpOffset[0] = 0;
  ASSERT_TRUE(LoadScaleFile_PotFiles(true, false));
  EXPECT_EQ(20, Scales_StKScale[0].DiffAmpOffset[0]);
  EXPECT_EQ(21, Scales_StKScale[1].DiffAmpOffset[0]);
  EXPECT_EQ(21, Scale_StKScale.DiffAmpOffset[0]);
  EXPECT_EQ(1, State_StatoTypes.ActiveChannel);
  EXPECT_TRUE(Appeared_PModal().empty());
}

TEST_F(PotFilesTest, BadScaleFilesKeepTheLiveRecord) {
  StatoKScale record = Scale_StKScale;
  std::vector<uint8_t> good = ScaleImage(&record);
  std::vector<uint8_t> otherSerial = good;
  // Overwrites the 6-digit serial number, which sits at offset 14 of the record image.
  std::memcpy(otherSerial.data() + 14, "654321", 6);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"0 bytes", {}, "Error loading \"SC123456.STK\" file!"},
      {"315 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1), "Error loading \"SC123456.STK\" file!"},
      {"317 bytes", [&] { auto b = good; b.push_back(0); return b; }(), "Error loading \"SC123456.STK\" file!"},
      {"other serial", otherSerial,
       "The Serial number in this SCALE file does not match the connected StatoK (123456)!"},
  };
  Assign_Strings(ScaleFileName_StKInit, StrIn::C(P("SC123456.STK").c_str()));
  // Marks the live record, so any read from a rejected file would show as a changed value.
  Scale_StKScale.DiffAmpOffset[3] = 33;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(P("SC123456.STK"), c.bytes);
    ClearAppeared_PModal();
    // Exit ends each failed load with FALSE.
    QueueButton_PModal("Exit");
    EXPECT_FALSE(LoadScaleFile_PotFiles(true, true));
    EXPECT_TRUE(Appeared(c.message));
    EXPECT_TRUE(Appeared("Do you want to find the correct SCALE file?"));
    EXPECT_EQ(33, Scale_StKScale.DiffAmpOffset[3]);
  }
  // A file that cannot be found, without asking: TRUE and silent.
  ClearAppeared_PModal();
  Assign_Strings(ScaleFileName_StKInit, StrIn::C(P("none.STK").c_str()));
  EXPECT_TRUE(LoadScaleFile_PotFiles(false, false));
  EXPECT_TRUE(Appeared_PModal().empty());
}

TEST_F(PotFilesTest, LargeEEPROMTakesTheScaleUnlessItComesFromDisk) {
  AttachEEPROM("123456F");
  Assign_Strings(ScaleFileName_StKInit, StrIn::C(P("SC123456.STK").c_str()));
  Scale_StKScale.DiffAmpOffset[0] = 44;
  // Scale from the EEPROM: saving writes only the EEPROM.
  ASSERT_TRUE(SaveScaleFile_PotFiles());
  EXPECT_TRUE(ReadBytes(P("SC123456.STK")).empty());
  Scale_StKScale.DiffAmpOffset[0] = 0;
  // The load reads the EEPROM and brings back 44.
  ASSERT_TRUE(LoadScaleFile_PotFiles(true, false));
  EXPECT_EQ(44, Scale_StKScale.DiffAmpOffset[0]);
  // Scale from disk: both are written, the file is what loads.
  ScaleFromDisk_StKInit = true;
  Scale_StKScale.DiffAmpOffset[0] = 55;
  ASSERT_TRUE(SaveScaleFile_PotFiles());
  // With the scale from disk, the one-channel file is written as well.
  EXPECT_EQ(316u, ReadBytes(P("SC123456.STK")).size());
  ScaleFromDisk_StKInit = false;
  Scale_StKScale.DiffAmpOffset[0] = 0;
  // The flag is off again, so this load reads the EEPROM, and 55 there proves the disk save also
  // wrote it.
  ASSERT_TRUE(LoadScaleFile_PotFiles(true, false));
  EXPECT_EQ(55, Scale_StKScale.DiffAmpOffset[0]);  // the EEPROM got it too
  // A failed EEPROM read is reported by the asking procedure only.
  SetLarge_EEPROMHeadSim(1024, std::vector<uint8_t>(1024, 173));
  QueueButton_PModal("Yes");
  EXPECT_FALSE(AskAndLoadScaleFile_PotFiles());
  EXPECT_TRUE(Appeared("Load the SCALE record?"));
  EXPECT_TRUE(Appeared("Error loading SCALE record!"));
  // The failed read leaves the live record as it was.
  EXPECT_EQ(55, Scale_StKScale.DiffAmpOffset[0]);
}

TEST_F(PotFilesTest, AskAndSaveScaleFileToDisk) {
  // A version file holding the serial number and board letter as one text line.
  WriteBytes(P("StatoKVersion.On"), {'1', '2', '3', '4', '5', '6', 'F', '\n'});
  Assign_Strings(ScaleFileName_StKInit, StrIn::C(P("SCALE.STK").c_str()));
  // The saved file carries 910 and not this 900, so the save stamps its own record version.
  Scale_StKScale.Version = 900;
  QueueButton_PModal("No");   // the first question does not decide
  QueueButton_PModal("Yes");
  Choose(P("SC123456.STK"));
  EXPECT_TRUE(AskAndSaveScaleFile_PotFiles(true));
  EXPECT_TRUE(Appeared("Save the modified SCALE file to disk?"));
  EXPECT_TRUE(Appeared("SAVE the SCALE-file to disk?"));
  EXPECT_TRUE(Appeared("SCALE record saved."));
  const std::vector<uint8_t> bytes = ReadBytes(P("SC123456.STK"));
  ASSERT_EQ(316u, bytes.size());
  int32_t version = 0;
  // The version is a 4-byte integer at offset 8, written in the host's byte order.
  std::memcpy(&version, bytes.data() + 8, 4);
  EXPECT_EQ(910, IsLittleEndian() ? version : __builtin_bswap32(version));

  // Without a readable serial number the user may decline: nothing saved.
  std::remove(P("StatoKVersion.On").c_str());
  std::remove(P("SC123456.STK").c_str());
  ClearAppeared_PModal();
  // The answers in dialog order: both questions answered Yes, the file chosen, then No to the
  // serial-number warning that appears because no version file exists.
  QueueButton_PModal("Yes");
  QueueButton_PModal("Yes");
  Choose(P("SC123456.STK"));
  QueueButton_PModal("No");
  EXPECT_FALSE(AskAndSaveScaleFile_PotFiles(true));
  EXPECT_TRUE(Appeared("Could not read EEPROM: Save anyway?"));
  EXPECT_TRUE(ReadBytes(P("SC123456.STK")).empty());
}

// The front end's loader as the start-up check gets it: the file, or the
// user's choice of one when asked.
int16_t LoadScale(StrOut name, uint8_t*& buffer, int32_t& length, bool ask) {
  // When asked, the user locates the file first; a cancelled search returns 3.
  if (ask && !LocateScaleFile_PotFiles(name)) return 3;
  // On input, count is the buffer's capacity; on output, it is the number of bytes read.
  int32_t count = kBufferSize_StKFiles;
  if (!LoadFile_IOBytes(name, nullptr, count, GetBufferAdr_StKFiles())) return GetError_IOFiles();
  // Any size but the scale file size (316 bytes for one channel) returns 11.
  if (count != GetScaleFileSize_StKFiles()) return 11;
  // The buffer handed back is the module's own, so it holds this file only until the next load
  // into it.
  buffer = GetBufferAdr_StKFiles();
  length = count;
  return 0;
}

TEST_F(PotFilesTest, HeadComesUpCalibratedAndItsStateIsKeptOnDisk) {
  StatoKHeadConfig head;
  head.letter = 'F';
  Attach_StatoKHeadSim(head);
  AttachEEPROM("123456F");
  Letter('F');
  AssignVersion_StKPanel('F');
  StatoKScale trimmed = Scale_StKScale;
  for (int i = 0; i < 12; ++i) trimmed.CurrAmpOffset[i] = static_cast<int16_t>(1500 + i);
  trimmed.CMR1 = 1999;
  trimmed.PreAmpConstant = 3e-12;
  Scale_StKScale = trimmed;
  char text[256] = "";
  // Puts the trimmed record into the EEPROM. State and scale are then reset to defaults, so after
  // start-up the trims can only have come from the EEPROM.
  ASSERT_TRUE(WriteScale_StKEEPROM(text)) << text;
  InitState_StKPanel();
  LoadDefaults_StKScale();

  int16_t first = -1, last = -1;
  // Start-up goes through LoadScale as its file loader, with asking allowed.
  EXPECT_EQ(0, InitializeAndCheckForLife_StKInit(text, first, last, TanqB_BoardKind, true, LoadScale));
  EXPECT_STREQ("StatoK initialized.", text);
  EXPECT_STREQ("123456", State_StatoTypes.SerialNumber);
  EXPECT_EQ('F', State_StatoTypes.BoardVersion);
  EXPECT_EQ(2, State_StatoTypes.CalibrationState);
  StatoKScale live = Scale_StKScale;
  EXPECT_EQ(ScaleImage(&trimmed), ScaleImage(&live));
  // The head holds what the register image says was sent.
  int32_t compared = 0;
  // Every register the head simulation holds (a negative value means it was never written) must
  // equal the switch-state image masked to the width of its chip. The mask is 8 bits for Dac8, 12
  // bits for Dac12 and 4 bits for every other kind.
  for (int32_t a = 0; a < kRegisters_StKSet; ++a) {
    const int32_t r = Register_StatoKHeadSim(a);
    if (r < 0) continue;
    const int32_t kind = IC_Kind_StKSet(static_cast<uint32_t>(a));
    const int32_t mask = kind == Dac8_StKSet ? 0xFF : kind == Dac12_StKSet ? 0xFFF : 0xF;
    EXPECT_EQ(SwitchState_StKSet[a] & mask, r) << a;
    ++compared;
  }
  // Requires a real number of registers, so the loop cannot pass by comparing none.
  EXPECT_GT(compared, 30);
  EXPECT_EQ(1501, Register_StatoKHeadSim(17));  // the current amplifier offset of the 1 A range

  // The state kept in its file reads back the same.
  Assign_Strings(StateFileName_PotFiles, StrIn::C(P("ST123456.STK").c_str()));
  ASSERT_TRUE(SaveStateFile_PotFiles());
  const std::vector<uint8_t> saved = StateImage(State_StatoTypes);
  // Resets the state, so what the load brings back must come from the file.
  InitState_StKPanel();
  ASSERT_TRUE(LoadStateFile_PotFiles(true, false));
  EXPECT_EQ(saved, StateImage(State_StatoTypes));

  // With the scale from disk the per-device file of the current folder.
  ScaleFromDisk_StKInit = true;
  // This record differs from the EEPROM's only in CMR1 (1234). It carries the magic, version,
  // serial number and board that the loader checks.
  StatoKScale onDisk = trimmed;
  onDisk.CMR1 = 1234;
  std::memcpy(onDisk.Magic, "SKSCALE", 8);
  onDisk.Version = 910;
  std::strcpy(onDisk.SerialNumber, "123456");
  onDisk.BoardVersion = 'F';
  WriteBytes(P("SC123456.STK"), ScaleImage(&onDisk));
  // The file is found under its per-device name, with no dialog.
  EXPECT_EQ(0, InitializeAndCheckForLife_StKInit(text, first, last, TanqB_BoardKind, true, LoadScale));
  EXPECT_STREQ("StatoK initialized.", text);
  EXPECT_EQ(1234, Scale_StKScale.CMR1);
  EXPECT_NE(std::string::npos, std::string(ScaleFileName_StKInit).find("SC123456.STK"));
  EXPECT_TRUE(Appeared_PModal().empty());

  // Not in the folder: the user is asked to locate it.
  ASSERT_EQ(0, std::system(("mkdir -p '" + P("cal") + "' && mv '" + P("SC123456.STK") + "' '" + P("cal/") + "'").c_str()));
  Choose(P("cal/SC123456.STK"));
  // Cleared, so 1234 can only come from the file chosen in the dialog.
  Scale_StKScale.CMR1 = 0;
  EXPECT_EQ(0, InitializeAndCheckForLife_StKInit(text, first, last, TanqB_BoardKind, true, LoadScale));
  ASSERT_EQ(1u, Appeared_PModal().size());
  EXPECT_TRUE(Appeared("Find \"SC123456.STK\" to load:"));
  EXPECT_EQ(1234, Scale_StKScale.CMR1);
}

}  // namespace
