// The pool's half of ProtProcs: the current protocol and event, the six
// protocol buttons, protocol names, the last key, creating, copying, moving
// and deleting protocols, and loading, saving, merging and listing the pool.
#include <climits>
#include <cstring>

#include "core/Decode.h"
#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "pgf_editor/PgfProcs.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtDecode.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtTree.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/ANSIBase.h"
#include "window/TermIO.h"

// Keeps the protocol pool: a tree of protocol records under one root, six selection buttons that
// show a window onto it, the protocol and event being edited, and the last key pressed. Every
// selection change goes through Scroll, which moves the button index and scroll offset, picks the
// record at their sum, switches to it with SwitchProtocol_ProtProcs and redraws through
// UpdateGUI_113. Creating, copying, moving and deleting change the tree and then call Scroll again
// so the buttons follow the change. Loading reads a file into a separate tree that takes over as
// the pool only when the read works, and merging copies records from such a tree into the pool
// under unique names.
ProtKey LastKey_2 = {0, 0};
// Path chosen in the merge dialog; DoMerge_ProtProcs seeds it with the current protocol file on
// every call.
char MergeName_3[256] = "";
// Text of the Name field; ShowName writes it and DoName_ProtProcs reads it back.
char NameField_ProtProcs[81] = "";
// Value of the protocol number field: the 1-based pool position, which is the active button plus
// the scroll offset.
int32_t ProtIndexField_ProtProcs = 1;
// Text of the IfResult field, written by IsLast_ProtProcs when asked to show the held key.
char IfResultField_ProtProcs[81] = "";
// One entry per selection button, filled by SetProtocolPool_ProtProcs from the pool and the
// current offset.
ProtButton_ProtProcs Buttons_ProtProcs[6] = {};

namespace {

// Number of buttons on the row; also the divisor Scroll uses to fold an off-row position onto its
// page.
constexpr int32_t kButtons = 6;
// Passed together with kButtons to DoScroll_PgfProcs on every scroll step.
constexpr int32_t kPage = 5;

// Protocols are the direct children of the pool root, so their count is the root's entry count.
int32_t ProtocolCount() { return Entries_Tree(ProtocolRoot_ProtBase); }

// Protocol number k (1-based) of the pool, NIL outside.
ProtocolRecord* ProtocolAt(int64_t k) {
  // Takes a 64-bit position so that index plus offset cannot overflow before the range check,
  // since Scroll can set the index to INT32_MAX.
  if (k < 1 || k > ProtocolCount()) return nullptr;
  return static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, int32_t(k)));
}

TreeHandle DefineProtocolTree(const char* bufferName) {
  // Both modules must be set up before Define_Tree, which takes their size tables and their
  // converters between RAM and file records.
  InitModule_ProtTree();
  InitModule_ProtFile();
  return Define_Tree(StrIn::C(bufferName), 3, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                     RamToFile_ProtFile, RecordInit_ProtFile);
}

// The tree and its root, made when missing. FALSE when either cannot be.
bool EnsurePool() {
  if (!ProtocolTree_ProtBase) {
    ProtocolTree_ProtBase = DefineProtocolTree("Protocol.VR");
    if (!ProtocolTree_ProtBase) return false;
  }
  // A root already held by the tree is used before a fresh one is made.
  if (!ProtocolRoot_ProtBase) {
    ProtocolRoot_ProtBase = static_cast<ProtocolRoot*>(GetRoot_Tree(ProtocolTree_ProtBase));
  }
  if (!ProtocolRoot_ProtBase) {
    // A fresh root (null parent) is stamped with the tree version and this machine's byte order
    // and marked modified, so the new pool counts as unsaved.
    auto* root = static_cast<ProtocolRoot*>(Create_Tree(ProtocolTree_ProtBase, nullptr));
    if (!root) return false;
    root->version = VersionNumber_ProtTree;
    root->isLittleEndian = IsLittleEndian();
    root->modified = true;
    ProtocolRoot_ProtBase = root;
  }
  return true;
}

void ShowName() {
  // With no current protocol the field is blanked.
  Assign_Strings(NameField_ProtProcs, Protocol_ProtBase ? StrIn(Protocol_ProtBase->name) : StrIn(""));
  RedrawItem_ProtHooks("Name");
}

