#include "state/StimBase.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/TellTaleFile.h"

ProgramKind ProgramKind_StimBase = Galvora_ProgramKind;
bool AmplOnly_StimBase = false;
char ProgramName_StimBase[40] = "";
char TextVersion_StimBase[40] = "";
char SettingsFile_StimBase[256] = "";
char ApplHomePath_StimBase[256] = "";
DialogRecord* FirstDialogPtr_StimBase = nullptr;
CipherKey SettingsKey_StimBase = nullptr;
CipherKey EncryptionKey_StimBase = nullptr;
StimBaseState State_StimBase{};

namespace {
bool initialized = false;

constexpr int32_t kPathHigh = 255;

// The arguments of the joined command line: each in double quotes, or
// bare and ended by a comma or blank.
std::vector<std::string> Arguments() {
  std::vector<std::string> result;
  const char* line = CommandLine_MacEnv;
  size_t n = strnlen(line, sizeof CommandLine_MacEnv);
  size_t i = 0;
  while (i < n) {
    char c = line[i];
    if (c == ',' || c == ' ') {
      ++i;
    } else if (c == '"') {
      size_t end = i + 1;
      while (end < n && line[end] != '"') ++end;
      result.emplace_back(line + i + 1, end - i - 1);
      i = end + 1;
    } else {
      size_t end = i;
      while (end < n && line[end] != ',' && line[end] != ' ') ++end;
      result.emplace_back(line + i, end - i);
      i = end;
    }
  }
  return result;
}

bool EndsWithCap(const std::string& text, const char* suffix) {
  size_t m = std::strlen(suffix);
  if (text.size() < m) return false;
  for (size_t k = 0; k < m; ++k) {
    char a = text[text.size() - m + k];
    char b = suffix[k];
    if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// The first argument ending in the suffix that can be a path. An argument
// too long for a path is reported and passed over, never cut.
bool FindArgument(const std::vector<std::string>& args, const char* suffix, std::string& found) {
  for (const std::string& a : args) {
    if (!EndsWithCap(a, suffix)) continue;
    if (a.size() > static_cast<size_t>(kPathHigh)) {
      std::string line = "## Command-line argument longer than " + std::to_string(kPathHigh) +
                         " characters ignored: \"" + a.substr(0, 60) + "...\"";
      WriteLine_Hooks(line.c_str());
      continue;
    }
    found = a;
    return true;
  }
  return false;
}

// The folder part of a path (up to and including the last separator).
std::string FolderPart(const std::string& path) {
  size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the folder the current one; TRUE on success.
bool EnterFolder(const std::string& folder) {
  if (folder.size() > static_cast<size_t>(kPathHigh)) return false;
  char text[256];
  std::memcpy(text, folder.c_str(), folder.size() + 1);
  ReplaceSeparator_IOFiles(text);
  return SetDirectory_IOFiles(text);
}

std::string CurrentFolder() {
  char folder[256];
  if (!GetDirectory_IOFiles(folder)) return std::string();
  return folder;
}

// SettingsFile := text, when it fits; otherwise it stays as it was and the
// Notebook says why.
bool SetSettingsFile(const std::string& text) {
  if (text.size() > static_cast<size_t>(kPathHigh)) {
    std::string line = "## Configuration file path too long: \"" + text.substr(0, 60) + "...\"";
    WriteLine_Hooks(line.c_str());
    return false;
  }
  Assign_Strings(SettingsFile_StimBase, StrIn(text.c_str(), static_cast<int32_t>(text.size())));
  return true;
}

void DefaultSlot(DisplaySlot& slot) {
  slot.data = nullptr;
  slot.trace = nullptr;
  slot.loadedStart = -1;
  slot.xMin = slot.xMax = slot.yMin = slot.yMax = 0.0;
  slot.gridValid = false;
}

}  // namespace

int32_t LimitStimTraces_StimBase(int32_t requested) {
  if (requested < MinStimTraces_StimBase) return MinStimTraces_StimBase;
  if (requested > MaxStimTracesLimit_StimBase) return MaxStimTracesLimit_StimBase;
  return requested;
}

void ReleaseDisplaySlots_StimBase() {
  for (DisplaySlot& slot : State_StimBase.DisplaySlots) DefaultSlot(slot);
}

void Defaults_StimBase() {
  // 1. Names and pointers.
  Clear_Strings(SettingsFile_StimBase);
  std::memset(ApplHomePath_StimBase, 0, sizeof ApplHomePath_StimBase);
  SettingsKey_StimBase = nullptr;
  EncryptionKey_StimBase = nullptr;
  FirstDialogPtr_StimBase = nullptr;

  // 2. All zero.
  StimBaseState& s = State_StimBase;
  std::memset(&s, 0, sizeof s);

  // 3. The defaults that are not zero.
  s.MaxSamplePoints = 500000;
  s.MaxStimPoints = 2000000;
  s.MaxStimTraces = LimitStimTraces_StimBase(5);
  for (DisplaySlot& slot : s.DisplaySlots) DefaultSlot(slot);
  s.EndTime = 1.0;
  s.FirstSelectedSlot = 1;
  s.HardwareAccessAllowed = true;
  s.TimerStart = Midnight_RealTime();
  s.StimUnitCode = 3;
  s.MaxInVolts = 10.24;
  s.MaxOutVolts = 10.24;
  s.IScale = 1.0;
  s.PageNumber = 1.0;
  s.DisplayErased = true;
  s.MaxDigInBit = 15;
  s.MaxDigOutBit = 15;
  s.Interactive = true;

  // 4. This edition has no audit mode.
  s.GLP = false;
  s.Locked = s.GLP;

  // 5. By edition.
  if (ProgramKind_StimBase == 2) {
    s.AmplKind = 0;
    s.AllowSlowAq = true;
  } else if (ProgramKind_StimBase < 2) {
    s.AmplKind = 0;
  } else {
    s.AmplKind = 4;
  }

  // 6. Tell-tale switches.
  if (!s.GLP) {
    s.NoHardware = Exists_TellTaleFile("ForceTanq.Off");
    s.AllowTestDac = Exists_TellTaleFile("AllowTestDac.On");
    s.AllowSlowAq = Exists_TellTaleFile("AllowSlowAq.On");
  }
}

void InitVersion_StimBase() {
  StimBaseState& s = State_StimBase;
  // 1. Program name.
  Assign_Strings(ProgramName_StimBase, LongName_MacEnv);

  // 2. Version text: what follows the name and its blank.
  Clear_Strings(TextVersion_StimBase);
  int32_t p = Search_Strings(Version_MacEnv, " v", 0);
  if (p > 0) {
    int32_t n = Length_Strings(Version_MacEnv);
    Assign_Strings(TextVersion_StimBase, StrIn(Version_MacEnv + p + 1, n - (p + 1)));
  }

  // 3. Edition flags.
  if (ProgramKind_StimBase > 3) {
    s.NoAcquisition = true;
    s.FitTrees = false;
  } else {
    s.NoAcquisition = ProgramKind_StimBase == 1;
    s.FitTrees = ProgramKind_StimBase == 1;
  }

  // 4. Start folder.
  std::string home = CurrentFolder();
  std::memset(ApplHomePath_StimBase, 0, sizeof ApplHomePath_StimBase);
  Assign_Strings(ApplHomePath_StimBase, StrIn(home.c_str(), static_cast<int32_t>(home.size())));

  // 5. The configuration file from the command line.
  if (Length_Strings(CommandLine_MacEnv) > 0 && Length_Strings(SettingsFile_StimBase) == 0) {
    std::vector<std::string> args = Arguments();
    std::string arg;
    if (FindArgument(args, ".set", arg)) {
      std::string folder = FolderPart(arg);
      if (folder.empty()) {
        SetSettingsFile(arg);
      } else if (EnterFolder(folder)) {
        // Held as a full path, so that it still names the file from the
        // folder that is now current.
        if (!SetSettingsFile(CurrentFolder() + NamePart(arg))) SetSettingsFile(arg);
      } else {
        SetSettingsFile(arg);
        std::string line = "## Configuration folder \"" + folder + "\" NOT found ##";
        WriteLine_Hooks(line.c_str());
      }
    }
    if (FindArgument(args, ".dat", arg)) {
      s.NoHardware = true;
      if (Length_Strings(SettingsFile_StimBase) == 0 && FindArgument(args, ".exe", arg)) {
        std::string folder = FolderPart(arg);
        if (!folder.empty() && EnterFolder(folder)) {
          SetSettingsFile(CurrentFolder() + ProgramName_StimBase + ".set");
        }
      }
    }
  }

  // 6. Otherwise the program's own name in the current folder.
  if (Length_Strings(SettingsFile_StimBase) == 0) {
    Assign_Strings(SettingsFile_StimBase, ProgramName_StimBase);
    Concat_Strings(SettingsFile_StimBase, ".set");
  }
}

void InitModule_StimBase() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Hooks();
  InitModule_IOFiles();
  InitModule_MacEnv();
  InitModule_TellTaleFile();
  InitModule_RealTime();
  Defaults_StimBase();
}
