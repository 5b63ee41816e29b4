/*
 * Keeps the shared state of the dialog layer (a list of open dialogs headed by a root record, the
 * current-dialog pointer and the active item, key and modifiers) and the helpers that work on it.
 * GetState_ModDialogTools and ResetState_ModDialogTools are used as a pair: the first saves those
 * globals, makes a dialog current and sets its window as the port, and the second puts everything
 * back. Client filters, per-dialog procedures and item procedures run between such a pair. Items
 * are set up by kind, have their values turned into display text, are edited in place through a
 * replaceable line editor whose typed text is parsed back into the value, and are written into
 * macro records. Drawing and text-layer work go through procedure tables that start as do-nothing
 * procedures. The file also scales dialog coordinates and turns key events into readable lines.
 */
#include "dialogs/ModDialogTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Strings.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

// Makes InitModule_ModDialogTools run its body only once.
bool initialized = false;

// Until item drawing is installed each kind's drawing procedure draws
// nothing; every kind has its own procedure so that the framework can still
// tell them apart (the default-button rule compares them).
volatile int undrawnKind = 0;
template <int K>
void Undrawn(int32_t) {
  undrawnKind = K;
}

// Default line editor: it ends every edit at once as if Escape (27) were typed, so
// DoEditText_ModDialogTools sees no taken end and returns false.
void NoEdit(LineEditRequest&, uint8_t& endKind, uint8_t& endChar) {
  endKind = Character_KeyKind;
  endChar = 27;
}
void NoCursor(uint8_t) {}
// Gives the window of the list console's edit state, or null when there is no edit state.
PWindow* NotebookWindow() { return ListConsole_EditState ? ListConsole_EditState->Window : nullptr; }
// Default menu-selection procedure: reports menu 0, item 0 and an empty name.
void NoMenuSelection(int32_t& menu, int32_t& item, StrOut name) {
  menu = 0;
  item = 0;
  Clear_Strings(name);
}
void NoRedraw(DialogRecord*) {}

// White is used to erase a field before it is edited; black draws an active resize mark.
constexpr RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColour kBlack{0, 0, 0};
// AppendUnit treats a text ending in any of these letters as ending in a prefix.
constexpr char kPrefixLetters[] = "yzafpn\xB5mkMGTPEZY";

// State of one in-place edit.
bool passwordMode = false;
int32_t fieldEdits = 0;  // field edits running (one may start another's window)
// Item whose value buffer receives the characters really typed during a secret edit, while the
// editor itself is only given '*'.
int32_t passwordItem = 0;

// Length of a string, taking a null pointer as empty.
int32_t Len(StrIn t) { return t.s ? Length_Strings(t) : 0; }

// Items of the current dialog are numbered 1 to itemCount; 0, negative or too large indexes and a
// dialog without items give null.
DialogItem* CurrentItem(int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  if (!d || !d->items || i < 1 || i > d->itemCount) return nullptr;
  return d->items[i];
}

// Same range check as CurrentItem, but for any dialog.
DialogItem* ItemOfDialog(DialogRecord* d, int32_t i) {
  if (!d || !d->items || i < 1 || i > d->itemCount) return nullptr;
  return d->items[i];
}

// Right-justifies the text by inserting blanks in front, e.g. "12" with width 5 becomes "   12"; a
// text already at least that wide is left alone.
void PadFront(StrOut text, int32_t width) {
  int32_t n = Len(text);
  if (n >= width) return;
  std::string blanks(size_t(width - n), ' ');
  Insert_Strings(text, StrIn::C(blanks.c_str()), 0);
}

// Blanks a run of leading zeros (after the leading blanks) except its last
// zero.
void BlankLeadingZeros(char* text) {
  // Example: "  00.5" becomes "   0.5", and "  0007" becomes "    07". The scan stops at the
  // terminator, because the test also needs the next character to be '0'.
  int32_t k = 0;
  while (text[k] == ' ') ++k;
  while (text[k] == '0' && text[k + 1] == '0') text[k++] = ' ';
}

// Appends the unit behind a number; in engineering notation with a unit
// that begins with a blank, the prefix letter joins the unit after that
// blank.
void AppendUnit(DialogItem& it) {
  int32_t n = Len(it.text);
  // Engineering layout applies only when the unit begins with a blank, e.g. unit " V".
  bool engineering = it.numberMode == Engineering_NumberMode && it.unit[0] == ' ';
  if (engineering && n > 0) {
    char last = it.text[n - 1];
    // A trailing blank means the value has no prefix: it is dropped, so "1.5 " plus " V" gives
    // "1.5 V".
    if (last == ' ') {
      it.text[n - 1] = 0;
    } else if (std::strchr(kPrefixLetters, last)) {
      // A trailing prefix letter moves behind a blank and the unit follows without its own blank,
      // so "1.5k" plus " V" gives "1.5 kV".
      it.text[n - 1] = ' ';
      char rest[3] = {last, 0, 0};
      Concat_Strings(it.text, rest);
      Concat_Strings(it.text, StrIn(it.unit + 1, int32_t(sizeof it.unit) - 2));
      return;
    }
  }
  Concat_Strings(it.text, it.unit);
}

