/*
 * Lets the user edit one item of another open dialog, or with item 0 that dialog's window place,
 * through a dialog of its own. ConfigureDialog_ModDialogConfig records the target dialog and item,
 * builds the configuration dialog on first use, and LoadValues takes two copies of the item: an
 * original kept for Cancel and Goto, and a working copy. ShowValues spreads the working copy over
 * plain field variables that the configuration dialog's items are bound to, and ReadBack gathers
 * them again before Apply puts the copy onto the live item while keeping its run-time state.
 * SelectKey_ModDialogConfig captures a key by polling terminal events while the key field blinks.
 * All of this shares the file-level globals, so only one item is configured at a time.
 */
#include "dialogs/ModDialogConfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/Decode.h"
#include "core/Encode.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/MacEnv.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/FontPicker.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModColorPicker.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "window/ANSITerm.h"
#include "window/Graphics.h"

// The configuration dialog itself; ConfiguredDialogPtr_7 pointing here means no dialog is being
// configured.
DialogRecord ConfigDialog_2;
// Item pointers of the configuration dialog; ConfigItem accepts indices up to and including
// itemCount, hence the extra slot.
DialogItem* ConfigItemVector_3[Items_ModDialogConfig + 1];
// Snapshot of the configured item taken when its configuration began; Cancel and Goto put it back.
DialogItem OriginalRecord_4{};
// Working copy edited by the fields; checkboxes and lists are bound straight to its members, so
// clicks change it at once.
DialogItem WorkRecord_5{};
// Path of the last picture written; empty means PictureProc offers "Dialog.png".
char PictFile_6[256];
// Starts at the configuration dialog, which ConfiguredOpen treats as having no target.
DialogRecord* ConfiguredDialogPtr_7 = &ConfigDialog_2;
// Called while a key is being chosen when an update event belongs to another window; never left
// null once a configuration has started.
DialogProc UpdateBackgroundProc_8 = nullptr;
// Index of the configured item in the target dialog; 0 stands for the dialog window.
int32_t SelectedItem_9 = 0;

