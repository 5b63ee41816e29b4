/*
 * Shows tooltips for dialog items. LoadFile_HelpDialog reads a help file into one buffer;
 * ReadEntries matches each key line to an item of an open dialog, stores the item's helpIndex, and
 * points an entry's title and text into the buffer, sizing each entry with SizeEntry. While help
 * is on (Toggle_HelpDialog), HandleHelp_HelpDialog calls Look on idle events. Look finds the item
 * under the pointer, fills the two text buffers with ComposeTexts, and places the single
 * "Tooltips" window with ShowAt; other event kinds hide it. Entry 0 holds the default window size,
 * used when no file is loaded or when the control key switches to showing item names and pointer
 * coordinates.
 */
#include "dialogs/HelpDialog.h"

#include <cmath>
#include <cstring>

#include "core/Buffer.h"
#include "core/Decode.h"
#include "core/Encode.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"
#include "window/Mouse.h"

namespace {

// Entries are numbered 1 to kMaxEntries; slot 0 is the default size.
constexpr int32_t kMaxEntries = 2000;
// Multiplied by ScreenFactor_MacEnv and rounded to get screen pixels.
constexpr int32_t kDefaultHeight = 28;  // design pixels
constexpr int32_t kDefaultWidth = 144;
constexpr int32_t kMargin = 24;         // added to every measured text width
// A text whose width, margin included, reaches at most this widens the entry so it stays on one
// line; a wider text is wrapped.
constexpr int32_t kSingleLineMax = 216;
// Upper bound for a wrapped entry's width and height.
constexpr int32_t kMaxSize = 400;
constexpr int16_t kFontSize = 10;
constexpr uint8_t kBold = 1;
constexpr char kCR = 13;

struct HelpEntry {
  // Points into HelpBuffer_11, where ReadEntries terminates it in place, so it is valid only while
  // that buffer lives.
  char* title;  // in the help file buffer
  char* text;
  int32_t height;  // screen pixels of the window for this entry
  int32_t width;
};

bool initialized = false;
bool ShowHelp_17 = false;
bool FileIsLoaded_15 = false;
bool ShowMousePos_16 = false;
// Where the pointer was last examined; (-1, -1) makes the first idle event look.
PPoint LastLocation_12{-1, -1};
DialogRecord* LastDialog_5 = nullptr;
int32_t LastItem_13 = -1;
BufferHandle HelpBuffer_11 = nullptr;
// Replaced by the name on a "FONT:" line of the help file.
char FontName_14[40] = "Paladino";
WindowParameters WindowParams_8{};
DialogRecord HelpDialog_4{};
DialogItem* HelpItemVector_7[4] = {};
// Bound as the edit text of item 1 with capacity 127; TextBuffer_10 is bound to item 2 with
// capacity 511, one less than each array.
char TitleBuffer_9[128] = "empty";
char TextBuffer_10[512] = "empty";
HelpEntry Entries_6[kMaxEntries + 1] = {};

// ---- the "Tooltips" window --------------------------------------------------------------
// Opened, hidden and closed the way the dialog core does it for a dialog
// of window kind 3 (modal frame, no close box, not configurable).

void SetHidden() {
  // Clears the visibility flags even when the window is closed, but hides the window only when it
  // is open.
  HelpDialog_4.visible = false;
  HelpDialog_4.showing = false;
  HelpDialog_4.needsUpdate = false;
  if (HelpDialog_4.open) Hide_ModWindow(HelpDialog_4.window);
}

// Unlinks the record from the dialog list and clears the system window's reference, so no lookup
// reaches the record afterward. If this record was the current dialog, the current dialog moves to
// the first linked dialog or the root. Items and record are cleared even when nothing was open.
void CloseHelpWindow() {
  DialogRecord& d = HelpDialog_4;
  if (d.open) {
    SetHidden();
    UnlinkDialog_ModDialogTools(&d);
    if (d.systemWindow) SetRefCon_PScreen(d.systemWindow, nullptr);
    Remove_ModWindow(d.window);
    if (DialogPtr_ModDialog == &d) {
      DialogPtr_ModDialog = RootDialog_ModDialogTools.next ? RootDialog_ModDialogTools.next : &RootDialog_ModDialogTools;
    }
  }
  for (DialogItem*& it : HelpItemVector_7) it = nullptr;
  if (d.buffer) Delete_Buffer(d.buffer);
  ClearRecord_ModDialogUt(d);
}

bool OpenHelpWindow() {
  DialogRecord& d = HelpDialog_4;
  ClearRecord_ModDialogUt(d);
  WindowParameters& p = WindowParams_8;
  // The window's left and bottom come from WindowParams_8, with width right - left and height
  // bottom - top.
  if (!InitializeRecord_ModDialogUt(d, HelpItemVector_7, 3, false, false, "Tooltips", "Tooltips", p.font, p.size, 3,
                                    p.left, p.bottom, int32_t(p.right) - p.left, int32_t(p.bottom) - p.top, 0)) {
    return false;
  }
  const int16_t size = p.size;
  // Item 1 holds the title and item 2 the text; both use the window's size in bold.
  FillItemField_ModDialogUt(d, 1, Text_ItemKind, "Title", false, "", 0, 14, 400, 14, 3, int16_t(size + 1), size,
                            kBold, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  FillItemField_ModDialogUt(d, 2, Text_ItemKind, "Text", false, "", 0, 400, 400, 387, 3, int16_t(size + 1), size,
                            kBold, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  WindowParameters frame = d.frame;
  d.window = Create_ModWindow(0, frame, ModalDialog_ModWindow, "Tooltips", false, false, false);
  // Without a platform window the half-built record is taken apart again.
  if (!d.window || !d.window->systemWindow) {
    CloseHelpWindow();
    return false;
  }
  d.systemWindow = d.window->systemWindow;
  d.windowKind = 3;
  d.open = true;
  d.visible = d.showing = d.active = d.done = d.shutDown = false;
  std::memcpy(d.tag, "DIAL\0\0\0\0", 8);
  // Item procedures and fonts are set through the current dialog pointer, so it points at this
  // record during the loop and is restored afterward.
  DialogRecord* current = DialogPtr_ModDialog;
  DialogPtr_ModDialog = &d;
  for (int32_t k = d.itemCount; k >= 1; --k) {
    if (d.items[k]->defined) {
      InitializeItemProcs_ModDialogTools(k);
      UpdateItemFont_ModDialogTools(k);
    }
  }
  DialogPtr_ModDialog = current;
  FillEdittextField_ModDialogUt(d, 1, TitleBuffer_9, 127);
  FillEdittextField_ModDialogUt(d, 2, TextBuffer_10, 511);
  // Lets lookups from the system window find this record, which Look relies on to recognise the
  // tip itself.
  SetRefCon_PScreen(d.systemWindow, &d);
  LinkDialog_ModDialogTools(&d);
  return true;
}

// The window's font, the default size and the window itself (once).
bool EnsureWindow() {
  // The font is looked up only while it is still the -1 set by InitModule_HelpDialog. For example,
  // a screen factor of 1.5 makes the default entry 216 by 42 and the frame run from 1 to 217
  // across and from 1 to 43 down.
  if (HelpDialog_4.open) return true;
  WindowParameters& p = WindowParams_8;
  if (p.font < 0) p.font = GetFont_Graphics(FontName_14);
  p.size = kFontSize;
  Entries_6[0].height = int32_t(std::lround(kDefaultHeight * ScreenFactor_MacEnv));
  Entries_6[0].width = int32_t(std::lround(kDefaultWidth * ScreenFactor_MacEnv));
  p.left = 1;
  p.top = 1;
  p.right = int16_t(1 + Entries_6[0].width);
  p.bottom = int16_t(1 + Entries_6[0].height);
  return OpenHelpWindow();
}

// ---- reading the file ------------------------------------------------------------------------

bool IsLineEnd(char c) { return c == kCR || c == '\n'; }

// Moves past the rest of the line and its line end (a run of CR and LF).
void SkipLine(const char* data, int32_t& p) {
  while (data[p] != 0 && !IsLineEnd(data[p])) ++p;
  while (IsLineEnd(data[p])) ++p;
}

// A comment is a line beginning with ";"; a run of such lines is skipped.
void SkipComments(const char* data, int32_t& p) {
  while (data[p] == ';') SkipLine(data, p);
}

// Upper-cases the data and compares it with word, which must itself be upper case; the end of the
// data compares as 0 and fails.
bool StartsWithCap(const char* data, int32_t p, const char* word) {
  for (int32_t k = 0; word[k] != 0; ++k) {
    char c = data[p + k];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c != word[k]) return false;
  }
  return true;
}

// The version a "HELP-FILE" header must carry.
int32_t MacrosVersion() { return CombinedNames_MacEnv ? 920 : 900; }

// The dialog item a key names, as macro lines name them. FALSE for a key
// that names no open dialog's item or a menu selection.
bool FindDialogItem(const char* key, DialogRecord*& dialog, int32_t& item) {
  // The key is a dialog word and an item word. With combined names they are separated by "_" and
  // the dialog is matched by name; otherwise they are separated by blanks, the dialog is matched
  // by idName, and "@" is refused. For example, "Prefs 3" selects item 3 of the open dialog whose
  // idName matches "Prefs".
  dialog = nullptr;
  item = 0;
  int32_t p = 0;
  while (key[p] == ' ') ++p;
  char word[80];
  int32_t n = 0;
  // Words longer than 79 characters are cut, but scanning continues to the word's end.
  while (key[p] != 0 && key[p] != ' ' && !(CombinedNames_MacEnv && key[p] == '_')) {
    if (n < 79) word[n++] = key[p];
    ++p;
  }
  word[n] = 0;
  if (n == 0 || (!CombinedNames_MacEnv && std::strcmp(word, "@") == 0)) return false;
  // The first matching open dialog in the linked list wins.
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d && !dialog; d = d->next) {
    if (d->open && EqualCap_Strings(CombinedNames_MacEnv ? StrIn(d->name) : StrIn(d->idName), word)) dialog = d;
  }
  if (!dialog || !dialog->items) return false;
  if (CombinedNames_MacEnv && key[p] == '_') ++p;
  while (key[p] == ' ') ++p;
  n = 0;
  bool digits = true;
  while (key[p] != 0 && key[p] != ' ' && key[p] != ';') {
    digits = digits && key[p] >= '0' && key[p] <= '9';
    if (n < 79) word[n++] = key[p];
    ++p;
  }
  word[n] = 0;
  if (n == 0) return false;
  if (digits) {
    int32_t number = 0;
    // Only a result of -1 from Integer_Encode is taken as a number; it must also lie within 1 to
    // itemCount and name an existing item.
    if (Integer_Encode(word, number) != -1 || number < 1 || number > dialog->itemCount) return false;
    item = number;
    return dialog->items[item] != nullptr;
  }
  // A non-numeric word is compared with each item's name using EqualCap_Strings, and the lowest
  // item number wins.
  for (int32_t k = 1; k <= dialog->itemCount; ++k) {
    if (dialog->items[k] && EqualCap_Strings(dialog->items[k]->itemName, word)) {
      item = k;
      return true;
    }
  }
  return false;
}

int32_t Width(const char* text, int32_t n) { return n > 0 ? TextWidth_PDraw(text, n) : 0; }

// Sizes entry e (title and text in the help font) for the dialog d; a text
// too wide for one line gets carriage returns at blanks.
void SizeEntry(HelpEntry& e, const DialogRecord& d) {
  TextFace_PDraw(kBold);
  int32_t t = Width(e.title, int32_t(std::strlen(e.title))) + kMargin;
  TextFace_PDraw(0);
  if (t > e.width) e.width = t;
  int32_t length = int32_t(std::strlen(e.text));
  int32_t x = Width(e.text, length) + kMargin;
  if (x > e.width && x <= kSingleLineMax) e.width = x;
  if (x <= e.width) {
    e.width = int32_t(std::lround(e.width * ScreenFactor_MacEnv));
    e.height = int32_t(std::lround(e.height * ScreenFactor_MacEnv));
    return;
  }
  // Wider lines first, up to the dialog's own width.
  int32_t limit = d.items && d.items[0] ? d.items[0]->rect.right + 12 : kMaxSize;
  if (limit > kMaxSize) limit = kMaxSize;
  // Widens by a quarter while more lines would be needed than the step count plus one. For
  // example, x = 600 from width 144 needs 5 lines, giving 180; then 4 lines, giving 225; then 3
  // lines, which is not more than 4, so the width stays 225.
  for (int32_t k = 1; (x - 1) / e.width + 1 > k + 1; ++k) {
    e.width = e.width * 5 / 4;
    if (e.width > limit) {
      e.width = limit;
      break;
    }
  }
  // Then words onto lines; a word wider than a line stays whole.
  int32_t widest = t;
  int32_t lines = 1;
  int32_t start = 0;   // first character of the current line
  int32_t end = -1;    // end of the words on the current line; -1: none yet
  for (int32_t i = 0;;) {
    int32_t wordStart = i;
    while (e.text[i] != 0 && e.text[i] != ' ') ++i;
    // A word joins the line if the line through it fits; the first word is always taken. Otherwise
    // the blank before the word becomes a CR and the word starts the next line.
    if (end < 0 || Width(e.text + start, i - start) + kMargin <= e.width) {
      end = i;
    } else {
      // The finished line's width, up to the blank that was turned into the CR.
      int32_t done = Width(e.text + start, wordStart - 1 - start) + kMargin;
      if (done > widest) widest = done;
      e.text[wordStart - 1] = kCR;
      ++lines;
      start = wordStart;
      end = i;
    }
    if (e.text[i] == 0) break;
    ++i;
  }
  int32_t last = Width(e.text + start, length - start) + kMargin;
  if (last > widest) widest = last;
  // Shrinks the width to the widest line so no empty space remains on the right.
  if (widest < e.width) e.width = widest;
  int32_t spacing = kFontSize * 13 / 10;
  // Line spacing is 13 for the size-10 font, so 3 lines give 13 * 2 + 28 = 54.
  e.height = spacing * (lines - 1) + kDefaultHeight;
  if (e.height > kMaxSize) e.height = kMaxSize;
}

// Reads the entry lines from p on; returns the number of entries.
int32_t ReadEntries(char* data, int32_t p) {
  // Starts at 1 because entry 0 is the default.
  int32_t n = 1;
  // A line beginning with ";" ends the entries, as does the end of the data.
  while (data[p] != 0 && data[p] != ';') {
    int32_t key = p;
    while (data[p] != 0 && data[p] != ';' && !IsLineEnd(data[p])) ++p;
    if (data[p] == 0) break;  // a key without anything behind it at the end of the data
    char stop = data[p];
    // Temporarily ends the key string for the lookup, then puts the stop character back.
    data[p] = 0;
    DialogRecord* dialog = nullptr;
    int32_t item = 0;
    bool found = FindDialogItem(data + key, dialog, item);
    data[p] = stop;
    // Lines for dialogs that are not open at load time are skipped, so those dialogs get no tips.
    if (!found) {
      SkipLine(data, p);
      continue;
    }
    // Title up to the next ";", text up to the line end; a key line
    // without ";" has neither.
    char* title = data + p;
    char* text = data + p;
    if (stop == ';') {
      // The title runs from after the first ";" to the next ";" or the line end. Without a second
      // ";", the text points at the line end, which becomes 0, so the text is empty. For example,
      // "Prefs 3;Size;The font size" gives the title "Size" and the text "The font size".
      title = data + ++p;
      while (data[p] != 0 && data[p] != ';' && !IsLineEnd(data[p])) ++p;
      text = data + p;
      if (data[p] == ';') {
        data[p++] = 0;
        text = data + p;
        while (data[p] != 0 && !IsLineEnd(data[p])) ++p;
      }
    }
    bool atEnd = data[p] == 0;
    if (!atEnd) {
      data[p++] = 0;
      while (IsLineEnd(data[p])) ++p;
    }
    // The entry over the limit is reported and not recorded.
    if (n > kMaxEntries) {
      WriteAlertLine_Hooks(" ## Error: too many tool tips ## ");
      break;
    }
    // A later line for the same item overwrites this link.
    dialog->items[item]->helpIndex = n;
    HelpEntry& e = Entries_6[n];
    e.title = title;
    e.text = text;
    e.height = kDefaultHeight;
    e.width = kDefaultWidth;
    SizeEntry(e, *dialog);
    ++n;
    if (atEnd) break;
  }
  return n - 1;
}

// ---- showing -----------------------------------------------------------------------------

PPoint MousePosition() { return PPoint{theEvent_MacEnv.whereH, theEvent_MacEnv.whereV}; }

// Records the current position so that later idle events do nothing until the pointer moves.
void Hide() {
  SetHidden();
  LastDialog_5 = nullptr;
  LastItem_13 = -1;
  LastLocation_12 = MousePosition();
}

void AppendNumber(StrOut text, int32_t value) { Integer_Decode(value, text, 0); }

void ComposeTexts(DialogRecord& d, int32_t item, PPoint local) {
  const DialogItem& it = *d.items[item];
  // With the control key down, the title reads as idName, two blanks (none with combined names),
  // item name and item number, and the text gives the pointer's coordinates in the dialog's local
  // pixels.
  if (ShowMousePos_16) {
    Assign_Strings(TitleBuffer_9, d.idName);
    if (!CombinedNames_MacEnv) Concat_Strings(TitleBuffer_9, "  ");
    Concat_Strings(TitleBuffer_9, it.itemName);
    Concat_Strings(TitleBuffer_9, " (");
    AppendNumber(TitleBuffer_9, item);
    Concat_Strings(TitleBuffer_9, ")");
    Assign_Strings(TextBuffer_10, "x = ");
    AppendNumber(TextBuffer_10, local.h);
    Concat_Strings(TextBuffer_10, ",  y = ");
    AppendNumber(TextBuffer_10, local.v);
    return;
  }
  Clear_Strings(TitleBuffer_9);
  Clear_Strings(TextBuffer_10);
  // An item without a valid entry gets empty texts.
  if (it.helpIndex > 0 && it.helpIndex <= kMaxEntries && Entries_6[it.helpIndex].title) {
    Assign_Strings(TitleBuffer_9, StrIn::C(Entries_6[it.helpIndex].title));
    Assign_Strings(TextBuffer_10, StrIn::C(Entries_6[it.helpIndex].text));
  }
}

// Places the window next to the pointer, on the other side where it would
// pass the screen's right or bottom edge.
void ShowAt(PPoint where, const HelpEntry& e) {
  if (!EnsureWindow()) return;
  // The window is 18 pixels wider than the entry. It is placed 12 to the right of and 4 below the
  // pointer, and flipped to the other side where it would cross the screen edge; for example, a
  // pointer at h = 900 with w = 200 on a 1024-wide screen gives left = 696.
  int32_t w = e.width + 18;
  int32_t h = e.height;
  PRect screen = ScreenRect_PScreen();
  int32_t left = where.h + 12;
  int32_t top = where.v + 4;
  if (left + w > screen.right) left = where.h - 4 - w;
  if (top + h > screen.bottom) top = where.v - 4 - h;
  WindowParameters p = WindowParams_8;
  p.left = int16_t(left);
  p.top = int16_t(top);
  p.right = int16_t(left + w);
  p.bottom = int16_t(top + h);
  SetWindowParameters_ModWindow(HelpDialog_4.window, p);
  HelpDialog_4.visible = true;
  HelpDialog_4.showing = true;
  BringToFront_ModWindow(HelpDialog_4.window);
  // Update followed by ForceUpdate, so the new texts are redrawn even if the window was already
  // showing.
  Update_ModDialog(&HelpDialog_4);
  ForceUpdate_ModDialog(&HelpDialog_4);
}

void Look(PPoint where) {
  PWindow* window = nullptr;
  DialogRecord* d = nullptr;
  int16_t part = FindWindow_PScreen(where, window);
  // With the tip under the pointer, the tip is hidden and the window behind it is looked up
  // instead.
  if (window && HelpDialog_4.open && window == HelpDialog_4.systemWindow) {
    // The tip itself (its frame) under the pointer: look behind it.
    SetHidden();
    part = FindWindow_PScreen(where, window);
  }
  // Only a content hit maps to a dialog; any other window part hides the tip.
  if (part == InContent_PScreen) d = MacWindowToDialogPtr_ModDialogTools(window);
  if (!d || d == &HelpDialog_4 || !d->visible || !d->items) {
    Hide();
    return;
  }
  PPoint local = GlobalToLocal_PScreen(GetWindowPort_PScreen(d->systemWindow), where);
  // The first item in number order whose half-open rectangle holds the pointer wins. Items without
  // an entry are skipped unless coordinates are being shown.
  for (int32_t k = 1; k <= d->itemCount; ++k) {
    if (!IsVisible_ModDialog(d, k)) continue;
    const DialogItem& it = *d->items[k];
    if (!ShowMousePos_16 && it.helpIndex <= 0) continue;
    if (local.h >= it.rect.left && local.h < it.rect.right && local.v >= it.rect.top && local.v < it.rect.bottom) {
      ComposeTexts(*d, k, local);
      // Uses the default size when showing coordinates, when no file is loaded, or when the index
      // is out of range.
      bool useDefault = ShowMousePos_16 || !FileIsLoaded_15 || it.helpIndex > kMaxEntries;
      ShowAt(where, Entries_6[useDefault ? 0 : it.helpIndex]);
      LastLocation_12 = where;
      LastDialog_5 = d;
      LastItem_13 = k;
      return;
    }
  }
  Hide();
}

void Fail(const char* message) { OK_Alert(StrIn::C(message)); }

}  // namespace

