/*
 * Builds and maintains dialog records and their items: a record is cleared and given an item
 * vector whose item records share one block in a buffer named after the dialog, and item 0 is set
 * up as the template that every other item copies. Items are then defined by kind from that
 * template, bound to a client variable and procedures, and given keys, list entries, drawing
 * windows, panes and groups. An item's value points at its own storage until a client variable is
 * bound, and all reads and writes of it go through the value type. InitializeRecord_ModDialogUt
 * must run before any item call, and CreateMenuList_ModDialogUt before list entries are added.
 */
#include "dialogs/ModDialogUt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/Buffer.h"
#include "core/Decode.h"
#include "core/Encode.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Strings.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogTools.h"
#include "numerics/LongMath.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

// Guards InitModule_ModDialogUt so that the modules it depends on are initialised only once.
bool initialized = false;

constexpr RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColour kBlack{0, 0, 0};
// Every list menu made by CreateMenuList_ModDialogUt gets this same menu number.
constexpr int16_t kListMenuNumber = 32767;

// Saturates to the int16 range, e.g. 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// A text with no storage counts as empty, so callers can pass one without checking.
int32_t Len(StrIn t) { return t.s ? Length_Strings(t) : 0; }

// Copies exactly Len characters, so the result never reads past the text's length.
std::string ToStd(StrIn t) { return std::string(t.s ? t.s : "", size_t(Len(t))); }

// The item i of the dialog when 1 <= i <= itemCount, else NIL.
DialogItem* ItemOf(DialogRecord& d, int32_t i) {
  // Item 0, the template, is never returned here; it is reached through d.items[0] directly.
  if (i < 1 || i > d.itemCount || !d.items) return nullptr;
  return d.items[i];
}

// Both list kinds share the list part of the item, so the list procedures accept either.
bool IsList(const DialogItem* it) {
  return it && (it->kind == List_ItemKind || it->kind == FramedList_ItemKind);
}

// The colour the window system shows for a colour inverted.
RGBColour Inverse(RGBColour c) {
  // Each channel is taken from full scale, e.g. white (FFFF each) gives black and a mid grey 8000
  // gives 7FFF.
  return RGBColour{uint16_t(0xFFFF - c.red), uint16_t(0xFFFF - c.green), uint16_t(0xFFFF - c.blue)};
}

// The rectangle is given by its bottom-left corner and size, e.g. left 10, bottom 50, width 80,
// height 20 gives top 30, right 90; each side is clamped to int16 on its own.
DialogRect MakeRect(int32_t left, int32_t bottom, int32_t width, int32_t height) {
  DialogRect r;
  r.left = Clamp16(left);
  r.bottom = Clamp16(bottom);
  r.top = Clamp16(int64_t(bottom) - height);
  r.right = Clamp16(int64_t(left) + width);
  return r;
}

void OffsetRect(DialogRect& r, int32_t dx, int32_t dy) {
  // Each side saturates separately, so a rectangle pushed past the int16 limit loses size rather
  // than wrapping.
  r.left = Clamp16(int64_t(r.left) + dx);
  r.right = Clamp16(int64_t(r.right) + dx);
  r.top = Clamp16(int64_t(r.top) + dy);
  r.bottom = Clamp16(int64_t(r.bottom) + dy);
}

void MarkChanged(DialogRecord& d, DialogItem& it) {
  // Both flags are needed: the item flag says what to redraw, the dialog flag says that an update
  // is due at all.
  it.needsRedraw = true;
  d.needsUpdate = true;
}

void Alert(const std::string& text) {
  // Beeps first, then shows the text through the installed alert hook.
  Sys_Beep(1);
  OKAlert_Hooks(text.c_str());
}

// Item drawing changes item 1 of kind button or switch whose key is Return
// from the plain to the default button look.
void DefaultButtonRule(DialogRecord& d) {
  DialogItem* it = ItemOf(d, 1);
  if (!it) return;
  // Only the plain button look is replaced, so an item given its own drawing procedure keeps it;
  // it runs after every key or procedure change, so the order of those calls does not matter.
  if ((it->kind == Button_ItemKind || it->kind == Switch_ItemKind) && it->keyChar == 13 &&
      it->drawProc == DrawProcs_ModDialogTools.frameButton) {
    it->drawProc = DrawProcs_ModDialogTools.frameDefaultButton;
  }
}

// Copies a text into a fixed array, cut to the array; a text that fills the
// array has no NUL.
void PutText(char* dst, int32_t capacity, StrIn src) {
  // At most capacity bytes are copied, e.g. a 100-character text into an 80-byte array keeps 80
  // bytes and no NUL.
  int32_t n = std::min(Len(src), capacity);
  std::memcpy(dst, src.s, size_t(n));
  // The rest of the array is zeroed, so a shorter text always ends with a NUL and no old
  // characters remain.
  if (n < capacity) std::memset(dst + n, 0, size_t(capacity - n));
}

// The entry text is read with a bound derived from its array size, so a text filling the array is
// still read within it.
std::string EntryText(const ListEntry& e) { return ToStd(StrIn(e.text, int32_t(sizeof e.text) - 1)); }

// The text a list menu shows for an entry text.
void SetMenuEntry(ListMenuEntry& m, const std::string& text) {
  // A text starting with '-' is shown as a plain "-" separator; an empty text is shown as one
  // space.
  m.separator = !text.empty() && text[0] == '-';
  m.text = m.separator ? "-" : (text.empty() ? " " : text);
}

bool HasIllegalNameCharacter(StrIn name) {
  static const char kIllegal[] = " \t\"'()+,./:;=[]\\";
  int32_t n = Len(name);
  for (int32_t k = 0; k < n; ++k) {
    // strchr also finds the terminating NUL of the list, so a NUL character must be excluded
    // explicitly.
    if (std::strchr(kIllegal, name.s[k]) && name.s[k] != 0) return true;
  }
  return false;
}