// Mode 0 comes from DoLeftProtScroll, 1 from DoRightProtScroll, 2 from DoBeginProtScroll and 3
// from DoEndProtScroll; all four go to DoScroll_PgfProcs. Mode 4 adds or renames, 5 takes index
// and offset as given, and 6 keeps both and reselects. depth counts this function's calls to
// itself.
void Scroll(int32_t mode, int32_t index, int32_t offset, int32_t depth) {
  // Checked first, so every mode, the recursive calls included, refuses while a protocol runs and
  // puts the field back.
  if (State_StimBase.ProtocolRunning) {
    WriteAlertLine_TermIO("Cannot switch to a new protocol while executing one!");
    RestoreLastValue_ProtHooks();
    return;
  }
  // Any other mode is ignored without a redraw.
  if (mode < 0 || mode > 6) return;
  const int32_t n = ProtocolCount();
  // The starting values let a failed step put the selection back and let the end tell whether the
  // selection moved.
  const int32_t active0 = ActiveProtIndex_ProtBase;
  const int32_t offset0 = ProtScrollOffset_ProtBase;
  switch (mode) {
    case 0:
    case 1:
    case 2:
    case 3:
      DoScroll_PgfProcs(ActiveProtIndex_ProtBase, ProtScrollOffset_ProtBase, n, kButtons, kPage, false, mode);
      break;
    case 4: {
      // On an empty protocol (one with no events), mode 4 renames it instead of adding another; a
      // cancelled rename returns with nothing changed, and a read-only pool just reselects it.
      ProtocolRecord* p = ProtocolAt(int64_t(active0) + offset0);
      if (p && Entries_Tree(p) == 0) {
        if (!State_StimBase.ProtReadOnly) {
          char name[32];
          Assign_Strings(name, p->name);
          // The protocol being renamed is no clash for itself: keeping its
          // name is no reason to be told the name is taken.
          if (!UniqueName_120(name, p, true)) return;
          Assign_Strings(p->name, name);
        }
      } else {
        // An index of INT32_MAX leaves ProtocolAt nothing to find, so control falls through to
        // making a new protocol or, when read-only, to paging back.
        ProtScrollOffset_ProtBase = 0;
        ActiveProtIndex_ProtBase = INT32_MAX;
      }
      break;
    }
    case 5:
      ActiveProtIndex_ProtBase = index;
      ProtScrollOffset_ProtBase = offset;
      break;
    default:
      break;
  }
  // k is the 1-based pool position of the selection; for example, button 2 at offset 6 is protocol
  // 8.
  const int64_t k = int64_t(ActiveProtIndex_ProtBase) + ProtScrollOffset_ProtBase;
  ProtocolRecord* p = ProtocolAt(k);
  if (p) {
    // Values off the row (a button number above 6, or below 1 or a
    // negative offset from a caller) go to the page of six that shows p.
    if (ActiveProtIndex_ProtBase > kButtons || ActiveProtIndex_ProtBase < 1 || ProtScrollOffset_ProtBase < 0) {
      // For k = 14 this gives button (13 mod 6) + 1 = 2 and offset 12.
      ActiveProtIndex_ProtBase = int32_t((k - 1) % kButtons) + 1;
      ProtScrollOffset_ProtBase = int32_t(k) - ActiveProtIndex_ProtBase;
      DoScroll_PgfProcs(ActiveProtIndex_ProtBase, ProtScrollOffset_ProtBase, n, kButtons, kPage, false, 6);
    }
    SwitchProtocol_ProtProcs(p);
    UpdateGUI_113(true);
    // A changed button or page starts the event view again at event 0.
    if (ActiveProtIndex_ProtBase != active0 || ProtScrollOffset_ProtBase != offset0) DoScroll_ProtProcs(0);
    return;
  }
  // No protocol at the selection from here on.
  if (State_StimBase.ProtReadOnly) {
    // Page back; when that finds nothing either, the last protocols (the
    // page back alone can come round to the same empty button).
    if (n == 0) {
      ActiveProtIndex_ProtBase = active0;
      ProtScrollOffset_ProtBase = offset0;
      RedrawItem_ProtHooks("ProtIndex");
      return;
    }
    // The first recursion steps with mode 0 and a deeper one jumps with mode 3; depth keeps the
    // paging from repeating.
    Scroll(depth == 0 ? 0 : 3, 0, 0, depth + 1);
    return;
  }
  // The suggested name numbers the new protocol after the current count, so with 4 protocols it is
  // Prot-5, and UniqueName_120 offers it for editing.
  char name[32] = "Prot-";
  Integer_Decode(n + 1, name, 0);
  if (UniqueName_120(name, nullptr, true)) {
    // AllocateProtocol_ProtProcs makes the new record current, so the name goes into
    // Protocol_ProtBase; mode 3 then selects the last page.
    if (AllocateProtocol_ProtProcs()) {
      Assign_Strings(Protocol_ProtBase->name, name);
      Scroll(3, 0, 0, depth + 1);
      return;
    }
    OK_Alert("New Protocol could not be allocated");
  }
  // A cancelled name or a failed allocation puts the selection back as it was.
  ActiveProtIndex_ProtBase = active0;
  ProtScrollOffset_ProtBase = offset0;
  RedrawItem_ProtHooks("ProtIndex");
}

// The file of factory protocols for an amplifier model (patch-clamp
// edition only).
void FactoryFileName(int32_t model, int32_t subKind, StrOut name) {
  // Any model not matched below, negative ones included, keeps this word. The name is CommonPath
  // followed by Setup_Protocols, the separator and Setup_<word>.pro, so model 4 gives
  // Setup_Protocols, separator, Setup_VexaN.pro.
  const char* word = "VexaT";
  if (model == 0) {
    word = "Bimo";
  } else if (model == 4) {
    word = "VexaN";
  } else if (model == 5 || model == 6) {
    // Models 5 and 6 split on subKind, and only subKind 2 selects VexaS.
    word = subKind == 2 ? "VexaS" : "VexaE";
  } else if (model > 6) {
    word = "VexaR";
  }
  Assign_Strings(name, Settings_Setup.CommonPath);
  Concat_Strings(name, "Setup_Protocols");
  Concat_Strings(name, Separator_IOBase);
  Concat_Strings(name, "Setup_");
  Concat_Strings(name, StrIn::C(word));
  Concat_Strings(name, ".pro");
}

}  // namespace