// Runs its reset only once; the font of -1 makes EnsureWindow look the font name up.
void InitModule_HelpDialog() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_IOBytes();
  InitModule_ModDialogUt();
  InitModule_ModDialogTools();
  InitModule_ModDialog();
  InitModule_ModWindow();
  InitModule_Mouse();
  InitModule_Alert();
  ClearRecord_ModDialogUt(HelpDialog_4);
  ShowHelp_17 = false;
  FileIsLoaded_15 = false;
  ShowMousePos_16 = false;
  Assign_Strings(TitleBuffer_9, "empty");
  Assign_Strings(TextBuffer_10, "empty");
  Assign_Strings(FontName_14, "Paladino");
  WindowParams_8 = WindowParameters{};
  WindowParams_8.font = -1;
  WindowParams_8.size = kFontSize;
  HelpBuffer_11 = nullptr;
  Entries_6[0].height = 0;
  Entries_6[0].width = 0;
  LastLocation_12 = PPoint{-1, -1};
  LastDialog_5 = nullptr;
  LastItem_13 = -1;
}

void Shutdown_HelpDialog() {
  // Makes the reset state exist even when the module was never initialised.
  InitModule_HelpDialog();
  if (HelpBuffer_11) Delete_Buffer(HelpBuffer_11);
  HelpBuffer_11 = nullptr;
  // The entries pointed into the buffer.
  for (HelpEntry& e : Entries_6) e = HelpEntry{};
  FileIsLoaded_15 = false;
  CloseHelpWindow();
  ShowHelp_17 = false;
  ShowMousePos_16 = false;
  SetHelpCursor_Mouse(false);
  LastLocation_12 = PPoint{-1, -1};
  LastDialog_5 = nullptr;
  LastItem_13 = -1;
}