namespace {

// Makes EnsureImports run its initialisation only on its first call.
bool imported = false;

// Labels of the field pairs.
enum : int32_t {
  // Item indices of the configuration dialog's text labels; they share the index range with the
  // header's _ModDialogConfig items, so each value must differ from those.
  GotoLabel = 7,
  LeftLabel = 9,
  BottomLabel = 11,
  WidthLabel = 13,
  HeightLabel = 15,
  TextXLabel = 17,
  BaselineLabel = 19,
  RectLabel = 20,
  PositionLabel = 21,
  TextLabel = 23,
  LengthLabel = 26,
  DigitsLabel = 28,
  SizeLabel = 31,
  KeyLabel = 35,
};

// Period of the key field's blinking during key selection, compared against GetTime_RealTime.
constexpr double kBlinkSeconds = 0.33;

// Indexed by ItemKind; Title checks the kind against Pane_ItemKind before indexing these 19 names.
const char* const kKindNames[] = {"notknown", "button",     "switch",       "radiobutton", "checkbox",
                                  "multicheck", "text",     "framedtext",   "framednumber", "framedbool",
                                  "drag",     "drag2",      "edittext",     "list",        "framedlist",
                                  "offscreen", "gwindow",   "user",         "pane"};
// Indexed by style bit number 0 to 6; DrawStyles walks the same seven bits of styleSet.
const char* const kStyleNames[] = {"bold", "italic", "underline", "outline", "shadow", "condense", "extend"};

// The variables behind the fields of the configuration dialog.
int32_t fieldLeft = 0, fieldBottom = 0, fieldWidth = 0, fieldHeight = 0;
// fieldLength and fieldDigits stay 0 for kinds without a number mode.
int32_t fieldTextX = 0, fieldBaseline = 0, fieldLength = 0, fieldDigits = 0, fieldSize = 0;
// Holds at most 79 characters plus the terminator; the edit field's limit is sizeof minus one.
char textField[80] = "";
char unitField[8] = "";
char gotoField[80] = "";
char gotoShown[80] = "";  // what the Goto field showed or went to last
bool modeRadio[4] = {};
// Variable of the style list; ShowValues resets it to 0 for each loaded item.
uint8_t styleIndex = 0;
// Bit set of the checked styles, shared with the style list through its checkSet.
uint16_t styleSet = 0;
WindowParameters originalFrame{};  // the window's place when item 0's configuration began

// Bounds-checked lookup in the configuration dialog; nullptr before it is built or for an index
// outside 0..itemCount.
DialogItem* ConfigItem(int32_t i) {
  if (!ConfigDialog_2.items || i < 0 || i > ConfigDialog_2.itemCount) return nullptr;
  return ConfigDialog_2.items[i];
}

// Every action on the target goes through this check, since the target may close or lose the item
// while the configuration dialog stays open; it is false when the target is the configuration
// dialog itself.
bool ConfiguredOpen() {
  DialogRecord* d = ConfiguredDialogPtr_7;
  return d && d != &ConfigDialog_2 && d->open && d->items && SelectedItem_9 >= 0 &&
         SelectedItem_9 <= d->itemCount && d->items[SelectedItem_9];
}

DialogItem* ConfiguredItem() { return ConfiguredOpen() ? ConfiguredDialogPtr_7->items[SelectedItem_9] : nullptr; }

// Saturates to the int16 range, e.g. 40000 becomes 32767; callers add in int64 first so sums such
// as left plus width cannot overflow.
int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// ASCII letters only; other bytes pass unchanged.
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// Strips spaces only, not tabs; a string of spaces gives an empty result.
std::string Trimmed(const char* text) {
  std::string t(text);
  size_t first = t.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return t.substr(first, t.find_last_not_of(' ') - first + 1);
}

// Case-insensitive ASCII comparison that requires equal lengths.
bool EqualNoCase(const char* a, const std::string& b) {
  size_t n = std::strlen(a);
  if (n != b.size()) return false;
  for (size_t k = 0; k < n; ++k)
    if (Upper(uint8_t(a[k])) != Upper(uint8_t(b[k]))) return false;
  return true;
}

// An empty result means the key has no name; callers then clear the key.
std::string KeyName(uint8_t kind, uint8_t character, uint8_t modifiers) {
  char name[80];
  KeyToString_ModDialogUt(kind, character, modifiers, name);
  return name;
}

// The high colour an item keeps in its kind-specific part; NIL for kinds
// that keep none.
RGBColour* HighColourOf(DialogItem& it) {
  switch (it.kind) {
    case Switch_ItemKind: return &it.part.switchItem.high;
    case FramedBool_ItemKind:
    case User_ItemKind: return &it.part.high.high;
    case Offscreen_ItemKind:
    case GWindow_ItemKind: return &it.part.window.high;
    default: return nullptr;
  }
}

// The kinds for which the number-mode radios, Length and Digits are enabled and read back.
bool TakesNumberMode(ItemKind kind) {
  return kind == MultiCheck_ItemKind || kind == FramedNumber_ItemKind || kind == Drag_ItemKind;
}

// Gives the item the configured fields of record. What the item holds at
// run time stays its own: its variable and procedures, its pressed state,
// a list's menu and entry table, and the drawing windows of offscreen and
// graphics items (the copy may name windows that were made anew since).
void Assign(DialogItem& it, const DialogItem& record) {
  // Copy of the live item taken before the overwrite below, so its run-time members can be put
  // back.
  const DialogItem live = it;
  it = record;
  it.value = live.value;
  it.ownValue = live.ownValue;
  it.executeProc = live.executeProc;
  it.loopProc = live.loopProc;
  it.updateProc = live.updateProc;
  it.drawProc = live.drawProc;
  it.helpIndex = live.helpIndex;
  it.highlighted = live.highlighted;
  it.invertPhase = live.invertPhase;
  it.hidden = live.hidden;
  switch (live.kind) {
    case Button_ItemKind: it.part.button.drawText = live.part.button.drawText; break;
    case Switch_ItemKind: it.part.switchItem.drawText = live.part.switchItem.drawText; break;
    case Drag2_ItemKind: it.part.drag2.drawText = live.part.drag2.drawText; break;
    case Pane_ItemKind: it.part.pane.drawText = live.part.pane.drawText; break;
    case List_ItemKind:
    case FramedList_ItemKind: {
      // The second key is configured, so it is taken from the record before the whole list part is
      // replaced by the live one.
      uint8_t key2Char = record.part.list.key2Char, key2Kind = record.part.list.key2Kind;
      it.part.list = live.part.list;
      it.part.list.key2Char = key2Char;
      it.part.list.key2Kind = key2Kind;
      break;
    }
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
      it.part.window.offscreen = live.part.window.offscreen;
      it.part.window.graphics = live.part.window.graphics;
      break;
    default: break;
  }
}

// The dialog's item procedure, told that item i was reset.
void CallItemProc(DialogRecord* d, int32_t i) {
  // ResetState runs whether or not GetState succeeded; the item procedure is called only when it
  // did and one is set.
  DialogState state;
  if (GetState_ModDialogTools(state, d) && d->itemProc) d->itemProc(i);
  ResetState_ModDialogTools(state);
}

// Indices without an item are ignored.
void Enable(int32_t i, bool on) {
  if (DialogItem* it = ConfigItem(i)) it->enabled = on;
}

// The button reads "Font:  " followed by the working copy's font name.
void SetFontButton() {
  char name[80];
  GetFontName_Graphics(WorkRecord_5.font, name);
  char text[80] = "Font:  ";
  Concat_Strings(text, name);
  if (DialogItem* it = ConfigItem(Font_ModDialogConfig)) Assign_Strings(it->text, text);
}

// The fields from the working copy.
void ShowValues() {
  DialogRecord* d = ConfiguredDialogPtr_7;
  DialogItem& w = WorkRecord_5;
  std::string key = KeyName(w.keyKind, w.keyChar, w.keyModifiers);
  // An unnamed key is cleared in the working copy, so the empty field and a later Apply agree.
  if (key.empty()) {
    w.keyKind = 0;
    w.keyChar = 0;
    w.keyModifiers = 0;
  }
  std::string second;
  if (w.kind == List_ItemKind) {
    // The second key is named with the first key's modifiers, which both keys share.
    second = KeyName(w.part.list.key2Kind, w.part.list.key2Char, w.keyModifiers);
    if (second.empty()) {
      w.part.list.key2Kind = 0;
      w.part.list.key2Char = 0;
    }
  }
  Assign_Strings(ConfigItem(Key_ModDialogConfig)->text, StrIn::C(key.c_str()));
  Assign_Strings(ConfigItem(SecondKey_ModDialogConfig)->text, StrIn::C(second.c_str()));

  switch (w.kind) {
    case Text_ItemKind:
    case FramedText_ItemKind:
    case EditText_ItemKind: {
      // Text kinds show the client's string when they have one, else their own text, cut at length
      // characters capped to 79: a length of 100 gives 79, a negative length an empty field.
      const char* s = w.value ? static_cast<const char*>(w.value) : w.text;
      int32_t n = std::clamp<int32_t>(w.length, 0, 79);
      int32_t k = 0;
      while (k < n && s[k] != 0) {
        textField[k] = s[k];
        ++k;
      }
      textField[k] = 0;
      break;
    }
    // A framed number's editable text is its prefix.
    case FramedNumber_ItemKind: Assign_Strings(textField, w.part.number.prefix); break;
    case Drag_ItemKind:
    case User_ItemKind:
    case List_ItemKind:
    // These kinds keep no editable text; Apply clears the dashes again when they are read back.
    case FramedList_ItemKind: Assign_Strings(textField, "-----"); break;
    default: Assign_Strings(textField, w.text); break;
  }
  // A number mode above 3 is shown as the fourth radio.
  uint8_t mode = std::min<uint8_t>(w.numberMode, 3);
  for (int32_t k = 0; k < 4; ++k) modeRadio[k] = k == mode;
  // For item 0 the left and bottom fields show the window's frame rather than the item's
  // rectangle.
  if (SelectedItem_9 == 0) {
    fieldLeft = d->frame.left;
    fieldBottom = d->frame.bottom;
  } else {
    fieldLeft = w.rect.left;
    fieldBottom = w.rect.bottom;
  }
  fieldWidth = w.rect.right - w.rect.left;
  fieldHeight = w.rect.bottom - w.rect.top;
  fieldTextX = w.textX;
  fieldBaseline = w.textBaseline;
  fieldSize = w.size;
  SetFontButton();
  styleSet = w.style;
  styleIndex = 0;
  Assign_Strings(unitField, w.unit);
  bool numbers = TakesNumberMode(w.kind);
  // Length and digits are shown as 0 for kinds without a number mode.
  fieldLength = numbers ? w.length : 0;
  fieldDigits = numbers ? w.digits : 0;
  // Emptied first so the field holds just the index; gotoShown then lets UpdateProc tell whether
  // the user typed a new target.
  gotoField[0] = 0;
  Integer_Decode(SelectedItem_9, gotoField, 0);
  Assign_Strings(gotoShown, gotoField);
}

// Both copies start equal to the live item; for item 0 the window frame is saved too, so
// RestoreOriginal can move the window back.
void LoadValues() {
  DialogRecord* d = ConfiguredDialogPtr_7;
  DialogItem* source = ConfiguredItem();
  if (!source) return;
  OriginalRecord_4 = *source;
  WorkRecord_5 = *source;
  if (SelectedItem_9 == 0) originalFrame = d->frame;
  ItemKind kind = source->kind;
  // Only lists have a second key; the high-colour button needs a kind that keeps a high colour.
  Enable(SecondKey_ModDialogConfig, kind == List_ItemKind);
  Enable(BackColour_ModDialogConfig, d->open);
  Enable(HighColour_ModDialogConfig, d->open && HighColourOf(*source) != nullptr);
  bool numbers = TakesNumberMode(kind);
  // The four mode radios follow Integer_ModDialogConfig in order; ReadBack later reads Length's
  // enabled state to decide whether length and digits are taken.
  for (int32_t k = 0; k < 4; ++k) Enable(Integer_ModDialogConfig + k, numbers);
  for (int32_t k : {int32_t(Length_ModDialogConfig), int32_t(LengthLabel), int32_t(Digits_ModDialogConfig),
                    int32_t(DigitsLabel)})
    Enable(k, numbers);
  ShowValues();
}

// Builds the window title, e.g. a macro button named "ok" in a dialog with id name "Main" and
// CombinedNames_MacEnv false gives Configure: "Main ok" (button,macro); an item without a name
// shows "unnamed".
std::string Title() {
  DialogRecord* d = ConfiguredDialogPtr_7;
  bool withId = !CombinedNames_MacEnv && d->idName[0] != 0;
  std::string t;
  if (SelectedItem_9 == 0) {
    t = "Dialog: ";
    if (withId) t += "\"" + std::string(d->idName) + "\", ";
    t += d->name;
    return t;
  }
  const DialogItem& it = *d->items[SelectedItem_9];
  t = "Configure: \"";
  if (withId) t += std::string(d->idName) + " ";
  t += it.itemName[0] ? std::string(it.itemName) : std::string("unnamed");
  t += "\" (";
  t += it.kind <= Pane_ItemKind ? kKindNames[it.kind] : "illegal";
  if (it.macro) t += ",macro";
  t += ")";
  return t;
}

void ShowTitle() { SetTitle_ModDialog(&ConfigDialog_2, StrIn::C(Title().c_str())); }

// The fields into the working copy (for item 0: the window's frame).
void ReadBack() {
  DialogRecord* d = ConfiguredDialogPtr_7;
  DialogItem& w = WorkRecord_5;
  // The first set radio wins; with none set the mode becomes 3.
  w.numberMode = modeRadio[0] ? 0 : modeRadio[1] ? 1 : modeRadio[2] ? 2 : 3;
  if (SelectedItem_9 > 0) {
    // A check mark moves by the same offset as the rectangle's bottom-left corner, e.g. left 10
    // changed to 30 moves the mark 20 to the right; a new width or height leaves it where it is.
    if (w.kind == CheckBox_ItemKind || w.kind == MultiCheck_ItemKind) {
      int32_t dx = fieldLeft - w.rect.left, dy = fieldBottom - w.rect.bottom;
      DialogRect& m = w.part.check.mark;
      m = DialogRect{Clamp16(int64_t(m.top) + dy), Clamp16(int64_t(m.left) + dx), Clamp16(int64_t(m.bottom) + dy),
                     Clamp16(int64_t(m.right) + dx)};
    }
    // DialogRect is top, left, bottom, right: left 10, bottom 40, width 50 and height 16 give {24,
    // 10, 40, 60}.
    w.rect = DialogRect{Clamp16(int64_t(fieldBottom) - fieldHeight), Clamp16(fieldLeft), Clamp16(fieldBottom),
                        Clamp16(int64_t(fieldLeft) + fieldWidth)};
  } else {
    // For item 0 the fields set the window frame and the item's rectangle stays as it was.
    d->frame.top = Clamp16(int64_t(fieldBottom) - fieldHeight);
    d->frame.left = Clamp16(fieldLeft);
    d->frame.bottom = Clamp16(fieldBottom);
    d->frame.right = Clamp16(int64_t(fieldLeft) + fieldWidth);
  }
  Assign_Strings(w.text, textField);
  Assign_Strings(w.unit, unitField);
  w.textX = Clamp16(fieldTextX);
  w.textBaseline = Clamp16(fieldBaseline);
  w.size = Clamp16(fieldSize);
  // Only the seven style bits are kept.
  w.style = uint8_t(styleSet & 0x7F);
  // Length and digits are taken only for kinds whose Length field LoadValues enabled.
  if (ConfigItem(Length_ModDialogConfig)->enabled) {
    w.length = Clamp16(fieldLength);
    w.digits = Clamp16(fieldDigits);
  }
  // With any modifier, a key is stored without modifiers and with an upper-case character, the
  // first and second key alike.
  if (w.anyModifier) {
    w.keyModifiers = 0;
    w.keyChar = Upper(w.keyChar);
    if (w.kind == List_ItemKind) w.part.list.key2Char = Upper(w.part.list.key2Char);
  }
}

// Update, Done and Cancel: the working copy onto the item (for item 0 the
// window's place), with a redraw of the configured dialog and with the text
// written back to the client.
void Apply(bool redraw, bool writeBack) {
  if (!ConfiguredOpen()) return;
  ReadBack();
  DialogRecord* d = ConfiguredDialogPtr_7;
  int32_t i = SelectedItem_9;
  bool windowsMade = false;
  if (i > 0) {
    DialogItem* it = d->items[i];
    // Hidden before the record changes; UpdateItem below draws it again with the new geometry.
    HideItem_ModDialog(d, i);
    // An item that is not visible cannot stay enabled.
    WorkRecord_5.enabled = WorkRecord_5.enabled && WorkRecord_5.defined;
    Assign(*it, WorkRecord_5);
    switch (it->kind) {
      case Drag_ItemKind:
      case List_ItemKind:
      case FramedList_ItemKind:
      // These kinds keep no text; this drops the dashes that ShowValues put in the text field.
      case User_ItemKind: it->text[0] = 0; break;
      default: break;
    }
    CallItemProc(d, i);
    UpdateItem_ModDialog(d, i);
    if (writeBack) {
      // Only a client string separate from the item's own text is written to.
      if ((it->kind == Text_ItemKind || it->kind == FramedText_ItemKind || it->kind == EditText_ItemKind) &&
          it->value && it->value != it->text && it->length >= 0) {
        // The client's string holds length characters and its terminator.
        int32_t limit = std::min<int32_t>(it->length + 1, 80);
        CopyString_ModDialogUt(it->text, StrOut(static_cast<char*>(it->value), it->length), limit, 80);
      } else if (it->kind == FramedNumber_ItemKind) {
        Assign_Strings(it->part.number.prefix, it->text);
      }
    }
    // Offscreen and graphics items get new drawing windows, as their rectangle may have changed,
    // and the item procedure is told again afterwards.
    if ((redraw || writeBack) && (it->kind == Offscreen_ItemKind || it->kind == GWindow_ItemKind)) {
      CreateItemWindow_ModDialogUt(*d, i);
      windowsMade = true;
      CallItemProc(d, i);
    }
  } else {
    // For item 0 only the window moves; SetWindowPos takes top, left, height and width.
    const WindowParameters& f = d->frame;
    SetWindowPos_ModDialog(d, f.top, f.left, f.bottom - f.top, f.right - f.left);
  }
  if (redraw) {
    // After new item windows the whole dialog is cleared before it is drawn.
    if (windowsMade) Clear_ModDialog(d);
    Update_ModDialog(d);
    // A centred item's textX is worked out anew when it is drawn, so the field is refreshed to
    // show the value in use.
    if (i > 0 && d->items[i]->alignment == Centre_Alignment) {
      fieldTextX = d->items[i]->textX;
      UpdateItem_ModDialog(&ConfigDialog_2, TextX_ModDialogConfig);
    }
  }
}

// Puts the configured item (for item 0 the window) back as it was when its
// configuration began.
void RestoreOriginal() {
  // Any edits not yet applied are lost; for item 0 the window goes back to the frame saved by
  // LoadValues.
  if (!ConfiguredOpen()) return;
  DialogRecord* d = ConfiguredDialogPtr_7;
  int32_t i = SelectedItem_9;
  if (i == 0) {
    Assign(*d->items[0], OriginalRecord_4);
    const WindowParameters& f = originalFrame;
    SetWindowPos_ModDialog(d, f.top, f.left, f.bottom - f.top, f.right - f.left);
    return;
  }
  DialogItem* it = d->items[i];
  HideItem_ModDialog(d, i);
  Assign(*it, OriginalRecord_4);
  // Window kinds always get new drawing windows here, since the restored rectangle may differ from
  // the current one.
  if (it->kind == Offscreen_ItemKind || it->kind == GWindow_ItemKind) CreateItemWindow_ModDialogUt(*d, i);
  CallItemProc(d, i);
  UpdateItem_ModDialog(d, i);
}

// Done and Cancel: the configuration dialog hidden, the configured dialog
// in front and drawn anew.
void Finish(bool cancelled) {
  // Cancel marks the configuration dialog as shut down; it is hidden even when the target has
  // gone.
  ConfigDialog_2.done = true;
  ConfigDialog_2.shutDown = cancelled;
  Hide_ModDialog(&ConfigDialog_2);
  if (!ConfiguredOpen()) return;
  DialogRecord* d = ConfiguredDialogPtr_7;
  BringToFront_ModDialog(d);
  Clear_ModDialog(d);
  Update_ModDialog(d);
}

void Redraw() {
  Clear_ModDialog(&ConfigDialog_2);
  Update_ModDialog(&ConfigDialog_2);
}

// Switches the configuration to another item of the same target, named or numbered by the Goto
// field.
void GotoItem(const char* typed) {
  if (!ConfiguredOpen()) return;
  DialogRecord* d = ConfiguredDialogPtr_7;
  std::string t = Trimmed(typed);
  int32_t target = -1;
  // Text not starting with a digit is an item name, matched without case from item 1; item 0 can
  // be reached only by its number, and the first match wins.
  if (t.empty() || t[0] < '0' || t[0] > '9') {
    for (int32_t j = 1; j <= d->itemCount; ++j) {
      if (d->items[j] && EqualNoCase(d->items[j]->itemName, t)) {
        target = j;
        break;
      }
    }
    if (target < 0) {
      WriteAlertLine_Hooks(("#  Error: Item with name \"" + t + "\" not found. ## ").c_str());
      return;
    }
  } else {
    int32_t n = 0;
    // Integer_Encode returning anything other than -1 counts as a failed conversion; indices above
    // itemCount are refused too.
    if (Integer_Encode(StrIn::C(t.c_str()), n) != -1 || n > d->itemCount) {
      WriteAlertLine_Hooks(("## Error converting \"" + t + "\" to index of target item. ## ").c_str());
      return;
    }
    target = n;
  }
  if (target == SelectedItem_9) return;
  // The current item is put back as it was before the switch, so its unapplied edits are
  // discarded.
  RestoreOriginal();
  SelectedItem_9 = target;
  LoadValues();
  ShowTitle();
  Redraw();
}

// ---- item procedures of the configuration dialog ---------------------------------------------

void DoneProc() {
  // Applies with write-back but without a redraw, since Finish clears and redraws the target
  // anyway.
  Apply(false, true);
  Finish(false);
}

void CancelProc() {
  RestoreOriginal();
  Finish(true);
}

void UpdateProc() {
  // A Goto field changed since it was shown makes Update switch items instead of applying.
  if (Trimmed(gotoField) != gotoShown) {
    GotoItem(gotoField);
  } else {
    Apply(true, false);
  }
}

void GotoProc() { GotoItem(gotoField); }

// Lets the user pick the back or high colour directly in the live item.
void ChooseColour(bool high) {
  if (!ConfiguredOpen()) return;
  DialogRecord* d = ConfiguredDialogPtr_7;
  int32_t i = SelectedItem_9;
  DialogItem* it = d->items[i];
  // The working copy goes onto the item first, so the colour is chosen on the item as currently
  // edited.
  Assign(*it, WorkRecord_5);
  RGBColour* colour = high ? HighColourOf(*it) : &it->backColour;
  if (!colour) return;
  // A switch, pane or framed boolean shows the colour being chosen.
  uint8_t* variable = nullptr;
  uint8_t saved = 0;
  // The item's variable is set to 1 when choosing the high colour and to 0 for the back colour, so
  // it is drawn in the state being coloured; the saved value is put back after the picker.
  if (i > 0 && it->value &&
      (it->kind == Switch_ItemKind || it->kind == Pane_ItemKind || it->kind == FramedBool_ItemKind)) {
    variable = static_cast<uint8_t*>(it->value);
    saved = *variable;
    *variable = high ? 1 : 0;
    UpdateItem_ModDialog(d, i);
  }
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&ConfigDialog_2, top, left, height, width);
  // The picker opens relative to the configuration window's position.
  GetColor_ModColorPicker(*colour, left + 141, top - 18);
  if (variable) *variable = saved;
  // The working copy takes the chosen colour back from the item.
  WorkRecord_5 = *it;
  Clear_ModDialog(d);
  Update_ModDialog(d);
}

