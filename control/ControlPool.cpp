// The Control window's sequence and protocol rows and the fixed-protocol
// buttons: filling them from the pools, paging, starting entries by button,
// by number and by name, and the non-blocking protocols run within one call.
#include "control/ControlPool.h"

#include <cstdio>
#include <cstring>

#include "control/ControlDialog.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfProcs.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

DialogRecord& D() { return Dialog_ControlDialog; }

// Shown on-states of the six sequence and six protocol switches; element k belongs to row button
// k+1 and is bound as that item's variable in BindItems_ControlPool.
bool seqOn[6];
bool protOn[6];
// One flag per fixed button; 39 matches the clamp in FixedCount, so fixedOn[k] belongs to item
// FixedFirst_ControlDialog + k.
bool fixedOn[39];
// Values of the number fields 16 and 34; they follow the active entry through the update
// procedures and are read when a number is entered.
int32_t pgfIndex = 1;
int32_t protIndex = 1;

// NIL when the record has no items, i lies outside 1..kItems_ControlDialog, or the item was not
// defined by the layout (for example a hidden row), so callers can skip such items silently.
DialogItem* Item(int32_t i) {
  if (D().items == nullptr || i < 1 || i > kItems_ControlDialog) return nullptr;
  DialogItem* it = D().items[i];
  return it != nullptr && it->defined ? it : nullptr;
}

void SetText(int32_t i, const char* text) {
  if (DialogItem* it = Item(i)) Assign_Strings(it->text, StrIn::C(text));
}

// Draws only when the window is open and the item exists, so refills may run while the window is
// hidden.
void Redraw(int32_t i) {
  if (D().open && Item(i)) UpdateItem_ModDialog(&D(), i);
}

// Clamps the setting to 0..39, the size of fixedOn; -3 gives 0, 50 gives 39.
int32_t FixedCount() {
  const int32_t n = Settings_Setup.FixedProtocols;
  return n < 0 ? 0 : n > 39 ? 39 : n;
}

// When ProgramKind_StimBase is 1 the sequence buttons are shown disabled.
bool AnalysisOnly() { return ProgramKind_StimBase == 1; }

// The name of a pool entry cut to a button's 32 characters.
void NameText(const char* name, char (&text)[33]) {
  // Zeroing first and copying at most 32 characters leaves text[32] a NUL even when the name fills
  // its record without one.
  std::memset(text, 0, sizeof text);
  std::memcpy(text, name, strnlen(name, 32));
}

// Pool positions are 1-based; NIL for any n outside 1..Entries_Tree or when there is no pool.
ProtocolRecord* ProtocolAt(int32_t n) {
  if (ProtocolRoot_ProtBase == nullptr || n < 1 || n > Entries_Tree(ProtocolRoot_ProtBase)) return nullptr;
  return static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, n));
}

// Pool number of the active protocol: page offset plus slot; offset 6 with slot 2 gives 8.
int32_t CurrentProtocolNumber() { return ProtScrollOffset_ProtBase + ActiveProtIndex_ProtBase; }

// Refusals of a start while busy: the protocol first.
bool RefuseSeries() {
  if (State_StimBase.ProtocolRunning) {
    WriteAlertLine_Hooks("Cannot start a Series while executing a protocol!");
    return true;
  }
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot start a Series while acquiring one!");
    return true;
  }
  return false;
}

void Restore() { RestoreLastValue_ModDialog(&D()); }