// The dialog core's call of the global filter: with dialog current and its
// window the port (state saved and restored when that is possible).
void CallGlobalFilter(Terminal* terminal, DialogRecord* dialog, uint8_t& kind, uint8_t& character,
                      uint8_t& modifiers, bool fromMainLoop) {
  DialogState state;
  // State is switched only for an open dialog; for a closed or null dialog the filter runs with
  // the globals as they are.
  bool saved = GetState_ModDialogTools(state, dialog);
  // A null user filter falls back to the do-nothing filter.
  EventFilterProc filter = UserEventFilter_ModDialogTools ? UserEventFilter_ModDialogTools : NoFilterProc_ModDialogUt;
  filter(terminal, dialog, kind, character, modifiers, fromMainLoop);
  if (saved) ResetState_ModDialogTools(state);
}

// The line editor's filter during an in-place edit.
void FilterGlueProc_24(uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogState state;
  bool saved = GetState_ModDialogTools(state, d);
  if (passwordMode) {
    DialogItem* it = ItemOfDialog(d, passwordItem);
    char* client = it ? static_cast<char*>(it->value) : nullptr;
    if (client) {
      int32_t n = Len(StrIn(client, it->length));
      if (kind == Character_KeyKind) {
        if (character >= 32) {
          // At most length characters are accepted; further printable keys are consumed.
          if (n < it->length) {
            client[n] = char(character);
            client[n + 1] = 0;
            character = '*';
          } else {
            kind = Consumed_KeyKind;
          }
        } else if (character == 8) {
          if (n > 0) client[n - 1] = 0;
        } else if (character == 27) {
          client[0] = 0;
        } else if (character != 13 && character != 9) {
          kind = Consumed_KeyKind;
        }
      } else if (kind == Backspace_KeyKind) {
        if (n > 0) client[n - 1] = 0;
      } else if ((kind >= CursorUp_KeyKind && kind <= Insert_KeyKind) || kind == Delete_KeyKind ||
                 kind > OSEvent_KeyKind) {
        kind = Consumed_KeyKind;
      }
    }
  }
  Terminal* terminal = d ? d->terminal : nullptr;
  CallGlobalFilter(terminal, d, kind, character, modifiers, false);
  // The terminal rendition is set to 1 again after the filter has run.
  if (TextLayer_ModDialogTools.setRendition) TextLayer_ModDialogTools.setRendition(terminal, 1);
  if (saved) ResetState_ModDialogTools(state);
}

void EraseRect(DialogRecord* d, const DialogRect& r) {
  // Does nothing without a window or when the port cannot be set; the previous background colour
  // is restored afterwards.
  if (!d || !d->window) return;
  GraphPortSave save;
  if (!SetPort_Graphics(d->window, save)) return;
  RGBColour back = GetBackColor_PDraw();
  RGBBackColor_PDraw(kWhite);
  EraseRect_PDraw(MakeRect_PTypes(r.left, r.top, r.right, r.bottom));
  RGBBackColor_PDraw(back);
  EndPort_Graphics(d->window, save);
}

// Strips blanks at both ends; an empty or all-blank text gives an empty string.
std::string Trimmed(const char* text) {
  std::string s(text);
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Appends value as formatted by Integer_Decode with width 3.
void Number3(std::string& s, int32_t value) {
  char t[16] = "";
  Integer_Decode(value, t, 3);
  s += t;
}

}  // namespace

// ---- shared state ------------------------------------------------------------------------

DialogRecord RootDialog_ModDialogTools;
// The active item, key, character, modifiers and selection mode are saved by
// GetState_ModDialogTools and restored by ResetState_ModDialogTools.
int32_t ActiveItem_ModDialogTools = 0;
uint8_t ActiveKey_ModDialogTools = 0;
uint8_t ActiveChar_ModDialogTools = 0;
uint8_t ActiveModifiers_ModDialogTools = 0;
uint8_t ActiveSelectionMode_ModDialogTools = 0;
int32_t MenuHookItem_ModDialogTools = 0;
EventFilterProc UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
RecordProc RecordProc_ModDialogTools = NoRecordProc_ModDialogUt;
AuditBeforeProc AuditBeforeProc_ModDialogTools = NoAuditBefore_ModDialogUt;
AuditAfterProc AuditAfterProc_ModDialogTools = NoAuditAfter_ModDialogUt;
uint8_t MinAccessLevel_ModDialogTools = 0;
ItemProc DefaultLoopProc_ModDialogTools = NoItem_ModDialogUt;
// Holds the line being edited in place. Edits are limited to 158 characters, or to the item length
// less one for EditText items.
char InputString_ModDialogTools[160];
// Set false whenever an edit ends in a taken way, and set true again only when the typed text was
// converted into the value.
bool ConversionOK_ModDialogTools = true;
// StoreItemValue_ModDialogTools records a difference only when the previous relative call found
// WasRelativeChange set; it then moves this flag into WasRelativeChange and clears it.
bool RelativeChange_ModDialogTools = false;
bool WasRelativeChange_ModDialogTools = false;
uint8_t ConfigMode_ModDialogTools = 2;

// Starts at the root record; ResetState_ModDialogTools also falls back to the root, so the pointer
// is not left null.
DialogRecord* DialogPtr_ModDialog = &RootDialog_ModDialogTools;
bool WriteAllDialogs_ModDialog = false;
bool RecordingActive_ModDialog = false;

// Until item drawing is installed, every entry of ItemDrawProcs is a distinct Undrawn procedure.
ItemDrawProcs DrawProcs_ModDialogTools = {
    Undrawn<1>, Undrawn<101>, Undrawn<3>, Undrawn<4>,  Undrawn<5>,  Undrawn<6>,  Undrawn<7>, Undrawn<8>,
    Undrawn<10>, Undrawn<12>, Undrawn<112>, Undrawn<13>, Undrawn<14>, Undrawn<15>, Undrawn<18>,
};
// The line editor starts as NoEdit; reading again, rendition and the event window come from
// ANSITerm.
TextLayerProcs TextLayer_ModDialogTools = {NoEdit,   ReadAgain_ANSITerm,     SGR_ANSITerm,
                                           NoCursor, ActiveWindow_ANSITerm, NotebookWindow};