void BackColourProc() { ChooseColour(false); }
void HighColourProc() { ChooseColour(true); }

void FontProc() {
  // The size field holds scaled sizes, while the picker works unscaled: with factor 1.5 a field of
  // 18 reaches the picker as 12, and a picked 14 comes back as 21. A factor of zero or less counts
  // as 1.
  double factor = FontFactor_MacEnv > 0.0 ? FontFactor_MacEnv : 1.0;
  int16_t font = WorkRecord_5.font;
  int16_t size = Clamp16(std::lround(fieldSize / factor));
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&ConfigDialog_2, top, left, height, width);
  GetFont_FontPicker(font, size, false, left, top + 100);
  WorkRecord_5.font = font;
  WorkRecord_5.size = Clamp16(std::lround(size * factor));
  fieldSize = WorkRecord_5.size;
  SetFontButton();
  UpdateItem_ModDialog(&ConfigDialog_2, Font_ModDialogConfig);
  UpdateItem_ModDialog(&ConfigDialog_2, Size_ModDialogConfig);
  if (ConfiguredOpen()) Update_ModDialog(ConfiguredDialogPtr_7);
}

void ModeProc() {
  // Makes the radios exclusive: only the one just clicked stays set.
  int32_t chosen = GetActiveItem_ModDialog(&ConfigDialog_2);
  for (int32_t k = 0; k < 4; ++k) {
    modeRadio[k] = Integer_ModDialogConfig + k == chosen;
    UpdateItem_ModDialog(&ConfigDialog_2, Integer_ModDialogConfig + k);
  }
}

