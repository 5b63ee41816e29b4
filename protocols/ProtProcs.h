// Pool procedures: the defaults of a new event (ProtProcs.cpp); the pool's
// current protocol and event, its buttons, names, protocol operations and
// its file (ProtPool.cpp); the events of the current protocol with their
// nesting rules (ProtEvents.cpp); the editor's event list and the field
// procedures of its panes (ProtEditor.cpp, ProtProcsPanes.cpp).
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "protocols/ProtBase.h"

void InitModule_ProtProcs();

// Fills a new event: kind, delay 0, skip FALSE, level, kindName, then the
// kind's parameter defaults. FALSE (and no parameter defaults) for a kind
// above 49.
bool FillDefaultEvent_ProtProcs(ProtocolEvent* event, EventKind kind, int16_t level);

// ---- the pool: current protocol and event, buttons, names (ProtPool.cpp) ----

// The modules the pool and event halves use, once (from InitModule_ProtProcs).
void InitPool_ProtProcs();

// The last key the runner took over from the terminal (kind, character).
extern ProtKey LastKey_2;
// The file name of the last merge.
extern char MergeName_3[256];
// The editor's name field "Name" (80 characters typed) and index field
// "ProtIndex": the variables the editor binds to them.
extern char NameField_ProtProcs[81];
extern int32_t ProtIndexField_ProtProcs;
// The editor's "IfResult" text.
extern char IfResultField_ProtProcs[81];
// The six protocol buttons (editor and Control window): texts, marks and
// number labels, as SetProtocolPool_ProtProcs fills them.
struct ProtButton_ProtProcs {
  char text[32];
  bool marked;
  int32_t number;
};
extern ProtButton_ProtProcs Buttons_ProtProcs[6];

// Resets the pool state (does not free the tree).
void InitEvents_ProtProcs();
// LastEvent_ProtBase := events of the current protocol - 1 (at least 0);
// MaxEvents_ProtBase := 20 while LastEvent_ProtBase < 20, else events;
// CurrentEvent_ProtBase held at most LastEvent_ProtBase.
void GetMaxEvents_ProtProcs();
// Makes protocol (may be NIL) the current one; the one left keeps its
// shown and current event. The name field follows.
void SwitchProtocol_ProtProcs(ProtocolRecord* protocol);
// CurrentEvent_ProtBase := n; the editor clamps it and shows that event.
void DoScroll_ProtProcs(int32_t n);
// The one way the buttons change the current protocol. mode: 0 page back,
// 1 page forward, 2 first, 3 last, 4 new protocol, 5 button index at
// offset, 6 keep; above 6 nothing.
void ScrollProtocol_ProtProcs(int32_t mode, int32_t index, int32_t offset);
void SetProtocolByIndex_ProtProcs(int32_t index, int32_t offset);
// Makes protocol current even while a protocol runs (protocolRunning is
// lifted only around the selection). NIL or a record outside the pool:
// nothing.
void ActivateProtocol_ProtProcs(ProtocolRecord* protocol);
// Protocol number n (1-based); else a Notebook alert line and the last
// protocols are shown.
void SetProtIndex_ProtProcs(int32_t n);
// Editor bindings.
void DoSetProtIndex_ProtProcs();
void UpdateProtIndex_ProtProcs();
void DoSetProtocolPool_ProtProcs();
void DoBeginProtScroll_ProtProcs();
void DoLeftProtScroll_ProtProcs();
void DoRightProtScroll_ProtProcs();
void DoEndProtScroll_ProtProcs();
void DoNew_ProtProcs();
void DoName_ProtProcs();
// Fills the six buttons; with redraw also the name field and the Control
// window's buttons.
void SetProtocolPool_ProtProcs(bool redraw);
// Every display of the pool.
void UpdateGUI_113(bool redraw);

// Names: compared whole and with letter case.
// Ends the name at its buffer's last position; TRUE when no protocol but
// except (NIL: none) has it.
bool NameIsUnique_ProtProcs(StrOut name, ProtocolRecord* except);
// Makes name unique, asking the user ("Name of new Protocol:") when ask is
// set or the name is taken; FALSE on Cancel, and when the user asked for a
// new name gives the refused one back unchanged.
bool UniqueName_120(StrOut name, ProtocolRecord* except, bool ask);
void TrimName_125(StrOut name);
bool ProtocolExists_124(StrIn name);
// Trims; alerts "Empty Name String !" or "Name already taken !".
bool ValidName_126(StrOut name);
bool NewProtocolName_127(StrIn prompt, StrOut name);

