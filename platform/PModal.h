// Modal dialogs of the window system: alerts, the small string and number
// dialogs and the file choosers are built from numbered layouts (static
// texts, buttons with the default-button ring, edit fields, check boxes,
// user items, lists), shown in a window of definition 1 in front of all
// others, and run by a modal loop of their own. While that loop runs, the
// program's event loop, its filters and every periodic task wait: the loop
// reads only the input events it needs and calls nothing of the program
// except the filter it was given.
//
// Answers: the loop takes the user's clicks and keys from the event queue
// (PEvents.h). When no input is waiting, a scripted answer queued with
// QueueAnswer_PModal answers (in any back end); in headless, with nothing
// scripted either, the dialog's default button answers the first time and
// its cancel button every later time of the same showing, so no script can
// block a test. Every dialog that appears is recorded with its texts, its
// buttons and the items hit (Appeared_PModal).
//
// Texts are the program's 8-bit texts.
#pragma once
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/PEvents.h"
#include "platform/PTypes.h"

struct PWindow;
struct PDialog;

// Item types.
enum : int16_t {
  StaticText_PModal = 1,   // text; "^0".."^3" show the four parameter texts
  EditText_PModal = 2,     // an edit field (one line, or several with multiLine)
  Button_PModal = 3,       // push button; its text is the title
  CheckBox_PModal = 4,     // value 0 or 1
  RadioButton_PModal = 5,  // value 0 or 1
  UserItem_PModal = 6,     // drawn by its procedure
  List_PModal = 7,         // a scrolling list of entries, one selectable
};

struct PDialogItemSpec {
  int16_t type = StaticText_PModal;
  PRect rect;  // local coordinates of the content
  std::string text;
  bool enabled = true;     // a click on it is reported
  bool visible = true;
  bool multiLine = false;  // edit fields: Return may enter line breaks; long lines wrap
  int32_t capacity = 255;  // edit fields: the most characters held
};

struct PDialogLayout {
  int16_t id = 0;
  std::string name;  // shows in the record and names the port in the drawing log
  int32_t width = 320;
  int32_t height = 120;
  std::vector<PDialogItemSpec> items;  // items[0] is item 1
  int16_t defaultItem = 0;  // outlined; Return and Enter hit it (0: none)
  int16_t cancelItem = 0;   // Escape and command-period hit it (0: none)
};

// --- layouts ------------------------------------------------------------------
void SetDialogLayout_PModal(const PDialogLayout& layout);  // by its id
bool GetDialogLayout_PModal(int16_t id, PDialogLayout& layout);

// --- dialogs --------------------------------------------------------------------
// A new hidden dialog in front of all windows; NIL for an unknown layout
// or when its window cannot be made. The first enabled edit field has the
// keyboard focus.
PDialog* NewDialog_PModal(int16_t layoutId);
PDialog* NewDialogFrom_PModal(const PDialogLayout& layout);
void DisposeDialog_PModal(PDialog*& dialog);  // sets it NIL
// TRUE for a dialog that was made and not disposed of, whose window still
// exists (a screen that was set up anew takes every window with it).
bool IsDialog_PModal(const PDialog* dialog);
PWindow* DialogWindow_PModal(PDialog* dialog);
int16_t DialogLayoutId_PModal(PDialog* dialog);
// Shows the dialog, brings it to the front (and the program's display in
// front of the desktop, with the keyboard: BringToFront_PBackend) and draws
// it; a new showing begins (for the record and the automatic answers).
void ShowDialog_PModal(PDialog* dialog);
void HideDialog_PModal(PDialog* dialog);
void DrawDialog_PModal(PDialog* dialog);

// The four parameter texts that "^0".."^3" in static texts stand for
// (each kept to 255 characters).
void ParamText_PModal(const std::string& p0, const std::string& p1, const std::string& p2, const std::string& p3);

// --- items (numbered from 1; a number outside does nothing) ----------------------
int16_t CountItems_PModal(PDialog* dialog);
int16_t ItemType_PModal(PDialog* dialog, int16_t item);  // 0 for none
PRect ItemRect_PModal(PDialog* dialog, int16_t item);
// The text of a static text or edit field, the title of any other item.
std::string GetItemText_PModal(PDialog* dialog, int16_t item);
// Sets it; an edit field keeps at most its capacity and gets its insertion
// point at the end.
void SetItemText_PModal(PDialog* dialog, int16_t item, const std::string& text);
void ShowItem_PModal(PDialog* dialog, int16_t item, bool show);
bool ItemVisible_PModal(PDialog* dialog, int16_t item);
// Control highlight: 0 active, 255 inactive (dimmed, not hit).
void SetControlHilite_PModal(PDialog* dialog, int16_t item, int16_t hilite);
int16_t GetControlHilite_PModal(PDialog* dialog, int16_t item);
void SetControlValue_PModal(PDialog* dialog, int16_t item, int16_t value);
int16_t GetControlValue_PModal(PDialog* dialog, int16_t item);
using UserItemProc_PModal = void (*)(PDialog* dialog, int16_t item);
void SetUserItemProc_PModal(PDialog* dialog, int16_t item, UserItemProc_PModal proc);
void SetDefaultItem_PModal(PDialog* dialog, int16_t item);
int16_t GetDefaultItem_PModal(PDialog* dialog);
void SetCancelItem_PModal(PDialog* dialog, int16_t item);
int16_t GetCancelItem_PModal(PDialog* dialog);