// The item definition common to both field builders; FALSE when the name
// was refused and the item stays undefined.
bool DefineItem(DialogRecord& d, int32_t i, ItemKind kind, StrIn itemName, bool macro, StrIn text, int32_t left,
                int32_t bottom, int32_t width, int32_t height) {
  DialogItem* it = ItemOf(d, i);
  // Item 0 is the template every definition copies, so nothing can be defined before it exists.
  if (!it || !d.items[0]) return false;
  std::string dialogName = ToStd(d.name);
  std::string nameText = ToStd(itemName);
  // A non-empty name must differ from every other item's name; a duplicate logs, e.g., "Dlg[3]:
  // same name as item[1]: "OK"." and the item is left as it was.
  if (!nameText.empty()) {
    for (int32_t j = 1; j <= d.itemCount; ++j) {
      if (j == i || !d.items[j]) continue;
      if (Equal_Strings(d.items[j]->itemName, itemName)) {
        std::string line = dialogName + "[" + std::to_string(i) + "]: same name as item[" + std::to_string(j) +
                           "]: \"" + nameText + "\".";
        WriteLine_Hooks(line.c_str());
        return false;
      }
    }
  } else if (d.storable || CombinedNames_MacEnv) {
    std::string line = dialogName + "[" + std::to_string(i) + "]: ItemName cannot be empty.";
    WriteLine_Hooks(line.c_str());
    return false;
  }

  *it = *d.items[0];
  it->value = &it->ownValue;
  it->defined = true;
  it->kind = kind;
  it->macro = macro;
  it->rect = MakeRect(left, bottom, width, height);
  Assign_Strings(it->text, text);
  // With combined names the stored name is the dialog name, '_' and the item name, e.g. "Plot" and
  // "Scale" give "Plot_Scale"; illegal characters are only reported, and only while all dialogs
  // are written.
  if (CombinedNames_MacEnv && !nameText.empty()) {
    if (WriteAllDialogs_ModDialog && HasIllegalNameCharacter(itemName)) {
      std::string line = dialogName + "[" + std::to_string(i) + "] -> \"" + nameText +
                         "\": illegal characters in ItemName.";
      WriteLine_Hooks(line.c_str());
    }
    Assign_Strings(it->itemName, d.name);
    Concat_Strings(it->itemName, "_");
    Concat_Strings(it->itemName, itemName);
  } else {
    Assign_Strings(it->itemName, itemName);
  }
  // An item whose background is darker than the graphics threshold is drawn inverted.
  it->inverted = ColorLessThanThreshold_Graphics(it->backColour);

  // Kind-specific defaults; an unknown kind is stored as NotKnown_ItemKind but the definition
  // still succeeds.
  switch (kind) {
    case Button_ItemKind:
    case Drag2_ItemKind:
      it->alignment = Centre_Alignment;
      it->textBaseline = 0;
      break;
    case Switch_ItemKind:
    case FramedBool_ItemKind:
      it->alignment = Centre_Alignment;
      it->textBaseline = 0;
      // A switch executes when clicked, a framed boolean does not; each keeps its highlight colour
      // in its own part.
      it->executable = kind == Switch_ItemKind;
      if (kind == Switch_ItemKind) {
        it->part.switchItem.high = Inverse(it->backColour);
      } else {
        it->part.high.high = Inverse(it->backColour);
      }
      break;
    case RadioButton_ItemKind:
      it->part.radio.offValue = 0;
      break;
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind: {
      it->textX = 3;
      it->textBaseline = 0;
      it->digits = 1;
      // The mark size follows the item height: 15 or more gives box 14 and half 6, 13 or 14 gives
      // 11 and 4, smaller gives 9 and 3. E.g. top 10, bottom 26: h 16, centre 18, mark from left+3
      // to left+15, top 12, bottom 24.
      int32_t h = std::abs(int32_t(it->rect.top) - int32_t(it->rect.bottom));
      int32_t m = (int32_t(it->rect.top) + int32_t(it->rect.bottom)) / 2;
      int32_t box = 9, half = 3;
      if (h >= 15) {
        box = 14;
        half = 6;
      } else if (h >= 13) {
        box = 11;
        half = 4;
      }
      CheckPart& c = it->part.check;
      c.mark.left = Clamp16(int32_t(it->rect.left) + 3);
      c.mark.right = Clamp16(int32_t(c.mark.left) + 2 * half);
      c.mark.top = Clamp16(m - half);
      c.mark.bottom = Clamp16(m + half);
      c.pitch = int16_t(box);
      c.gap = int16_t(box + 1);
      c.lastToggled = -1;
      c.firstLabel = 0;
      c.offValue = 0;
      break;
    }
    case Text_ItemKind:
    case FramedText_ItemKind:
      it->executable = false;
      break;
    case FramedNumber_ItemKind:
      // A framed number keeps its text as a prefix shown before the number.
      Assign_Strings(it->part.number.prefix, text);
      it->executable = false;
      break;
    case Drag_ItemKind:
      it->part.drag.pixelsPerStep = 2;
      it->part.drag.resetDistance = 50;
      it->part.drag.fineStep = 0;
      it->part.drag.stepFactor = 0.25;
      break;
    case EditText_ItemKind:
      it->secret = false;
      break;
    case List_ItemKind:
    case FramedList_ItemKind:
      it->alignment = Centre_Alignment;
      it->part.list.key2Kind = 0;
      it->part.list.key2Char = 0;
      // List items allow 79 characters of entry text; GetListText_ModDialogUt cuts to this length.
      it->length = 79;
      break;
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
      it->executable = false;
      it->part.window.high = Inverse(it->backColour);
      break;
    case User_ItemKind:
      it->executable = true;
      it->part.high.high = Inverse(it->backColour);
      break;
    case Pane_ItemKind:
      it->alignment = Centre_Alignment;
      it->textBaseline = 0;
      it->executable = true;
      it->part.pane.inner.top = 0;
      it->part.pane.inner.bottom = 0;
      break;
    default:
      it->kind = NotKnown_ItemKind;
      break;
  }
  // A newly defined item is always redrawn at the next update of the dialog.
  it->needsRedraw = true;
  it->invertPhase = 0;
  d.needsUpdate = true;
  return true;
}

// Brings the bound variable back into the range its kind allows, without redrawing.
void CheckValue(DialogRecord& d, int32_t i) {
  DialogItem* it = ItemOf(d, i);
  if (!it || !it->value) return;
  switch (it->kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case FramedBool_ItemKind:
    case Pane_ItemKind: {
      uint8_t* b = static_cast<uint8_t*>(it->value);
      *b = *b == 1 ? 1 : 0;
      break;
    }
    case MultiCheck_ItemKind: {
      uint16_t set;
      // The set is copied through memcpy because the client variable need not be aligned.
      std::memcpy(&set, it->value, sizeof set);
      // digits is the number of boxes; more than 16 is cut to 16, otherwise the bits above it are
      // cleared, e.g. digits 3 turns 0b1101 into 0b0101, and digits 0 or less clears all.
      if (it->digits >= 16) {
        it->digits = 16;
      } else {
        set = it->digits <= 0 ? 0 : uint16_t(set & ((1u << it->digits) - 1));
      }
      std::memcpy(it->value, &set, sizeof set);
      break;
    }
    case FramedNumber_ItemKind:
    case Drag_ItemKind: {
      // A framed number is written back through its value type, which rounds it to that type; a
      // drag value is also clamped to minimum..maximum first.
      double x = ItemValueAsReal_ModDialogUt(*it);
      if (it->kind == Drag_ItemKind) {
        if (x > it->maximum) x = it->maximum;
        if (x < it->minimum) x = it->minimum;
      }
      SetItemValueFromReal_ModDialogUt(*it, x, true);
      break;
    }
    case List_ItemKind:
    case FramedList_ItemKind: {
      uint8_t* b = static_cast<uint8_t*>(it->value);
      int32_t count = it->part.list.count;
      // The list value is a 0-based entry index; one past the last is set to the last, e.g. count
      // 4 and value 7 gives 3, and an empty list gives 0.
      if (*b >= count) *b = uint8_t(count > 0 ? count - 1 : 0);
      break;
    }
    default:
      break;
  }
}