// Writes a line describing the new key to the output, with the working copy's any-modifier choice.
void NewKeyLine(uint8_t kind, uint8_t character, uint8_t modifiers) {
  char line[160] = "New key: ";
  AppendKey_MacrosTools(kind, character, modifiers, WorkRecord_5.anyModifier, true, false, line);
  WriteLine_Hooks(line);
}

void KeyProc() {
  DialogItem& w = WorkRecord_5;
  // SelectKey writes the chosen key straight into the working copy.
  if (SelectKey_ModDialogConfig(&ConfigDialog_2, Key_ModDialogConfig, w.keyKind, w.keyChar, w.keyModifiers,
                                w.anyModifier)) {
    NewKeyLine(w.keyKind, w.keyChar, w.keyModifiers);
  }
}

// The second key of a list shares the first key's modifiers, which it
// leaves alone.
void SecondKeyProc() {
  DialogItem& w = WorkRecord_5;
  // A local copy, so choosing the second key cannot change the first key's modifiers.
  uint8_t modifiers = w.keyModifiers;
  if (SelectKey_ModDialogConfig(&ConfigDialog_2, SecondKey_ModDialogConfig, w.part.list.key2Kind,
                                w.part.list.key2Char, modifiers, w.anyModifier)) {
    NewKeyLine(w.part.list.key2Kind, w.part.list.key2Char, modifiers);
  }
}