MenuSelectionProc MenuSelection_ModDialogTools = NoMenuSelection;
DialogRedrawProc ForceUpdate_ModDialogTools = NoRedraw;

// Modules this one uses are initialized first. The root record is then cleared, made current and
// the input line emptied.
void InitModule_ModDialogTools() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Decode();
  InitModule_Graphics();
  InitModule_ANSITerm();
  InitModule_EditState();
  InitModule_ModDialogUt();
  ClearRecord_ModDialogUt(RootDialog_ModDialogTools);
  DialogPtr_ModDialog = &RootDialog_ModDialogTools;
  InputString_ModDialogTools[0] = 0;
}

// ---- the list of open dialogs ----------------------------------------------------------------

void LinkDialog_ModDialogTools(DialogRecord* d) {
  DialogRecord* root = &RootDialog_ModDialogTools;
  d->previous = root;
  d->next = root->next;
  if (root->next) root->next->previous = d;
  root->next = d;
}

// Neighbours are relinked only when d is found in the list; its own links are cleared either way,
// so a second call only clears them again.
void UnlinkDialog_ModDialogTools(DialogRecord* d) {
  for (DialogRecord* o = RootDialog_ModDialogTools.next; o; o = o->next) {
    if (o != d) continue;
    if (d->previous) d->previous->next = d->next;
    if (d->next) d->next->previous = d->previous;
    break;
  }
  d->previous = nullptr;
  d->next = nullptr;
}

// ---- state save ------------------------------------------------------------------------------

bool GetState_ModDialogTools(DialogState& s, DialogRecord* dialog) {
  // A null or closed dialog gives false with nothing changed; callers call
  // ResetState_ModDialogTools only after true.
  if (!dialog || !dialog->open) return false;
  s.dialog = DialogPtr_ModDialog;
  s.menuHookItem = MenuHookItem_ModDialogTools;
  s.activeItem = ActiveItem_ModDialogTools;
  s.activeChar = ActiveChar_ModDialogTools;
  s.activeKey = ActiveKey_ModDialogTools;
  s.activeModifiers = ActiveModifiers_ModDialogTools;
  s.activeSelectionMode = ActiveSelectionMode_ModDialogTools;
  DialogPtr_ModDialog = dialog;
  s.entered = dialog;
  s.window = dialog->window;
  s.port = GraphPortSave{};
  // portSet is true only when there is a window and its port could be set;
  // ResetState_ModDialogTools relies on it.
  s.portSet = s.window && SetPort_Graphics(s.window, s.port);
  return true;
}

void ResetState_ModDialogTools(DialogState& s) {
  // A client procedure may have shut the dialog down and released its
  // window: only a window the dialog still owns gets its port back.
  if (s.portSet && s.entered && s.entered->open && s.entered->window == s.window) {
    EndPort_Graphics(s.window, s.port);
  } else if (s.portSet && s.port.world) {
    SetPort_PDraw(s.port.world);
  }
  s.portSet = false;
  DialogPtr_ModDialog = s.dialog ? s.dialog : &RootDialog_ModDialogTools;
  MenuHookItem_ModDialogTools = s.menuHookItem;
  ActiveItem_ModDialogTools = s.activeItem;
  ActiveChar_ModDialogTools = s.activeChar;
  ActiveKey_ModDialogTools = s.activeKey;
  ActiveModifiers_ModDialogTools = s.activeModifiers;
  ActiveSelectionMode_ModDialogTools = s.activeSelectionMode;
  // The window parameters of the dialog that is current again are reactivated.
  if (DialogPtr_ModDialog->open && DialogPtr_ModDialog->window) {
    ActivateWindowParameters_Graphics(DialogPtr_ModDialog->window);
  }
}

// next is read before proc runs, so proc may unlink or close d. Dialogs that are not open are
// skipped.
void ForAllDo_ModDialogTools(void (*proc)(DialogRecord* dialog)) {
  if (!proc) return;
  DialogRecord* d = RootDialog_ModDialogTools.next;
  while (d) {
    DialogRecord* next = d->next;
    DialogState s;
    if (GetState_ModDialogTools(s, d)) {
      proc(d);
      ResetState_ModDialogTools(s);
    }
    d = next;
  }
}

// A window maps to a dialog only if it is a real window, its reference points at a record with the
// dialog tag, and that record's system window is this same window; otherwise null.
DialogRecord* MacWindowToDialogPtr_ModDialogTools(PWindow* window) {
  if (!window || !IsWindow_PScreen(window)) return nullptr;
  auto* d = static_cast<DialogRecord*>(GetRefCon_PScreen(window));
  // Every record a window refers to starts with its 8-character tag.
  if (!d || std::memcmp(d->tag, "DIAL\0\0\0\0", 8) != 0) return nullptr;
  return d->systemWindow == window ? d : nullptr;
}

// ---- items of the current dialog ---------------------------------------------------------

namespace {
// Clears the drag state of a Drag item; indexes 0 or below and items of other kinds are ignored.
void InitIncrRecord_23(int32_t i) {
  if (i <= 0) return;
  DialogItem* it = CurrentItem(i);
  if (it && it->kind == Drag_ItemKind) it->part.drag.state = 0;
}
}  // namespace