// Formats a range limit for the alert of CheckNumber_ModDialogUt.
std::string FixedText(double x) {
  char t[40] = "";
  Fixed_Decode(x, t, 5, 2);
  return t;
}

std::string IntegerText(double x) {
  char t[40] = "";
  // The limit is rounded and clamped to int32 before formatting, so a huge limit shows as
  // 2147483647.
  Integer_Decode(int32_t(RoundLimited_ModDialogUt(x, INT32_MIN, INT32_MAX)), t, 0);
  return t;
}

}  // namespace

// ---- slot defaults ---------------------------------------------------------------------------

bool ReturnTRUE_ModDialogUt(int32_t) { return true; }
// These defaults fill the procedure slots of a cleared record or item, so a slot holds a callable
// procedure: queries answer TRUE or FALSE, the others do nothing.
bool ReturnFALSE_ModDialogUt(int32_t) { return false; }
void NoProc_ModDialogUt() {}
void NoItem_ModDialogUt(int32_t) {}
void NoKey_ModDialogUt(uint8_t&, uint8_t&, uint8_t&) {}
void NoFilterProc_ModDialogUt(Terminal*, DialogRecord*, uint8_t&, uint8_t&, uint8_t&, bool) {}
void NoRecordProc_ModDialogUt(DialogRecord*, int32_t) {}
// The default audit lets every item through; the default after-audit does nothing.
bool NoAuditBefore_ModDialogUt(DialogRecord*, int32_t) { return true; }
void NoAuditAfter_ModDialogUt(DialogRecord*, int32_t) {}

void InitModule_ModDialogUt() {
  // Each dependency is initialised at most once through this module, however often it is called.
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Buffer();
  InitModule_Decode();
  InitModule_Encode();
  InitModule_LongMath();
  InitModule_MacrosTools();
  InitModule_ModDialogTools();
  InitModule_Graphics();
}

// ---- list menus ---------------------------------------------------------------------------------

ListMenu* NewListMenu_ModDialogUt(int16_t number, StrIn title) {
  // The caller owns the new menu and releases it with DisposeListMenu_ModDialogUt.
  ListMenu* m = new ListMenu;
  m->number = number;
  m->title = ToStd(title);
  return m;
}

void DisposeListMenu_ModDialogUt(ListMenu*& menu) {
  delete menu;
  // The pointer is cleared, so a second dispose deletes nothing.
  menu = nullptr;
}

// ---- records ------------------------------------------------------------------------------------

void ClearRecord_ModDialogUt(DialogRecord& d) {
  // Every field starts at zero, then the flags and procedure slots that must not stay zero or NIL
  // are set; the record starts as done.
  std::memset(static_cast<void*>(&d), 0, sizeof d);
  d.keysToOthers = true;
  d.done = true;
  d.helpProc = ReturnFALSE_ModDialogUt;
  d.itemProc = NoItem_ModDialogUt;
  d.activateProc = NoProc_ModDialogUt;
  d.deactivateProc = NoProc_ModDialogUt;
  d.keyBeforeProc = NoKey_ModDialogUt;
  d.keyUnprocessedProc = NoKey_ModDialogUt;
  d.keyAfterProc = NoKey_ModDialogUt;
  d.updateProc = NoProc_ModDialogUt;
  d.closeQueryProc = ReturnTRUE_ModDialogUt;
  d.broadcastProc = ReturnTRUE_ModDialogUt;
  d.executeQueryProc = ReturnTRUE_ModDialogUt;
}

bool InitializeRecord_ModDialogUt(DialogRecord& d, DialogItem** items, int32_t itemsHigh, bool configurable,
                                  bool storable, StrIn title, StrIn name, int16_t font, int16_t size,
                                  int32_t itemCount, int32_t left, int32_t bottom, int32_t width, int32_t height,
                                  int16_t version) {
  InitModule_ModDialogUt();
  // The buffer name is the dialog name followed by "DialBuffer", with '/' and ' ' replaced by '_',
  // e.g. "My Plot" gives "My_PlotDialBuffer".
  char bufferName[32];
  Assign_Strings(bufferName, name);
  Concat_Strings(bufferName, "DialBuffer");
  Replace_Strings(bufferName, bufferName, '/', '_');
  Replace_Strings(bufferName, bufferName, ' ', '_');

  // An existing buffer of that name refuses the dialog, so two dialogs cannot share a name, and a
  // dialog whose buffer already exists cannot be initialised again.
  if (Lookup_Buffer(bufferName)) {
    Alert("Dialog buffer \"" + ToStd(bufferName) + "\" already exists!");
    return false;
  }
  // All refusals happen before the record is touched, so a failed call leaves it unchanged.
  if (d.open) {
    Alert("Cannot initialize \"" + ToStd(name) + "\": already open!");
    return false;
  }
  // The vector holds entries 0..itemsHigh: item 0 and itemCount items must fit.
  if (!items || itemCount < 0 || itemCount > itemsHigh || itemCount > 32766) {
    Alert("Cannot initialize \"" + ToStd(name) + "\": " + std::to_string(itemCount) +
          " items do not fit the item vector!");
    return false;
  }

  ClearRecord_ModDialogUt(d);
  // The count is stored as int16_t, which is why the check above limits it.
  d.itemCount = int16_t(itemCount);
  d.configurable = configurable;
  d.storable = storable;
  d.version = version;
  d.items = items;
  // Entries are cleared first, so a failure below leaves no stale item pointers.
  for (int32_t k = 0; k <= itemCount; ++k) items[k] = nullptr;

  BufferHandle buffer = Create_Buffer(bufferName, RecordHeap_Buffer);
  if (!buffer) {
    d.items = nullptr;
    d.itemCount = 0;
    return false;
  }
  // One block holds itemCount+1 records of aligned size, item k at offset k*recordSize, e.g. with
  // a record size of 512 item 3 starts at 1536.
  int32_t recordSize = AlignedSize_Buffer(int32_t(sizeof(DialogItem)));
  void* block = nullptr;
  Allocate_Buffer(buffer, recordSize * (itemCount + 1), block);
  if (!block) {
    Delete_Buffer(buffer);
    d.items = nullptr;
    d.itemCount = 0;
    return false;
  }
  d.buffer = buffer;
  for (int32_t k = 0; k <= itemCount; ++k) {
    items[k] = reinterpret_cast<DialogItem*>(static_cast<char*>(block) + int64_t(k) * recordSize);
  }

  // The frame is built from bottom-left corner and size like MakeRect; a negative height is
  // swapped into order, e.g. bottom 100, height -20 gives top 100, bottom 120.
  d.frame.left = Clamp16(left);
  d.frame.right = Clamp16(int64_t(left) + width);
  d.frame.top = Clamp16(int64_t(bottom) - height);
  d.frame.bottom = Clamp16(bottom);
  if (d.frame.bottom < d.frame.top) std::swap(d.frame.top, d.frame.bottom);
  d.frame.font = font;
  d.frame.size = size;
  d.packedFrame.left = 0;
  d.packedFrame.right = 0;

  // Item 0 is set up as the template and copied into every item, whose value is then repointed at
  // its own storage.
  InitializeItemField_ModDialogUt(d, 0, font, size);
  for (int32_t k = 1; k <= itemCount; ++k) {
    *items[k] = *items[0];
    items[k]->value = &items[k]->ownValue;
  }

  Assign_Strings(items[0]->text, title);
  // An empty name falls back to the title.
  Assign_Strings(d.name, Len(name) > 0 ? name : title);
  return true;
}