void PictureProc() {
  if (!ConfiguredOpen()) return;
  DialogRecord* d = ConfiguredDialogPtr_7;
  char path[256];
  // Offers the last picture path, or "Dialog.png" when none was written yet.
  Assign_Strings(path, PictFile_6[0] ? StrIn(PictFile_6) : StrIn("Dialog.png"));
  if (!Select_FileSelect(path, "*.png", 2 | OwnQuestion_FileSelect, "Name of picture file:")) return;
  // The picture is a ".png" file whatever the name's extension was: the
  // question is about the file written.
  StripExtension_IOBase(path);
  Concat_Strings(path, ".png");
  if (!MayReplace_FileSelect(path)) return;
  Assign_Strings(PictFile_6, path);
  // Checked again because the target may have closed while the file dialogs were open.
  if (!ConfiguredOpen()) return;
  Update_ModDialog(d);
  // The dialog is drawn once more with output set to the picture file, framed, and output is then
  // reset.
  SetOutputDevice_Graphics(d->window, 2, path);
  Update_ModDialog(d);
  FrameWindow_Graphics(d->window, d->window, 0, 0);
  SetOutputDevice_Graphics(d->window, 0, "");
}

// The style list shows the chosen styles in words.
void DrawStyles(int32_t i) {
  // Works on the dialog being drawn, read from DialogPtr_ModDialog; bits 0 and 2 of styleSet give
  // "bold, underline", no bits "normal".
  DialogRecord* d = DialogPtr_ModDialog;
  if (!d || !d->items || i < 1 || i > d->itemCount) return;
  std::string s;
  for (int32_t n = 0; n < 7; ++n) {
    if (!(styleSet & (1u << n))) continue;
    if (!s.empty()) s += ", ";
    s += kStyleNames[n];
  }
  if (s.empty()) s = "normal";
  Assign_Strings(d->items[i]->text, StrIn::C(s.c_str()));
  DropShadow_ModDialogIcons(i);
}

// Keys may have changed: the configured dialog's key search starts at the
// highest item that has one.
void ConfigDeactivate() {
  DialogRecord* d = ConfiguredDialogPtr_7;
  if (!d || d == &ConfigDialog_2 || !d->open || !d->items) return;
  // When no item has a key, lastKeyItem keeps its value.
  for (int32_t j = d->itemCount; j >= 1; --j) {
    if (d->items[j] && d->items[j]->keyKind != 0) {
      d->lastKeyItem = int16_t(j);
      return;
    }
  }
}

// Closing the window acts as Done and is always allowed.
bool ConfigCloseQuery(int32_t) {
  DoneProc();
  return true;
}

// ---- building the configuration dialog -------------------------------------------------------------