// Every procedure is first reset to a no-op, the value points at the item's own storage, and pane,
// group, highlight and help data are cleared. The kind then chooses the drawing procedure, value
// type and length. Text kinds use the text itself as the value, so an edit changes the shown text
// directly. Unknown kinds are disabled and marked undefined. The call ends by filling in text
// position and baseline.
void InitializeItemProcs_ModDialogTools(int32_t i) {
  DialogItem* it = CurrentItem(i);
  if (!it) return;
  const ItemDrawProcs& p = DrawProcs_ModDialogTools;
  it->executeProc = NoProc_ModDialogUt;
  it->updateProc = NoProc_ModDialogUt;
  it->loopProc = DefaultLoopProc_ModDialogTools ? DefaultLoopProc_ModDialogTools : NoItem_ModDialogUt;
  it->drawProc = NoItem_ModDialogUt;
  it->value = &it->ownValue;
  it->paneOwner = 0;
  it->groupOwner = 0;
  it->paneNumber = 0;
  it->groupNumber = 0;
  it->highlightFirst = -1;
  it->highlightLast = -1;
  it->helpIndex = 0;
  switch (it->kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
      it->drawProc = p.frameButton;
      it->valueType = Boolean_ValueType;
      it->part.button.drawText = it->text;
      it->length = 79;
      break;
    case RadioButton_ItemKind:
      it->drawProc = p.radioButton;
      it->valueType = Boolean_ValueType;
      break;
    case CheckBox_ItemKind:
      it->drawProc = p.checkBox;
      it->valueType = Boolean_ValueType;
      break;
    case MultiCheck_ItemKind:
      it->drawProc = p.multiCheck;
      it->valueType = Set16_ValueType;
      it->length = 79;
      it->digits = 16;
      break;
    case Text_ItemKind:
    case FramedText_ItemKind:
    case EditText_ItemKind:
      // EditText items are drawn by the drop-shadow procedure.
      it->drawProc = it->kind == Text_ItemKind ? p.textOnly
                     : it->kind == FramedText_ItemKind ? p.frameText
                                                       : p.dropShadow;
      it->valueType = String_ValueType;
      it->value = it->text;
      it->length = 79;
      break;
    case FramedNumber_ItemKind:
      it->drawProc = p.frameNumber;
      break;
    case FramedBool_ItemKind:
      it->drawProc = p.frameText;
      it->valueType = Boolean_ValueType;
      break;
    case Drag_ItemKind:
      it->drawProc = p.dragItem;
      // A Drag2 item resets the drag state of both partner items; partners 0 or below are skipped.
      InitIncrRecord_23(i);
      break;
    case Drag2_ItemKind:
      it->drawProc = p.frameButton;
      it->valueType = Boolean_ValueType;
      it->part.drag2.drawText = it->text;
      it->length = 79;
      InitIncrRecord_23(it->part.drag2.partner1);
      InitIncrRecord_23(it->part.drag2.partner2);
      break;
    case List_ItemKind:
    case FramedList_ItemKind:
      it->drawProc = it->kind == List_ItemKind ? p.listItem : p.framedListItem;
      it->valueType = Byte_ValueType;
      // A list's check set points at its own storage until a client points it elsewhere.
      it->part.list.checkSet = &it->part.list.ownSet;
      it->part.list.ownSet = 0;
      it->part.list.firstChecked = 0;
      it->part.list.spare = 0;
      break;
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
      it->drawProc = p.windowItem;
      break;
    case User_ItemKind:
      break;
    case Pane_ItemKind:
      it->drawProc = p.paneRider;
      it->valueType = Boolean_ValueType;
      it->part.pane.drawText = it->text;
      it->length = 79;
      break;
    default:
      it->enabled = false;
      it->defined = false;
      it->executable = false;
      break;
  }
  // Kinds whose table entry is null still get a callable drawing procedure.
  if (!it->drawProc) it->drawProc = NoItem_ModDialogUt;
  UpdateItemFont_ModDialogTools(i);
}

void SetFontAndGetInfo_ModDialogTools(int32_t i, PFontInfo& info) {
  // info is zeroed first, so an invalid item gives all-zero metrics.
  info = PFontInfo{};
  DialogItem* it = CurrentItem(i);
  if (!it) return;
  DialogRecord* d = DialogPtr_ModDialog;
  if (d->window) SetFont_ModDialogUt(d->window, it->font, it->size, it->style);
  // The size used for metrics is multiplied by FontFactor_MacEnv and rounded.
  FontMetrics_PDraw(it->font, int16_t(std::lround(it->size * FontFactor_MacEnv)), it->style, info);
}

void UpdateItemFont_ModDialogTools(int32_t i) {
  DialogItem* it = CurrentItem(i);
  // Recomputes only when textX or the baseline is unset (0 or less).
  if (!it || (it->textX > 0 && it->textBaseline > 0)) return;
  PFontInfo info;
  SetFontAndGetInfo_ModDialogTools(i, info);
  if (it->textX <= 0 && it->alignment != Right_Alignment) it->textX = 3;
  // Centres the text vertically. Example: rect top 0, bottom 20, ascent 12, descent 3 gives (20 +
  // 12 - 3) / 2 = 14, and 15 when font is above 0.
  int32_t baseline = (int32_t(it->rect.bottom) - it->rect.top + info.ascent - info.descent) / 2;
  if (it->font > 0) ++baseline;
  it->textBaseline = int16_t(std::clamp<int32_t>(baseline, -32768, 32767));
}