void InitializeItemField_ModDialogUt(DialogRecord& d, int32_t i, int16_t font, int16_t size) {
  if (i < 0 || i > d.itemCount || !d.items || !d.items[i]) return;
  DialogItem& it = *d.items[i];
  // The whole item is zeroed, including its text, name and list part, before the defaults are set.
  std::memset(static_cast<void*>(&it), 0, sizeof it);
  it.executable = true;
  it.enabled = true;
  it.font = font;
  it.size = size;
  it.numberMode = Fixed_NumberMode;
  it.length = 3;
  it.digits = 1;
  it.lineSpacing = DefaultLineSpacing_ModDialogUt(size);
  it.keyFrontOnly = true;
  // The background follows the dialog window when one exists, else white.
  it.backColour = d.window ? d.window->backColour : kWhite;
  it.value = &it.ownValue;
  it.scale = 1.0;
  it.executeProc = NoProc_ModDialogUt;
  // New items take the loop procedure installed in the tools module, or a no-op when none is
  // installed.
  it.loopProc = DefaultLoopProc_ModDialogTools ? DefaultLoopProc_ModDialogTools : NoItem_ModDialogUt;
  it.updateProc = NoProc_ModDialogUt;
  it.drawProc = NoItem_ModDialogUt;
  it.highlightFirst = -1;
  it.highlightLast = -1;
  d.needsUpdate = true;
}

// ---- items ----------------------------------------------------------------------------------------

void FillTextField_ModDialogUt(DialogRecord& d, int32_t i, ItemKind kind, StrIn itemName, bool macro, StrIn text,
                               int32_t left, int32_t bottom, int32_t width, int32_t height) {
  // Failures are only logged by the definition; the caller gets no result.
  DefineItem(d, i, kind, itemName, macro, text, left, bottom, width, height);
}

void FillItemField_ModDialogUt(DialogRecord& d, int32_t i, ItemKind kind, StrIn itemName, bool macro, StrIn text,
                               int32_t left, int32_t bottom, int32_t width, int32_t height, int16_t textX,
                               int16_t textBaseline, int16_t size, uint8_t style, uint8_t alignment, bool inverted,
                               uint16_t red, uint16_t green, uint16_t blue) {
  // The caller's appearance is applied after the kind defaults, so it overrides them, e.g. the
  // centred alignment of a button.
  if (!DefineItem(d, i, kind, itemName, macro, text, left, bottom, width, height)) return;
  DialogItem& it = *d.items[i];
  it.textX = textX;
  it.textBaseline = textBaseline;
  // The font is always the dialog's (item 0); only the size comes from the arguments.
  it.font = d.items[0]->font;
  it.size = size;
  it.style = style;
  it.alignment = alignment;
  it.inverted = inverted;
  it.backColour = RGBColour{red, green, blue};
  // Text that is not left-aligned and has a baseline but no x offset is indented by 3 pixels.
  if (alignment != Left_Alignment && textX == 0 && textBaseline != 0) it.textX = 3;
}

void FillPaneRect_ModDialogUt(DialogRecord& d, int32_t i, int32_t left, int32_t width, int32_t height) {
  DialogItem* it = ItemOf(d, i);
  if (!it || it->kind != Pane_ItemKind) return;
  // The inner rectangle starts at the item's bottom and extends height below it, e.g. bottom 40
  // and height 100 give top 40, bottom 140.
  DialogRect& r = it->part.pane.inner;
  r.left = Clamp16(left);
  r.right = Clamp16(int64_t(left) + width);
  r.top = it->rect.bottom;
  r.bottom = Clamp16(int64_t(r.top) + height);
}

void FillEdittextField_ModDialogUt(DialogRecord& d, int32_t i, char* string, int32_t high) {
  DialogItem* it = ItemOf(d, i);
  if (!it) return;
  if (it->kind != Text_ItemKind && it->kind != FramedText_ItemKind && it->kind != EditText_ItemKind) return;
  // A client string of the given length is bound; without one the item edits its own text, limited
  // to 79 characters.
  if (string) {
    it->value = string;
    it->length = Clamp16(high);
  } else {
    it->value = it->text;
    it->length = 79;
  }
}

void FillDragField_ModDialogUt(DialogRecord& d, int32_t i, StrIn unit, uint8_t numberMode, ValueType valueType,
                               int16_t length, int16_t digits, double step, double minimum, double maximum,
                               double scale, bool fine, uint8_t zeroText) {
  DialogItem* it = ItemOf(d, i);
  if (!it) return;
  Assign_Strings(it->unit, unit);
  it->numberMode = numberMode;
  it->valueType = valueType;
  it->length = length;
  it->digits = digits;
  it->zeroText = zeroText;
  // A scale of 0 keeps the current one (1.0 by default), since CheckNumber_ModDialogUt divides by
  // it.
  if (scale != 0) it->scale = scale;
  // Limits and step apply to drag items only; fine gives a fine step of 0.1, otherwise 0.
  if (it->kind == Drag_ItemKind) {
    it->minimum = minimum;
    it->maximum = maximum;
    it->part.drag.step = step;
    it->part.drag.state = 0;
    it->part.drag.reversed = false;
    it->part.drag.fineStep = fine ? 0.1 : 0.0;
  }
  MarkChanged(d, *it);
}