// ---- state and selection ------------------------------------------------------------

void InitEvents_ProtProcs() {
  // Resets the selection and forgets the pool pointers without freeing anything; Load_ProtProcs
  // calls this before it installs a new pool tree.
  MaxEvents_ProtBase = 20;
  ActiveProtIndex_ProtBase = 1;
  ProtScrollOffset_ProtBase = 0;
  ProtocolTree_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  CurrentEvent_ProtBase = 0;
  FirstEvent_ProtBase = 0;
  LastEvent_ProtBase = 0;
  EventsInList_ProtBase = 21;
}

void GetMaxEvents_ProtProcs() {
  // LastEvent is the 0-based index of the last event and MaxEvents is at least 20: 0 events give 0
  // and 20, 25 events give 24 and 25.
  const int32_t events = Protocol_ProtBase ? Entries_Tree(Protocol_ProtBase) : 0;
  LastEvent_ProtBase = events > 0 ? events - 1 : 0;
  MaxEvents_ProtBase = LastEvent_ProtBase < 20 ? 20 : LastEvent_ProtBase + 1;
  // The current event is clamped so it never points past the new protocol's last event.
  if (CurrentEvent_ProtBase > LastEvent_ProtBase) CurrentEvent_ProtBase = LastEvent_ProtBase;
}

void SwitchProtocol_ProtProcs(ProtocolRecord* protocol) {
  // The editor's event position is saved into the protocol being left, and only when it really
  // changes; the new protocol's saved positions are not read here.
  if (Protocol_ProtBase && Protocol_ProtBase != protocol) {
    Protocol_ProtBase->firstShownEvent = FirstEvent_ProtBase;
    Protocol_ProtBase->currentEvent = CurrentEvent_ProtBase;
  }
  Protocol_ProtBase = protocol;
  // A selected event belonged to the old protocol, so it is dropped.
  Event_ProtBase = nullptr;
  ShowName();
  GetMaxEvents_ProtProcs();
}

void DoScroll_ProtProcs(int32_t n) {
  // n becomes the current event before the event list and the pool control are redrawn.
  CurrentEvent_ProtBase = n;
  UpdateEvents_ProtHooks(true);
  UpdateProtocolPool_ControlHooks(true);
}

void ScrollProtocol_ProtProcs(int32_t mode, int32_t index, int32_t offset) { Scroll(mode, index, offset, 0); }

void SetProtocolByIndex_ProtProcs(int32_t index, int32_t offset) {
  // Macro recording stops before a selection made from a button or an index.
  StopMacroRecordMode_ProtHooks();
  ScrollProtocol_ProtProcs(5, index, offset);
}

void ActivateProtocol_ProtProcs(ProtocolRecord* protocol) {
  // Only a direct child of the pool root is accepted.
  if (!protocol || !ProtocolRoot_ProtBase || GetParent_Tree(protocol) != ProtocolRoot_ProtBase) return;
  const bool running = State_StimBase.ProtocolRunning;
  // The running flag is lowered for the call so that Scroll's guard does not refuse it, then
  // restored to whatever it was.
  State_StimBase.ProtocolRunning = false;
  ScrollProtocol_ProtProcs(5, GetEntry_Tree(protocol), 0);
  State_StimBase.ProtocolRunning = running;
}

void SetProtIndex_ProtProcs(int32_t n) {
  if (ProtocolAt(n)) {
    ScrollProtocol_ProtProcs(5, n, 0);
    return;
  }
  // An unknown number is reported, and the selection goes to the last page.
  char line[64] = "Protocol[";
  Integer_Decode(n, line, 0);
  Concat_Strings(line, "] not found.");
  WriteAlertLine_TermIO(line);
  ScrollProtocol_ProtProcs(3, 0, 0);
}

void DoSetProtIndex_ProtProcs() {
  // Nothing happens in selection mode 1.
  if (SelectionMode_ProtHooks() == 1) return;
  SetProtIndex_ProtProcs(ProtIndexField_ProtProcs);
}

void UpdateProtIndex_ProtProcs() {
  if (SelectionMode_ProtHooks() == 1) return;
  // The field gets the pool position of the active button.
  ProtIndexField_ProtProcs = ActiveProtIndex_ProtBase + ProtScrollOffset_ProtBase;
}

void DoSetProtocolPool_ProtProcs() {
  const int32_t item = ActiveItem_ProtHooks();
  // Only even items 4 to 14 are buttons: item 4 is button 1, item 8 button 3 and item 14 button 6;
  // the current offset is kept.
  if (item < 4 || item > 14 || item % 2 != 0) return;
  SetProtocolByIndex_ProtProcs((item - 4) / 2 + 1, ProtScrollOffset_ProtBase);
}