bool ConvertReal_ModDialogTools(int32_t i, double x, int32_t width) {
  DialogItem* it = CurrentItem(i);
  if (!it) return false;
  Clear_Strings(it->text);
  // zeroText 1 shows zero as "Off", 2 or more as "---". Both return false, so
  // ConvertToString_ModDialogTools adds no unit.
  if (x == 0 && it->zeroText == 1) {
    Assign_Strings(it->text, "Off");
    return false;
  }
  if (x == 0 && it->zeroText >= 2) {
    Assign_Strings(it->text, "---");
    return false;
  }
  x *= it->scale;
  switch (it->numberMode) {
    case Integer_NumberMode:
      // Rounds the scaled value, limited to the int32 range.
      Integer_Decode(int32_t(RoundLimited_ModDialogUt(x, INT32_MIN, INT32_MAX)), it->text, it->digits);
      break;
    case Fixed_NumberMode:
      Fixed_Decode(x, it->text, width, it->digits);
      BlankLeadingZeros(it->text);
      break;
    case Scientific_NumberMode:
      Scientific_Decode(x, it->text, it->digits);
      break;
    case Engineering_NumberMode:
      // Magnitudes below 1e-24 are shown as zero.
      if (std::fabs(x) < 1e-24) x = 0;
      Engineering_Decode(x, it->text, it->digits);
      break;
    default:
      break;
  }
  // Returns true for any other mode as well, even though the text is then left empty.
  return true;
}

bool DecodeInt32_ModDialogTools(int32_t i, int32_t value, int32_t width) {
  DialogItem* it = CurrentItem(i);
  if (!it) return false;
  // Integer mode formats the value directly with the given width, without scale or zeroText; other
  // modes go through ConvertReal_ModDialogTools.
  if (it->numberMode != Integer_NumberMode) return ConvertReal_ModDialogTools(i, value, width);
  Clear_Strings(it->text);
  Integer_Decode(value, it->text, width);
  return true;
}

void ConvertToString_ModDialogTools(int32_t i) {
  DialogItem* it = CurrentItem(i);
  if (!it || !it->value) return;
  Clear_Strings(it->text);
  // The number gets the field length less the unit length, e.g. 79 - 2 = 77 for unit " V".
  int32_t w = it->length - Len(it->unit);
  bool number = false;
  const void* v = it->value;
  switch (it->valueType) {
    case LongReal_ValueType: {
      double x;
      // Values are read with memcpy, so the value storage need not be aligned for its type.
      std::memcpy(&x, v, sizeof x);
      number = ConvertReal_ModDialogTools(i, x, w);
      break;
    }
    case Real_ValueType: {
      float x;
      std::memcpy(&x, v, sizeof x);
      number = ConvertReal_ModDialogTools(i, x, w);
      break;
    }
    case LongInt_ValueType: {
      int32_t x;
      std::memcpy(&x, v, sizeof x);
      number = DecodeInt32_ModDialogTools(i, x, w);
      break;
    }
    case ShortInt_ValueType: {
      int16_t x;
      std::memcpy(&x, v, sizeof x);
      number = DecodeInt32_ModDialogTools(i, x, w);
      break;
    }
    case Byte_ValueType:
      number = DecodeInt32_ModDialogTools(i, *static_cast<const uint8_t*>(v), w);
      break;
    case Boolean_ValueType: {
      bool on = *static_cast<const uint8_t*>(v) != 0;
      Assign_Strings(it->text, StrIn::C(on ? "TRUE" : "FALSE"));
      // With digits below 5, only "T" or "F" is shown.
      if (it->digits < 5) it->text[1] = 0;
      if (it->alignment == Left_Alignment) PadFront(it->text, w);
      Concat_Strings(it->text, it->unit);
      return;
    }
    default:
      return;
  }
  if (number) {
    // Left alignment pads the number to the width in front; other alignments strip leading blanks.
    if (it->alignment != Left_Alignment) {
      TrimLeading_Strings(it->text, ' ');
    } else {
      PadFront(it->text, w);
    }
    int32_t n = Len(it->text);
    // The unit is appended only when the text has fewer than 2 characters or its second-to-last
    // character is below ':'.
    if (n < 2 || uint8_t(it->text[n - 2]) < uint8_t(':')) AppendUnit(*it);
  } else if (it->alignment == Left_Alignment && Equal_Strings(it->text, "Off")) {
    // A left-aligned "Off" is padded to one more than the full length.
    PadFront(it->text, it->length + 1);
  }
}

// True while any in-place edit is running its line editor, including nested ones.
bool EditingField_ModDialogTools() { return fieldEdits > 0; }