void SetCommandKey_ModDialogUt(DialogRecord& d, int32_t i, KeyKind kind, uint8_t character, uint8_t modifiers,
                               bool anyModifier, bool frontOnly) {
  DialogItem* it = ItemOf(d, i);
  if (!it) return;
  if (anyModifier) {
    // With any modifier accepted, a lowercase letter is stored uppercase and the modifiers are
    // dropped, e.g. 'q' becomes 'Q'.
    if (kind == Character_KeyKind && character >= 'a' && character <= 'z') character = uint8_t(character - 32);
    modifiers = 0;
  }
  it->keyKind = kind;
  it->keyChar = character;
  it->keyModifiers = modifiers;
  it->anyModifier = anyModifier;
  it->keyFrontOnly = frontOnly;
  // lastKeyItem only grows: it holds the highest item number that has a key.
  if (kind != 0 && i > d.lastKeyItem) d.lastKeyItem = int16_t(i);
  // Re-checked here because the new key may make item 1 a Return button.
  DefaultButtonRule(d);
}

void SetListCommandKeys_ModDialogUt(DialogRecord& d, int32_t i, KeyKind kind, uint8_t character, KeyKind kind2,
                                    uint8_t character2, uint8_t modifiers, bool anyModifier, bool frontOnly) {
  DialogItem* it = ItemOf(d, i);
  // Only plain lists take the second key; framed lists are left unchanged.
  if (!it || it->kind != List_ItemKind) return;
  if (anyModifier) {
    if (kind == Character_KeyKind && character >= 'a' && character <= 'z') character = uint8_t(character - 32);
    if (kind2 == Character_KeyKind && character2 >= 'a' && character2 <= 'z') character2 = uint8_t(character2 - 32);
    modifiers = 0;
  }
  it->keyKind = kind;
  it->keyChar = character;
  it->part.list.key2Kind = kind2;
  it->part.list.key2Char = character2;
  it->keyModifiers = modifiers;
  it->anyModifier = anyModifier;
  it->keyFrontOnly = frontOnly;
  if ((kind != 0 || kind2 != 0) && i > d.lastKeyItem) d.lastKeyItem = int16_t(i);
}

void FillProcField_ModDialogUt(DialogRecord& d, int32_t i, void* variable, DialogProc executeProc,
                               DialogProc updateProc) {
  DialogItem* it = ItemOf(d, i);
  if (!it) return;
  // Without a client variable the item binds its own storage: its text for text kinds, its own
  // value otherwise.
  if (!variable) {
    bool textKind = it->kind == Text_ItemKind || it->kind == FramedText_ItemKind || it->kind == EditText_ItemKind;
    variable = textKind ? static_cast<void*>(it->text) : static_cast<void*>(&it->ownValue);
  }
  it->value = variable;
  // NIL procedures become no-ops, so the slots can be called without checks.
  it->executeProc = executeProc ? executeProc : NoProc_ModDialogUt;
  it->updateProc = updateProc ? updateProc : NoProc_ModDialogUt;
  DefaultButtonRule(d);
}

int32_t ValueSize_ModDialogUt(ValueType type) {
  // Bytes read and written per value type; Real is a 4-byte float, and any other type, String
  // included, counts as 1.
  switch (type) {
    case LongReal_ValueType: return 8;
    case Real_ValueType:
    case LongInt_ValueType: return 4;
    case ShortInt_ValueType:
    case Set16_ValueType: return 2;
    default: return 1;
  }
}

bool FillProcFieldSized_ModDialogUt(DialogRecord& d, int32_t i, void* variable, std::size_t size,
                                    DialogProc executeProc, DialogProc updateProc) {
  DialogItem* it = ItemOf(d, i);
  if (!it) return false;
  // Every reader of the item takes as many bytes as its value type has: a
  // smaller variable would be read and written beyond its end. Most kinds
  // get their type when the dialog opens, so a binding made before is
  // checked against that type; the others have the client's.
  ValueType type = it->valueType;
  switch (it->kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case FramedBool_ItemKind:
    case Drag2_ItemKind:
    // These kinds always have the type given here, so the check uses it rather than the item's
    // current one.
    case Pane_ItemKind: type = Boolean_ValueType; break;
    case MultiCheck_ItemKind: type = Set16_ValueType; break;
    case Text_ItemKind:
    case FramedText_ItemKind:
    case EditText_ItemKind: type = String_ValueType; break;
    case List_ItemKind:
    case FramedList_ItemKind: type = Byte_ValueType; break;
    default: break;
  }
  // A NIL variable always passes; a too small one is replaced by NIL, so the item binds its own
  // storage and FALSE is returned, e.g. a 4-byte variable for a LongReal drag item (8 bytes).
  bool fits = !variable || size >= std::size_t(ValueSize_ModDialogUt(type));
  FillProcField_ModDialogUt(d, i, fits ? variable : nullptr, executeProc, updateProc);
  return fits;
}

// ---- lists ------------------------------------------------------------------------------------------

void CreateMenuList_ModDialogUt(DialogRecord& d, int32_t i, StrIn title) {
  DialogItem* it = ItemOf(d, i);
  if (!IsList(it)) return;
  ListPart& l = it->part.list;
  // A list made anew drops the menu and table it had.
  if (l.menu) DisposeListMenu_ModDialogUt(l.menu);
  // The old table goes back to the dialog buffer in the size it was allocated with.
  if (l.table && l.capacity > 0 && d.buffer) {
    void* block = l.table;
    Deallocate_Buffer(d.buffer, l.capacity * int32_t(sizeof(ListEntry)), block);
  }
  Assign_Strings(it->unit, title);
  l.menuNumber = kListMenuNumber;
  l.table = nullptr;
  l.count = 0;
  l.capacity = 0;
  it->listChanged = true;
  MarkChanged(d, *it);
  // The new menu starts empty with a title of one space; entries are added by
  // AddListItem_ModDialogUt.
  l.menu = NewListMenu_ModDialogUt(kListMenuNumber, " ");
}

void AddListItem_ModDialogUt(DialogRecord& d, int32_t i, StrIn text) {
  DialogItem* it = ItemOf(d, i);
  // A list without a menu has not been made by CreateMenuList_ModDialogUt and takes no entries.
  if (!IsList(it) || !it->part.list.menu) return;
  ListPart& l = it->part.list;
  if (l.count >= l.capacity) {
    // Capacity starts at 10 and doubles: 10, 20, 40 ... 20480; the next step, 40960, exceeds the
    // int16 limit and the entry is dropped without notice.
    int32_t capacity = l.capacity < 10 ? 10 : l.capacity * 2;
    if (capacity > 32767 || !d.buffer) return;
    void* block = nullptr;
    Allocate_Buffer(d.buffer, capacity * int32_t(sizeof(ListEntry)), block);
    if (!block) return;
    if (l.table) {
      // The existing entries are copied into the larger block before the old one is freed.
      std::memcpy(block, l.table, size_t(l.count) * sizeof(ListEntry));
      void* old = l.table;
      Deallocate_Buffer(d.buffer, l.capacity * int32_t(sizeof(ListEntry)), old);
    }
    l.table = static_cast<ListEntry*>(block);
    l.capacity = int16_t(capacity);
  }
  ListEntry& e = l.table[l.count];
  std::memset(&e, 0, sizeof e);
  PutText(e.text, int32_t(sizeof e.text), text);
  // An entry starting with '-' is a disabled separator in both the table and the menu.
  e.enabled = e.text[0] != '-';
  ++l.count;
  it->listChanged = true;
  MarkChanged(d, *it);

  // The menu entry mirrors the table entry, so entry k of the menu stays entry k of the table.
  ListMenuEntry m;
  SetMenuEntry(m, EntryText(e));
  m.enabled = !m.separator;
  l.menu->entries.push_back(m);
}

