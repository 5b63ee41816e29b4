/*
 * Implements modal dialogs drawn in screen windows. Layouts are stored by id, and a dialog built
 * from one holds numbered items: static text, edit fields, buttons, check boxes, radio buttons,
 * lists and user items. ModalDialog_PModal turns mouse and key events, queued scripted answers or
 * an automatic answer into the number of the item hit. Every public call first checks the dialog
 * against the live list and its window's id, so a disposed dialog or a freed window gives neutral
 * results. Setters change a PModalItem and then redraw the whole dialog. Each session start keeps
 * a PModalRecord of what was shown, and the loop appends each returned item to it.
 */
#include "platform/PModal.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PDraw.h"
#include "platform/PModalWheel.h"
#include "platform/PScreen.h"

// One item of a dialog: the spec taken from its layout, plus the live state that setters, keys and
// clicks change.
struct PModalItem {
  PDialogItemSpec def;
  std::string text;
  // Drawn as the mark of a check box or radio button when non-zero; clicks here never change it.
  int16_t value = 0;
  // A value of 255 makes the item unhittable and draws it grey.
  int16_t hilite = 0;
  // True only while a button is held under the mouse, so that Draw shows it inverted.
  bool pressed = false;
  // SetSelection keeps selStart <= selEnd, both within 0..text size; equal ends mean an insertion
  // point.
  int32_t selStart = 0;
  int32_t selEnd = 0;
  int32_t scroll = 0;  // edit: pixels (one line) or first line; list: first row
  std::vector<std::string> entries;
  // Index of the selected list row, or -1 for none.
  int32_t selected = -1;
  // Called by DrawItem to draw a user item; a null procedure draws nothing.
  UserItemProc_PModal userProc = nullptr;
};

// A dialog made by Make and listed in live until DisposeDialog_PModal deletes it. The item numbers
// it holds count from 1, with 0 meaning none.
struct PDialog {
  PWindow* window = nullptr;
  // The window's number: a screen set up anew frees the window, and a later
  // window may be given the same address; only the number tells them apart.
  int32_t windowId = 0;
  PPort* port = nullptr;
  int16_t id = 0;
  std::string name;
  std::vector<PModalItem> items;
  int16_t defaultItem = 0;
  int16_t cancelItem = 0;
  int16_t focus = 0;
  // Reset by ShowDialog_PModal; the next ModalDialog_PModal call then draws, presents, records and
  // calls Shown_PModal, once.
  bool sessionStarted = false;
  // Counts AutoAnswer calls since the dialog was last shown; it picks default versus cancel.
  int32_t autoAnswers = 0;
  // Serial of this dialog's latest record. Serials start at 1, so the initial 0 matches no record.
  uint64_t recordSerial = 0;
  // Cleared on every loop pass, so it is true only for the click that the loop has just returned.
  bool doubleClick = false;
  // The last click's item, list row (-1 when not a list) and tick, compared by the next click.
  // Setting lastClickItem to 0 keeps the next click from counting as a double click.
  uint32_t lastClickTick = 0;
  int16_t lastClickItem = 0;
  int32_t lastClickRow = -1;
};

// Replaceable hook used for every refusal beep here; it starts as the backend's beep.
BeepProc_PModal Beep_PModal = Beep_PBackend;
// Called once per session, after the first draw and the record, when set.
std::function<void(PDialog*)> Shown_PModal;