// Refuses in a fixed order (amplifier-only, acquiring, running, not found) and leaves the reason
// in message; message is empty on success because it is cleared first.
bool RunBlockingProtocol(int32_t n, int32_t offset, StrOut message) {
  Clear_Strings(message);
  if (AmplOnly_StimBase) {
    Assign_Strings(message, "Executing protocols not supported.");
    return false;
  }
  if (State_StimBase.Acquiring) {
    Assign_Strings(message, "Cannot execute a new protocol while acquiring!");
    return false;
  }
  if (State_StimBase.ProtocolRunning) {
    Assign_Strings(message, "Cannot execute a new protocol while executing one!");
    return false;
  }
  // The sum is formed in 64 bits so that n plus offset cannot overflow before the range test.
  const int64_t wanted = int64_t(n) + offset;
  if (wanted < 1 || ProtocolAt(int32_t(wanted)) == nullptr) {
    Assign_Strings(message, "Protocol not found.");
    return false;
  }
  SetProtocolByIndex_ProtProcs(n, offset);
  // The selection is read back; if SetProtocolByIndex_ProtProcs did not land on the wanted entry,
  // nothing is started.
  if (CurrentProtocolNumber() != wanted) {
    Assign_Strings(message, "Protocol not found.");
    return false;
  }
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  return true;
}

// A refusal goes to the Notebook as an alert line, and the pressed switch is set back to its last
// value so it does not stay on.
void RunProtocolFromPool(int32_t n, int32_t offset) {
  char message[128];
  if (!RunBlockingProtocol(n, offset, StrOut(message))) {
    WriteAlertLine_Hooks(message);
    Restore();
  }
}

// ---- item procedures ----
int32_t Active() { return GetActiveItem_ModDialog(&D()); }

// Sequence buttons are items 17, 19, .. 27, so (b - 17) / 2 + 1 gives slot 1..6; b = 21 gives slot
// 3, the pool sequence at page offset + 3.
void DoSetPoolSequence() {
  const int32_t b = Active();
  if (b < FirstSeqButton_ControlPool || b > FirstSeqButton_ControlPool + 10) return;
  if (!ExecSequence_ControlDialog(SeqScrollOffset_PgfBase + (b - FirstSeqButton_ControlPool) / 2 + 1)) Restore();
}

// Ignored while GetSelectionMode_ModDialog is 1. A missing sequence only writes an alert line; a
// found one is brought onto its page before the current sequence starts.
void DoSetPgfIndex() {
  if (GetSelectionMode_ModDialog() == 1) return;
  if (RefuseSeries()) {
    Restore();
    return;
  }
  CloseIfShowReplay_PgfDialog();
  Stimulation* s = GetIndexedSequence_PgfDialog(pgfIndex);
  if (s == nullptr) {
    char text[64];
    std::snprintf(text, sizeof text, "Sequence[%d] not found.", int(pgfIndex));
    WriteAlertLine_Hooks(text);
    return;
  }
  UpdateSeqPool_ControlDialog(s);
  StartSeq_ProtRun(GetCurrentSequence_PgfDialog(), false, true);
}

// The field follows the active sequence's pool number, except while the selection mode is 1.
void UpdatePgfIndex() {
  if (GetSelectionMode_ModDialog() != 1) pgfIndex = SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase;
}

// Each arrow closes a replay display first, pages the pool, then refills and redraws the row.
void DoLeftSeqScroll() {
  CloseIfShowReplay_PgfDialog();
  DoLeftSeqScroll_PgfProcs();
  SetPGFPoolItems(true);
}
void DoRightSeqScroll() {
  CloseIfShowReplay_PgfDialog();
  DoRightSeqScroll_PgfProcs();
  SetPGFPoolItems(true);
}
void DoEndSeqScroll() {
  CloseIfShowReplay_PgfDialog();
  DoEndSeqScroll_PgfProcs();
  SetPGFPoolItems(true);
}

// Same slot arithmetic as the sequence row, from item 35; an empty slot only restores the switch
// instead of reporting "Protocol not found".
void SetProtocolPoolAndGo() {
  const int32_t b = Active();
  if (b < FirstProtButton_ControlPool || b > FirstProtButton_ControlPool + 10) return;
  const int32_t i = (b - FirstProtButton_ControlPool) / 2 + 1;
  if (ProtocolAt(ProtScrollOffset_ProtBase + i) != nullptr)
    RunProtocolFromPool(i, ProtScrollOffset_ProtBase);
  else
    Restore();
}