void ChangeListText_ModDialogUt(DialogRecord& d, int32_t i, int32_t j, StrIn text) {
  DialogItem* it = ItemOf(d, i);
  if (!IsList(it) || j < 1) return;
  ListPart& l = it->part.list;
  std::string shown = ToStd(text);
  if (l.table && j <= l.count) {
    PutText(l.table[j - 1].text, int32_t(sizeof l.table[j - 1].text), text);
    // When the table holds the entry, the menu shows the text as stored there, cut to the entry
    // array.
    shown = EntryText(l.table[j - 1]);
  }
  if (l.menu && j <= int32_t(l.menu->entries.size())) {
    ListMenuEntry& m = l.menu->entries[size_t(j - 1)];
    m.text = shown.empty() ? " " : shown;
    // A changed entry is not shown as a separator, even when its text starts with '-'.
    m.separator = false;
  }
  it->listChanged = true;
  MarkChanged(d, *it);
}

void EnableItemInList_ModDialogUt(DialogRecord& d, int32_t i, int32_t j, bool on) {
  DialogItem* it = ItemOf(d, i);
  if (!IsList(it) || j < 1) return;
  ListPart& l = it->part.list;
  // Table and menu are set separately; an index beyond either is ignored for that one.
  if (l.table && j <= l.count) l.table[j - 1].enabled = on;
  if (l.menu && j <= int32_t(l.menu->entries.size())) l.menu->entries[size_t(j - 1)].enabled = on;
}

bool ItemEnabled_ModDialogUt(DialogRecord& d, int32_t i, int32_t j) {
  DialogItem* it = ItemOf(d, i);
  if (!IsList(it) || j < 1) return false;
  const ListPart& l = it->part.list;
  // The table decides when present; an index beyond its count is disabled.
  if (l.table) return j <= l.count && l.table[j - 1].enabled;
  if (l.menu && j <= int32_t(l.menu->entries.size())) return l.menu->entries[size_t(j - 1)].enabled;
  return false;
}

void RemoveItemFromList_ModDialogUt(DialogRecord& d, int32_t i, int32_t j) {
  DialogItem* it = ItemOf(d, i);
  if (!IsList(it) || j < 1 || !it->part.list.menu) return;
  ListPart& l = it->part.list;
  // The index must lie within the menu; otherwise nothing is removed.
  if (j > int32_t(l.menu->entries.size())) return;
  l.menu->entries.erase(l.menu->entries.begin() + (j - 1));
  if (l.table && j <= l.count) {
    // Later entries move up so that entry k of the table stays entry k of
    // the menu.
    std::memmove(&l.table[j - 1], &l.table[j], size_t(l.count - j) * sizeof(ListEntry));
    // The vacated last slot is zeroed so it holds no old text.
    std::memset(&l.table[l.count - 1], 0, sizeof(ListEntry));
  }
  if (l.count > 0) --l.count;
  it->listChanged = true;
  MarkChanged(d, *it);
}

void GetListText_ModDialogUt(DialogRecord& d, int32_t i, int32_t j, StrOut text) {
  // Cleared first, so every failed lookup returns an empty text.
  Clear_Strings(text);
  DialogItem* it = ItemOf(d, i);
  if (!IsList(it) || j < 1) return;
  const ListPart& l = it->part.list;
  std::string entry;
  if (l.table) {
    if (j > l.count) return;
    entry = EntryText(l.table[j - 1]);
  } else if (l.menu && j <= int32_t(l.menu->entries.size())) {
    entry = l.menu->entries[size_t(j - 1)].text;
  } else {
    return;
  }
  // Leading spaces are removed, the text is cut to the item length and the unit is appended, e.g.
  // entry "  10", length 79 and unit " mm" give "10 mm".
  size_t start = entry.find_first_not_of(' ');
  entry = start == std::string::npos ? std::string() : entry.substr(start);
  if (it->length >= 0 && entry.size() > size_t(it->length)) entry.resize(size_t(it->length));
  Assign_Strings(text, StrIn::C(entry.c_str()));
  Concat_Strings(text, it->unit);
}

// ---- drawing windows, fonts, panes and groups -------------------------------------------------------

void CreateItemWindow_ModDialogUt(DialogRecord& d, int32_t i) {
  DialogItem* it = ItemOf(d, i);
  if (!it || (it->kind != Offscreen_ItemKind && it->kind != GWindow_ItemKind)) return;
  WindowPart& w = it->part.window;
  // Old windows are removed first, so a repeated call, as from RepositionItem_ModDialogUt,
  // replaces them.
  if (w.offscreen) RemoveWindow_Graphics(w.offscreen);
  if (w.graphics) RemoveWindow_Graphics(w.graphics);
  w.offscreen = nullptr;
  w.graphics = nullptr;
  if (d.window) {
    w.graphics = CreateWindowInt_Graphics(d.window, it->rect.left, it->rect.top, it->rect.right, it->rect.bottom);
  }
  // Without a dialog window or a created window the item becomes undefined.
  if (!w.graphics) {
    it->defined = false;
    return;
  }
  // The offscreen window is made on top of the item window and only for the offscreen kind.
  if (it->kind == Offscreen_ItemKind) w.offscreen = CreateOffscreenWindow_FastGraph(w.graphics);
  // Both windows get a black background when the item is inverted, else white, and the item's
  // font.
  RGBColour back = it->inverted ? kBlack : kWhite;
  for (GraphicsWindow* g : {w.graphics, w.offscreen}) {
    if (!g) continue;
    SetRGBBackColor_Graphics(g, back);
    SetFont_ModDialogUt(g, it->font, it->size, it->style);
  }
}

void SetFont_ModDialogUt(GraphicsWindow* window, int16_t font, int16_t size, uint8_t style) {
  // The size is scaled by the font factor and rounded, e.g. size 12 with factor 1.5 gives 18.
  SetFont_Graphics(window, font, int32_t(std::lround(size * FontFactor_MacEnv)), style);
}

void SetPaneOwner_ModDialogUt(DialogRecord& d, int16_t pane, int32_t i) {
  DialogItem* it = ItemOf(d, i);
  // Owners are set only while the dialog is open.
  if (d.open && it) it->paneNumber = pane;
}