void Define(int32_t i, ItemKind kind, const char* text, int32_t left, int32_t bottom, int32_t width,
            int32_t height) {
  // Each item is named "Icon" followed by its index.
  char name[16] = "Icon";
  Integer_Decode(i, name, 0);
  FillTextField_ModDialogUt(ConfigDialog_2, i, kind, name, false, StrIn::C(text), left, bottom, width, height);
}

void Number(int32_t i, int32_t left, int32_t bottom, int32_t width, double minimum, double maximum) {
  // A centred, 16-pixel-high integer drag field limited to minimum and maximum.
  Define(i, Drag_ItemKind, "", left, bottom, width, 16);
  FillDragField_ModDialogUt(ConfigDialog_2, i, "", Integer_NumberMode, LongInt_ValueType, 7, 0, 1.0, minimum,
                            maximum, 1.0, false, 0);
  ConfigItemVector_3[i]->alignment = Centre_Alignment;
}

void Pair(int32_t label, const char* text, int32_t field, int32_t left, int32_t fieldLeft_, int32_t bottom,
          double minimum, double maximum) {
  // A 19-pixel label at left and a 40-pixel number field at fieldLeft_, on the same bottom line.
  Define(label, Text_ItemKind, text, left, bottom, 19, 16);
  Number(field, fieldLeft_, bottom, 40, minimum, maximum);
}