void DoSetProtIndex() {
  if (GetSelectionMode_ModDialog() != 1) RunProtocolFromPool(protIndex, 0);
}

void UpdateProtIndex() {
  if (GetSelectionMode_ModDialog() != 1) protIndex = CurrentProtocolNumber();
}

// Acts only for the first FixedCount() fixed items. The label is looked up by name with mode 2; an
// empty label or a name not found restores the switch. After the run attempt the button stays on
// only if the protocol it names became the current one.
void ExecFixedProtocol() {
  const int32_t b = Active();
  DialogItem* it = Item(b);
  if (it == nullptr || b < FixedFirst_ControlDialog || b >= FixedFirst_ControlDialog + FixedCount()) return;
  if (it->text[0] == 0) {
    Restore();
    return;
  }
  char name[33];
  NameText(it->text, name);
  ProtocolRecord* protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(StrIn::C(name), protocol, 2) || protocol == nullptr) {
    Restore();
    return;
  }
  const int32_t p = GetEntry_Tree(protocol);
  char message[128];
  if (!RunBlockingProtocol(p, 0, StrOut(message))) WriteAlertLine_Hooks(message);
  fixedOn[b - FixedFirst_ControlDialog] = p == CurrentProtocolNumber();
  Redraw(b);
}

// Items the layout left out are skipped, so the same binding list serves every row arrangement.
void Bind(int32_t i, void* variable, DialogProc execute, DialogProc update) {
  if (Item(i)) FillProcField_ModDialogUt(D(), i, variable, execute, update);
}

// Runs a protocol from its name for Services_ControlDialog.runProtocol: an empty name counts as
// success, an unknown name fails silently, and a refused start shows its reason in an OK alert.
bool RunByName(StrIn name) {
  if (Length_Strings(name) == 0) return true;
  ProtocolRecord* protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(name, protocol, 1) || protocol == nullptr) return false;
  char message[128];
  if (!ExecProtocol_ControlDialog(GetEntry_Tree(protocol), StrOut(message))) {
    OK_Alert(StrIn::C(message));
    return false;
  }
  return true;
}

}  // namespace

// A no-op by default so that SetPGFPoolItems can call it unconditionally.
void (*UpdatePgfList_ControlPool)() = [] {};

// ---- sequence row ----

void UpdatePGFPool_ControlDialog() { SetPGFPoolItems(true); }

// Fills the six sequence slots of the current page even while the window is closed; the number
// labels always show the pool numbers, empty slots get an empty, enabled button. The list hook
// runs whether or not the window is open.
void SetPGFPoolItems(bool redraw) {
  if (D().open) {
    for (int32_t i = 1; i <= 6; ++i) {
      const int32_t n = SeqScrollOffset_PgfBase + i;
      // i = 1 gives item 17 and i = 6 gives item 27, each label at button + 1.
      const int32_t button = 15 + 2 * i;
      Stimulation* s = GetIndexedSequence_PgfDialog(n);
      if (DialogItem* it = Item(button)) {
        if (s != nullptr) {
          char name[33];
          NameText(s->EntryName, name);
          Assign_Strings(it->text, StrIn::C(name));
          it->enabled = s->IsValid && !AnalysisOnly();
        } else {
          it->text[0] = 0;
          it->enabled = !AnalysisOnly();
        }
      }
      seqOn[i - 1] = i == ActiveSeqIndex_PgfBase;
      char number[16];
      std::snprintf(number, sizeof number, "%d", int(n));
      SetText(button + 1, number);
      if (redraw) {
        Redraw(button + 1);
        Redraw(button);
      }
    }
    if (redraw) {
      UpdateAll_PgfBase();
      UpdatePgfIndex();
      Redraw(PgfIndex_ControlPool);
    }
  }
  UpdatePgfList_ControlPool();
}