bool LoadFile_HelpDialog(StrIn path) {
  InitModule_HelpDialog();
  FileIsLoaded_15 = false;
  // Entry 0, the default size, is kept.
  for (int32_t k = 1; k <= kMaxEntries; ++k) Entries_6[k] = HelpEntry{};
  HelpBuffer_11 = Create_Buffer("HelpFileBuffer", OneBlock_Buffer);
  if (!HelpBuffer_11) {
    Fail("HelpFile - Unable to create input buffer.");
    return false;
  }
  char file[256];
  ExtractNameFromPath_IOBase(path, file);
  char loading[300];
  Assign_Strings(loading, "Loading \"");
  Concat_Strings(loading, file);
  Concat_Strings(loading, "\"");

  // The whole file with one byte more for the end mark, so the last
  // character of a file without a final line break is kept.
  IOHandle h;
  int32_t length = 0;
  if (!Open_IOBytes(path, nullptr, IORead, h)) {
    IOError_Alert(loading);
    return false;
  }
  if (!GetLength_IOBytes(h, length)) {
    // Keeps the failing call's result across Close_IOBytes so the alert reports it.
    int16_t code = Result_IOBase;
    Close_IOBytes(h);
    Result_IOBase = code;
    IOError_Alert(loading);
    return false;
  }
  void* block = nullptr;
  // Allocates only for lengths whose extra byte cannot overflow.
  if (length > 0 && length < INT32_MAX) AllocateBlock_Buffer(HelpBuffer_11, length + 1, block);
  int32_t count = length;
  if (block && length > 0 && !Read_IOBytes(h, count, block)) {
    int16_t code = Result_IOBase;
    Close_IOBytes(h);
    Result_IOBase = code;
    IOError_Alert(loading);
    return false;
  }
  Close_IOBytes(h);
  if (length == 0) {
    Fail("HelpFile - file is empty.");
    return false;
  }
  if (!block) {
    Fail("HelpFile - Unable to address input buffer.");
    return false;
  }
  char* data = static_cast<char*>(block);
  // The end mark that every scan in this file stops at.
  data[length] = 0;

  int32_t p = 0;
  while (IsLineEnd(data[p])) ++p;
  SkipComments(data, p);
  int32_t version = 0;
  // An optional "HELP-FILE n" header; at most 31 characters of the number are read.
  if (std::strncmp(data + p, "HELP-FILE", 9) == 0) {
    int32_t q = p + 9;
    while (data[q] == ' ') ++q;
    char number[32];
    int32_t n = 0;
    while (data[q + n] != 0 && !IsLineEnd(data[q + n]) && n < 31) {
      number[n] = data[q + n];
      ++n;
    }
    number[n] = 0;
    Integer_Encode(number, version);
    SkipLine(data, p);
    SkipComments(data, p);
  }
  // Accepts the expected version, or a missing header when combined names are off; with combined
  // names a file must begin with "HELP-FILE 920".
  if (version != MacrosVersion() && !(version == 0 && !CombinedNames_MacEnv)) {
    WriteAlertLine_Hooks("HelpFile - incorrect version.");
    Fail("HelpFile - incorrect version.");
    return false;
  }
  // An optional "FONT:" line, with the keyword in any letter case.
  if (StartsWithCap(data, p, "FONT:")) {
    int32_t q = p + 5;
    while (data[q] == ' ') ++q;
    int32_t n = 0;
    // Only the first 39 characters of the line count.
    while (q < p + 39 && data[q] != 0 && !IsLineEnd(data[q]) && n < 39) FontName_14[n++] = data[q++];
    FontName_14[n] = 0;
    SkipLine(data, p);
    SkipComments(data, p);
  }
  // Entries are measured in the help window's port, so the window must exist first.
  if (!EnsureWindow()) {
    Fail("HelpFile - window could not be created.");
    return false;
  }
  GraphPortSave save;
  if (!SetPort_Graphics(HelpDialog_4.window, save)) {
    Fail("HelpFile - unexpected error.");
    return false;
  }
  // SizeEntry measures in the help font and size set here.
  TextFont_PDraw(WindowParams_8.font);
  TextSize_PDraw(WindowParams_8.size);
  int32_t entries = ReadEntries(data, p);
  EndPort_Graphics(HelpDialog_4.window, save);
  if (entries == 0) {
    char message[300];
    Assign_Strings(message, loading);
    Concat_Strings(message, ": file is empty.");
    Fail(message);
    return false;
  }
  FileIsLoaded_15 = true;
  return true;
}