void BuildConfig() {
  DialogRecord& d = ConfigDialog_2;
  // If the record cannot be set up, no items are defined.
  if (!InitializeRecord_ModDialogUt(d, ConfigItemVector_3, Items_ModDialogConfig, false, false, "Item Configuration",
                                    "ItemConfig", Helvetica_Graphics, 12, Items_ModDialogConfig, 80, 249, 485, 169,
                                    0))
    return;
  Define(RectLabel, Text_ItemKind, "Rect", 10, 24, 66, 16);
  Pair(LeftLabel, "l:", Left_ModDialogConfig, 81, 104, 24, -4000, 4000);
  Pair(BottomLabel, "b:", Bottom_ModDialogConfig, 151, 175, 24, -4000, 4000);
  Pair(WidthLabel, "w:", Width_ModDialogConfig, 223, 246, 24, -4000, 4000);
  Pair(HeightLabel, "h:", Height_ModDialogConfig, 294, 317, 24, -4000, 4000);
  Define(PositionLabel, Text_ItemKind, "Position", 10, 45, 66, 16);
  Pair(TextXLabel, "l:", TextX_ModDialogConfig, 81, 104, 45, 0, 1000);
  Pair(BaselineLabel, "b:", Baseline_ModDialogConfig, 151, 175, 45, 0, 1000);
  Define(TextLabel, Text_ItemKind, "Text", 10, 66, 76, 16);
  Define(Text_ModDialogConfig, EditText_ItemKind, "", 84, 66, 110, 16);
  Define(Unit_ModDialogConfig, EditText_ItemKind, "", 204, 66, 50, 16);
  Define(LengthLabel, Text_ItemKind, "Length", 10, 87, 76, 16);
  Number(Length_ModDialogConfig, 84, 87, 50, 0, 79);
  Define(DigitsLabel, Text_ItemKind, "Digits", 144, 87, 52, 16);
  Number(Digits_ModDialogConfig, 204, 87, 50, 0, 20);
  Define(Font_ModDialogConfig, Button_ItemKind, "Font:  ", 10, 108, 124, 16);
  Define(SizeLabel, Text_ItemKind, "Size", 144, 108, 52, 16);
  Number(Size_ModDialogConfig, 204, 108, 50, 5, 48);
  Define(Style_ModDialogConfig, List_ItemKind, "", 11, 129, 123, 16);
  Define(KeyLabel, Text_ItemKind, "Key", 144, 129, 52, 16);
  Define(Key_ModDialogConfig, User_ItemKind, "", 188, 129, 66, 16);
  Define(SecondKey_ModDialogConfig, User_ItemKind, "", 255, 129, 66, 16);
  Define(Executable_ModDialogConfig, CheckBox_ItemKind, "executable", 372, 23, 110, 16);
  Define(Visible_ModDialogConfig, CheckBox_ItemKind, "visible", 372, 38, 110, 16);
  Define(Enabled_ModDialogConfig, CheckBox_ItemKind, "enabled", 372, 53, 110, 16);
  const char* modes[4] = {"integer", "fixed", "scientific", "engineering"};
  for (int32_t k = 0; k < 4; ++k) Define(Integer_ModDialogConfig + k, RadioButton_ItemKind, modes[k], 372, 72 + 15 * k, 110, 16);
  Define(Alignment_ModDialogConfig, List_ItemKind, "", 281, 43, 76, 14);
  Define(Inverted_ModDialogConfig, CheckBox_ItemKind, "inverted", 261, 61, 110, 16);
  Define(FrontOnly_ModDialogConfig, CheckBox_ItemKind, "front only", 261, 76, 110, 16);
  Define(AnyModifier_ModDialogConfig, CheckBox_ItemKind, "any modifier", 261, 91, 110, 16);
  Define(BackColour_ModDialogConfig, Button_ItemKind, "Back Col", 276, 111, 70, 18);
  Define(HighColour_ModDialogConfig, Button_ItemKind, "High Col", 276, 132, 70, 18);
  Define(GotoLabel, Text_ItemKind, "Goto Item", 83, 158, 70, 16);
  Define(Goto_ModDialogConfig, EditText_ItemKind, "", 156, 158, 84, 16);
  ConfigItemVector_3[Goto_ModDialogConfig]->alignment = Centre_Alignment;
  Define(Picture_ModDialogConfig, Button_ItemKind, "PICT", 8, 160, 68, 18);
  Define(Update_ModDialogConfig, Button_ItemKind, "Update", 249, 160, 68, 18);
  Define(Cancel_ModDialogConfig, Button_ItemKind, "Cancel", 324, 160, 68, 18);
  Define(Done_ModDialogConfig, Button_ItemKind, "Done", 403, 160, 68, 18);
  // Return stands for Done, Escape for Cancel and U for Update.
  SetCommandKey_ModDialogUt(d, Done_ModDialogConfig, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(d, Cancel_ModDialogConfig, Character_KeyKind, 27, 0, true, true);
  SetCommandKey_ModDialogUt(d, Update_ModDialogConfig, Character_KeyKind, 'U', 0, true, true);
  // No item of the configuration dialog offers the drag menu.
  for (int32_t k = 1; k <= Items_ModDialogConfig; ++k) ConfigItemVector_3[k]->noDragMenu = true;
}

void BuildLists() {
  DialogRecord& d = ConfigDialog_2;
  // The style list starts with a title entry; the styles follow in the bit order of kStyleNames,
  // which OpenConfigDialog relies on by starting the checks at entry 2.
  CreateMenuList_ModDialogUt(d, Style_ModDialogConfig, "");
  for (const char* e : {"Text Style:", "   bold", "   italic", "   underline", "   outline", "   shadow",
                        "   condense", "   extend"}) {
    AddListItem_ModDialogUt(d, Style_ModDialogConfig, StrIn::C(e));
  }
  CreateMenuList_ModDialogUt(d, Alignment_ModDialogConfig, "");
  for (const char* e : {"left", "center", "right", "last"}) AddListItem_ModDialogUt(d, Alignment_ModDialogConfig, StrIn::C(e));
}

void Bind(int32_t i, void* variable, DialogProc proc) {
  FillProcField_ModDialogUt(ConfigDialog_2, i, variable, proc, nullptr);
}

bool OpenConfigDialog() {
  // Built only once; a later call with the dialog open just succeeds.
  if (ConfigDialog_2.open) return true;
  DialogRecord* current = DialogPtr_ModDialog;
  // On failure the current dialog pointer, which Initialize may have changed, is put back.
  if (!Initialize_ModDialog(&ConfigDialog_2, 2, BuildConfig, BuildLists, false, true, true, true, true,
                            "ItemConfig") ||
      !ConfigDialog_2.open) {
    DialogPtr_ModDialog = current;
    return false;
  }
  DialogRecord& d = ConfigDialog_2;
  DialogItem& w = WorkRecord_5;
  Bind(Done_ModDialogConfig, nullptr, DoneProc);
  Bind(Cancel_ModDialogConfig, nullptr, CancelProc);
  Bind(Update_ModDialogConfig, nullptr, UpdateProc);
  Bind(HighColour_ModDialogConfig, nullptr, HighColourProc);
  Bind(BackColour_ModDialogConfig, nullptr, BackColourProc);
  Bind(Goto_ModDialogConfig, gotoField, GotoProc);
  // Edit fields are limited to their buffer size minus the terminator.
  FillEdittextField_ModDialogUt(d, Goto_ModDialogConfig, gotoField, int32_t(sizeof gotoField) - 1);
  Bind(Left_ModDialogConfig, &fieldLeft, nullptr);
  Bind(Bottom_ModDialogConfig, &fieldBottom, nullptr);
  Bind(Width_ModDialogConfig, &fieldWidth, nullptr);
  Bind(Height_ModDialogConfig, &fieldHeight, nullptr);
  Bind(TextX_ModDialogConfig, &fieldTextX, nullptr);
  Bind(Baseline_ModDialogConfig, &fieldBaseline, nullptr);
  Bind(Text_ModDialogConfig, textField, nullptr);
  FillEdittextField_ModDialogUt(d, Text_ModDialogConfig, textField, int32_t(sizeof textField) - 1);
  Bind(Unit_ModDialogConfig, unitField, nullptr);
  FillEdittextField_ModDialogUt(d, Unit_ModDialogConfig, unitField, int32_t(sizeof unitField) - 1);
  Bind(Length_ModDialogConfig, &fieldLength, nullptr);
  Bind(Digits_ModDialogConfig, &fieldDigits, nullptr);
  Bind(Font_ModDialogConfig, nullptr, FontProc);
  Bind(Size_ModDialogConfig, &fieldSize, nullptr);
  Bind(Style_ModDialogConfig, &styleIndex, nullptr);
  Bind(SecondKey_ModDialogConfig, nullptr, SecondKeyProc);
  Bind(Key_ModDialogConfig, nullptr, KeyProc);
  // These bind straight to members of the working copy, so they need no procedure of their own.
  Bind(Executable_ModDialogConfig, &w.executable, nullptr);
  Bind(Visible_ModDialogConfig, &w.defined, nullptr);
  Bind(Enabled_ModDialogConfig, &w.enabled, nullptr);
  for (int32_t k = 0; k < 4; ++k) Bind(Integer_ModDialogConfig + k, &modeRadio[k], ModeProc);
  Bind(FrontOnly_ModDialogConfig, &w.keyFrontOnly, nullptr);
  Bind(AnyModifier_ModDialogConfig, &w.anyModifier, nullptr);
  Bind(Alignment_ModDialogConfig, &w.alignment, nullptr);
  Bind(Inverted_ModDialogConfig, &w.inverted, nullptr);
  Bind(Picture_ModDialogConfig, nullptr, PictureProc);
  // The style list draws itself through DrawStyles and keeps its checks in styleSet from entry 2
  // on.
  DialogItem& style = *ConfigItemVector_3[Style_ModDialogConfig];
  style.drawProc = DrawStyles;
  style.part.list.firstChecked = 2;
  style.part.list.checkSet = &styleSet;
  style.part.list.spare = 1;  // the title entry never shows the selection mark
  ConfigItemVector_3[Key_ModDialogConfig]->drawProc = DropShadow_ModDialogIcons;
  ConfigItemVector_3[SecondKey_ModDialogConfig]->drawProc = DropShadow_ModDialogIcons;
  SetProcs_ModDialog(&d, nullptr, nullptr, nullptr, ConfigDeactivate, nullptr, nullptr, nullptr, nullptr,
                     ConfigCloseQuery, nullptr, nullptr);
  // Brings the bound variables into the items' allowed ranges.
  CheckAllValues_ModDialogUt(d);
  return true;
}

void NoBackgroundUpdate() {}

// The names of held modifier keys, without the last "-".
std::string ModifierNames(uint8_t modifiers) {
  std::string s;
  if (modifiers & Shift_Modifier) s += "sh-";
  if (modifiers & Command_Modifier) s += "com-";
  if (modifiers & CapsLock_Modifier) s += "cap-";
  if (modifiers & Option_Modifier) s += "op-";
  if (modifiers & Control_Modifier) s += "ctr-";
  if (!s.empty()) s.pop_back();
  return s;
}

void EnsureImports() {
  if (imported) return;
  imported = true;
  InitModule_Strings();
  InitModule_Decode();
  InitModule_Encode();
  InitModule_Hooks();
  InitModule_ModDialogUt();
  InitModule_ModDialogTools();
  InitModule_ModDialog();
  InitModule_ModDialogIcons();
  InitModule_MacrosTools();
  InitModule_Alert();
  InitModule_FileSelect();
  InitModule_ModColorPicker();
  InitModule_FontPicker();
  InitModule_Graphics();
  // Registers this module as the handler that ModDialog calls to configure an item.
  ConfigureItem_ModDialog = ConfigureDialog_ModDialogConfig;
}

}  // namespace