void SetGroupOwner_ModDialogUt(DialogRecord& d, int16_t group, int32_t i) {
  DialogItem* it = ItemOf(d, i);
  if (d.open && it) it->groupNumber = group;
}

void SetPaneRange_ModDialogUt(DialogRecord& d, int16_t pane, int32_t first, int32_t last) {
  // The range is clamped to 1..itemCount; each item in it gets the pane as both pane and group
  // owner.
  last = std::min<int32_t>(last, d.itemCount);
  for (int32_t k = std::max<int32_t>(first, 1); k <= last; ++k) {
    if (DialogItem* it = ItemOf(d, k)) {
      it->paneOwner = pane;
      it->groupOwner = pane;
    }
  }
}

void SetGroupRange_ModDialogUt(DialogRecord& d, int16_t group, int32_t first, int32_t last) {
  last = std::min<int32_t>(last, d.itemCount);
  for (int32_t k = std::max<int32_t>(first, 1); k <= last; ++k) {
    // Unlike the pane range, only the group owner is set.
    if (DialogItem* it = ItemOf(d, k)) it->groupOwner = group;
  }
}

// ---- values ---------------------------------------------------------------------------------------------

double ItemValueAsReal_ModDialogUt(const DialogItem& it) {
  // Reads the bound variable by value type through memcpy, so it may be unaligned; String, Set16
  // and other types read as 0.
  switch (it.valueType) {
    case LongReal_ValueType: {
      double v;
      std::memcpy(&v, it.value, sizeof v);
      return v;
    }
    case Real_ValueType: {
      float v;
      std::memcpy(&v, it.value, sizeof v);
      return v;
    }
    case LongInt_ValueType: {
      int32_t v;
      std::memcpy(&v, it.value, sizeof v);
      return v;
    }
    case ShortInt_ValueType: {
      int16_t v;
      std::memcpy(&v, it.value, sizeof v);
      return v;
    }
    case Boolean_ValueType:
      // Only the byte value 1 counts as TRUE.
      return *static_cast<const uint8_t*>(it.value) == 1 ? 1.0 : 0.0;
    case Byte_ValueType:
      return *static_cast<const uint8_t*>(it.value);
    default:
      return 0.0;
  }
}

int64_t RoundLimited_ModDialogUt(double x, int64_t lo, int64_t hi) {
  // NaN gives 0; otherwise the value is rounded half away from zero and clamped, e.g. 3e9 with
  // int32 limits gives 2147483647 and -2.5 gives -3.
  if (std::isnan(x)) return 0;
  double r = std::round(x);
  if (r <= double(lo)) return lo;
  if (r >= double(hi)) return hi;
  return int64_t(r);
}

void SetItemValueFromReal_ModDialogUt(DialogItem& it, double x, bool writeBooleans) {
  // Writes by value type; String, Set16 and other types are left unchanged.
  switch (it.valueType) {
    case LongReal_ValueType:
      std::memcpy(it.value, &x, sizeof x);
      break;
    case Real_ValueType: {
      float v = float(x);
      std::memcpy(it.value, &v, sizeof v);
      break;
    }
    case LongInt_ValueType: {
      int32_t v = int32_t(RoundLimited_ModDialogUt(x, INT32_MIN, INT32_MAX));
      std::memcpy(it.value, &v, sizeof v);
      break;
    }
    case ShortInt_ValueType: {
      int16_t v = int16_t(RoundLimited_ModDialogUt(x, INT16_MIN, INT16_MAX));
      std::memcpy(it.value, &v, sizeof v);
      break;
    }
    case Boolean_ValueType:
      // A boolean is written only on request, and becomes 1 exactly when x is above 0.
      if (writeBooleans) *static_cast<uint8_t*>(it.value) = x > 0 ? 1 : 0;
      break;
    case Byte_ValueType:
      *static_cast<uint8_t*>(it.value) = uint8_t(RoundLimited_ModDialogUt(x, 0, 255));
      break;
    default:
      break;
  }
}

void CheckOneValue_ModDialogUt(DialogRecord& d, int32_t i) { CheckValue(d, i); }

void CheckAllValues_ModDialogUt(DialogRecord& d) {
  // Every item from the last down to 1; item 0 is not checked.
  for (int32_t k = d.itemCount; k >= 1; --k) CheckValue(d, k);
}

bool CheckNumber_ModDialogUt(StrIn text, double minimum, double maximum, double scale, double& result, bool real,
                             bool alert) {
  double number = 0;
  if (real) {
    // Any result other than -1 from the encoder fails the check.
    if (Engineering_Encode(text, number) != -1) return false;
    // A real the numeric layer does not accept as valid is returned unchanged, without scaling or
    // range check.
    if (!IsValidNumber_LongMath(number)) {
      result = number;
      return true;
    }
  } else {
    int32_t n = 0;
    if (Integer_Encode(text, n) != -1) return false;
    number = n;
  }
  // The text is in scaled units and is divided back, e.g. "500" with scale 1000 gives 0.5; a scale
  // of 0 counts as 1.
  double x = number / (scale != 0 ? scale : 1.0);
  // Out of range: without alert the nearest limit is returned with TRUE, e.g. 1.5 with limits 0..1
  // gives 1; with alert the user sees both limits and result is left unchanged.
  if (x < minimum || x > maximum) {
    if (!alert) {
      result = x < minimum ? minimum : maximum;
      return true;
    }
    std::string lo = real ? FixedText(minimum) : IntegerText(minimum);
    std::string hi = real ? FixedText(maximum) : IntegerText(maximum);
    Alert("Number must be >= " + lo + " and <= " + hi + " !");
    return false;
  }
  result = x;
  return true;
}

// ---- place ---------------------------------------------------------------------------------------------------

void RepositionItem_ModDialogUt(DialogRecord& d, int32_t i, int32_t dx, int32_t dy) {
  DialogItem* it = ItemOf(d, i);
  if (!it || it->kind == NotKnown_ItemKind) return;
  // The item rectangle moves together with the kind's own rectangles; window items are recreated
  // at the new place.
  OffsetRect(it->rect, dx, dy);
  switch (it->kind) {
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
      OffsetRect(it->part.check.mark, dx, dy);
      break;
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
      CreateItemWindow_ModDialogUt(d, i);
      break;
    case Pane_ItemKind:
      OffsetRect(it->part.pane.inner, dx, dy);
      break;
    default:
      break;
  }
  MarkChanged(d, *it);
}

void UpdateWindowPosition_ModDialogUt(DialogRecord& d) {
  if (!d.open || !d.window) return;
  WindowParameters p{};
  GetWindowParameters_ModWindow(d.window, p);
  // A packed dialog, or a window whose left and right are both 0, updates only the packed frame
  // and keeps the frame.
  if (d.packed || (p.left == 0 && p.right == 0)) {
    d.packedFrame = p;
    return;
  }
  // Item 0 holds the window size in local coordinates, e.g. frame left 50, top 100, right 350,
  // bottom 500 gives right 300, bottom 400.
  d.frame = p;
  if (d.items && d.items[0]) {
    DialogRect& r = d.items[0]->rect;
    r.top = 0;
    r.left = 0;
    r.bottom = Clamp16(int32_t(p.bottom) - p.top);
    r.right = Clamp16(int32_t(p.right) - p.left);
  }
}