// --- edit fields ----------------------------------------------------------------
// Gives the field the keyboard focus and selects characters start..end-1
// (limited to the text; 0, 32767 selects all).
void SelectItemText_PModal(PDialog* dialog, int16_t item, int32_t start, int32_t end);
void GetItemSelection_PModal(PDialog* dialog, int16_t item, int32_t& start, int32_t& end);
int16_t FocusItem_PModal(PDialog* dialog);  // 0: no field has the focus
// Cut, copy, paste and clear in the focused field, through the text scrap
// (the clipboard of edit fields).
void DialogCut_PModal(PDialog* dialog);
void DialogCopy_PModal(PDialog* dialog);
void DialogPaste_PModal(PDialog* dialog);
void DialogDelete_PModal(PDialog* dialog);
std::string GetTextScrap_PModal();
void SetTextScrap_PModal(const std::string& text);

// --- lists ----------------------------------------------------------------------
void SetListEntries_PModal(PDialog* dialog, int16_t item, const std::vector<std::string>& entries);
std::vector<std::string> GetListEntries_PModal(PDialog* dialog, int16_t item);
int32_t GetListSelection_PModal(PDialog* dialog, int16_t item);  // 0-based, -1 none
void SetListSelection_PModal(PDialog* dialog, int16_t item, int32_t index);
// TRUE when the hit that ModalDialog_PModal reported last was a double click.
bool DoubleClicked_PModal(PDialog* dialog);

// --- the modal loop -------------------------------------------------------------
// A filter sees every key-down and mouse-down first; TRUE means it took the
// event, and then itemHit (when above 0) is reported as hit. It may change
// the event before leaving it to the standard handling: Return and Enter
// hit the default item, Escape and command-period the cancel item, Tab
// moves the focus, other keys edit the focused field.
using FilterProc_PModal = bool (*)(PDialog* dialog, PEvent& event, int16_t& itemHit);
// Runs until an enabled item is hit and returns its number. Shows the
// dialog when it is hidden. Periodic work (TrackingIdle_PEvents) is held
// off while it runs. 0 when the program is ending (Ending_PModal): the
// dialog is left unanswered, and every caller takes 0 as its cancel.
int16_t ModalDialog_PModal(PDialog* dialog, FilterProc_PModal filter);
// A whole alert: makes the dialog of the layout, runs it until an item is
// hit, disposes of it and returns the item; -1 when it cannot be made.
int16_t Alert_PModal(int16_t layoutId, FilterProc_PModal filter);

// The program is ending without asking anything (a termination signal
// came): while this is set, a modal loop returns 0 at once, with its
// dialog unanswered, and a dialog that comes up afterwards returns 0
// without waiting, whatever the back end and whatever is scripted. Nothing
// but a flag, so that a signal handler may set it; the program's start
// clears it.
extern volatile std::sig_atomic_t Ending_PModal;

// The beep of the modal layer (clicks outside the dialog, a full field);
// the alert module puts the program's beep here.
using BeepProc_PModal = void (*)();
extern BeepProc_PModal Beep_PModal;

// --- scripted answers -------------------------------------------------------------
// One answer: first the edit fields get the given texts, then the item is
// hit: the visible item titled `button` when that is not empty, else
// `item`; with neither, the automatic answer (default, then cancel).
struct PScriptedAnswer {
  int16_t item = 0;
  std::string button;
  std::vector<std::pair<int16_t, std::string>> texts;
};
void QueueAnswer_PModal(const PScriptedAnswer& answer);
// TRUE while nobody sits at the screen (a run that quits by itself): the
// SDL back end then answers as the headless one does when no input and no
// scripted answer is waiting, so that no question holds the run up.
extern bool Unattended_PModal;
// TRUE when a dialog that is up now would take the automatic answer: no
// input event and no scripted answer waits, and nobody sits at the screen
// (headless, or unattended). A dialog that would ask the same question
// again ends instead.
bool NobodyAnswers_PModal();
void QueueItem_PModal(int16_t item);
void QueueButton_PModal(const std::string& title);
int32_t QueuedAnswers_PModal();
void ClearAnswers_PModal();

// --- the record of what appeared ----------------------------------------------------
struct PModalRecord {
  int16_t layout = 0;
  std::string name;
  std::vector<std::string> texts;    // visible static texts, parameters filled in
  std::vector<std::string> buttons;  // titles of the visible buttons, in item order
  std::vector<std::string> fields;   // edit texts when it appeared
  std::vector<std::string> list;     // entries of its first list when it appeared
  int16_t defaultItem = 0;
  int16_t cancelItem = 0;
  std::vector<int16_t> hits;  // items reported, in order
};
// Oldest first; the last 200 showings are kept.
const std::vector<PModalRecord>& Appeared_PModal();
void ClearAppeared_PModal();
// Called once per showing, when the dialog has been drawn and shown for the
// first time and before it waits for an answer (tests take snapshots here).
extern std::function<void(PDialog*)> Shown_PModal;