// The first protocol of exactly that name. report: 1 Notebook alert line,
// 2 alert, else silent.
bool FindProtocolByName_ProtProcs(StrIn name, ProtocolRecord*& protocol, int32_t report);
// TRUE when the protocol exists; with start it is made current and run.
bool TestProtocol_ProtProcs(StrIn name, bool start);

// The last key.
bool ValidateKey_ProtProcs(ProtKey key);
void InvalidateKey_ProtProcs(ProtKey& key);
void InvalidateLast_ProtProcs();
void RecordLast_ProtProcs();
bool IsLast_ProtProcs(ProtKey key, bool anyKey, bool show);
// Fills the 8 keys from the comma-separated key names of text (the rest
// empty; empty pieces passed over, a lone character that names no key is
// that character) and rewrites text from the keys recognised, in their
// macro key names joined by "," (ProtProcsPanes.cpp).
void BreakKeyNameToKeys_ProtProcs(StrOut text, ProtKey keys[8]);
// The same on a Series or Sweep event's breakKeyText and breakKeys.
void BreakKeyNameToKeys_ProtProcs(SeriesParams& params);

// Creating, copying, moving, deleting protocols.
bool AllocateProtocol_ProtProcs();
bool CreateNew_ProtProcs(StrIn name);
void DoCopy_ProtProcs();
void DoMove_ProtProcs();
void DoDelete_ProtProcs();
void DeleteProt_ProtProcs();

// Loading, saving, merging, listing.
bool Load_ProtProcs(bool ask, bool factory);
void DoLoad_ProtProcs();
bool Save_ProtProcs();
void DoMerge_ProtProcs();
void DoListEvents_ProtProcs();

// ---- events of the current protocol (ProtEvents.cpp) ------------------------

// Level tests; all FALSE for a comment event (and for NIL).
bool IsLowerLevel_ProtProcs(const ProtocolEvent* event, int32_t level);
bool IsLowerOrEqualLevel_ProtProcs(const ProtocolEvent* event, int32_t level);
bool IsEqualLevel_ProtProcs(const ProtocolEvent* event, int32_t level);
bool IsNotEqualLevel_ProtProcs(const ProtocolEvent* event, int32_t level);

// Searches in the current protocol from the 0-based position; on return
// position is the index of the event found.
ProtocolEvent* FindPreviousEvent_ProtProcs(int32_t& position, int32_t level, EventKind kind,
                                           bool withSkipped, bool anyLevel, bool acrossBlocks,
                                           bool& sweepBetween);
ProtocolEvent* FindNextEvent_ProtProcs(int32_t& position, int32_t level, EventKind kind,
                                       bool withSkipped, bool anyLevel);

bool AllocateSingleEvent_ProtProcs(EventKind kind, int32_t position, int32_t& count);
bool AllocateEvent_ProtProcs(EventKind kind, int32_t position, int32_t& count);
void DoDeallocateEvent_117(int32_t position, int32_t& count);
void DeallocateEvent_118(int32_t position, int32_t& count);

bool InsertItem_ProtProcs(EventKind kind, bool after, int32_t& number, bool& wasEmpty);
bool InsertRepeatLoop_121(int32_t position, StrIn owner);
bool InsertionAllowed_ProtProcs(EventKind kind, bool after);
// The insert pop-ups; their variables hold the chosen entry.
extern int32_t InsertAfterField_ProtProcs;
extern int32_t InsertBeforeField_ProtProcs;
void DoAppend_ProtProcs();
void DoInsertBefore_ProtProcs();
void DoDuplEvent_ProtProcs();
void DoDeleteEvent_ProtProcs();
void DoMoveEvent_ProtProcs();
void DoSkip_ProtProcs();

// Stepping the current event.
void DoUp_ProtProcs();
void DoDown_ProtProcs();
void DoUpPage_ProtProcs();
void DoDownPage_ProtProcs();
void DoHome_ProtProcs();
void DoEnd_ProtProcs();
// Steps from start by step, again while the button (by its key) is held.
void RepeatScroll_122(const char* item, int32_t start, int32_t step);