void DoBeginProtScroll_ProtProcs() { ScrollProtocol_ProtProcs(2, 0, 0); }
void DoLeftProtScroll_ProtProcs() { ScrollProtocol_ProtProcs(0, 0, 0); }
void DoRightProtScroll_ProtProcs() { ScrollProtocol_ProtProcs(1, 0, 0); }
void DoEndProtScroll_ProtProcs() { ScrollProtocol_ProtProcs(3, 0, 0); }
void DoNew_ProtProcs() { ScrollProtocol_ProtProcs(4, 0, 0); }

void SetProtocolPool_ProtProcs(bool redraw) {
  for (int32_t i = 1; i <= kButtons; ++i) {
    ProtButton_ProtProcs& button = Buttons_ProtProcs[i - 1];
    // Button i shows position i plus the offset; with an empty pool the first button shows Prot-1,
    // the name Scroll would suggest for the first protocol.
    const int64_t k = int64_t(i) + ProtScrollOffset_ProtBase;
    ProtocolRecord* p = ProtocolAt(k);
    if (p) {
      Assign_Strings(button.text, p->name);
    } else {
      Assign_Strings(button.text, k == 1 ? StrIn("Prot-1") : StrIn(""));
    }
    // Only the active button is marked.
    button.marked = i == ActiveProtIndex_ProtBase;
    button.number = int32_t(k);
  }
  // Without redraw, only the button data is refreshed.
  if (!redraw) return;
  RedrawItem_ProtHooks("Pr");
  ShowName();
  UpdateProtIndex_ProtProcs();
  RedrawItem_ProtHooks("ProtIndex");
  UpdateProtocolPool_ControlHooks(true);
}

void UpdateGUI_113(bool redraw) {
  SetProtocolPool_ProtProcs(redraw);
  UpdateEvents_ProtHooks(redraw);
  UpdateProtocolPool_ControlHooks(redraw);
  InsertProtocolNames_MenuHooks();
  UpdateProtocolList_ProtHooks();
}

// ---- names ------------------------------------------------------------------------------

bool NameIsUnique_ProtProcs(StrOut name, ProtocolRecord* except) {
  // A terminator goes into the last slot of the buffer, so a name that fills the buffer is
  // compared one character short.
  if (name.high >= 0) name.s[name.high] = 0;
  const int32_t n = ProtocolCount();
  for (int32_t i = 1; i <= n; ++i) {
    ProtocolRecord* p = ProtocolAt(i);
    // except lets a protocol keep its own name; with null, every protocol counts.
    if (p && p != except && Equal_Strings(p->name, name)) return false;
  }
  return true;
}

// With ask set, an edit box shows the name first; without it, a dialog opens only after a clash.
// Returns TRUE with the accepted name copied back, or FALSE on Cancel.
bool UniqueName_120(StrOut name, ProtocolRecord* except, bool ask) {
  char refused[32] = "";
  bool renaming = false;
  for (;;) {
    char buffer[32];
    Assign_Strings(buffer, name);
    if (ask && !EditString_Alert("Name of new Protocol:", buffer)) return false;
    // "New Name" answered with the refused name unchanged would only bring
    // the same refusal back; it ends like Cancel. Without this, a run with
    // nobody to type (the boxes taking their default buttons) never ends.
    if (renaming && Equal_Strings(buffer, refused)) return false;
    if (NameIsUnique_ProtProcs(buffer, except)) {
      Assign_Strings(name, buffer);
      return true;
    }
    // Button 2 is New Name and anything else counts as Cancel; every later round asks for a name.
    if (Choice_Alert("Protocol name must be unique!", "Cancel", "New Name", "", 2) != 2) return false;
    Assign_Strings(refused, buffer);
    renaming = true;
    ask = true;
  }
}

void TrimName_125(StrOut name) { TrimName_PgfProcs(name); }

bool ProtocolExists_124(StrIn name) {
  // Exact match against every protocol, with no exception for the current one.
  const int32_t n = ProtocolCount();
  for (int32_t i = 1; i <= n; ++i) {
    ProtocolRecord* p = ProtocolAt(i);
    if (p && Equal_Strings(p->name, name)) return true;
  }
  return false;
}

bool ValidName_126(StrOut name) {
  // Trimmed first, so blanks alone count as empty and the caller keeps the trimmed name.
  TrimName_125(name);
  if (Length_Strings(name) == 0) {
    OK_Alert("Empty Name String !");
    return false;
  }
  if (ProtocolExists_124(name)) {
    OK_Alert("Name already taken !");
    return false;
  }
  return true;
}

bool NewProtocolName_127(StrIn prompt, StrOut name) {
  if (EditString_Alert(prompt, name) && ValidName_126(name)) return true;
  // Cancel or an invalid name clears the dialog's last selected item.
  LastSelectedItem_ModDialog = 0;
  return false;
}

