#include "dialogs/FileSelect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/Decode.h"
#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "dialogs/Alert.h"
#include "dialogs/DialogUtils.h"
#include "platform/PModal.h"
#include "window/Mouse.h"

namespace fs = std::filesystem;

FileSelection gOpenCallbackData_9;
FileSelection gSaveCallbackData_10;
FileSelection gChooCallbackData_11;
bool DisplayAllSearch_18 = true;
bool gDialogsModal_19 = true;
InUseProc_FileSelect InUse_FileSelect = nullptr;

namespace {

bool initialized = false;

enum : int16_t {
  kChoose = 1,
  kCancel = 2,
  kPrompt = 3,
  kFolderText = 4,
  kParent = 5,
  kList = 6,
  kNameLabel = 7,
  kName = 8,
  kInfo = 9,
};
enum ChooserKind { OpenKind, SaveKind, FolderKind };

constexpr int16_t kFileNotFound = -43;
constexpr int16_t kNoSuchFolder = -120;

char Up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The name against the pattern, both upper-cased. After a "*" the "?"s
// that follow take one character each; then name characters are skipped
// up to one that equals the next pattern character or is a "."; the skip
// is never tried again further on.
bool Matches(const std::string& name, const std::string& pattern) {
  int32_t n = int32_t(name.size());
  int32_t m = int32_t(pattern.size());
  if (n == 0 || m == 0) return false;
  int32_t i = 0;
  int32_t j = 0;
  for (;;) {
    char p = Up(pattern[size_t(j)]);
    if (p == '*') {
      ++j;
      if (j >= m) return true;
      while (pattern[size_t(j)] == '?') {
        ++i;
        ++j;
        if (j >= m) return i >= n;
        if (i >= n) return j == m - 1 && pattern[size_t(j)] == '*';
      }
      while (Up(name[size_t(i)]) != Up(pattern[size_t(j)]) && name[size_t(i)] != '.') {
        ++i;
        if (i >= n) return false;
      }
    } else if (p != '?' && p != Up(name[size_t(i)])) {
      return false;
    }
    ++i;
    ++j;
    if (j >= m) return i >= n;
    if (i >= n) return pattern[size_t(j)] == '*' || pattern[size_t(j)] == '?';
  }
}

// A folder path as the chooser keeps it: absolute, normal, ending in "/".
std::string FolderText(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// The file layer looks names up: it alone turns them into the file
// system's bytes.
bool IsFolder(const std::string& path) { return IsFolder_IOBase(StrIn::C(path.c_str())); }
bool IsFile(const std::string& path) {
  int32_t length = 0;
  return Lookup_IOBase(StrIn::C(path.c_str()), length);
}

// The free space of the volume: below 1000 bytes "n B", else engineering
// notation with a blank before the prefix letter and "B" after it; then
// " free".
std::string FreeSpaceText(const std::string& folder) {
  double bytes = 0.0;
  if (folder.empty() || !FreeSpace_IOFiles(bytes, StrIn::C(folder.c_str()))) return std::string();
  char text[40] = "";
  std::string s;
  if (bytes < 1000.0) {
    Integer_Decode(int32_t(bytes), text, 0);
    s = std::string(text) + " B";
  } else {
    Engineering_Decode(bytes, text, 6);
    s = text;
    s.erase(0, s.find_first_not_of(' '));
    if (!s.empty()) {
      std::string number = s.substr(0, s.size() - 1);
      if (!number.empty() && number.back() == '.') number.pop_back();  // "249." reads as "249"
      s = number + " " + s.back();
    }
    s += "B";
  }
  return s + " free";
}

struct Entry {
  std::string name;
  bool folder;
};

struct Chooser {
  ChooserKind kind = OpenKind;
  uint16_t bits = 0;  // the caller's kind bits
  std::string pattern;
  std::string folder;
  std::vector<Entry> entries;
  PDialog* dialog = nullptr;
};
Chooser chooser;

bool Listed(const std::string& name, bool folder) {
  if (folder) return true;
  if (chooser.kind == FolderKind) return false;
  return DisplayAllSearch_18 || Matches(name, chooser.pattern);
}

void AddEntry(StrIn name, bool folder) {
  std::string text(name.s, size_t(Length_Strings(name)));
  if (Listed(text, folder)) chooser.entries.push_back({text, folder});
}

void SetFolder(const std::string& folder) {
  chooser.folder = FolderText(folder);
  chooser.entries.clear();
  ForAllIn_IOBase(StrIn::C(chooser.folder.c_str()), AddEntry);
  std::sort(chooser.entries.begin(), chooser.entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  std::vector<std::string> shown;
  for (const Entry& e : chooser.entries) shown.push_back(e.folder ? e.name + "/" : e.name);
  SetItemText_PModal(chooser.dialog, kFolderText, chooser.folder);
  SetListEntries_PModal(chooser.dialog, kList, shown);
}

const Entry* Selected() {
  int32_t k = GetListSelection_PModal(chooser.dialog, kList);
  return k >= 0 && k < int32_t(chooser.entries.size()) ? &chooser.entries[size_t(k)] : nullptr;
}

// A selected entry shows in the name field; in the save dialog only a file.
void TakeSelection() {
  const Entry* e = Selected();
  if (!e || (chooser.kind == SaveKind && e->folder)) return;
  SetItemText_PModal(chooser.dialog, kName, e->name);
}

std::string Resolve(const std::string& text) {
  if (!text.empty() && text[0] == '/') return fs::path(text).lexically_normal().string();
  return (fs::path(chooser.folder) / text).lexically_normal().string();
}

bool ChooserFilter(PDialog* dialog, PEvent& event, int16_t& itemHit) {
  if (event.what != KeyDown_PEvents && event.what != AutoKey_PEvents) return false;
  uint8_t c = uint8_t(event.message & 0xFF);
  if (event.modifiers & CmdKey_PEvents) {
    if (event.what != KeyDown_PEvents) return true;
    return FilterUPP_DialogUtils(dialog, event, itemHit);
  }
  if (c == 3 || c == 13) {
    itemHit = kChoose;
    return true;
  }
  if (c == 27) {
    itemHit = kCancel;
    return true;
  }
  if (c == 30 || c == 31) {
    int32_t k = GetListSelection_PModal(dialog, kList);
    int32_t n = int32_t(chooser.entries.size());
    if (n > 0) {
      k = c == 30 ? std::max<int32_t>(0, k - 1) : std::min<int32_t>(n - 1, k + 1);
      SetListSelection_PModal(dialog, kList, k);
      TakeSelection();
    }
    itemHit = 0;
    return true;
  }
  return false;
}

// A save's name: 1 taken, 0 refused or not to be replaced (the chooser
// goes on), -1 not replaced with nobody there to choose again (the
// chooser ends as Cancel).
int32_t ConfirmSave(const std::string& full, const std::string& name) {
  if (chooser.bits & CompletesBareName_FileSelect) {
    char extension[256] = "";
    if (ExtractExtensionFromName_IOBase(StrIn::C(name.c_str()), extension) <= 0 || extension[0] == 0) return 1;
  }
  if ((chooser.bits & RefusesOtherNames_FileSelect) && !DisplayAllSearch_18 && !Matches(name, chooser.pattern))
    return 1;
  if (chooser.bits & OwnQuestion_FileSelect) return MayWrite_FileSelect(StrIn::C(full.c_str())) ? 1 : 0;
  if (MayReplace_FileSelect(StrIn::C(full.c_str()))) return 1;
  return NobodyAnswers_PModal() ? -1 : 0;
}

// What the user confirmed: the folder that holds the choice and its name.
// 1 chosen, 0 go on (the dialog showed another folder or refused), -1
// end as Cancel.
int32_t Confirm(std::string& folder, std::string& name) {
  std::string text = GetItemText_PModal(chooser.dialog, kName);
  if (chooser.kind == FolderKind) {
    std::string chosen = text.empty() ? chooser.folder : Resolve(text);
    if (!IsFolder(chosen)) {
      Beep_Alert();
      return 0;
    }
    folder = FolderText(chosen);
    name.clear();
    return 1;
  }
  if (text.empty()) {
    const Entry* e = Selected();
    if (e && e->folder) SetFolder(chooser.folder + e->name);
    else Beep_Alert();
    return 0;
  }
  std::string full = Resolve(text);
  if (IsFolder(full)) {
    // The typed name was the folder's: it is used up by going into it, so
    // that a save does not make a second one of that name inside.
    SetFolder(full);
    SetItemText_PModal(chooser.dialog, kName, "");
    return 0;
  }
  fs::path p(full);
  name = p.filename().string();
  folder = FolderText(p.parent_path());
  bool ok = !name.empty() && IsFolder(folder);
  if (chooser.kind == OpenKind) ok = ok && IsFile(full) && (DisplayAllSearch_18 || Matches(name, chooser.pattern));
  if (!ok) {
    Beep_Alert();
    return 0;
  }
  if (chooser.kind == SaveKind) return ConfirmSave(full, name);
  return 1;
}

PDialogLayout ChooserLayout(ChooserKind kind) {
  PDialogLayout d;
  d.name = kind == OpenKind ? "Open" : kind == SaveKind ? "Save" : "Choose Folder";
  d.width = 480;
  d.height = 400;
  auto item = [](int16_t type, int32_t l, int32_t t, int32_t r, int32_t b, const char* text, bool enabled) {
    PDialogItemSpec s;
    s.type = type;
    s.rect = MakeRect_PTypes(l, t, r, b);
    s.text = text;
    s.enabled = enabled;
    return s;
  };
  const char* title = kind == OpenKind ? "Open" : kind == SaveKind ? "Save" : "Choose";
  d.items = {item(Button_PModal, 380, 360, 460, 380, title, true),
             item(Button_PModal, 286, 360, 366, 380, "Cancel", true),
             item(StaticText_PModal, 20, 12, 460, 44, "", false),
             item(StaticText_PModal, 20, 52, 376, 68, "", false),
             item(Button_PModal, 390, 48, 460, 68, "Parent", true),
             item(List_PModal, 20, 78, 460, 283, "", true),
             item(StaticText_PModal, 20, 298, 76, 314, "Name:", false),
             item(EditText_PModal, 83, 298, 457, 314, "", true),
             item(StaticText_PModal, 20, 328, 460, 346, "", false)};
  d.defaultItem = kChoose;
  d.cancelItem = kCancel;
  return d;
}

// Runs the chooser on the selection record; TRUE with its folder and name
// parts set to the choice.
bool RunChooser(ChooserKind kind, uint16_t bits, FileSelection& rec) {
  chooser = Chooser();
  chooser.kind = kind;
  chooser.bits = bits;
  chooser.pattern = rec.pattern;
  chooser.dialog = NewDialogFrom_PModal(ChooserLayout(kind));
  if (!chooser.dialog) return false;
  // The name field pastes what was copied in the program, and what is
  // copied there reaches the program when the chooser closes.
  ScrapExchange_DialogUtils scrap;
  PDialog* d = chooser.dialog;
  // The start location: the folder part, else the folder of the name part,
  // else (or when that is no folder) the default directory.
  std::string start = rec.folder;
  if (start.empty()) {
    char folderOfName[256];
    ExtractPath_IOBase(rec.name, folderOfName);
    start = folderOfName;
  }
  if (!start.empty() && start[0] != '/') {
    std::error_code ec;
    start = FromOS_IOBase(fs::current_path(ec).c_str()) + "/" + start;
  }
  if (start.empty() || !IsFolder(start)) start = DefaultDir_IOBase;
  std::string prompt = rec.prompt;
  if (prompt.empty()) prompt = kind == OpenKind ? "Open a file" : kind == SaveKind ? "Save as" : "Choose a folder";
  SetItemText_PModal(d, kPrompt, prompt);
  SetFolder(start);
  if (kind == SaveKind) SetItemText_PModal(d, kName, rec.name);
  if (kind != OpenKind) SetItemText_PModal(d, kInfo, FreeSpaceText(start));
  SelectItemText_PModal(d, kName, 0, 32767);
  ShowDialog_PModal(d);
  bool chosen = false;
  std::string folder, name;
  for (;;) {
    int16_t hit = ModalDialog_PModal(d, ChooserFilter);
    if (hit == kCancel || hit == 0) break;  // 0: left unanswered
    if (hit == kParent) {
      if (chooser.folder != "/") SetFolder(fs::path(chooser.folder).parent_path().parent_path().string());
    } else if (hit == kList) {
      const Entry* e = Selected();
      if (e && DoubleClicked_PModal(d) && e->folder) {
        SetFolder(chooser.folder + e->name);
        if (kind != SaveKind) SetItemText_PModal(d, kName, "");
      } else {
        TakeSelection();
        if (e && DoubleClicked_PModal(d) && kind == OpenKind && Confirm(folder, name) == 1) {
          chosen = true;
          break;
        }
      }
    } else if (hit == kChoose) {
      const int32_t answer = Confirm(folder, name);
      if (answer < 0) break;
      if (answer == 1) {
        chosen = true;
        break;
      }
    }
  }
  HideDialog_PModal(d);
  DisposeDialog_PModal(chooser.dialog);
  if (!chosen) return false;
  // Reading the choice back.
  if (kind == OpenKind && !IsFile(folder + name)) {
    rec.error = kFileNotFound;
    return false;
  }
  if (!IsFolder(folder)) {
    rec.error = kNoSuchFolder;
    return false;
  }
  Assign_Strings(rec.name, StrIn::C(name.c_str()));
  // The folder's own path, its "/" included, must fit 255 characters.
  if (folder.size() > 255) return false;
  Assign_Strings(rec.folder, StrIn::C(folder.c_str()));
  rec.success = true;
  return true;
}

}  // namespace

bool Select_FileSelect(StrOut path, StrIn pattern, uint16_t kind, StrIn prompt) {
  CursorShape savedCursor = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();
  char savedDirectory[256];
  Assign_Strings(savedDirectory, DefaultDir_IOBase);
  DisplayAllSearch_18 = Equal_Strings(pattern, "*") || Equal_Strings(pattern, "*.*");
  ChooserKind which = (kind & 1) ? OpenKind : (kind & 2) ? SaveKind : FolderKind;
  FileSelection& rec = which == OpenKind ? gOpenCallbackData_9 : which == SaveKind ? gSaveCallbackData_10
                                                                                  : gChooCallbackData_11;
  ExtractPathAndName_IOBase(path, rec.folder, rec.name);
  Assign_Strings(rec.pattern, pattern);
  Assign_Strings(rec.prompt, prompt);
  rec.error = 0;
  rec.success = false;
  RunChooser(which, kind, rec);
  if (rec.success) {
    char full[512];
    Assign_Strings(full, rec.folder);
    Concat_Strings(full, rec.name);
    Assign_Strings(path, full);
  }
  if (rec.success && (kind & 8)) {
    Result_IOBase = SetDirectory_IOBase(rec.folder);
  } else {
    Result_IOBase = SetDirectory_IOBase(savedDirectory);
  }
  if (!rec.success && rec.error != 0) {
    char message[80] = "FileSelector error: ";
    Integer_Decode(rec.error, message, 0);
    OK_Alert(message);
  }
  SetCursorShape_Mouse(savedCursor);
  return rec.success;
}

bool MayWrite_FileSelect(StrIn path) {
  const std::string shown(path.s, size_t(Length_Strings(path)));
  std::string os;
  struct stat st;
  if (!OSPath_IOBase(shown, os) || stat(os.c_str(), &st) != 0) return true;  // a new file
  std::string refusal;
  if (S_ISDIR(st.st_mode)) {
    refusal = "\"" + shown + "\" is a folder.";
  } else if ((st.st_mode & 0222) == 0 || access(os.c_str(), W_OK) != 0) {
    // Mode bits too: the super-user may write any file, but one that
    // nobody may write was kept from being changed on purpose.
    refusal = "Cannot replace \"" + shown + "\": the file may only be read.";
  } else if (InUse_FileSelect && InUse_FileSelect(path)) {
    refusal = "Cannot replace \"" + shown + "\": it is the open data file.";
  }
  if (refusal.empty()) return true;
  Beep_Alert();
  OK_Alert(StrIn::C(refusal.c_str()));
  return false;
}

bool MayReplace_FileSelect(StrIn path) {
  if (!MayWrite_FileSelect(path)) return false;
  if (!IsFile(std::string(path.s, size_t(Length_Strings(path))))) return true;
  char question[300] = "Replace existing \"";
  Concat_Strings(question, path);
  Concat_Strings(question, "\" ?");
  return Choice_Alert(question, "Cancel", "Replace", "", 1) == 2;
}

void Initialize_FileSelect() {
  // Our chooser is always there: nothing to load.
  DisplayAllSearch_18 = true;
  gDialogsModal_19 = true;
}

void Shutdown_FileSelect() {}

void InitModule_FileSelect() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Decode();
  InitModule_IOBase();
  InitModule_IOFiles();
  InitModule_Alert();
  InitModule_DialogUtils();
  InitModule_Mouse();
}