// ---- the editor side (ProtEditor.cpp) ---------------------------------------

// The text of event n (0-based) of the current protocol, numbered n + 1 in
// the list form; "Undefined" (and FALSE) when there is no such event.
bool EventToString_ProtProcs(int32_t n, bool fileForm, StrOut text);
// Where the editor's list "List" lies: its top, its text offset and its
// font size (the editor fills it).
struct EventListFrame_ProtProcs {
  int32_t top;
  int32_t textOffset;
  double fontSize;
};
extern EventListFrame_ProtProcs ListFrame_ProtProcs;
// The pixel rows of list row `row` (0-based from the first shown event).
void GetRectCoords_ProtProcs(int32_t row, int32_t& top, int32_t& bottom);
// TRUE with the vertical position in the list's pixel rows when the
// present event is a mouse-down in the list (the editor installs it).
extern bool (*ListMouseDown_ProtProcs)(double& y);
// A click in the list makes the event under it current; above the first
// row the first shown event, below the last the protocol's last event.
void MouseInEventList_ProtProcs();
// "TO END": the current event to the end; "Step": the current event alone.
void DoToEnd_ProtProcs();
void DoStep_ProtProcs();
// TRUE when no event of protocol that is not skipped is blocking.
bool IsNonblockingProtocol_ProtProcs(ProtocolRecord* protocol);
// The label "BlockingProt", rewritten and redrawn only when it disagrees.
extern char BlockingLabel_ProtProcs[32];
void UpdateBlocking_ProtProcs();
// Copy: every event of the current protocol in the file form and an empty
// line into "Edit.Paste", then onto the system clipboard.
void ToClipboard_112();
// Field procedures of the event panes.
void SetAnyKey_ProtProcs();
void CheckDigNumber_ProtProcs();
void SetDigWord_ProtProcs();
void SetDigBits_ProtProcs();
// DigFilter with more than 16 shown traces: the entry chosen in
// "FilterSelect" (traces 0.., a separator, the four buffers) gives the
// index that "Filter" and "FilterSet" are bound to.
extern int32_t FilterSelectField_ProtProcs;
extern int32_t FilterBinding_ProtProcs;
void SetDigFilter_ProtProcs(bool redraw);
void SetPgfOp_ProtProcs();
// Operation pop-ups: choosing Input gives the placeholder title, leaving
// Input empties the text.
void SetDacOp_ProtProcs();
void SetValOp1_ProtProcs();
void DoNewGroup_ProtProcs();
void DoNewExperiment_ProtProcs();
void DoFileUpdate_ProtProcs();
void DoFileStatus_ProtProcs();
void DoCloseFile_ProtProcs();
// IF channel lists: the highest selectable entry of an operand kind, and
// the list's kind and entry count as CheckIfSource_114 left them (0 left,
// 1 right). The number of analysis functions in the result matrix is
// filled by the analysis layer.
extern int32_t ResultFunctions_ProtProcs;
// The entries of a channel list, entry k (from 1) at k - 1.
struct ChannelMenu_ProtProcs {
  char texts[32][32];
  bool enabled[32];
};
// kind: the operand kind; entries: the selectable entries (the highest
// selectable entry + 1); length: the list's length.
struct IfChannelList_ProtProcs {
  int32_t kind;
  int32_t entries;
  int32_t length;
  ChannelMenu_ProtProcs menu;
};
extern IfChannelList_ProtProcs IfChannelLists_ProtProcs[2];
int32_t MaxChannelSelection_110(int32_t operandKind);
void CheckIfSource_114(int32_t operandKind, int32_t index, uint8_t& comparison, int32_t list);
void CheckIfLSource_ProtProcs();
void CheckIfRSource_ProtProcs();
void DoIfLSource_ProtProcs();
// The right operand pop-up: entries 0..5 kinds 0..5, 6 TRUE (17), 7 FALSE (18).
int32_t IfRSourceEntry_ProtProcs(uint8_t operand2);
void DoIfRSource_ProtProcs(int32_t entry);
// Chain: the name field "Chain", "Edit Protocol", the pop-up "ChainList".
extern char ChainField_ProtProcs[32];
extern int32_t ChainListField_ProtProcs;
void FindProtocol_ProtProcs();
void DoEditProt_ProtProcs();
void DoProtList_ProtProcs();
// Thales_EIS pop-ups.
void DoSetEventMode_ProtProcs(int32_t entry);
void DoSetThScanDir_ProtProcs(int32_t entry);
// The right operand pop-up shows operand2 by the same mapping.
extern int32_t IfRSourceField_ProtProcs;
void UpdateIfRSource_ProtProcs();
void DoIfLChannel_ProtProcs();
void DoIfRChannel_ProtProcs();
// Value: the operand item, the copy operation and the copy item; an
// operand or copy target that fails its check is reported, a copy
// operation whose target fails empties the target.
void SetValText1_ProtProcs();
void SetValOp2_ProtProcs();
void SetValText2_ProtProcs();
// Command: a text whose item does not resolve is refused and the field
// gets its previous text back.
void SetMacroText_ProtProcs();
// The equation editor (the layer that owns it installs it; the default
// notes "EditEquation(title)") and the operand editors of SetDAC, Value
// and TraceBuffer: the equation, or the input title in a text editor.
extern void (*EditEquation_ProtProcs)(const char* title, char* text, int32_t capacity);
void SetDacDoEdit_ProtProcs();
void DoEdit_ProtProcs();
void DoEditEquation_ProtProcs();
// Window switching: the entry of the editor's window pop-up, -1 the pulse
// generator editor (the default notes "SwitchWindow(entry)").
extern void (*SwitchWindow_ProtProcs)(int32_t entry);
extern int32_t WindowSwitchField_ProtProcs;
void SwitchToWindow_ProtProcs();
void SwitchToPGF_ProtProcs();
// "DigChannel" entries "Dig-0" .. "Dig-n" (n the highest user line, the
// rest empty) and the number of bit boxes of "SetDigBits"/"SetDigBitsL".
extern char DigChannelEntries_ProtProcs[16][8];
extern int32_t DigBitBoxes_ProtProcs;
void CheckMaxDigBits_ProtProcs();