void DoName_ProtProcs() {
  if (!Protocol_ProtBase) return;
  char name[81];
  Assign_Strings(name, NameField_ProtProcs);
  TrimName_PgfProcs(name);
  if (Length_Strings(name) == 0) {
    // An empty field, also one of blanks only (an empty name would make
    // the saved file unreadable), gets the stored name back.
    RestoreLastValue_ProtHooks();
    ShowName();
    return;
  }
  char cut[32];
  // The field text is copied into the 32-character buffer used for names before the uniqueness
  // test.
  Assign_Strings(cut, name);
  // A unique name replaces the stored one. Otherwise the field is put back and the stored name is
  // checked again, and a dialog opens only if that name also clashes with another protocol.
  if (NameIsUnique_ProtProcs(cut, Protocol_ProtBase)) {
    Assign_Strings(Protocol_ProtBase->name, cut);
  } else {
    RestoreLastValue_ProtHooks();
    char previous[32];
    Assign_Strings(previous, Protocol_ProtBase->name);
    if (UniqueName_120(previous, Protocol_ProtBase, false)) Assign_Strings(Protocol_ProtBase->name, previous);
  }
  ShowName();
  SetProtocolPool_ProtProcs(true);
}

// ---- finding ------------------------------------------------------------------------------

bool FindProtocolByName_ProtProcs(StrIn name, ProtocolRecord*& protocol, int32_t report) {
  // report 0 is silent, 1 writes an alert line and 2 opens an alert box; protocol is null whenever
  // FALSE is returned.
  protocol = nullptr;
  char message[128];
  if (Length_Strings(name) == 0) {
    Assign_Strings(message, " ## Protocol name is empty ## ");
  } else {
    const int32_t n = ProtocolCount();
    for (int32_t i = 1; i <= n; ++i) {
      ProtocolRecord* p = ProtocolAt(i);
      if (p && Equal_Strings(p->name, name)) {
        protocol = p;
        return true;
      }
    }
    Assign_Strings(message, " ## Protocol not found: \"");
    Concat_Strings(message, name);
    Concat_Strings(message, "\" ## ");
  }
  if (report == 1) {
    WriteAlertLine_TermIO(message);
  } else if (report == 2) {
    OK_Alert(message);
  }
  return false;
}

bool TestProtocol_ProtProcs(StrIn name, bool start) {
  ProtocolRecord* p = nullptr;
  if (!FindProtocolByName_ProtProcs(name, p, 0)) return false;
  if (start) {
    // When found and start is set, it is selected through Scroll and run from event 0 to its last
    // event.
    ScrollProtocol_ProtProcs(5, GetEntry_Tree(p), 0);
    StartProtocol_RunHooks(0, LastEvent_ProtBase, false, false);
  }
  return true;
}

// ---- the last key ------------------------------------------------------------------------

bool ValidateKey_ProtProcs(ProtKey key) { return key.kind > 1; }

// Kind 0 marks no key; ValidateKey_ProtProcs refuses kinds 0 and 1.
void InvalidateKey_ProtProcs(ProtKey& key) { key = ProtKey{0, 0}; }

void InvalidateLast_ProtProcs() { InvalidateKey_ProtProcs(LastKey_2); }

void RecordLast_ProtProcs() {
  // Only a key that ValidKey_ProtDecode accepts is kept; the terminal's key is then consumed by
  // setting kind 1 and character 0.
  if (!ValidKey_ProtDecode(LastKeyCode_ANSIBase)) return;
  LastKey_2 = ProtKey{LastKeyCode_ANSIBase, LastCharacter_ANSIBase};
  LastKeyCode_ANSIBase = 1;
  LastCharacter_ANSIBase = 0;
}

bool IsLast_ProtProcs(ProtKey key, bool anyKey, bool show) {
  const bool held = ValidKey_ProtDecode(LastKey_2.kind);
  bool result = false;
  // With anyKey, any held key matches. Otherwise key must have a kind above 1 and equal the held
  // key in kind and character, so kind 0 or 1 without anyKey always gives FALSE.
  if (anyKey || ValidateKey_ProtProcs(key)) {
    result = held && (anyKey || (LastKey_2.kind == key.kind && LastKey_2.character == key.character));
  }
  if (show) {
    // With show, the field reads Key = followed by the key's name, or none when no key is held or
    // no name can be made.
    char keyName[64] = "";
    if (!held || !KeyToString_ModDialogUt(KeyKind(LastKey_2.kind), LastKey_2.character, 0, keyName) ||
        keyName[0] == 0) {
      Assign_Strings(keyName, "none");
    }
    Assign_Strings(IfResultField_ProtProcs, "Key = ");
    Concat_Strings(IfResultField_ProtProcs, keyName);
    RedrawItem_ProtHooks("IfResult");
  }
  return result;
}

// ---- creating, copying, moving, deleting ----------------------------------------------

bool AllocateProtocol_ProtProcs() {
  // The pool is made first if needed; the new record starts with an empty name and zero positions
  // and becomes current.
  if (!EnsurePool()) return false;
  auto* p = static_cast<ProtocolRecord*>(Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase));
  if (!p) return false;
  p->name[0] = 0;
  p->firstShownEvent = 0;
  p->currentEvent = 0;
  p->position = 0;
  SwitchProtocol_ProtProcs(p);
  return true;
}

