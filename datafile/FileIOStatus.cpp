// The state of the data file in the Notebook ("File Status", the free
// space) and new groups and experiments in the data tree. Every refusal is
// a Notebook line; nothing here raises an alert.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Reports the open data file and the free disk space to the Notebook and appends new groups to the
// data tree. DoInfo_FileIO chains the status line, whose length part stays open, with the
// free-space line, and lists the header kind when the option key is down. NewGroup_FileIO and
// NewExperiment_FileIO share CreateGroup, which first trims unstored entries from the previous
// last group, then adds the group and moves the selection. SetNewExpNumber_FileIO relabels a last
// group that is still empty.
FileTrees& T() { return CurrTree_TreeTools; }

void Call(PlainProc proc) {
  if (proc) proc();
}

// The folder whose volume the free space is asked for: the open data
// file's, else the folder of the configured data file, else the current one.
void FreeSpaceFolder(char (&folder)[256]) {
  const char* path = T().DataFile.isOpen ? T().FilePath : Settings_Setup.DataFile;
  folder[0] = '\0';
  if (path[0] != '\0') ExtractPath_IOBase(StrIn::C(path), folder);
  // Example: a bare file name gives an empty folder, which becomes ".".
  if (folder[0] == '\0') Assign_Strings(folder, ".");
}

GroupRecord* LastGroup(RootRecord* root) {
  if (!root) return nullptr;
  const int32_t n = Entries_Tree(root);
  return n > 0 ? static_cast<GroupRecord*>(Get_Tree(root, n)) : nullptr;
}

// The last entry on level `level` (2 series, 3 sweep, 4 trace) inside group.
void* LastEntryOnLevel(GroupRecord* group, int32_t level) {
  void* node = group;
  // Example: level 3 goes from the group to its last series, then to that series' last sweep; an
  // empty level stops the walk and returns null.
  for (int32_t l = 2; l <= level && node; ++l) {
    const int32_t n = Entries_Tree(node);
    node = n > 0 ? Get_Tree(node, n) : nullptr;
  }
  return node;
}

bool CreateGroup(int32_t number, const char* kind) {
  FileTrees& t = T();
  char line[120];
  if (!t.DataFile.isOpen || !t.PulsedRoot) {
    std::snprintf(line, sizeof line, "Cannot create new %s: no open file. ", kind);
    WriteLine_Hooks(line);
    return false;
  }
  DoUpdate_FileIO();
  GroupRecord* before = LastGroup(t.PulsedRoot);
  if (before) {
    bool shownRemoved = false;
    // With keepGroup true the previous group stays even when trimming empties it; it is read again
    // afterwards.
    RemoveNonStored_FileIO(before, shownRemoved, true);
    before = LastGroup(t.PulsedRoot);
  }
  GroupRecord* group = nullptr;
  if (!AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, number, 0)) {
    Call(Beep_DataHooks);
    std::snprintf(line, sizeof line, "Cannot create new %s: allocation error. ", kind);
    WriteLine_Hooks(line);
    return false;
  }
  std::snprintf(line, sizeof line, "New %s \"%.32s\" created. ", kind, group->GroupLabel);
  WriteLine_Hooks(line);
  void* selection = group;
  // With LowShow above 1, the selection is the last entry at that level of the previous group
  // rather than the new empty group; with no previous group nothing is selected.
  if (Settings_Setup.LowShow > 1) {
    selection = before ? LastEntryOnLevel(before, Settings_Setup.LowShow) : nullptr;
  }
  if (selection && NewSelection_DataHooks) NewSelection_DataHooks(selection, false);
  return true;
}

}  // namespace