namespace {

constexpr int16_t kFont = 0;
constexpr int16_t kSize = 12;
// Width of a list's scroll bar; also the height of its arrow boxes and of its thumb.
constexpr int32_t kScrollBar = 15;
// Beyond this many records, the oldest is dropped.
constexpr size_t kRecordsKept = 200;

// Keyed by layout id; setting a layout with an id already present replaces it.
std::map<int16_t, PDialogLayout> layouts;
// Dialogs made and not yet disposed. A pointer is checked by its value, so a deleted dialog is
// never dereferenced here.
std::vector<PDialog*> live;
// Texts for ^0..^3 in static texts, each cut to 255 characters by ParamText_PModal.
std::string params[4];
// Clipboard shared by all dialogs: filled by copy, cut and SetTextScrap_PModal, and read by paste.
std::string textScrap;
// First-in, first-out queue; the loop takes one answer only when no event arrived.
std::deque<PScriptedAnswer> answers;
// Parallel to recordSerials: the same index holds a record and its serial, and both are trimmed
// and cleared together.
std::vector<PModalRecord> records;
std::vector<uint64_t> recordSerials;
// Serial for the next record; it only grows, so each dialog can find its own latest record even
// after trimming.
uint64_t nextSerial = 1;

// A null pointer counts as not registered.
bool Registered(const PDialog* d) { return d && std::find(live.begin(), live.end(), d) != live.end(); }
// The window must still exist and carry the id read at creation, because a new window can reuse
// the address.
bool OwnWindow(const PDialog* d) {
  return IsWindow_PScreen(d->window) && WindowId_PScreen(d->window) == d->windowId;
}

// Registered is tested first, so a dialog that is no longer listed is never read.
bool Alive(const PDialog* d) { return Registered(d) && OwnWindow(d); }

// Maps a 1-based item number to its item. It returns nullptr for a dead dialog or a number out of
// range, and every getter and setter then does nothing or returns a default.
PModalItem* Item(PDialog* d, int16_t item) {
  if (!Alive(d) || item < 1 || item > int16_t(d->items.size())) return nullptr;
  return &d->items[size_t(item - 1)];
}

bool IsControl(int16_t type) {
  return type == Button_PModal || type == CheckBox_PModal || type == RadioButton_PModal;
}

// An item that a click or a key can hit: visible, enabled, not dimmed.
bool Hittable(const PModalItem& it) { return it.def.visible && it.def.enabled && it.hilite != 255; }

// Replaces ^0..^3 with the parameter texts. For example, "Save ^0?" with params[0] "Notes" becomes
// "Save Notes?". A ^ at the end, or one followed by anything other than 0-3, is copied unchanged.
std::string Substitute(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '^' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
      out += params[s[i + 1] - '0'];
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// ---- text metrics and layout --------------------------------------------------

PFontInfo FontInfo() {
  // All measuring uses the fixed font, size and face 0 that TextState also sets, so the measured
  // widths match what is drawn.
  PFontInfo f;
  FontMetrics_PDraw(kFont, kSize, 0, f);
  return f;
}
int32_t LineHeight() {
  PFontInfo f = FontInfo();
  return f.ascent + f.descent + f.leading;
}
int32_t Width(const std::string& t, int32_t start, int32_t end) {
  // An empty or reversed range measures 0 without calling the drawing layer.
  if (end <= start) return 0;
  return MeasureText_PDraw(kFont, kSize, 0, t.data() + start, end - start);
}
bool IsBreak(char c) { return c == 13 || c == 10; }

struct LineRange {
  int32_t start;
  int32_t end;  // the characters drawn: start..end-1 (a line break is not drawn)
};

// Lines of a text: broken at CR and LF, and with wrap also between words
// (a word wider than the width is broken between characters).
std::vector<LineRange> LayOut(const std::string& t, int32_t width, bool wrap) {
  // Works one paragraph at a time; a paragraph ends at a break character or at the end of the
  // text.
  std::vector<LineRange> lines;
  int32_t n = int32_t(t.size());
  int32_t p = 0;
  for (;;) {
    int32_t pe = p;
    while (pe < n && !IsBreak(t[size_t(pe)])) ++pe;
    // With no wrapping, or no positive width, the whole paragraph becomes one line.
    if (!wrap || width <= 0) {
      lines.push_back({p, pe});
    } else {
      int32_t s = p;
      // The do-while runs at least once, so an empty paragraph still yields an empty line {p, p}.
      do {
        int32_t e = s;
        int32_t lastBreak = -1;
        while (e < pe) {
          int32_t next = e + 1;
          // A character that would overflow ends the line, but at least one character is always
          // taken (e > s), so even a character wider than the field makes progress.
          if (Width(t, s, next) > width && e > s) break;
          // Remembers the position just after the last space seen, as the preferred place to
          // break.
          if (t[size_t(e)] == ' ') lastBreak = next;
          e = next;
        }
        // The line is cut after that space, so the space stays at the end of the line. Example:
        // for "ab cd" where only "ab c" fits, e stops at 4 and lastBreak is 3, so the line is
        // {0,3} and "cd" starts the next one.
        if (e < pe && lastBreak > s) e = lastBreak;
        lines.push_back({s, e});
        s = e;
      } while (s < pe);
      if (p == pe && (lines.empty() || lines.back().start != p)) lines.push_back({p, p});
    }
    if (pe >= n) break;
    // Skips the break character itself; it belongs to no line.
    p = pe + 1;
    // Text that ends in a break gets a final empty line, so an insertion point after the break has
    // a line to sit on.
    if (p == n) {
      lines.push_back({p, p});
      break;
    }
  }
  if (lines.empty()) lines.push_back({0, 0});
  return lines;
}

// The line that holds the insertion point at index i (an index at the end of
// a wrapped line belongs to the next line).
int32_t LineOf(const std::vector<LineRange>& lines, int32_t i) {
  for (size_t k = 0; k < lines.size(); ++k) {
    bool last = k + 1 == lines.size();
    if (i >= lines[k].start && (i < lines[k].end || (i == lines[k].end && (last || lines[k + 1].start > i))))
      return int32_t(k);
  }
  // Reached only when i lies past every line; it is then put on the last line.
  return int32_t(lines.size()) - 1;
}

// The index nearest to x (pixels from the line's start) within a line.
int32_t IndexAt(const std::string& t, const LineRange& line, int32_t x) {
  // Returns the character whose middle lies right of x. Example: with characters 10 px wide and x
  // = 14, the first test compares 14 < 5 and the second 14 < 15, so the result is index start+1.
  int32_t prev = 0;
  for (int32_t j = line.start; j < line.end; ++j) {
    int32_t w = Width(t, line.start, j + 1);
    if (x < (prev + w) / 2) return j;
    prev = w;
  }
  return line.end;
}

// ---- edit fields ----------------------------------------------------------------

bool Wraps(const PModalItem& it) { return it.def.multiLine; }
// Edit fields lay out text in this width minus 2, because text is drawn from 1 pixel inside the
// left edge.
int32_t FieldWidth(const PModalItem& it) { return it.def.rect.right - it.def.rect.left; }
// Number of whole lines that fit the height, at least 1.
int32_t FieldLines(const PModalItem& it) {
  return std::max<int32_t>(1, (it.def.rect.bottom - it.def.rect.top) / std::max<int32_t>(1, LineHeight()));
}

// Scrolls the field so that the insertion point (the selection's end) shows.
void ShowCaret(PModalItem& it) {
  // For wrapped fields scroll counts lines; for one-line fields it counts pixels. DrawEdit and
  // ClickEdit read it the same way.
  int32_t caret = it.selEnd;
  if (Wraps(it)) {
    std::vector<LineRange> lines = LayOut(it.text, FieldWidth(it) - 2, true);
    int32_t line = LineOf(lines, caret);
    int32_t shown = FieldLines(it);
    if (line < it.scroll) it.scroll = line;
    if (line >= it.scroll + shown) it.scroll = line - shown + 1;
    // Keeps the first shown line inside the text's lines.
    it.scroll = std::clamp<int32_t>(it.scroll, 0, std::max<int32_t>(0, int32_t(lines.size()) - 1));
  } else {
    int32_t x = Width(it.text, 0, caret);
    int32_t w = FieldWidth(it) - 2;
    // Caret past the right edge: scroll just far enough to put it at the edge.
    if (x - it.scroll > w) it.scroll = x - w;
    // Caret left of the view: put it a third of the width in. Example: w 90, x 100, scroll 200
    // gives scroll 70 and the caret at 30 px.
    if (x < it.scroll) it.scroll = std::max<int32_t>(0, x - w / 3);
    // Text that fits entirely is never scrolled.
    if (Width(it.text, 0, int32_t(it.text.size())) <= w) it.scroll = 0;
  }
}

// Clamps both ends to the text and orders them. For example, (7, 2) on 5 characters becomes 2..5.
// Tab passes 32767 to select all.
void SetSelection(PModalItem& it, int32_t start, int32_t end) {
  int32_t n = int32_t(it.text.size());
  start = std::clamp<int32_t>(start, 0, n);
  end = std::clamp<int32_t>(end, 0, n);
  it.selStart = std::min(start, end);
  it.selEnd = std::max(start, end);
  ShowCaret(it);
}

// Replaces the selection by text; FALSE (nothing changed) when the result
// would be longer than the field holds.
bool ReplaceSelection(PModalItem& it, const std::string& text) {
  // keep counts the characters outside the selection. Example: capacity 10, text 8 with 2
  // selected, inserting 5 gives 6+5 = 11 > 10, so the text is left unchanged.
  int32_t keep = int32_t(it.text.size()) - (it.selEnd - it.selStart);
  if (keep + int32_t(text.size()) > it.def.capacity) return false;
  it.text.replace(size_t(it.selStart), size_t(it.selEnd - it.selStart), text);
  // The insertion point goes after the inserted text.
  it.selStart += int32_t(text.size());
  it.selEnd = it.selStart;
  ShowCaret(it);
  return true;
}

// A one-line field jumps to its start (delta < 0) or its end. A wrapped field keeps the pixel
// column and moves to the nearest index on the target line.
void MoveVertically(PModalItem& it, int32_t delta) {
  if (!Wraps(it)) {
    int32_t to = delta < 0 ? 0 : int32_t(it.text.size());
    SetSelection(it, to, to);
    return;
  }
  std::vector<LineRange> lines = LayOut(it.text, FieldWidth(it) - 2, true);
  // Going up starts from the selection's start; going down starts from its end.
  int32_t caret = delta < 0 ? it.selStart : it.selEnd;
  int32_t line = LineOf(lines, caret);
  int32_t x = Width(it.text, lines[size_t(line)].start, caret);
  int32_t target = line + delta;
  if (target < 0) {
    // Moving past the first line goes to index 0; moving past the last line goes to the end of the
    // text.
    SetSelection(it, 0, 0);
  } else if (target >= int32_t(lines.size())) {
    SetSelection(it, int32_t(it.text.size()), int32_t(it.text.size()));
  } else {
    int32_t i = IndexAt(it.text, lines[size_t(target)], x);
    SetSelection(it, i, i);
  }
}

// With a selection, left and right collapse it to its near edge. Otherwise they move one
// character, and SetSelection stops them at either end.
void EditKey(PModalItem& it, uint8_t c, uint8_t keyCode) {
  bool hasSelection = it.selStart != it.selEnd;
  if (c == 28) {  // left
    int32_t to = hasSelection ? it.selStart : it.selStart - 1;
    SetSelection(it, to, to);
  } else if (c == 29) {  // right
    int32_t to = hasSelection ? it.selEnd : it.selEnd + 1;
    SetSelection(it, to, to);
  } else if (c == 30) {
    MoveVertically(it, -1);
  } else if (c == 31) {
    MoveVertically(it, 1);
  } else if (c == 1) {  // home
    SetSelection(it, 0, 0);
  } else if (c == 4) {  // end
    SetSelection(it, int32_t(it.text.size()), int32_t(it.text.size()));
  } else if (c == 8) {  // backspace
    // Backspace widens an empty selection one character to the left, then deletes it; at index 0
    // nothing is removed.
    if (!hasSelection && it.selStart > 0) it.selStart--;
    ReplaceSelection(it, "");
  } else if (c == 127 || keyCode == KeyForwardDelete_PEvents) {
    // Forward delete widens an empty selection one character to the right, then deletes it.
    if (!hasSelection && it.selEnd < int32_t(it.text.size())) it.selEnd++;
    ReplaceSelection(it, "");
  } else if (c == 13) {
    // Return is inserted only in multi-line fields; HandleKey passes 13 here only when there is no
    // valid default item.
    if (Wraps(it) && !ReplaceSelection(it, std::string(1, char(13)))) Beep_PModal();
  } else if (c >= 32) {
    // Other characters below 32 are ignored; printable ones beep when the field is full.
    if (!ReplaceSelection(it, std::string(1, char(c)))) Beep_PModal();
  }
}

// ---- drawing -----------------------------------------------------------------------

const RGBColour kBlack{0, 0, 0};
const RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColour kGrey{0x8888, 0x8888, 0x8888};

// Called before and after each item, so one item's colour, pen or mode cannot carry into the next.
void TextState() {
  TextFont_PDraw(kFont);
  TextSize_PDraw(kSize);
  TextFace_PDraw(0);
  TextMode_PDraw(SrcOr_PDraw);
  RGBForeColor_PDraw(kBlack);
  RGBBackColor_PDraw(kWhite);
  PenNormal_PDraw();
}

// Clips to the item's rect cut to the port, so nothing drawn spills outside the window.
void ClipTo(PDialog* d, const PRect& r) {
  PRect c;
  SectRect_PTypes(r, GetPortBounds_PDraw(d->port), c);
  ClipRect_PDraw(c);
}
void Unclip(PDialog* d) { ClipRect_PDraw(GetPortBounds_PDraw(d->port)); }

// Always wraps to the item's width, and stops at the first line that starts below the rect.
void DrawStatic(PDialog* d, const PModalItem& it) {
  std::string t = Substitute(it.text);
  const PRect& r = it.def.rect;
  PFontInfo f = FontInfo();
  int32_t lh = f.ascent + f.descent + f.leading;
  ClipTo(d, r);
  int32_t y = r.top + f.ascent;
  for (const LineRange& line : LayOut(t, r.right - r.left, true)) {
    if (y - f.ascent >= r.bottom) break;
    if (line.end > line.start) {
      MoveTo_PDraw(r.left, y);
      DrawText_PDraw(t.data() + line.start, line.end - line.start);
    }
    y += lh;
  }
  Unclip(d);
}

// The title is centred, drawn grey when hilite is 255, and clipped to the rect. A pressed button
// is inverted 1 pixel inside. The default item gets a 3-pixel frame drawn 4 pixels outside its
// rect.
void DrawButton(PDialog* d, int16_t number, const PModalItem& it) {
  const PRect& r = it.def.rect;
  EraseRoundRect_PDraw(r, 12, 12);
  FrameRoundRect_PDraw(r, 12, 12);
  PFontInfo f = FontInfo();
  int32_t w = Width(it.text, 0, int32_t(it.text.size()));
  int32_t x = r.left + (r.right - r.left - w) / 2;
  // Places the baseline so the ascent and descent are centred vertically.
  int32_t y = r.top + (r.bottom - r.top - (f.ascent + f.descent)) / 2 + f.ascent;
  ClipTo(d, r);
  if (it.hilite == 255) RGBForeColor_PDraw(kGrey);
  MoveTo_PDraw(x, y);
  DrawText_PDraw(it.text.data(), int32_t(it.text.size()));
  RGBForeColor_PDraw(kBlack);
  Unclip(d);
  if (it.pressed) InvertRoundRect_PDraw(InsetRect_PTypes(r, 1, 1), 10, 10);
  if (number == d->defaultItem) {
    PenSize_PDraw(3, 3);
    FrameRoundRect_PDraw(InsetRect_PTypes(r, -4, -4), 16, 16);
    PenNormal_PDraw();
  }
}

// A 12-pixel box, centred vertically at the left, holds an X for a set check box or a dot inset 3
// pixels for a set radio button. The label starts 18 pixels from the left.
void DrawMark(const PModalItem& it) {
  const PRect& r = it.def.rect;
  int32_t top = r.top + (r.bottom - r.top - 12) / 2;
  PRect box = MakeRect_PTypes(r.left, top, r.left + 12, top + 12);
  EraseRect_PDraw(r);
  if (it.hilite == 255) RGBForeColor_PDraw(kGrey);
  if (it.def.type == CheckBox_PModal) {
    FrameRect_PDraw(box);
    if (it.value) {
      MoveTo_PDraw(box.left + 2, box.top + 2);
      LineTo_PDraw(box.right - 3, box.bottom - 3);
      MoveTo_PDraw(box.right - 3, box.top + 2);
      LineTo_PDraw(box.left + 2, box.bottom - 3);
    }
  } else {
    FrameOval_PDraw(box);
    if (it.value) PaintOval_PDraw(InsetRect_PTypes(box, 3, 3));
  }
  PFontInfo f = FontInfo();
  MoveTo_PDraw(r.left + 18, r.top + (r.bottom - r.top - (f.ascent + f.descent)) / 2 + f.ascent);
  DrawText_PDraw(it.text.data(), int32_t(it.text.size()));
  RGBForeColor_PDraw(kBlack);
}

// Erases 2 pixels and frames 3 pixels outside the rect, so the border lies outside the text area.
void DrawEdit(PDialog* d, int16_t number, const PModalItem& it) {
  const PRect& r = it.def.rect;
  EraseRect_PDraw(InsetRect_PTypes(r, -2, -2));
  FrameRect_PDraw(InsetRect_PTypes(r, -3, -3));
  bool focused = number == d->focus;
  PFontInfo f = FontInfo();
  int32_t lh = f.ascent + f.descent + f.leading;
  std::vector<LineRange> lines = LayOut(it.text, r.right - r.left - 2, Wraps(it));
  // A wrapped field starts at line scroll; a one-line field shifts its only line left by scroll
  // pixels.
  int32_t first = Wraps(it) ? it.scroll : 0;
  int32_t dx = Wraps(it) ? 0 : -it.scroll;
  // A one-line field taller than its line shows the line centred.
  const int32_t pad = Wraps(it) ? 0 : std::max(0, (r.bottom - r.top - lh) / 2);
  ClipTo(d, r);
  for (int32_t k = first; k < int32_t(lines.size()); ++k) {
    int32_t top = r.top + pad + (k - first) * lh;
    if (top >= r.bottom) break;
    const LineRange& line = lines[size_t(k)];
    int32_t x0 = r.left + 1 + dx;
    // The selection is painted only in the focused field.
    if (focused && it.selStart != it.selEnd) {
      int32_t s = std::max(it.selStart, line.start);
      int32_t e = std::min(it.selEnd, line.end);
      // When the selection runs past this line onto a later one, the highlight extends to the
      // field's right edge to show the line's end as selected.
      bool breakSelected = it.selEnd > line.end && it.selStart <= line.end && k + 1 < int32_t(lines.size());
      if (s < e || breakSelected) {
        int32_t a = x0 + Width(it.text, line.start, std::max(s, line.start));
        int32_t b = breakSelected ? r.right : x0 + Width(it.text, line.start, std::max(e, s));
        RGBForeColor_PDraw(HiliteColour_PScreen());
        PaintRect_PDraw(MakeRect_PTypes(a, top, b, top + lh));
        RGBForeColor_PDraw(kBlack);
      }
    }
    if (line.end > line.start) {
      MoveTo_PDraw(x0, top + f.ascent);
      DrawText_PDraw(it.text.data() + line.start, line.end - line.start);
    }
    // The caret is drawn only for an empty selection in the focused field, on the line LineOf
    // picks, so an index at a wrap point shows on the next line.
    if (focused && it.selStart == it.selEnd && LineOf(lines, it.selEnd) == k) {
      int32_t x = x0 + Width(it.text, line.start, it.selEnd);
      MoveTo_PDraw(x, top);
      LineTo_PDraw(x, top + lh - 1);
    }
  }
  Unclip(d);
}

// Rows that fit whole, at least 1; scrolling limits use this count.
int32_t ListRows(const PModalItem& it) {
  return std::max<int32_t>(1, (it.def.rect.bottom - it.def.rect.top) / std::max<int32_t>(1, LineHeight()));
}
PRect ListBar(const PModalItem& it) {
  const PRect& r = it.def.rect;
  return MakeRect_PTypes(r.right - kScrollBar, r.top, r.right, r.bottom);
}

// Rows are clipped to the area left of the scroll bar, and the selected row is painted in the
// highlight colour.
void DrawList(PDialog* d, const PModalItem& it) {
  const PRect& r = it.def.rect;
  EraseRect_PDraw(r);
  FrameRect_PDraw(InsetRect_PTypes(r, -1, -1));
  PFontInfo f = FontInfo();
  int32_t lh = f.ascent + f.descent + f.leading;
  PRect rows = MakeRect_PTypes(r.left, r.top, r.right - kScrollBar, r.bottom);
  ClipTo(d, rows);
  for (int32_t k = it.scroll; k < int32_t(it.entries.size()); ++k) {
    int32_t top = r.top + (k - it.scroll) * lh;
    if (top >= r.bottom) break;
    if (k == it.selected) {
      RGBForeColor_PDraw(HiliteColour_PScreen());
      PaintRect_PDraw(MakeRect_PTypes(rows.left, top, rows.right, top + lh));
      RGBForeColor_PDraw(kBlack);
    }
    const std::string& e = it.entries[size_t(k)];
    MoveTo_PDraw(rows.left + 4, top + f.ascent);
    DrawText_PDraw(e.data(), int32_t(e.size()));
  }
  Unclip(d);
  // The scroll bar: arrows at both ends, the thumb in between.
  PRect bar = ListBar(it);
  FrameRect_PDraw(bar);
  PRect up = MakeRect_PTypes(bar.left, bar.top, bar.right, bar.top + kScrollBar);
  PRect down = MakeRect_PTypes(bar.left, bar.bottom - kScrollBar, bar.right, bar.bottom);
  FrameRect_PDraw(up);
  FrameRect_PDraw(down);
  int32_t cx = (bar.left + bar.right) / 2;
  PaintPoly_PDraw({{cx, up.top + 4}, {cx + 4, up.top + 10}, {cx - 4, up.top + 10}});
  PaintPoly_PDraw({{cx, down.bottom - 4}, {cx + 4, down.bottom - 10}, {cx - 4, down.bottom - 10}});
  int32_t rowsShown = ListRows(it);
  int32_t total = int32_t(it.entries.size());
  // The thumb shows only when entries outnumber rows. Its offset is proportional to scroll: with a
  // 60-pixel track, scroll 2 of a maximum of 4 puts it 30 pixels below the up arrow.
  if (total > rowsShown) {
    int32_t track = (down.top - up.bottom) - kScrollBar;
    int32_t top = up.bottom + int32_t(int64_t(track) * it.scroll / std::max<int32_t>(1, total - rowsShown));
    FillRect_PDraw(MakeRect_PTypes(bar.left + 1, top, bar.right - 1, top + kScrollBar), Gray_PTypes);
  }
}

// number is 1-based and must be in range. Hidden items are skipped.
void DrawItem(PDialog* d, int16_t number) {
  PModalItem& it = d->items[size_t(number - 1)];
  if (!it.def.visible) return;
  TextState();
  switch (it.def.type) {
    case StaticText_PModal: DrawStatic(d, it); break;
    case EditText_PModal: DrawEdit(d, number, it); break;
    case Button_PModal: DrawButton(d, number, it); break;
    case CheckBox_PModal:
    case RadioButton_PModal: DrawMark(it); break;
    case List_PModal: DrawList(d, it); break;
    case UserItem_PModal:
      if (it.userProc) it.userProc(d, number);
      break;
    default: break;
  }
  TextState();
}

// A hidden dialog is drawn when it is shown: the items a caller sets up
// before then (texts, buttons shown or hidden, procedures) cost no drawing.
void Draw(PDialog* d) {
  // Does nothing for a dead or hidden dialog. Otherwise it saves and restores the current port,
  // erases everything, then draws items in number order, so a higher item paints over a lower one.
  if (!Alive(d) || !IsVisible_PScreen(d->window)) return;
  PPort* saved = GetPort_PDraw();
  SetPort_PDraw(d->port);
  TextState();
  Unclip(d);
  EraseRect_PDraw(GetPortBounds_PDraw(d->port));
  for (int16_t k = 1; k <= int16_t(d->items.size()); ++k) DrawItem(d, k);
  // Marks the whole port valid, so no update is pending for what was just drawn.
  ValidRect_PScreen(d->window, GetPortBounds_PDraw(d->port));
  SetPort_PDraw(saved);
}

// ---- the record ------------------------------------------------------------------------

PModalRecord* RecordOf(PDialog* d) {
  // Searches newest first. It returns nullptr once the record has been trimmed or cleared, and
  // NoteHit then adds nothing.
  for (size_t k = recordSerials.size(); k-- > 0;)
    if (recordSerials[k] == d->recordSerial) return &records[k];
  return nullptr;
}

// Only visible items are taken: static texts after ^ substitution, button titles, edit field
// texts, and the entries of the first visible list only.
void Record(PDialog* d) {
  PModalRecord r;
  r.layout = d->id;
  r.name = d->name;
  r.defaultItem = d->defaultItem;
  r.cancelItem = d->cancelItem;
  bool listTaken = false;
  for (const PModalItem& it : d->items) {
    if (!it.def.visible) continue;
    if (it.def.type == StaticText_PModal) r.texts.push_back(Substitute(it.text));
    if (it.def.type == Button_PModal) r.buttons.push_back(it.text);
    if (it.def.type == EditText_PModal) r.fields.push_back(it.text);
    if (it.def.type == List_PModal && !listTaken) {
      r.list = it.entries;
      listTaken = true;
    }
  }
  // At the limit, the oldest record and its serial are dropped together so the two vectors stay
  // parallel.
  if (records.size() >= kRecordsKept) {
    records.erase(records.begin());
    recordSerials.erase(recordSerials.begin());
  }
  // A fresh serial on every session start links the dialog to its newest record.
  d->recordSerial = nextSerial++;
  records.push_back(r);
  recordSerials.push_back(d->recordSerial);
}

void NoteHit(PDialog* d, int16_t hit) {
  if (PModalRecord* r = RecordOf(d)) r->hits.push_back(hit);
}

// ---- events -------------------------------------------------------------------------------

int16_t ItemAt(PDialog* d, PPoint local) {
  // The lowest-numbered visible item under the point wins; 0 means none. Enabled state is checked
  // later by the caller.
  for (int16_t k = 1; k <= int16_t(d->items.size()); ++k) {
    const PModalItem& it = d->items[size_t(k - 1)];
    if (it.def.visible && PtInRect_PTypes(local, it.def.rect)) return k;
  }
  return 0;
}

PPoint ToLocal(PDialog* d, PPoint global) { return GlobalToLocal_PScreen(d->port, global); }

void SetFocus(PDialog* d, int16_t item) {
  if (d->focus == item) return;
  d->focus = item;
}

// Cycles from the item after the focus, wrapping past the end. Example: 5 items with focus 4 tries
// 5, 1, 2, 3, 4. Focus 0 starts at 1. It can return the focus itself when that is the only
// hittable field.
int16_t NextField(PDialog* d) {
  int16_t n = int16_t(d->items.size());
  for (int16_t step = 1; step <= n; ++step) {
    int16_t k = int16_t((d->focus + step - 1) % n + 1);
    const PModalItem& it = d->items[size_t(k - 1)];
    if (it.def.type == EditText_PModal && Hittable(it)) return k;
  }
  return 0;
}

// Clicks into an edit field: the insertion point, or with shift an extended
// selection; dragging selects up to where the button is released.
void ClickEdit(PDialog* d, int16_t number, PPoint local, uint16_t modifiers) {
  PModalItem& it = d->items[size_t(number - 1)];
  bool wasFocus = d->focus == number;
  SetFocus(d, number);
  // Maps a point to a text index. A wrapped field picks the line from the row under the point plus
  // scroll, clamped to the text; a one-line field adds its pixel scroll to x.
  auto indexAt = [&](PPoint p) {
    std::vector<LineRange> lines = LayOut(it.text, FieldWidth(it) - 2, Wraps(it));
    int32_t k = 0;
    if (Wraps(it)) {
      k = it.scroll + (p.v - it.def.rect.top) / std::max<int32_t>(1, LineHeight());
      k = std::clamp<int32_t>(k, 0, int32_t(lines.size()) - 1);
    }
    int32_t x = p.h - (it.def.rect.left + 1) + (Wraps(it) ? 0 : it.scroll);
    return IndexAt(it.text, lines[size_t(k)], x);
  };
  int32_t at = indexAt(local);
  int32_t anchor = at;
  // A shift-click in the already focused field keeps selStart as the anchor. It keeps selEnd
  // instead when the click lands exactly on selStart.
  if ((modifiers & ShiftKey_PEvents) && wasFocus) anchor = it.selStart == at ? it.selEnd : it.selStart;
  PPoint release;
  // Waits for the release; the selection then runs from the anchor to the release point, ordered
  // by SetSelection.
  TrackMouse_PEvents(release);
  SetSelection(it, anchor, indexAt(ToLocal(d, release)));
}

// A click into a list: the arrows scroll by a row, the track by a page, a
// row is selected. TRUE when a row was hit.
bool ClickList(PDialog* d, int16_t number, PPoint local) {
  // A click in the bar moves the view: the top box scrolls up a row, the bottom box scrolls down a
  // row, and the track above or below its middle pages by one view. For example, 5 rows and 20
  // entries give a maximum scroll of 15.
  PModalItem& it = d->items[size_t(number - 1)];
  PRect bar = ListBar(it);
  int32_t rows = ListRows(it);
  int32_t maxScroll = std::max<int32_t>(0, int32_t(it.entries.size()) - rows);
  PPoint release;
  if (PtInRect_PTypes(local, bar)) {
    if (local.v < bar.top + kScrollBar) {
      it.scroll -= 1;
    } else if (local.v >= bar.bottom - kScrollBar) {
      it.scroll += 1;
    } else {
      it.scroll += local.v < (bar.top + bar.bottom) / 2 ? -rows : rows;
    }
    it.scroll = std::clamp<int32_t>(it.scroll, 0, maxScroll);
    d->lastClickItem = 0;  // the rows moved: the next click starts anew
    TrackMouse_PEvents(release);
    return false;
  }
  TrackMouse_PEvents(release);
  // Rows are counted from the list's top plus scroll; a click below the last entry selects
  // nothing.
  int32_t row = it.scroll + (local.v - it.def.rect.top) / std::max<int32_t>(1, LineHeight());
  if (row < 0 || row >= int32_t(it.entries.size())) return false;
  it.selected = row;
  return true;
}

// Returns the item hit, or 0. A click outside this dialog's content beeps and does nothing else.
// An event time of 0 is replaced by the current tick.
int16_t HandleMouseDown(PDialog* d, const PEvent& e) {
  PWindow* w = nullptr;
  int16_t part = FindWindow_PScreen(e.where, w);
  if (w != d->window || part != InContent_PScreen) {
    Beep_PModal();
    return 0;
  }
  PPoint local = ToLocal(d, e.where);
  int16_t number = ItemAt(d, local);
  if (number == 0) return 0;
  PModalItem& it = d->items[size_t(number - 1)];
  uint32_t now = e.when ? e.when : TickCount_PClock();
  int16_t hit = 0;
  int32_t row = -1;
  if (it.def.type == EditText_PModal) {
    if (!Hittable(it)) return 0;
    ClickEdit(d, number, local, e.modifiers);
    hit = number;
  } else if (it.def.type == List_PModal) {
    // The list click is handled first; only then does a list that is not hittable report no hit.
    if (!ClickList(d, number, local) || !Hittable(it)) return 0;
    row = it.selected;
    hit = number;
  } else if (IsControl(it.def.type)) {
    if (!Hittable(it)) return 0;
    // Only buttons show as pressed; check boxes and radio buttons are tracked without drawing.
    it.pressed = it.def.type == Button_PModal;
    Draw(d);
    // On the SDL backend, the pressed look is presented before tracking so it shows while the
    // button is held.
    if (Kind_PBackend() == SDL_PBackend) Present_PBackend();
    PPoint release;
    TrackMouse_PEvents(release);
    it.pressed = false;
    // Releasing outside the item cancels the click.
    if (!PtInRect_PTypes(ToLocal(d, release), it.def.rect)) return 0;
    hit = number;
  } else {
    // Static texts, user items and other types count as hit on release when hittable.
    PPoint release;
    TrackMouse_PEvents(release);
    if (!Hittable(it)) return 0;
    hit = number;
  }
  // A double click is the same item and list row within the system interval; the unsigned
  // subtraction stays correct across tick wrap-around.
  d->doubleClick = hit == d->lastClickItem && row == d->lastClickRow &&
                   now - d->lastClickTick <= DoubleClickTicks_PEvents();
  d->lastClickItem = hit;
  d->lastClickRow = row;
  d->lastClickTick = now;
  return hit;
}

// Item 0 or a negative number is never valid.
bool Valid(PDialog* d, int16_t item) {
  if (item < 1 || item > int16_t(d->items.size())) return false;
  return Hittable(d->items[size_t(item - 1)]);
}

// A filter that returns true decides the key alone: its positive hit is returned, otherwise 0, and
// the key gets no default handling.
int16_t HandleKey(PDialog* d, PEvent& e, FilterProc_PModal filter) {
  if (filter) {
    int16_t hit = 0;
    if (filter(d, e, hit)) return hit > 0 ? hit : 0;
  }
  // The character is in the low byte of message and the key code in the next byte.
  uint8_t c = uint8_t(e.message & 0xFF);
  uint8_t code = uint8_t((e.message >> 8) & 0xFF);
  // With the command key, only "." does anything (it picks a valid cancel item); other
  // combinations are swallowed rather than typed.
  if (e.modifiers & CmdKey_PEvents) {
    if (c == '.' && Valid(d, d->cancelItem)) return d->cancelItem;
    return 0;
  }
  // Return (13) or character 3 picks a valid default item; 27 picks a valid cancel item.
  if ((c == 13 || c == 3) && Valid(d, d->defaultItem)) return d->defaultItem;
  if (c == 27 && Valid(d, d->cancelItem)) return d->cancelItem;
  // Tab moves the focus to the next hittable field and selects all of its text.
  if (c == 9) {
    int16_t next = NextField(d);
    if (next) {
      SetFocus(d, next);
      SetSelection(d->items[size_t(next - 1)], 0, 32767);
    }
    return 0;
  }
  // 3 and 27 that found no valid item are dropped, not typed into the field.
  if (c == 3 || c == 27) return 0;
  // Remaining keys go to the focused field; with focus 0 they are lost.
  if (d->focus > 0) EditKey(d->items[size_t(d->focus - 1)], c, code);
  return 0;
}

int16_t FirstButton(PDialog* d) {
  for (int16_t k = 1; k <= int16_t(d->items.size()); ++k)
    if (IsControl(d->items[size_t(k - 1)].def.type) && Valid(d, k)) return k;
  // With no hittable control, 1 is returned so the caller still gets an item number.
  return 1;
}

// The answer of nobody: the default item the first time, the cancel item
// after that, so that a dialog that refuses its default still ends.
int16_t AutoAnswer(PDialog* d) {
  // Example with default 1 and cancel 2: the first call gives 1 and later calls give 2, so a loop
  // that rejects 1 still ends.
  d->autoAnswers++;
  if (d->autoAnswers == 1 && Valid(d, d->defaultItem)) return d->defaultItem;
  if (Valid(d, d->cancelItem)) return d->cancelItem;
  if (Valid(d, d->defaultItem)) return d->defaultItem;
  return FirstButton(d);
}

int16_t ScriptedAnswer(PDialog* d) {
  // Pops the answer first, so each queued answer is used once, whatever it yields.
  PScriptedAnswer a = answers.front();
  answers.pop_front();
  // Texts go through SetItemText_PModal, so edit fields are cut to capacity and the dialog is
  // redrawn.
  for (const auto& [item, text] : a.texts) SetItemText_PModal(d, item, text);
  if (!a.button.empty()) {
    // The first visible item that is neither static text nor an edit field and whose text equals
    // the title wins.
    for (int16_t k = 1; k <= int16_t(d->items.size()); ++k) {
      const PModalItem& it = d->items[size_t(k - 1)];
      if (it.def.visible && it.def.type != StaticText_PModal && it.def.type != EditText_PModal &&
          it.text == a.button)
        return k;
    }
  }
  // The item number is returned as given, without Valid; with neither a title match nor a number,
  // the automatic answer is used.
  if (a.item > 0) return a.item;
  return AutoAnswer(d);
}

// Periodic work is held off while a modal dialog runs.
struct IdleHold {
  // Holds the idle procedure at construction and puts it back at destruction, on every return path
  // of ModalDialog_PModal.
  IdleProc_PEvents saved = TrackingIdle_PEvents;
  IdleHold() { TrackingIdle_PEvents = nullptr; }
  ~IdleHold() { TrackingIdle_PEvents = saved; }
};

// Answer given for a dialog that is gone. A listed dialog whose window died gives its cancel item,
// else its default; anything else gives 1.
int16_t FallbackItem(const PDialog* d) {
  if (Registered(d)) {
    if (d->cancelItem > 0) return d->cancelItem;
    if (d->defaultItem > 0) return d->defaultItem;
  }
  return 1;
}

PDialog* Make(const PDialogLayout& layout) {
  // The window is centred horizontally and placed a third of the spare height below the menu bar,
  // at least 10 pixels down. Example: screen 768 tall, menu bar 20, height 300 gives (748-300)/3 =
  // 149, so top is 169.
  PRect screen = ScreenRect_PScreen();
  int32_t w = std::max<int32_t>(1, layout.width);
  int32_t h = std::max<int32_t>(1, layout.height);
  int32_t top0 = screen.top + MenuBarHeight_PScreen();
  int32_t left = screen.left + (screen.right - screen.left - w) / 2;
  int32_t top = top0 + std::max<int32_t>(10, (screen.bottom - top0 - h) / 3);
  PDialog* d = new PDialog;
  d->window = NewWindow_PScreen(MakeRect_PTypes(left, top, left + w, top + h), layout.name.c_str(), false,
                                DialogFrame_PScreen, true, false, nullptr);
  // When the window cannot be made, nothing is registered and nullptr is returned.
  if (!d->window) {
    delete d;
    return nullptr;
  }
  d->windowId = WindowId_PScreen(d->window);
  d->port = GetWindowPort_PScreen(d->window);
  // An unnamed layout names the port "Dialog " plus its id.
  SetPortName_PDraw(d->port, layout.name.empty() ? "Dialog " + std::to_string(layout.id) : layout.name);
  d->id = layout.id;
  d->name = layout.name;
  d->defaultItem = layout.defaultItem;
  d->cancelItem = layout.cancelItem;
  for (const PDialogItemSpec& s : layout.items) {
    PModalItem it;
    it.def = s;
    it.text = s.text;
    // An edit field's initial text is cut to capacity, with the caret at its end.
    if (s.type == EditText_PModal && int32_t(it.text.size()) > s.capacity) it.text.resize(size_t(s.capacity));
    it.selStart = it.selEnd = int32_t(it.text.size());
    d->items.push_back(it);
  }
  // The focus starts on the first hittable edit field, or 0 when there is none.
  for (int16_t k = 1; k <= int16_t(d->items.size()); ++k) {
    const PModalItem& it = d->items[size_t(k - 1)];
    if (it.def.type == EditText_PModal && Hittable(it)) {
      d->focus = k;
      break;
    }
  }
  live.push_back(d);
  return d;
}

// Sets one field of an item and redraws the dialog; a missing item is
// left alone.
template <typename T, typename V>
void SetField(PDialog* dialog, int16_t item, T PModalItem::*field, V value) {
  // T is the member's type and V the value passed; for a dead dialog or a bad item number nothing
  // is set and nothing is drawn.
  PModalItem* it = Item(dialog, item);
  if (!it) return;
  it->*field = value;
  Draw(dialog);
}

}  // namespace

// ---- layouts -----------------------------------------------------------------------------

void SetDialogLayout_PModal(const PDialogLayout& layout) { layouts[layout.id] = layout; }

// Copies the layout out; false leaves layout unchanged.
bool GetDialogLayout_PModal(int16_t id, PDialogLayout& layout) {
  auto f = layouts.find(id);
  if (f == layouts.end()) return false;
  layout = f->second;
  return true;
}

// ---- dialogs ------------------------------------------------------------------------------

PDialog* NewDialog_PModal(int16_t layoutId) {
  // An unknown id gives nullptr.
  auto f = layouts.find(layoutId);
  if (f == layouts.end()) return nullptr;
  return Make(f->second);
}

PDialog* NewDialogFrom_PModal(const PDialogLayout& layout) { return Make(layout); }

// Always nulls the caller's pointer. The window is disposed only if it is still this dialog's own,
// so a window freed elsewhere and replaced at the same address is left alone.
void DisposeDialog_PModal(PDialog*& dialog) {
  if (!Registered(dialog)) {
    dialog = nullptr;
    return;
  }
  live.erase(std::find(live.begin(), live.end(), dialog));
  if (OwnWindow(dialog)) DisposeWindow_PScreen(dialog->window);
  delete dialog;
  dialog = nullptr;
}

bool IsDialog_PModal(const PDialog* dialog) { return Alive(dialog); }

PWindow* DialogWindow_PModal(PDialog* dialog) { return Alive(dialog) ? dialog->window : nullptr; }

int16_t DialogLayoutId_PModal(PDialog* dialog) { return Alive(dialog) ? dialog->id : 0; }

// Resets the session, so the next ModalDialog_PModal call records the dialog again and answers
// automatically from the default item.
void ShowDialog_PModal(PDialog* dialog) {
  if (!Alive(dialog)) return;
  dialog->sessionStarted = false;
  dialog->autoAnswers = 0;
  dialog->lastClickItem = 0;
  dialog->doubleClick = false;
  ShowWindow_PScreen(dialog->window);
  SelectWindow_PScreen(dialog->window);
  // The dialog waits for the user: the program's display comes in front of
  // the desktop's other windows with the keyboard, or the program would
  // seem to hang behind them (a question at the start, before the user
  // ever clicked into it).
  BringToFront_PBackend();
  Draw(dialog);
}

void HideDialog_PModal(PDialog* dialog) {
  if (Alive(dialog)) HideWindow_PScreen(dialog->window);
}

void DrawDialog_PModal(PDialog* dialog) { Draw(dialog); }

void ParamText_PModal(const std::string& p0, const std::string& p1, const std::string& p2, const std::string& p3) {
  const std::string* p[4] = {&p0, &p1, &p2, &p3};
  // Each parameter is cut to 255 characters.
  for (int k = 0; k < 4; ++k) params[k] = p[k]->substr(0, 255);
}

// ---- items -----------------------------------------------------------------------------------

int16_t CountItems_PModal(PDialog* dialog) { return Alive(dialog) ? int16_t(dialog->items.size()) : 0; }

int16_t ItemType_PModal(PDialog* dialog, int16_t item) {
  PModalItem* it = Item(dialog, item);
  return it ? it->def.type : 0;
}

PRect ItemRect_PModal(PDialog* dialog, int16_t item) {
  PModalItem* it = Item(dialog, item);
  return it ? it->def.rect : PRect{};
}

std::string GetItemText_PModal(PDialog* dialog, int16_t item) {
  PModalItem* it = Item(dialog, item);
  return it ? it->text : std::string();
}

// Edit field text is cut to capacity, its scroll reset and the caret put at its end; other items
// store the text unchanged.
void SetItemText_PModal(PDialog* dialog, int16_t item, const std::string& text) {
  PModalItem* it = Item(dialog, item);
  if (!it) return;
  it->text = text;
  if (it->def.type == EditText_PModal) {
    if (int32_t(it->text.size()) > it->def.capacity) it->text.resize(size_t(it->def.capacity));
    it->scroll = 0;
    SetSelection(*it, int32_t(it->text.size()), int32_t(it->text.size()));
  }
  Draw(dialog);
}

// No change means no redraw. Hiding the focused item clears the focus, so typed keys then go to no
// field.
void ShowItem_PModal(PDialog* dialog, int16_t item, bool show) {
  PModalItem* it = Item(dialog, item);
  if (!it || it->def.visible == show) return;
  it->def.visible = show;
  if (!show && dialog->focus == item) dialog->focus = 0;
  Draw(dialog);
}

bool ItemVisible_PModal(PDialog* dialog, int16_t item) {
  PModalItem* it = Item(dialog, item);
  return it && it->def.visible;
}

void SetControlHilite_PModal(PDialog* dialog, int16_t item, int16_t hilite) {
  SetField(dialog, item, &PModalItem::hilite, hilite);
}

int16_t GetControlHilite_PModal(PDialog* dialog, int16_t item) {
  PModalItem* it = Item(dialog, item);
  return it ? it->hilite : 0;
}

void SetControlValue_PModal(PDialog* dialog, int16_t item, int16_t value) {
  SetField(dialog, item, &PModalItem::value, value);
}

int16_t GetControlValue_PModal(PDialog* dialog, int16_t item) {
  PModalItem* it = Item(dialog, item);
  return it ? it->value : 0;
}

void SetUserItemProc_PModal(PDialog* dialog, int16_t item, UserItemProc_PModal proc) {
  SetField(dialog, item, &PModalItem::userProc, proc);
}

// Redraws because the default button carries the heavy frame; the cancel item changes no drawing.
void SetDefaultItem_PModal(PDialog* dialog, int16_t item) {
  if (!Alive(dialog)) return;
  dialog->defaultItem = item;
  Draw(dialog);
}

int16_t GetDefaultItem_PModal(PDialog* dialog) { return Alive(dialog) ? dialog->defaultItem : 0; }

void SetCancelItem_PModal(PDialog* dialog, int16_t item) {
  if (Alive(dialog)) dialog->cancelItem = item;
}

int16_t GetCancelItem_PModal(PDialog* dialog) { return Alive(dialog) ? dialog->cancelItem : 0; }

// ---- edit fields ------------------------------------------------------------------------------

void SelectItemText_PModal(PDialog* dialog, int16_t item, int32_t start, int32_t end) {
  // Moves the focus even to a hidden or disabled field; only the type is checked.
  PModalItem* it = Item(dialog, item);
  if (!it || it->def.type != EditText_PModal) return;
  dialog->focus = item;
  SetSelection(*it, start, end);
  Draw(dialog);
}

void GetItemSelection_PModal(PDialog* dialog, int16_t item, int32_t& start, int32_t& end) {
  start = end = 0;
  PModalItem* it = Item(dialog, item);
  if (!it) return;
  start = it->selStart;
  end = it->selEnd;
}

int16_t FocusItem_PModal(PDialog* dialog) { return Alive(dialog) ? dialog->focus : 0; }

// An empty selection leaves the scrap unchanged.
void DialogCopy_PModal(PDialog* dialog) {
  PModalItem* it = Item(dialog, FocusItem_PModal(dialog));
  if (!it || it->selStart == it->selEnd) return;
  textScrap = it->text.substr(size_t(it->selStart), size_t(it->selEnd - it->selStart));
}

// Deletes only the selection; an empty one removes nothing, though the dialog is still redrawn.
void DialogDelete_PModal(PDialog* dialog) {
  PModalItem* it = Item(dialog, FocusItem_PModal(dialog));
  if (!it) return;
  ReplaceSelection(*it, "");
  Draw(dialog);
}

void DialogCut_PModal(PDialog* dialog) {
  PModalItem* it = Item(dialog, FocusItem_PModal(dialog));
  if (!it || it->selStart == it->selEnd) return;
  DialogCopy_PModal(dialog);
  DialogDelete_PModal(dialog);
}

// Scrap longer than the room left beeps and is cut to fit. Example: capacity 10, text 8 with
// nothing selected, scrap "abcde" gives room 2 and pastes "ab".
void DialogPaste_PModal(PDialog* dialog) {
  PModalItem* it = Item(dialog, FocusItem_PModal(dialog));
  if (!it) return;
  std::string t = textScrap;
  int32_t room = it->def.capacity - (int32_t(it->text.size()) - (it->selEnd - it->selStart));
  if (int32_t(t.size()) > room) {
    Beep_PModal();
    t.resize(size_t(std::max<int32_t>(0, room)));
  }
  ReplaceSelection(*it, t);
  Draw(dialog);
}

std::string GetTextScrap_PModal() { return textScrap; }
void SetTextScrap_PModal(const std::string& text) { textScrap = text; }

// ---- lists --------------------------------------------------------------------------------------

void SetListEntries_PModal(PDialog* dialog, int16_t item, const std::vector<std::string>& entries) {
  // New entries clear the selection and scroll back to the top.
  PModalItem* it = Item(dialog, item);
  if (!it) return;
  it->entries = entries;
  it->selected = -1;
  it->scroll = 0;
  Draw(dialog);
}

std::vector<std::string> GetListEntries_PModal(PDialog* dialog, int16_t item) {
  PModalItem* it = Item(dialog, item);
  return it ? it->entries : std::vector<std::string>();
}

int32_t GetListSelection_PModal(PDialog* dialog, int16_t item) {
  PModalItem* it = Item(dialog, item);
  return it ? it->selected : -1;
}

void SetListSelection_PModal(PDialog* dialog, int16_t item, int32_t index) {
  // An index out of range clears the selection. A valid one scrolls as little as needed to show
  // the row.
  PModalItem* it = Item(dialog, item);
  if (!it) return;
  it->selected = index >= 0 && index < int32_t(it->entries.size()) ? index : -1;
  if (it->selected >= 0) {
    int32_t rows = ListRows(*it);
    if (it->selected < it->scroll) it->scroll = it->selected;
    if (it->selected >= it->scroll + rows) it->scroll = it->selected - rows + 1;
  }
  Draw(dialog);
}

bool DoubleClicked_PModal(PDialog* dialog) { return Alive(dialog) && dialog->doubleClick; }

// Returns false when the point is not over a live dialog's content, leaving the wheel to others.
// Over a dialog it returns true even away from a list.
bool WheelList_PModal(PPoint where, int32_t steps) {
  PWindow* w = nullptr;
  if (FindWindow_PScreen(where, w) != InContent_PScreen || !w) return false;
  auto found = std::find_if(live.begin(), live.end(), [w](const PDialog* d) { return Alive(d) && d->window == w; });
  if (found == live.end()) return false;
  PDialog* d = *found;
  int16_t number = ItemAt(d, ToLocal(d, where));
  if (number == 0 || d->items[size_t(number - 1)].def.type != List_PModal) return true;
  PModalItem& it = d->items[size_t(number - 1)];
  const int32_t maxScroll = std::max<int32_t>(0, int32_t(it.entries.size()) - ListRows(it));
  // Positive steps move toward row 0; 64-bit arithmetic keeps a large step count from overflowing
  // before the clamp.
  const int64_t scroll = int64_t(it.scroll) - int64_t(steps) * kWheelRows_PModal;
  it.scroll = int32_t(std::clamp<int64_t>(scroll, 0, maxScroll));
  d->lastClickItem = 0;  // the rows moved: the next click starts anew
  Draw(d);
  return true;
}

// ---- the modal loop -------------------------------------------------------------------------------

volatile std::sig_atomic_t Ending_PModal = 0;

// Returns one hit per call, and the caller calls again to continue. Ending_PModal is a volatile
// sig_atomic_t, so a signal handler may set it; the loop then returns 0.
int16_t ModalDialog_PModal(PDialog* dialog, FilterProc_PModal filter) {
  if (Ending_PModal) return 0;
  if (!Alive(dialog)) return FallbackItem(dialog);
  IdleHold hold;
  // Showing a hidden dialog also resets its session.
  if (!IsVisible_PScreen(dialog->window)) ShowDialog_PModal(dialog);
  if (!dialog->sessionStarted) {
    dialog->sessionStarted = true;
    Draw(dialog);
    Present_PBackend();
    Record(dialog);
    if (Shown_PModal) Shown_PModal(dialog);
  }
  // Mouse-up events are taken from the queue too, but they produce no hit.
  const uint32_t mask = Mask_PEvents(MouseDown_PEvents) | Mask_PEvents(MouseUp_PEvents) |
                        Mask_PEvents(KeyDown_PEvents) | Mask_PEvents(AutoKey_PEvents);
  for (;;) {
    // Checked before each wait, which is a tick at most: the user's answer
    // must not be taken for a program that is ending.
    if (Ending_PModal) return 0;
    if (!Alive(dialog)) return FallbackItem(dialog);
    dialog->doubleClick = false;
    PEvent e;
    bool got = GetNextEvent_PEvents(mask, e);
    // Only on SDL with no scripted answer pending does the loop wait up to one tick for an event.
    if (!got && answers.empty() && Kind_PBackend() == SDL_PBackend) got = WaitNextEvent_PEvents(mask, e, 1);
    int16_t hit = 0;
    if (got) {
      if (e.what == MouseDown_PEvents) {
        hit = HandleMouseDown(dialog, e);
      } else if (e.what == KeyDown_PEvents || e.what == AutoKey_PEvents) {
        hit = HandleKey(dialog, e, filter);
      }
      // A filter or handler may have disposed the dialog, so it is checked again before drawing.
      if (!Alive(dialog)) return FallbackItem(dialog);
      Draw(dialog);
    } else if (!answers.empty()) {
      hit = ScriptedAnswer(dialog);
      Draw(dialog);
    } else if (Kind_PBackend() != SDL_PBackend || Unattended_PModal) {
      hit = AutoAnswer(dialog);
    }
    // A hit of 0 keeps the loop going; a hit is added to the record before it is returned.
    if (hit > 0) {
      NoteHit(dialog, hit);
      return hit;
    }
  }
}

int16_t Alert_PModal(int16_t layoutId, FilterProc_PModal filter) {
  // Returns -1 for an unknown layout; otherwise the dialog is always disposed before returning.
  PDialog* d = NewDialog_PModal(layoutId);
  if (!d) return -1;
  ShowDialog_PModal(d);
  int16_t hit = ModalDialog_PModal(d, filter);
  DisposeDialog_PModal(d);
  return hit;
}

// ---- scripted answers and the record ------------------------------------------------------------------

bool Unattended_PModal = false;

// Answers are taken in the order queued, one per ModalDialog_PModal pass that sees no event.
void QueueAnswer_PModal(const PScriptedAnswer& answer) { answers.push_back(answer); }

void QueueItem_PModal(int16_t item) {
  PScriptedAnswer a;
  a.item = item;
  answers.push_back(a);
}

void QueueButton_PModal(const std::string& title) {
  PScriptedAnswer a;
  a.button = title;
  answers.push_back(a);
}

int32_t QueuedAnswers_PModal() { return int32_t(answers.size()); }
bool NobodyAnswers_PModal() {
  // True when the next loop pass would fall through to AutoAnswer: no scripted answers, no queued
  // events and nobody waiting at the keyboard.
  return answers.empty() && QueueLength_PEvents() == 0 && (Kind_PBackend() != SDL_PBackend || Unattended_PModal);
}
void ClearAnswers_PModal() { answers.clear(); }

// Oldest first, holding at most kRecordsKept records.
const std::vector<PModalRecord>& Appeared_PModal() { return records; }

void ClearAppeared_PModal() {
  records.clear();
  recordSerials.clear();
}