bool CreateNew_ProtProcs(StrIn name) {
  if (State_StimBase.ProtReadOnly) return false;
  char buffer[32];
  Assign_Strings(buffer, name);
  // The protocol at the selection is exempt from the uniqueness test, because when it is empty it
  // is reused instead of making a new one.
  ProtocolRecord* atButton = ProtocolAt(int64_t(ActiveProtIndex_ProtBase) + ProtScrollOffset_ProtBase);
  if (!NameIsUnique_ProtProcs(buffer, atButton)) return false;
  if (atButton && Entries_Tree(atButton) == 0) {
    if (Protocol_ProtBase != atButton) SwitchProtocol_ProtProcs(atButton);
  } else if (!AllocateProtocol_ProtProcs()) {
    return false;
  }
  Assign_Strings(Protocol_ProtBase->name, buffer);
  // Mode 3 then moves the selection to the last page.
  ScrollProtocol_ProtProcs(3, 0, 0);
  UpdateProtIndex_ProtProcs();
  RedrawItem_ProtHooks("ProtIndex");
  return true;
}

void DoCopy_ProtProcs() {
  if (!Protocol_ProtBase) return;
  if (State_StimBase.ProtocolRunning) {
    WriteAlertLine_TermIO("Cannot copy a protocol while executing one!");
    RestoreLastValue_ProtHooks();
    return;
  }
  const int32_t n = ProtocolCount();
  char name[32];
  Assign_Strings(name, Protocol_ProtBase->name);
  // Default copy name: for Ramp with 3 protocols it is Ramp-4.
  Concat_Strings(name, "-");
  Integer_Decode(n + 1, name, 0);
  if (!NewProtocolName_127("New Entry-Name", name)) return;
  // The copy goes in at position n + 1, the end, which is where the new name is then written.
  if (!Copy_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, ProtocolRoot_ProtBase, n + 1)) {
    WriteLine_TermIO("ERROR ProtocolEditor: Copy failed");
    return;
  }
  Assign_Strings(ProtocolAt(n + 1)->name, name);
  ScrollProtocol_ProtProcs(3, 0, 0);
  UpdateGUI_113(true);
}

void DoMove_ProtProcs() {
  if (!Protocol_ProtBase) return;
  if (State_StimBase.ProtocolRunning) {
    // The selection after the move would be refused: refuse the move.
    ScrollProtocol_ProtProcs(6, 0, 0);
    return;
  }
  const int32_t a = GetEntry_Tree(Protocol_ProtBase);
  const int32_t n = ProtocolCount();
  // Positions are 1-based, and the entry is raised to at least 1.
  int32_t target = Number_Alert("Position to which to move:", a);
  if (target < 1) target = 1;
  // The copy goes in before the original is deleted, so a move down inserts one place further.
  // With a = 2 and n = 5, target 4 inserts at 5 and lands at 4 once entry 2 is gone; a target past
  // n inserts at n + 1. A move up inserts at the target itself.
  int32_t insertion = target > a ? (target > n ? n + 1 : target + 1) : target;
  if (insertion > n + 1) insertion = n + 1;
  // Only target equal to a gives insertion a, which changes nothing.
  if (insertion == a) return;
  if (!Copy_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, ProtocolRoot_ProtBase, insertion)) {
    OK_Alert("Moving of protocol failed !");
    return;
  }
  void* old = Protocol_ProtBase;
  // The original is deleted by pointer, so it does not matter that an insertion above it shifted
  // its position.
  Delete_Tree(ProtocolTree_ProtBase, old);
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  ProtScrollOffset_ProtBase = 0;
  // The active index is set to the final position with offset 0; mode 6 then folds a position
  // above 6 onto its page, for example 8 into button 2 at offset 6.
  ActiveProtIndex_ProtBase = insertion > a ? insertion - 1 : insertion;
  ScrollProtocol_ProtProcs(6, 0, 0);
}

void DoDelete_ProtProcs() {
  if (!Protocol_ProtBase) return;
  if (YesNo_Alert("Really delete this Protocol?", true)) DeleteProt_ProtProcs();
}

void DeleteProt_ProtProcs() {
  if (!Protocol_ProtBase) return;
  if (State_StimBase.ProtocolRunning) {
    ScrollProtocol_ProtProcs(6, 0, 0);
    return;
  }
  // Whether the protocol was the last one is taken before the delete, which lowers the count by
  // one.
  const bool wasLast = GetEntry_Tree(Protocol_ProtBase) == ProtocolCount();
  void* record = Protocol_ProtBase;
  Delete_Tree(ProtocolTree_ProtBase, record);
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  if (wasLast) {
    // After the last protocol is deleted the selection steps back by one: on the button row if it
    // can, else in the offset, else to the start.
    if (ActiveProtIndex_ProtBase > 1) {
      --ActiveProtIndex_ProtBase;
    } else if (ProtScrollOffset_ProtBase > 1) {
      --ProtScrollOffset_ProtBase;
    } else {
      ActiveProtIndex_ProtBase = 1;
      ProtScrollOffset_ProtBase = 0;
    }
  }
  ScrollProtocol_ProtProcs(3, 0, 0);
  UpdateGUI_113(true);
}