void GetDialogPosition_ModDialogUt(DialogRecord& d, int32_t& left, int32_t& top, int32_t& width, int32_t& height) {
  // A closed dialog reports all zeros.
  left = top = width = height = 0;
  if (!d.open) return;
  UpdateWindowPosition_ModDialogUt(d);
  DialogRect r{d.frame.top, d.frame.left, d.frame.bottom, d.frame.right};
  int32_t origin = 0;
  // The frame is converted back by the inverse screen factor, so the caller gets the unscaled
  // coordinates.
  if (ScreenFactor_MacEnv != 0) ScaleCoords_ModDialogTools(r, 1.0 / ScreenFactor_MacEnv, origin);
  left = r.left;
  top = r.top;
  width = int32_t(r.right) - r.left;
  height = int32_t(r.bottom) - r.top;
}

void SetMaxZoom_ModDialogUt(DialogRecord& d, int32_t left, int32_t top, int32_t width, int32_t height, bool scale,
                            bool zoomedFirst) {
  if (!d.window || !d.window->descriptor) return;
  WindowRoot* root = d.window->descriptor;
  // A very large rectangle clipped to the main screen gives the screen area.
  WindowParameters screen{-32000, -32000, 32000, 32000, 0, 12};
  ClipToMainScreen_ModWindow(screen);
  // The default zoom rectangle is inset from the screen, e.g. 0,0,1920,1080 gives 4,17,1916,1074.
  PRect r = MakeRect_PTypes(screen.left + 4, screen.top + 17, screen.right - 4, screen.bottom - 6);
  if (scale) {
    left = int32_t(std::lround(left * ScreenFactor_MacEnv));
    top = int32_t(std::lround(top * ScreenFactor_MacEnv));
    width = int32_t(std::lround(width * ScreenFactor_MacEnv));
    height = int32_t(std::lround(height * ScreenFactor_MacEnv));
  }
  // A zero left or top, and a width or height of 0 or less, keep the default side.
  if (left != 0) r.left = left;
  if (top != 0) r.top = top;
  if (width > 0) r.right = r.left + width;
  if (height > 0) r.bottom = r.top + height;
  // The user rectangle is the current frame.
  root->userRect = MakeRect_PTypes(d.frame.left, d.frame.top, d.frame.right, d.frame.bottom);
  root->zoomRect = r;
  root->zoomRectsSet = true;
  root->zoomed = zoomedFirst;
  // When the window starts zoomed, the two rectangles trade places.
  if (zoomedFirst) std::swap(root->userRect, root->zoomRect);
}

// ---- small helpers ------------------------------------------------------------------------------------

int16_t DefaultLineSpacing_ModDialogUt(int16_t size) { return int16_t(int32_t(size) * 13 / 10); }

int32_t CopyString_ModDialogUt(StrIn src, StrOut dst, int32_t a, int32_t b) {
  // Copies the first min(a,b)-1 characters, bounded by the source length and dst.high, e.g. a 5, b
  // 9 and "abcdefgh" give "abcd" and return 4.
  int32_t n = std::min({a, b}) - 1;
  n = std::min({n, Len(src), dst.high});
  if (n < 0) n = 0;
  // A destination with negative high is not written at all.
  if (dst.high < 0) return 0;
  // memmove allows source and destination to overlap.
  std::memmove(dst.s, src.s, size_t(n));
  dst.s[n] = 0;
  return n;
}

void* LowByteAdr_ModDialogUt(void* address, int32_t sizeMinus1) {
  // On a big-endian machine the least significant byte is the last one, e.g. a 4-byte value at A
  // has it at A+3; on a little-endian machine it is at the address itself.
  if (IsLittleEndian() || !address) return address;
  return static_cast<char*>(address) + sizeMinus1;
}

// ---- key names ----------------------------------------------------------------------------------------

bool KeyToString_ModDialogUt(KeyKind kind, uint8_t character, uint8_t modifiers, StrOut text) {
  Clear_Strings(text);
  // Only kinds strictly between Consumed and Mouse have names; others give an empty text and
  // FALSE.
  if (kind <= Consumed_KeyKind || kind >= Mouse_KeyKind) return false;
  std::string s;
  // Shift is not named for a capital letter, as the letter already shows it, e.g. shift-command
  // 'S' gives "com-S" but shift-command 's' gives "sh-com-s".
  bool capitalLetter = kind == Character_KeyKind && character >= 'A' && character <= 'Z';
  if ((modifiers & Shift_Modifier) && !capitalLetter) s += "sh-";
  if (modifiers & Command_Modifier) s += "com-";
  if (modifiers & CapsLock_Modifier) s += "cap-";
  if (modifiers & Option_Modifier) s += "op-";
  if (modifiers & Control_Modifier) s += "ctr-";
  if (kind == Character_KeyKind) {
    if (character == 13) {
      s += "return";
    } else if (character == 27) {
      s += "esc";
    } else if (character == 32) {
      s += "space";
    } else if (character >= 1 && character <= 31) {
      // A control character is named as ctr- and a letter, e.g. 1 gives "ctr-A"; the prefix is not
      // repeated when control is already among the modifiers.
      if (!(modifiers & Control_Modifier)) s += "ctr-";
      s += char(character + 64);
    } else if (character != 0) {
      s += char(character);
    }
  } else {
    static const char* const kNames[] = {
        "up",    "down", "left", "right", "",      "",      "",     "",     "",     "",     "",    "",
        "",      "",     "enter", "nu -", "nu +",  "nu .",  "clear", "nu =", "nu /", "nu *"};
    // Keypad digits give "nu 0" to "nu 9" and function keys "F1" to "F15"; other kinds up to
    // NumericMultiply are looked up from CursorUp, the rest from Home.
    if (kind >= Numeric0_KeyKind && kind <= Numeric0_KeyKind + 9) {
      s += "nu ";
      s += char('0' + (kind - Numeric0_KeyKind));
    } else if (kind >= F1_KeyKind && kind <= F1_KeyKind + 14) {
      s += "F" + std::to_string(kind - F1_KeyKind + 1);
    } else if (kind <= NumericMultiply_KeyKind) {
      s += kNames[kind - CursorUp_KeyKind];
    } else {
      static const char* const kFar[] = {"home", "end", "p-up", "p-down", "help", "ins", "backspace", "delete"};
      s += kFar[kind - Home_KeyKind];
    }
  }
  Assign_Strings(text, StrIn::C(s.c_str()));
  return true;
}