// Returns false when the edit did not end with tab, return, a mouse click or enter; the value is
// then untouched. Otherwise the typed text is written back: string items get it copied, booleans
// are read from the first letter, and numbers are parsed within minimum and maximum.
// ConversionOK_ModDialogTools tells whether the value was set.
bool DoEditText_ModDialogTools(int32_t i, DialogRect rect, bool isString, bool shadow) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it) return false;
  TextLayerProcs& text = TextLayer_ModDialogTools;
  if (text.setCursor) text.setCursor(3);
  EraseRect(d, rect);
  ItemProc drawShadow = DrawProcs_ModDialogTools.drawDropShadow;
  if (shadow && drawShadow) drawShadow(i);

  char* client = isString ? static_cast<char*>(it->value) : nullptr;
  int32_t clientHigh = std::max<int32_t>(it->length, 0);
  // A secret EditText item starts empty and switches the line editor's filter into password mode.
  bool secret = it->kind == EditText_ItemKind && it->secret && client;
  if (secret) {
    client[0] = 0;
    passwordMode = true;
    passwordItem = i;
  }

  // Non-left alignments start typing 3 pixels from the left edge; left alignment uses textX.
  int32_t x = rect.left + (it->alignment != Left_Alignment ? 3 : it->textX);
  int32_t baseline = rect.top + it->textBaseline;
  int32_t right = rect.right - 1;

  if (client) {
    CopyString_ModDialogUt(StrIn(client, clientHigh), InputString_ModDialogTools, clientHigh + 1,
                           int32_t(sizeof InputString_ModDialogTools));
  } else {
    Assign_Strings(InputString_ModDialogTools, StrIn::C(Trimmed(it->text).c_str()));
  }

  LineEditRequest request{d,
                          d->terminal,
                          d->window,
                          double(x),
                          double(baseline),
                          double(right - x),
                          InputString_ModDialogTools,
                          int32_t(sizeof InputString_ModDialogTools) - 1,
                          it->kind == EditText_ItemKind ? it->length - 1 : 158,
                          rect,
                          it->font,
                          it->size,
                          it->style,
                          FilterGlueProc_24};
  uint8_t endKind = 0, endChar = 0;
  ++fieldEdits;
  (text.lineEdit ? text.lineEdit : NoEdit)(request, endKind, endChar);
  --fieldEdits;
  // In password mode the editor's buffer holds only asterisks, so the real text is taken from the
  // client buffer.
  if (passwordMode && client) Assign_Strings(InputString_ModDialogTools, StrIn(client, clientHigh));
  passwordMode = false;
  passwordItem = 0;

  if (d->window && d->items && d->items[0]) {
    // The dialog font, taken from item 0, is set again after the edit.
    SetFont_ModDialogUt(d->window, d->items[0]->font, d->items[0]->size, d->items[0]->style);
  }
  if (text.setCursor) text.setCursor(0);
  if (shadow && drawShadow) drawShadow(i);

  bool tab = endKind == Character_KeyKind && endChar == 9;
  bool taken = tab || (endKind == Character_KeyKind && endChar == 13) || endKind == Mouse_KeyKind ||
               endKind == Enter_KeyKind;
  if (!taken) return false;
  // After tab the terminal is asked to read the key again.
  if (tab && text.readAgain) text.readAgain(d->terminal);

  ConversionOK_ModDialogTools = false;
  char* buffer = InputString_ModDialogTools;
  if (client) {
    // String items get the typed line copied back; ConversionOK_ModDialogTools stays false for
    // them.
    CopyString_ModDialogUt(InputString_ModDialogTools, StrOut(client, clientHigh), clientHigh + 1, clientHigh + 1);
    return true;
  }
  if (buffer[0] == 0) return true;
  // Text equal to the shown text counts as no change; the buffer is emptied so callers see an
  // empty input.
  if (Equal_Strings(InputString_ModDialogTools, StrIn::C(Trimmed(it->text).c_str()))) {
    buffer[0] = 0;
    return true;
  }
  TrimLeading_Strings(InputString_ModDialogTools, ' ');
  // The tests look at the first 40 characters, upper-cased.
  char upper[41];
  Capitalize_Strings(StrIn(buffer, 39), upper);

  if (it->valueType == Boolean_ValueType) {
    char c = upper[0];
    // F or L stores 0 and T or H stores 1; any other first letter beeps and leaves the value as it
    // was.
    if (c == 'F' || c == 'L' || c == 'T' || c == 'H') {
      *static_cast<uint8_t*>(it->value) = (c == 'T' || c == 'H') ? 1 : 0;
      ConversionOK_ModDialogTools = true;
    } else {
      Sys_Beep(1);
    }
    return true;
  }

  int32_t off = Search_Strings(upper, "OFF", 0);
  if (off >= 0) {
    // "OFF" in any case is overwritten by "  0", so "off" parses as zero.
    std::memcpy(buffer + off, "  0", 3);
  } else if (it->unit[0] != 0) {
    int32_t at = Search_Strings(InputString_ModDialogTools, it->unit, 1);
    // Otherwise the typed text is cut where the unit is found, e.g. "12 V" with unit " V" leaves
    // "12".
    if (at >= 0) buffer[at] = 0;
  }
  TrimLeading_Strings(InputString_ModDialogTools, ' ');
  TrimTrailing_Strings(InputString_ModDialogTools, ' ');
  double value = 0;
  // Non-integer modes allow a real number; the result is scaled and checked against minimum and
  // maximum.
  if (CheckNumber_ModDialogUt(InputString_ModDialogTools, it->minimum, it->maximum, it->scale, value,
                              it->numberMode != Integer_NumberMode, false)) {
    SetItemValueFromReal_ModDialogUt(*it, value, false);  // booleans are not set from typed text
    ConversionOK_ModDialogTools = true;
  }
  return true;
}