// ---- loading, saving, merging, listing ------------------------------------------------

bool Load_ProtProcs(bool ask, bool factory) {
  // The factory file is read only when asked for, and only in the amplifier-only build of program
  // kind 0 with an AD board.
  const bool useFactory = factory && AmplOnly_StimBase && ProgramKind_StimBase == 0 &&
                          !State_StimBase.NoADBoard;
  char fileName[256];
  Assign_Strings(fileName, Settings_Setup.ProtocolFile);
  if (ask) {
    // A locked configuration reports the refusal and returns TRUE, as does a load without asking
    // when no protocol file is set.
    if (State_StimBase.SetupReadOnly) {
      WriteAlertLine_TermIO("Cannot load new protocol: Configuration is locked.");
      return true;
    }
    if (!SelectFile_FileIO(fileName, "Protocol file", ".pro", 3, false)) return false;
  } else if (Length_Strings(fileName) == 0) {
    return true;
  }
  const bool asyncUpdates = AllowAsyncUpdates_ModDialogLoop;
  // Asynchronous dialog updates are off for the whole load and restored at the end.
  AllowAsyncUpdates_ModDialogLoop = false;

  // The file is read into a tree of its own, which replaces the pool only
  // when the read succeeded: a failed load keeps the pool, its current
  // protocol and the "ProtocolFile" setting.
  const bool replacing = ProtocolTree_ProtBase != nullptr;
  // The loaded tree gets a name of its own while a pool still exists.
  TreeHandle tree = DefineProtocolTree(replacing ? "ProtocolLoad.VR" : "Protocol.VR");
  bool ok = false;
  if (!tree) {
    WriteAlertLine_TermIO("Error defining Protocol Tree. ");
    if (State_StimBase.Interactive) OK_Alert("Error defining Protocol Tree. ");
  } else {
    char readName[256];
    if (useFactory) {
      // A model of -1 matches no case in FactoryFileName, so its default word is used; the setting
      // below still gets fileName.
      FactoryFileName(-1, 0, readName);
    } else {
      Assign_Strings(readName, fileName);
    }
    ProtocolRoot* root = nullptr;
    ok = Read_ProtASCII(readName, tree, root);
    if (ok) {
      TreeHandle pool = ProtocolTree_ProtBase;
      void* poolRoot = ProtocolRoot_ProtBase;
      void* newRoot = root;
      if (replacing) ok = ReplaceDelete_Tree(tree, newRoot, pool, poolRoot);
      else {
        // With no pool, the read tree becomes the pool, and tree is cleared so the shutdown below
        // skips it.
        pool = tree;
        poolRoot = root;
        tree = nullptr;
      }
      // All selection and pool pointers are reset before the result is installed, so none of them
      // points into the old pool.
      InitEvents_ProtProcs();
      if (ok) {
        ProtocolTree_ProtBase = pool;
        ProtocolRoot_ProtBase = static_cast<ProtocolRoot*>(poolRoot);
      } else {
        // The old pool is gone and the new one could not take its name.
        Shutdown_Tree(tree);
        Shutdown_Tree(pool);
      }
    }
    if (tree) Shutdown_Tree(tree);
    if (ok) {
      // The setting takes the chosen file name only after a successful read.
      Assign_Strings(Settings_Setup.ProtocolFile, fileName);
      if (useFactory && !AmplOnly_StimBase && !State_StimBase.GLP) {
        DefProtName_SetupProcs(Settings_Setup.ProtocolFile);
        int32_t length = 0;
        if (State_StimBase.SetupReadOnly || State_StimBase.ProtReadOnly ||
            Lookup_IOFiles(Settings_Setup.ProtocolFile, length)) {
          ProtocolRoot_ProtBase->modified = true;
        } else if (!Save_ProtASCII(Settings_Setup.ProtocolFile, ProtocolRoot_ProtBase)) {
          ProtocolRoot_ProtBase->modified = true;
        }
      }
      // A name taken from the settings rather than from the dialog is expanded to a full path.
      if (!ask) GetFullPath_FileIO(Settings_Setup.ProtocolFile);
      ProtReadOnly_FileIO();
      // Protocol 1 becomes current; for a file with no protocols this is null.
      SwitchProtocol_ProtProcs(ProtocolAt(1));
    }
  }
  // The title shows a file when this load worked or a pool is still there.
  SetTitle_ProtHooks(ok || ProtocolRoot_ProtBase != nullptr);
  // The buttons and lists are redrawn only for a load that asked for a file.
  UpdateGUI_113(ask);
  FileOpened_BatchHooks(Settings_Setup.ProtocolFile);
  RedrawItem_ProtHooks("");
  UpdateProtocolPool_ControlHooks(true);
  AllowAsyncUpdates_ModDialogLoop = asyncUpdates;
  return ok;
}

void DoLoad_ProtProcs() { Load_ProtProcs(true, false); }