void ConfigureDialog_ModDialogConfig(DialogRecord* dialog, int32_t item, DialogProc updateBackground) {
  EnsureImports();
  // The configuration dialog cannot configure itself, and the item must exist in an open dialog.
  if (!dialog || dialog == &ConfigDialog_2 || !dialog->open || !dialog->items || item < 0 ||
      item > dialog->itemCount || !dialog->items[item])
    return;
  UpdateWindowPosition_ModDialogUt(*dialog);
  // The target is recorded before the dialog opens, since ConfiguredOpen and LoadValues read these
  // globals.
  ConfiguredDialogPtr_7 = dialog;
  SelectedItem_9 = item;
  UpdateBackgroundProc_8 = updateBackground ? updateBackground : NoBackgroundUpdate;
  if (!OpenConfigDialog() || !BringToFront_ModDialog(&ConfigDialog_2)) return;
  LoadValues();
  ShowTitle();
  Redraw();
}

// Waits until the user presses a key for the item's field, blinking the field meanwhile; returns
// true when a key was chosen or removed, leaving kind, character and modifiers untouched
// otherwise.
bool SelectKey_ModDialogConfig(DialogRecord* dialog, int32_t item, uint8_t& kind, uint8_t& character,
                               uint8_t& modifiers, bool anyModifier) {
  EnsureImports();
  if (!dialog || !dialog->open || !dialog->items || item < 1 || item > dialog->itemCount || !dialog->items[item])
    return false;
  DialogItem* it = dialog->items[item];
  DialogProc savedUpdate = it->updateProc;
  ItemProc savedDraw = it->drawProc;
  // For the wait, the field only draws its text with a drop shadow and ignores updates; both
  // procedures are put back afterwards.
  it->updateProc = NoProc_ModDialogUt;
  it->drawProc = DropShadow_ModDialogIcons;

  enum { Waiting, Chosen, Removed, Cancelled } outcome = Waiting;
  const std::string current = KeyName(kind, character, modifiers);
  bool inverted = false;
  double blinkAt = GetTime_RealTime() + kBlinkSeconds;
  uint8_t k = 0, c = 0, m = 0;
  while (outcome == Waiting) {
    if (Terminated_MacEnv || !dialog->open) {
      outcome = Cancelled;
      break;
    }
    double now = GetTime_RealTime();
    // Toggles the field's inversion once per blink period.
    if (Due_ClockGuard(now, blinkAt, kBlinkSeconds)) {
      InvertItem_ModDialog(dialog, item);
      inverted = !inverted;
      blinkAt = now + kBlinkSeconds;
    }
    k = c = m = 0;
    if (NextEvent_ANSITerm(dialog->terminal, k, c, m) && k > Consumed_KeyKind) {
      // Only the five low modifier bits are kept.
      m &= 0x1F;
      if (k == Character_KeyKind) {
        // Tab is refused with a beep and the wait goes on; Enter cancels and Delete removes the
        // key.
        if (c == 9) {
          Beep_Alert();
        } else {
          outcome = Chosen;
        }
      } else if (k == Enter_KeyKind) {
        Beep_Alert();
        outcome = Cancelled;
      } else if (k == Delete_KeyKind) {
        outcome = Removed;
      } else if (k >= DoubleMouse_KeyKind && k <= MouseStillDown_KeyKind) {
        // ignored
      } else if (k == Update_KeyKind) {
        if (ActiveWindow_ANSITerm() == dialog->systemWindow) {
          Update_ModDialog(dialog);
        } else if (UpdateBackgroundProc_8) {
          UpdateBackgroundProc_8();
        }
      } else if (k < Mouse_KeyKind) {
        outcome = Chosen;
      } else {
        outcome = Cancelled;
      }
    } else {
      // With no event, the field shows the current key plus the modifiers held now, e.g.
      // "A>sh-com", and is redrawn only when that text changes.
      k = c = m = 0;
      std::string shown = current;
      uint8_t held = KeyDown_ModDialog() & 0x1F;
      if (held) {
        if (!shown.empty()) shown += ">";
        shown += ModifierNames(held);
      }
      if (shown != it->text) {
        Assign_Strings(it->text, StrIn::C(shown.c_str()));
        UpdateItem_ModDialog(dialog, item);  // drawn afresh: not inverted
        inverted = false;
        blinkAt = now + kBlinkSeconds;
      }
    }
    if (outcome != Waiting) break;
    // Idle passes and unused events still go through the global filter.
    GlobalEventFilter_ModDialog(dialog->terminal, dialog, k, c, m, false);
  }
  // The field is never left inverted.
  if (inverted && dialog->open) InvertItem_ModDialog(dialog, item);

  bool result = false;
  if (outcome == Chosen) {
    kind = k;
    character = c;
    modifiers = m;
    // With any modifier the key keeps no modifiers and an upper-case character; a key that has no
    // name is cleared.
    if (anyModifier) {
      character = Upper(character);
      modifiers = 0;
    }
    if (KeyName(kind, character, modifiers).empty()) kind = character = modifiers = 0;
    result = true;
  } else if (outcome == Removed) {
    kind = character = modifiers = 0;
    result = true;
  }
  // The text and procedures are restored only if the dialog is still open and the item is the same
  // one, as the dialog may have closed or changed during the wait.
  if (dialog->open && dialog->items && dialog->items[item] == it) {
    Assign_Strings(it->text, StrIn::C(KeyName(kind, character, modifiers).c_str()));
    it->updateProc = savedUpdate;
    it->drawProc = savedDraw;
    UpdateItem_ModDialog(dialog, item);
  }
  return result;
}

void InitModule_ModDialogConfig() {
  EnsureImports();
  // A reinitialisation shuts the dialog down first and leaves no dialog being configured.
  if (ConfigDialog_2.open) Shutdown_ModDialog(&ConfigDialog_2);
  ClearRecord_ModDialogUt(ConfigDialog_2);
  PictFile_6[0] = 0;
  ConfiguredDialogPtr_7 = &ConfigDialog_2;
  UpdateBackgroundProc_8 = NoBackgroundUpdate;
  SelectedItem_9 = 0;
}

void Shutdown_ModDialogConfig() {
  EnsureImports();
  Shutdown_ModDialog(&ConfigDialog_2);
}