void WriteFileStatus_FileIO() {
  FileTrees& t = T();
  if (!t.DataFile.isOpen) {
    WriteLine_Hooks("NO open file.");
    return;
  }
  WriteString_Hooks(t.Writable ? "read-write" : "read-only");
  WriteString_Hooks(" file:  \"");
  WriteFileName_FileIO(StrIn::C(t.FilePath));
  WriteLine_Hooks("\".");
  WriteString_Hooks("length: ");
  int32_t length = 0;
  if (Lookup_IOBase(StrIn::C(t.FilePath), length) && length >= 0) {
    char kb[16];
    // Whole kilobytes only: 1536 bytes shows as "1".
    std::snprintf(kb, sizeof kb, "%d", length / 1024);
    WriteString_Hooks(kb);
  } else {
    WriteString_Hooks("???");
  }
  // No line end: in DoInfo_FileIO, WriteFreeSpace_FileIO continues this line.
  WriteString_Hooks(" kb;   ");
}

void WriteFreeSpace_FileIO() {
  char folder[256];
  FreeSpaceFolder(folder);
  double bytes = 0.0;
  if (!FreeSpace_IOFiles(bytes, StrIn::C(folder))) return;
  // Written as a negated test so that both zero and a NaN count report a full disk.
  if (!(bytes >= 1.0)) {
    WriteAlertLine_Hooks("  ##  DISK IS FULL ! ##  ");
    return;
  }
  // The decoder appends: start from an empty text, not from what the stack held.
  char number[32] = "";
  // A width of 30 in the 32-byte buffer leaves room for the space inserted below and the
  // terminator.
  Engineering_Decode(bytes, StrOut(number, 30), 7);
  std::size_t n = std::strlen(number);
  // "12.30G" reads "12.30 GB".
  if (n > 0 && number[n - 1] != ' ' && (number[n - 1] < '0' || number[n - 1] > '9')) {
    number[n + 1] = '\0';
    number[n] = number[n - 1];
    number[n - 1] = ' ';
  }
  WriteString_Hooks("free disk space:");
  WriteString_Hooks(number);
  WriteLine_Hooks("B. ");
}

void DoInfo_FileIO() {
  FileTrees& t = T();
  WriteLn_Hooks();
  if (t.DataFile.isOpen) {
    if (Storing_FileIO()) WriteLine_Hooks("Storing to disk ENABLED,");
    WriteFileStatus_FileIO();
  } else {
    WriteString_Hooks("NO open file - ");
  }
  WriteFreeSpace_FileIO();
  if (t.DataFile.isOpen && OptionKeyDown_DataHooks && OptionKeyDown_DataHooks()) {
    // Kinds 2 and 3 carry a bundle header that can be listed.
    if (t.FileKind == 3 || t.FileKind == 2) {
      BundleHeader header{};
      if (ReadHeader_DataFile(header, t.DataFile, false, false)) {
        ListHeader_DataFile(header);
      } else {
        WriteLine_Hooks("bundle file - error reading header!");
      }
    } else if (t.FileKind == 1) {
      WriteLine_Hooks("has \"DATA\" header.");
    } else {
      WriteLine_Hooks("plain binary data file.");
    }
  }
  Call(UpdateMemory_DataHooks);
}

bool NewGroup_FileIO() {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot create new Group while acquiring !");
    return false;
  }
  return CreateGroup(Settings_Setup.NextExpNumber, "Group");
}

bool NewExperiment_FileIO() {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot create new Experiment while acquiring !");
    return false;
  }
  // The group takes the number one above the counter, and the counter advances to it only after
  // the group was created.
  if (!CreateGroup(Settings_Setup.NextExpNumber + 1, "Experiment")) return false;
  ++Settings_Setup.NextExpNumber;
  return true;
}

void SetNewExpNumber_FileIO() {
  FileTrees& t = T();
  if (!t.DataFile.isOpen || !t.Writable) return;
  DoUpdate_FileIO();
  GroupRecord* last = LastGroup(t.PulsedRoot);
  // Only a last group with no series takes the current number and a label such as "E-7".
  if (last && Entries_Tree(last) == 0) {
    last->ExperimentNumber = Settings_Setup.NextExpNumber;
    char label[32];
    std::snprintf(label, sizeof label, "E-%d", Settings_Setup.NextExpNumber);
    Assign_Strings(last->GroupLabel, StrIn::C(label));
  }
  Call(UpdateTreeWindow_DataHooks);
}