bool Save_ProtProcs() {
  if (!Protocol_ProtBase) {
    OK_Alert("Empty Protocols cannot be saved.");
    return false;
  }
  if (State_StimBase.SetupReadOnly) {
    WriteAlertLine_TermIO("Cannot save protocol: Configuration is locked.");
    return false;
  }
  if (State_StimBase.ProtReadOnly) {
    WriteAlertLine_TermIO("Cannot save protocol: protocol is read-only.");
    return false;
  }
  // The editor's event position is stored into the current protocol so that the file keeps it.
  Protocol_ProtBase->firstShownEvent = FirstEvent_ProtBase;
  Protocol_ProtBase->currentEvent = CurrentEvent_ProtBase;
  if (!SelectFile_FileIO(Settings_Setup.ProtocolFile, "Protocol file", ".pro", 0, false)) return false;
  // The whole pool under the root is written, not only the current protocol.
  const bool ok = Save_ProtASCII(Settings_Setup.ProtocolFile, ProtocolRoot_ProtBase);
  SetTitle_ProtHooks(true);
  return ok;
}

void DoMerge_ProtProcs() {
  Assign_Strings(MergeName_3, Settings_Setup.ProtocolFile);
  if (State_StimBase.SetupReadOnly) {
    WriteAlertLine_TermIO("Cannot merge to protocol: Configuration is locked.");
    return;
  }
  if (State_StimBase.ProtReadOnly) {
    WriteAlertLine_TermIO("Cannot merge to protocol: Protocol is read-only.");
    return;
  }
  if (!SelectFile_FileIO(MergeName_3, "Protocol file", ".pro", 3, false)) return;
  // The merged file is read into a tree of its own, which is shut down after the copying in every
  // case.
  TreeHandle merge = DefineProtocolTree("ProtocolMerge.VR");
  if (!merge) {
    OK_Alert("Error defining Protocol Merge Tree. ");
    return;
  }
  ProtocolRoot* mergeRoot = nullptr;
  if (Read_ProtASCII(MergeName_3, merge, mergeRoot)) {
    // A failed read has been reported by the reader; it writes no count.
    int32_t merged = 0;
    int32_t skipped = 0;
    // A pool is made if none exists, so a merge into an empty editor works.
    bool failed = !EnsurePool();
    const int32_t count = Entries_Tree(mergeRoot);
    for (int32_t i = 1; !failed && i <= count; ++i) {
      auto* source = static_cast<ProtocolRecord*>(Get_Tree(mergeRoot, i));
      char name[32];
      Assign_Strings(name, source->name);
      // Names are checked without a prompt; on a clash the user picks New Name or Cancel, and
      // Cancel skips this protocol.
      if (!UniqueName_120(name, nullptr, false)) {
        ++skipped;
        continue;
      }
      const int32_t n = ProtocolCount();
      // Each copy is appended at n + 1 and renamed to the accepted name, which may differ from the
      // source's.
      if (!Copy_Tree(ProtocolTree_ProtBase, source, ProtocolRoot_ProtBase, n + 1)) {
        failed = true;
        break;
      }
      Assign_Strings(ProtocolAt(n + 1)->name, name);
      ++merged;
    }
    // A copy failure stops the loop and is shown together with Error_Tree; protocols copied before
    // it stay in the pool.
    if (failed) {
      char message[512] = "Error Merging File \"";
      Concat_Strings(message, MergeName_3);
      Concat_Strings(message, "\": ");
      Concat_Strings(message, Error_Tree);
      OK_Alert(message);
    } else {
      WriteString_TermIO("Protocol Editor: successfully merged ");
      WriteInt_TermIO(merged, 4);
      WriteLine_TermIO(" Protocols.");
      if (skipped > 0) {
        WriteInt_TermIO(skipped, 4);
        WriteLine_TermIO(" Protocols skipped (name not unique).");
      }
    }
  }
  Shutdown_Tree(merge);
  // Whatever happened, the selection goes to the last page and the GUI is redrawn.
  ScrollProtocol_ProtProcs(3, 0, 0);
  UpdateGUI_113(true);
}

void DoListEvents_ProtProcs() {
  WriteLn_TermIO();
  if (!Protocol_ProtBase) {
    WriteLine_TermIO("There is no protocol to list.");
    return;
  }
  const int32_t n = Entries_Tree(Protocol_ProtBase);
  if (n == 0) {
    WriteLine_TermIO("Protocol is empty.");
    return;
  }
  char line[256] = "PROTOCOL  \"";
  Concat_Strings(line, Protocol_ProtBase->name);
  Concat_Strings(line, "\"");
  WriteLine_TermIO(line);
  for (int32_t i = 1; i <= n; ++i) {
    auto* event = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, i));
    // Each event is decoded at its own nesting level, and one that does not decode is left out.
    if (event && DecodeEvent_ProtASCII(event, i, event->level, line, true)) WriteLine_TermIO(line);
  }
  WriteLn_TermIO();
}

void InitPool_ProtProcs() {
  // The body runs only once per program run.
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_ProtHooks();
  InitModule_PgfProcs();
  InitModule_ProtTree();
  InitModule_ProtFile();
  InitModule_ProtDecode();
  InitModule_FileIO();
  InitModule_Alert();
  InitModule_ModDialog();
  InitModule_TermIO();
  InitModule_StimBase();
}