// Only sequences whose parent is the pool root turn the row to their page; any other sequence is
// left alone, and NIL is returned in both cases.
Stimulation* UpdateSeqPool_ControlDialog(Stimulation* sequence) {
  if (sequence == nullptr) return nullptr;
  if (sequence == GetCurrentSequence_PgfDialog()) return sequence;
  if (PgfPoolRoot_PgfBase != nullptr && GetParent_Tree(sequence) == PgfPoolRoot_PgfBase) {
    CheckScrollOffset_PgfProcs(GetEntry_Tree(sequence));
    SetPGFPoolItems(true);
  }
  return nullptr;
}

// Busy refusals come before the replay display is closed. The old slot and offset are kept so that
// the row is redrawn only when the selection moved it.
bool ExecSequence_ControlDialog(int32_t n) {
  if (RefuseSeries()) return false;
  CloseIfShowReplay_PgfDialog();
  const int32_t oldIndex = ActiveSeqIndex_PgfBase, oldOffset = SeqScrollOffset_PgfBase;
  if (n < 1 || GetIndexedSequence_PgfDialog(n) == nullptr) return false;
  if (!SetPoolSequence_PgfProcs(n, false, false)) return false;
  Stimulation* current = GetCurrentSequence_PgfDialog();
  if (current == nullptr) return false;
  SetPGFPoolItems(oldIndex != ActiveSeqIndex_PgfBase || oldOffset != SeqScrollOffset_PgfBase);
  StartSeq_ProtRun(current, false, true);
  return true;
}

void DoBeginSeqScroll_ControlDialog() {
  CloseIfShowReplay_PgfDialog();
  DoBeginSeqScroll_PgfProcs();
  SetPGFPoolItems(true);
}

// ---- protocol row and fixed protocols ----

void UpdateProtocolPool_ControlDialog(bool redraw) {
  // Read once, before the fixed buttons are rewritten, so every button compares against the same
  // current protocol.
  const int32_t current = CurrentProtocolNumber();
  for (int32_t i = 1; i <= 6; ++i) {
    const int32_t n = ProtScrollOffset_ProtBase + i;
    // Protocol buttons run 35, 37, .. 45 for i = 1..6.
    const int32_t button = 33 + 2 * i;
    ProtocolRecord* p = ProtocolAt(n);
    if (p != nullptr) {
      char name[33];
      NameText(p->name, name);
      SetText(button, name);
    } else {
      // An empty pool still shows "Prot-1" on the first button of the first page.
      SetText(button, n == 1 ? "Prot-1" : "");
    }
    protOn[i - 1] = i == ActiveProtIndex_ProtBase;
    char number[16];
    std::snprintf(number, sizeof number, "%d", int(n));
    SetText(button + 1, number);
    if (redraw) {
      Redraw(button + 1);
      Redraw(button);
    }
  }
  if (redraw) {
    UpdateProtIndex();
    Redraw(ProtIndex_ControlPool);
  }
  // All fixed buttons are cleared first, so a button that no protocol claims ends up blank and
  // off; taken is indexed 1..39.
  const int32_t fixed = FixedCount();
  bool taken[40] = {};
  for (int32_t k = 0; k < fixed; ++k) {
    SetText(FixedFirst_ControlDialog + k, "");
    fixedOn[k] = false;
  }
  const int32_t count = ProtocolRoot_ProtBase ? Entries_Tree(ProtocolRoot_ProtBase) : 0;
  // Writes the label and on-state of button k (1-based) and stores k as the protocol's position,
  // so later calls keep the same layout.
  auto place = [&](ProtocolRecord* p, int32_t number, int32_t k) {
    char name[33];
    NameText(p->name, name);
    SetText(FixedFirst_ControlDialog + k - 1, name);
    fixedOn[k - 1] = number == current;
    taken[k] = true;
    p->position = k;
  };
  // Explicit numbers keep their button, the first protocol of a number wins.
  for (int32_t number = 1; number <= count; ++number) {
    ProtocolRecord* p = ProtocolAt(number);
    // With 8 buttons and protocols A and B at position 3 and C at 12, A keeps 3 while B and C are
    // reset to 0 for the second pass.
    const int32_t k = p->position;
    if (k >= 1 && k <= fixed && !taken[k])
      place(p, number, k);
    else
      p->position = 0;
  }
  // The others fill the free buttons in pool order.
  for (int32_t number = 1; number <= count; ++number) {
    // Continuing that example, B takes button 1 and C button 2; once every button is taken the
    // loop stops and the remaining protocols keep position 0 and get no button.
    ProtocolRecord* p = ProtocolAt(number);
    if (p->position > 0) continue;
    int32_t k = 1;
    while (k <= fixed && taken[k]) ++k;
    if (k > fixed) break;
    place(p, number, k);
  }
  if (redraw)
    for (int32_t k = 0; k < fixed; ++k) Redraw(FixedFirst_ControlDialog + k);
}