// Fills a macro record for item i of d. item stays -1 when d is null or closed, becomes 0 when the
// item does not exist, and -2 records a menu selection with target "@". With relative set, and
// only when the previous relative call found a relative change, numbers are stored as differences
// from the dialog's last value.
void StoreItemValue_ModDialogTools(DialogRecord* d, int32_t i, MacroItem& record, bool relative) {
  // The record may be the dialog's own last value: keep the previous one.
  MacroItem previous{};
  if (d) previous = d->lastValue;
  // The key and modifiers are recorded even for a closed dialog.
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  record.item = -1;
  record.keyKind = ActiveKey_ModDialogTools;
  record.keyChar = ActiveChar_ModDialogTools;
  record.modifiers = ActiveModifiers_ModDialogTools;
  if (!d || !d->open) return;
  Assign_Strings(record.target, CombinedNames_MacEnv ? StrIn(d->name) : StrIn(d->idName));
  record.item = int16_t(std::clamp<int32_t>(i, -32768, 32767));
  bool rel = relative && WasRelativeChange_ModDialogTools;
  if (i == -1) return;
  if (i == -2) {
    Assign_Strings(record.target, "@");
    int32_t menu = 0, item = 0;
    (MenuSelection_ModDialogTools ? MenuSelection_ModDialogTools : NoMenuSelection)(menu, item, StrOut(record.text));
    record.value.longInt = item;
    record.menu = menu;
    return;
  }
  DialogItem* it = ItemOfDialog(d, i);
  if (!it) {
    record.item = 0;
    return;
  }
  record.anyModifiers = it->anyModifier;
  if (!it->value) return;
  const void* v = it->value;
  MacroValue& out = record.value;
  const MacroValue& prev = previous.value;
  switch (it->valueType) {
    case LongReal_ValueType: {
      double x;
      std::memcpy(&x, v, sizeof x);
      out.longReal = rel ? x - prev.longReal : x;
      break;
    }
    case Real_ValueType: {
      float x;
      std::memcpy(&x, v, sizeof x);
      out.real = rel ? x - prev.real : x;
      break;
    }
    case LongInt_ValueType: {
      int32_t x;
      std::memcpy(&x, v, sizeof x);
      // Differences are taken in unsigned arithmetic, so they wrap instead of overflowing.
      out.longInt = rel ? int32_t(uint32_t(x) - uint32_t(prev.longInt)) : x;
      break;
    }
    case ShortInt_ValueType: {
      int16_t x;
      std::memcpy(&x, v, sizeof x);
      out.words[0] = rel ? int16_t(uint16_t(x) - uint16_t(prev.words[0])) : x;
      break;
    }
    case Set16_ValueType: {
      uint16_t set;
      std::memcpy(&set, v, sizeof set);
      if (rel) {
        uint16_t differ = uint16_t(set ^ uint16_t(prev.words[0]));
        if (differ == 0) {
          out.words[0] = 0;
          out.words[2] = 16;
        } else {
          int16_t n = 0;
          while (!(differ & (1u << n))) ++n;
          out.words[0] = (set & (1u << n)) ? n : int16_t(-n);
          out.words[2] = n;
        }
      } else {
        out.words[0] = int16_t(set);
        out.words[2] = it->kind == MultiCheck_ItemKind ? it->part.check.lastToggled : int16_t(-1);
      }
      break;
    }
    case Boolean_ValueType:
      out.boolean = *static_cast<const uint8_t*>(v) != 0;
      break;
    case Byte_ValueType: {
      uint8_t x = *static_cast<const uint8_t*>(v);
      out.words[0] = rel ? int16_t(x - prev.words[0]) : int16_t(x);
      bool list = it->kind == List_ItemKind || it->kind == FramedList_ItemKind;
      if (list && it->part.list.checkSet) {
        uint16_t checks = *it->part.list.checkSet;
        // In relative mode only check bits that were not set before are kept.
        out.words[1] = int16_t(rel ? uint16_t(checks & ~uint16_t(prev.words[1])) : checks);
      }
      break;
    }
    case String_ValueType:
      Assign_Strings(record.text, StrIn(static_cast<const char*>(v), std::max<int32_t>(it->length, 0)));
      break;
    default:
      break;
  }
  if (relative) {
    WasRelativeChange_ModDialogTools = RelativeChange_ModDialogTools;
    RelativeChange_ModDialogTools = false;
  }
}

void ConditionalUpdate_ModDialogTools(DialogRecord* d) {
  // Forces a redraw only when the dialog is marked as needing one, then clears the mark.
  if (!d || !d->needsUpdate) return;
  if (ForceUpdate_ModDialogTools) ForceUpdate_ModDialogTools(d);
  d->needsUpdate = false;
}

bool SafeHelpProc_ModDialogTools(ItemQueryProc help, int32_t i) {
  // The help procedure may change the current dialog; it is restored afterwards. A null procedure
  // gives false.
  DialogRecord* saved = DialogPtr_ModDialog;
  bool result = help ? help(i) : false;
  DialogPtr_ModDialog = saved;
  return result;
}

void SafeExecution_ModDialogTools(int32_t i, DialogProc proc) {
  DialogRecord* d = DialogPtr_ModDialog;
  if (!d || !proc) return;
  DialogState s;
  bool saved = GetState_ModDialogTools(s, d);
  // proc runs only for an index from 1 to itemCount and only when there is no query procedure or
  // it allows the item. It also runs when the dialog is not open, just without the state switch.
  if (i >= 1 && i <= d->itemCount && (!d->executeQueryProc || d->executeQueryProc(i))) proc();
  if (saved) ResetState_ModDialogTools(s);
}

// ---- places ---------------------------------------------------------------------------------

int32_t TopOrigin_ModDialogTools() { return MenuBarHeight_ModWindow() + 22; }

void ScaleRect_ModDialogTools(DialogRect& r, double f) {
  // Factors within 0.1% of 1 leave the rect unchanged.
  if (f >= 0.999 && f <= 1.001) return;
  auto clamp = [](double v) { return int16_t(std::clamp<double>(std::round(v), -32768, 32767)); };
  int32_t width = int32_t(r.right) - r.left;
  int32_t height = int32_t(r.bottom) - r.top;
  r.left = clamp(r.left * f);
  r.top = clamp(r.top * f);
  // Right and bottom are the scaled left and top plus the scaled size. Example: (10,20,30,40) with
  // f = 1.5 gives (15,30,45,60).
  r.right = clamp(r.left + std::round(width * f));
  r.bottom = clamp(r.top + std::round(height * f));
}