// ---- the editor's activation, Series/Sweep and Analysis panes (ProtProcsPanes.cpp) ----

// The Edit menu's Copy and Paste procedures, each with its enable flag (the
// Clipboard layer installs its own; the default notes
// "SetCopyPasteProcs(copyOn,pasteOn)").
extern void (*SetCopyPasteProcs_ProtProcs)(bool copyOn, void (*copy)(), bool pasteOn, void (*paste)());
// TRUE when the Option key copied the window as a picture (default FALSE).
extern bool (*OptionCopy_ProtProcs)();
// The Control window makes the sequence current (default notes
// "UpdateSeqPool(name)").
struct Stimulation;
extern void (*SelectSequence_ProtProcs)(Stimulation* sequence);
// Shows and enables, or hides and disables, an editor item by its key
// (default notes "ShowItem(key,show)").
extern void (*ShowItem_ProtProcs)(const char* key, bool show);
// Brings the analysis window to the front (default notes "AnalysisToFront").
extern void (*AnalysisToFront_ProtProcs)();
// The editor's activate procedure: Copy is ToClipboard_112, Paste the
// protocol text reader, both enabled.
void Activate_ProtProcs();
// "PGFList": the variable the pop-up is bound to; entry a (above 32: the
// number asked for) puts pool sequence a's name into `sequence`.
extern int32_t PgfListField_ProtProcs;
void DoPgfList_ProtProcs();
// "Edit PGF Template": the event's sequence becomes the Control window's
// current one and the pulse generator editor comes to the front.
void DoEditPgf_ProtProcs();
// "PGFBreakKey": the keys read from the text, the text rewritten.
void DoPGFBreakKey_ProtProcs();
// "AnalysisMode": the method's name and "Edit" only with "Use Given Method".
void SetOnline_ProtProcs();
// "AnalysisEdit": selects the event's method in the analysis window.
void DoEditOnline_ProtProcs();
// The AD channel names, "AD-0" .. "AD-15" with the amplifier's monitor
// inputs named, all enabled, into IF channel list `list` (0 left, 1 right).
void UpdateAdcMenu_ProtProcs(int32_t list);