// Offset 0, so n is the pool number itself.
bool ExecProtocol_ControlDialog(int32_t n, StrOut message) { return RunBlockingProtocol(n, 0, message); }

// NIL counts as non-blocking; skipped events are not examined.
bool IsNonblockingProtocol_ControlDialog(ProtocolRecord* protocol) {
  if (protocol == nullptr) return true;
  for (int32_t k = 1; k <= Entries_Tree(protocol); ++k) {
    auto* e = static_cast<ProtocolEvent*>(Get_Tree(protocol, k));
    if (!e->skip && IsBlockingEvent_ProtRun(e)) return false;
  }
  return true;
}

// Processes every unskipped event in order within this call. On the first failure the protocol
// editor, if it shows this protocol, scrolls to the failing event; after a full run it scrolls to
// the end.
bool RunNonblockingProtocol_ControlDialog(ProtocolRecord* protocol, StrIn prefix, bool log, StrOut message) {
  Clear_Strings(message);
  if (protocol == nullptr) return true;
  const bool isCurrent = protocol == Protocol_ProtBase;
  for (int32_t k = 1; k <= Entries_Tree(protocol); ++k) {
    auto* e = static_cast<ProtocolEvent*>(Get_Tree(protocol, k));
    if (e->skip) continue;
    if (!Process_NonBlocking_Event_ProtRun(protocol, e, prefix, log, message)) {
      if (isCurrent) DoScroll_ProtProcs(k - 1);
      return false;
    }
  }
  if (isCurrent) DoEnd_ProtProcs();
  return true;
}

bool RunNonblockingProtocolbyName_ControlDialog(StrIn name, StrIn prefix, bool log, StrOut message) {
  Clear_Strings(message);
  if (Length_Strings(name) == 0) return true;
  ProtocolRecord* protocol = nullptr;
  const bool found = FindProtocolByName_ProtProcs(name, protocol, 1) && protocol != nullptr;
  // The quoted name is cut to 40 characters, so a 50-character name shows its first 40 followed by
  // quote and period, within the 48 bytes.
  char quoted[48];
  std::snprintf(quoted, sizeof quoted, "\"%.*s\".", int(Length_Strings(name) > 40 ? 40 : Length_Strings(name)),
                name.s);
  if (!found) {
    Assign_Strings(message, prefix);
    Concat_Strings(message, "Protocol not found: ");
    Concat_Strings(message, StrIn::C(quoted));
    return false;
  }
  if (!IsNonblockingProtocol_ControlDialog(protocol)) {
    Assign_Strings(message, prefix);
    Concat_Strings(message, "Not a \"Non-blocking\" protocol: ");
    Concat_Strings(message, StrIn::C(quoted));
    return false;
  }
  return RunNonblockingProtocol_ControlDialog(protocol, prefix, log, message);
}