// Does nothing while help is off, and hides the tip while the program is in the background.
void HandleHelp_HelpDialog(uint8_t kind, uint8_t /*character*/, uint8_t modifiers) {
  if (!ShowHelp_17) return;
  if (gInBackground_MacEnv) {
    Hide();
    return;
  }
  switch (kind) {
    // These kinds leave the tip as it is.
    case Consumed_KeyKind:
    case Deactivate_KeyKind:
    case Activate_KeyKind:
    case Update_KeyKind:
      return;
    case Idle_KeyKind: {
      PPoint where = MousePosition();
      bool control = (modifiers & Control_Modifier) != 0;
      // Looks again only when the pointer has moved or the control key has changed.
      if (where.h == LastLocation_12.h && where.v == LastLocation_12.v && control == ShowMousePos_16) return;
      ShowMousePos_16 = control;
      Look(where);
      return;
    }
    default:
      // Any other kind, such as a key or a click, hides the tip.
      Hide();
      return;
  }
}

// Turning help off hides the tip; the cursor shows whether help is on.
void Toggle_HelpDialog() {
  InitModule_HelpDialog();
  ShowHelp_17 = !ShowHelp_17;
  if (!ShowHelp_17) Hide();
  SetHelpCursor_Mouse(ShowHelp_17);
}

bool DoShow_HelpDialog() { return ShowHelp_17; }

bool FileLoaded_HelpDialog() { return FileIsLoaded_15; }