// Vertical coordinates are scaled about the origin line below the menu bar, horizontal ones about
// 0. Example: origin 42, top 142 and f = 2 give 42 + 200 = 242. The origin is also returned to the
// caller.
void ScaleCoords_ModDialogTools(DialogRect& r, double f, int32_t& origin) {
  origin = TopOrigin_ModDialogTools();
  auto clamp = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
  r.top = clamp(r.top - origin);
  r.bottom = clamp(r.bottom - origin);
  ScaleRect_ModDialogTools(r, f);
  r.top = clamp(r.top + origin);
  r.bottom = clamp(r.bottom + origin);
}

void LocalToGlobal_ModDialogTools(DialogRecord* d, int32_t x, int32_t y, int32_t& h, int32_t& v) {
  h = x;
  v = y;
  // Without a window the local point is returned unchanged.
  if (!d || !d->window) return;
  double wx = 0, wy = 0;
  LocalToWindow_Graphics(d->window, x, y, wx, wy);
  WindowToGlobal_Graphics(d->window, wx, wy, h, v);
}

// Draws two diagonal strokes in the bottom-right corner of item i, which may be item 0 here. They
// are black when active and in the item's background colour otherwise, which hides them.
void ResizeIcon_ModDialogTools(DialogRecord* d, int32_t i, bool active) {
  if (!d || !d->showing || !d->growable || !d->window || !d->items) return;
  if (i < 0 || i > d->itemCount || !d->items[i]) return;
  const DialogItem& it = *d->items[i];
  GraphPortSave save;
  if (!SetPort_Graphics(d->window, save)) return;
  RGBColour fore = GetForeColor_PDraw();
  RGBForeColor_PDraw(active ? kBlack : it.backColour);
  int32_t right = it.rect.right, bottom = it.rect.bottom;
  MoveTo_PDraw(right - 12, bottom);
  Line_PDraw(12, -12);
  MoveTo_PDraw(right - 7, bottom);
  Line_PDraw(7, -7);
  RGBForeColor_PDraw(fore);
  EndPort_Graphics(d->window, save);
}

// ---- keys ----------------------------------------------------------------------------------------

void DecodeKey_ModDialogTools(uint8_t kind, uint8_t character, uint8_t modifiers, StrOut text) {
  Clear_Strings(text);
  // Kinds up to Consumed_KeyKind give an empty text.
  if (kind <= Consumed_KeyKind) return;
  static const char* const kWindowEvents[] = {
      "KeyMouse      :   ", "KeyDoubleMouse:   ", "KeyTripleMouse:   ", "KeyMouseStillDown:",
      "KeyDeactivate :   ", "KeyActivate   :   ", "KeyUpdate     :   ", "KeyWindow     :   ",
      "KeyMoved      :   ", "KeyIconize    :   ", "KeyResized    :   ", "",
      "KeyWindowClose:   "};
  std::string s;
  if (kind == Character_KeyKind) {
    s = "KeyCharacter  :   ";
    s += char(character);
  } else if ((kind >= Mouse_KeyKind && kind <= Resized_KeyKind) || kind == WindowClose_KeyKind) {
    // Indexes the table by kind - Mouse_KeyKind, so WindowClose_KeyKind must be Mouse_KeyKind + 12
    // to get its label; the empty entry is not reached by this test.
    s = kWindowEvents[kind - Mouse_KeyKind];
    Number3(s, character);
    s += "   ";
    PWindow* w = TextLayer_ModDialogTools.eventWindow ? TextLayer_ModDialogTools.eventWindow() : nullptr;
    PWindow* notebook = TextLayer_ModDialogTools.notebookWindow ? TextLayer_ModDialogTools.notebookWindow() : nullptr;
    if (DialogRecord* d = MacWindowToDialogPtr_ModDialogTools(w)) {
      s += std::string(d->name, size_t(Len(d->name)));
    } else if (w && static_cast<void*>(w) == LogoWindowPtr_MacEnv) {
      s += "Logo";
    } else if (w && w == notebook) {
      s += "Notebook";
    } else {
      // A window that is neither a dialog, the logo nor the notebook is shown by the low 32 bits
      // of its address as 8 hexadecimal digits after "wind:".
      char hex[16] = "";
      Hexadecimal_Decode(uint32_t(reinterpret_cast<uintptr_t>(w)), hex, 8);
      Replace_Strings(hex, hex, ' ', '0');
      s += "wind:";
      s += hex;
    }
  } else if (kind == OSEvent_KeyKind) {
    s = "KeyOSEvent    :   ";
    Number3(s, character);
  } else {
    s = "Key: ";
    Number3(s, kind);
    s += ",   Char:";
    Number3(s, character);
  }
  if (modifiers & Command_Modifier) s += " command";
  if (modifiers & Shift_Modifier) s += " shift";
  if (modifiers & CapsLock_Modifier) s += " caps";
  if (modifiers & Option_Modifier) s += " option";
  if (modifiers & Control_Modifier) s += " control";
  Assign_Strings(text, StrIn(s.c_str(), int32_t(s.size())));
}

void WriteKey_ModDialogTools(uint8_t kind, uint8_t character, uint8_t modifiers) {
  char line[256];
  DecodeKey_ModDialogTools(kind, character, modifiers, line);
  // Nothing is written for kinds that decode to an empty line.
  if (line[0] != 0) WriteLine_Hooks(line);
}