// The Assign button asks for a button number in 1..FixedCount(), offers that button's label as the
// default name, and gives up on any cancel, out-of-range number or unknown name.
void AssignProtocol() {
  const int32_t fixed = FixedCount();
  char prompt[64];
  std::snprintf(prompt, sizeof prompt, "Index of Fixed Protocol [1..%d]:", int(fixed));
  const int32_t k = Number_Alert(StrIn::C(prompt), 0);
  if (k < 1 || k > fixed) return;
  char name[81] = "";
  if (DialogItem* it = Item(FixedFirst_ControlDialog + k - 1)) {
    char shown[33];
    NameText(it->text, shown);
    Assign_Strings(name, shown);
  }
  std::snprintf(prompt, sizeof prompt, "Name of Fixed Protocol [%d]:", int(k));
  if (!EditString_Alert(StrIn::C(prompt), StrOut(name))) return;
  ProtocolRecord* protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(StrIn::C(name), protocol, 2) || protocol == nullptr) return;
  if (protocol->position == k) return;
  // The scan stops at the first position without an entry. Any other protocol holding button k is
  // cleared, so at most one protocol claims each button.
  for (int32_t n = 1; ProtocolAt(n) != nullptr; ++n)
    if (ProtocolAt(n)->position == k) ProtocolAt(n)->position = 0;
  protocol->position = k;
  ProtocolRoot_ProtBase->modified = true;
  UpdateProtocolPool_ControlDialog(true);
}

// Fixed buttons are bound only up to the current FixedCount(); the arrow items get no variable.
void BindItems_ControlPool() {
  Bind(PgfIndex_ControlPool, &pgfIndex, DoSetPgfIndex, UpdatePgfIndex);
  Bind(ProtIndex_ControlPool, &protIndex, DoSetProtIndex, UpdateProtIndex);
  for (int32_t k = 0; k < 6; ++k) {
    Bind(FirstSeqButton_ControlPool + 2 * k, &seqOn[k], DoSetPoolSequence, nullptr);
    Bind(FirstProtButton_ControlPool + 2 * k, &protOn[k], SetProtocolPoolAndGo, nullptr);
  }
  Bind(SeqBegin_ControlPool, nullptr, DoBeginSeqScroll_ControlDialog, nullptr);
  Bind(SeqLeft_ControlPool, nullptr, DoLeftSeqScroll, nullptr);
  Bind(SeqRight_ControlPool, nullptr, DoRightSeqScroll, nullptr);
  Bind(SeqEnd_ControlPool, nullptr, DoEndSeqScroll, nullptr);
  Bind(ProtBegin_ControlPool, nullptr, DoBeginProtScroll_ProtProcs, nullptr);
  Bind(ProtLeft_ControlPool, nullptr, DoLeftProtScroll_ProtProcs, nullptr);
  Bind(ProtRight_ControlPool, nullptr, DoRightProtScroll_ProtProcs, nullptr);
  Bind(ProtEnd_ControlPool, nullptr, DoEndProtScroll_ProtProcs, nullptr);
  for (int32_t k = 0; k < FixedCount(); ++k) Bind(FixedFirst_ControlDialog + k, &fixedOn[k], ExecFixedProtocol, nullptr);
  Bind(FixedAssign_ControlDialog, nullptr, AssignProtocol, nullptr);
}

// Hands the pools, the protocol runner and the editors the row procedures; the lambdas drop the
// return values the hooks do not take.
void Install_ControlPool() {
  UpdatePGFPool_PgfHooks = UpdatePGFPool_ControlDialog;
  ExecSequence_PgfHooks = [](int32_t n) { ExecSequence_ControlDialog(n); };
  UpdateProtocolPool_ControlHooks = UpdateProtocolPool_ControlDialog;
  Services_ProtRun.UpdateSeqPool = [](Stimulation* s) { UpdateSeqPool_ControlDialog(s); };
  Services_ProtRun.ExecProtocol = ExecProtocol_ControlDialog;
  Services_ControlDialog.runProtocol = RunByName;
}
