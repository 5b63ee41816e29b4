#include "dialogs/IODialog.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/SafeSave.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PScreen.h"
#include "window/ModWindow.h"

char DiaFilesPath_IODialog[256] = "";

namespace {

// ---- the two records of the file --------------------------------------------

// Header in memory; the file offsets are those of DiaFileHeaderFields.
struct DiaFileHeader {
  char name[80];
  int32_t version;
  int32_t headerLength;
  int32_t recordLength;
  int16_t version16;  // the copy that is compared and loaded
  int16_t one;
  uint8_t littleEndian;
  uint8_t two;
  bool packed;
  bool growable;
  bool frontOnly;
  int16_t itemCount;
  int16_t frame[4];  // left, top, right, bottom
  int16_t packedFrame[4];
};

struct DiaItemRecord {
  char itemName[80];
  uint8_t kind;
  bool executable;
  bool defined;
  bool enabled;
  bool noDragMenu;
  uint8_t keyChar;
  uint8_t keyKind;
  uint8_t keyModifiers;
  char text[80];
  char unit[8];
  int16_t textX;
  int16_t textBaseline;
  int16_t font;
  int16_t size;
  uint8_t style;
  uint8_t alignment;
  bool inverted;
  uint8_t numberMode;
  uint8_t zeroText;
  bool keyFrontOnly;
  bool anyModifier;
  int16_t paneOwner;
  int16_t length;
  int16_t digits;
  int16_t lineSpacing;
  RGBColour backColour;
  double scale;
  int16_t rect[4];  // left, top, right, bottom
  // The kind-specific part at offset 224; each kind uses its own fields.
  RGBColour high;            // 2, 9, 15..18
  int16_t mark[4];           // 4, 5: top, left, bottom, right
  int16_t pitch;             // 4, 5
  int16_t gap;               // 4, 5
  int16_t firstLabel;        // 4, 5
  char prefix[80];           // 8
  double dragReals[4];       // 10: step, fine step, current step, step factor
  int16_t dragWords[3];      // 10: accumulated, pixels per step, reset distance
  uint8_t dragState;         // 10
  bool dragReversed;         // 10
  uint8_t key2Char;          // 13, 14
  uint8_t key2Kind;          // 13, 14
  int16_t groupOwner;
  int16_t paneNumber;
  int16_t groupNumber;
};

constexpr int32_t kKindPart = 224;
constexpr int32_t kGroupNumberOffset = 308;
static_assert(kGroupNumberOffset + 2 == RecordSize_IODialog, "a record uses 310 bytes");
static_assert(RecordSlot_IODialog == (RecordSize_IODialog + 7) / 8 * 8, "slots are rounded to 8 bytes");
static_assert(kKindPart + 80 <= 304, "the kind-specific part ends before the group fields");

// The module's two work buffers, reused for every file.
uint8_t HeaderBuffer_2[HeaderSize_IODialog];
uint8_t RecordBuffer_3[512];

void Colour(int32_t offset, RGBColour& c) {
  ProcessCard16_Bytes(offset, c.red);
  ProcessCard16_Bytes(offset + 2, c.green);
  ProcessCard16_Bytes(offset + 4, c.blue);
}

void Rect4(int32_t offset, int16_t* r) {
  for (int k = 0; k < 4; ++k) ProcessInt16_Bytes(offset + 2 * k, r[k]);
}

// The header between memory and its file image (the processors' mode
// gives the direction).
void DiaFileHeaderFields(DiaFileHeader& h) {
  ProcessPoly8_Bytes(0, h.name, 80);
  ProcessInt32_Bytes(80, h.version);
  ProcessInt32_Bytes(84, h.headerLength);
  ProcessInt32_Bytes(88, h.recordLength);
  ProcessInt16_Bytes(92, h.version16);
  ProcessInt16_Bytes(94, h.one);
  ProcessByte_Bytes(96, h.littleEndian);
  ProcessByte_Bytes(97, h.two);
  ProcessBool_Bytes(98, h.packed);
  ProcessBool_Bytes(99, h.growable);
  ProcessBool_Bytes(100, h.frontOnly);
  ProcessInt16_Bytes(102, h.itemCount);
  Rect4(104, h.frame);
  Rect4(112, h.packedFrame);
}

// One item record between memory and its file image. Writing converts
// the kind-specific part of the record's kind; reading takes every reading
// of those bytes, and the copy into the item picks by the item's kind.
void DiaItemRecordFields(DiaItemRecord& r, bool toFile) {
  ProcessPoly8_Bytes(0, r.itemName, 80);
  ProcessByte_Bytes(80, r.kind);
  ProcessBool_Bytes(81, r.executable);
  ProcessBool_Bytes(82, r.defined);
  ProcessBool_Bytes(83, r.enabled);
  ProcessBool_Bytes(84, r.noDragMenu);
  ProcessByte_Bytes(85, r.keyChar);
  ProcessByte_Bytes(86, r.keyKind);
  ProcessByte_Bytes(87, r.keyModifiers);
  ProcessPoly8_Bytes(88, r.text, 80);
  ProcessPoly8_Bytes(168, r.unit, 8);
  ProcessInt16_Bytes(176, r.textX);
  ProcessInt16_Bytes(178, r.textBaseline);
  ProcessInt16_Bytes(180, r.font);
  ProcessInt16_Bytes(182, r.size);
  ProcessByte_Bytes(185, r.style);
  ProcessByte_Bytes(186, r.alignment);
  ProcessBool_Bytes(187, r.inverted);
  ProcessByte_Bytes(188, r.numberMode);
  ProcessByte_Bytes(189, r.zeroText);
  ProcessBool_Bytes(190, r.keyFrontOnly);
  ProcessBool_Bytes(191, r.anyModifier);
  ProcessInt16_Bytes(192, r.paneOwner);
  ProcessInt16_Bytes(194, r.length);
  ProcessInt16_Bytes(196, r.digits);
  ProcessInt16_Bytes(198, r.lineSpacing);
  Colour(200, r.backColour);
  ProcessLReal_Bytes(208, r.scale);
  Rect4(216, r.rect);
  int k = toFile ? r.kind : -1;
  auto uses = [&](std::initializer_list<int> kinds) {
    if (k < 0) return true;
    for (int x : kinds) {
      if (x == k) return true;
    }
    return false;
  };
  if (uses({Switch_ItemKind, FramedBool_ItemKind, Offscreen_ItemKind, GWindow_ItemKind, User_ItemKind,
            Pane_ItemKind})) {
    Colour(kKindPart, r.high);
  }
  if (uses({CheckBox_ItemKind, MultiCheck_ItemKind})) {
    Rect4(kKindPart, r.mark);
    ProcessInt16_Bytes(232, r.pitch);
    ProcessInt16_Bytes(234, r.gap);
    ProcessInt16_Bytes(236, r.firstLabel);
  }
  if (uses({FramedNumber_ItemKind})) ProcessPoly8_Bytes(kKindPart, r.prefix, 80);
  if (uses({Drag_ItemKind})) {
    for (int j = 0; j < 4; ++j) ProcessLReal_Bytes(kKindPart + 8 * j, r.dragReals[j]);
    for (int j = 0; j < 3; ++j) ProcessInt16_Bytes(256 + 2 * j, r.dragWords[j]);
    ProcessByte_Bytes(262, r.dragState);
    ProcessBool_Bytes(263, r.dragReversed);
  }
  if (uses({List_ItemKind, FramedList_ItemKind})) {
    ProcessByte_Bytes(kKindPart, r.key2Char);
    ProcessByte_Bytes(kKindPart + 1, r.key2Kind);
  }
  ProcessInt16_Bytes(304, r.groupOwner);
  ProcessInt16_Bytes(306, r.paneNumber);
  ProcessInt16_Bytes(kGroupNumberOffset, r.groupNumber);
}

// ---- helpers ---------------------------------------------------------------------

bool LittleEndianHost() { return std::endian::native == std::endian::little; }

// Copies a text of at most max characters and its NUL into dst.
void CopyText(char* dst, const char* src, int32_t max) {
  int32_t n = 0;
  while (n < max && src[n] != 0) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = 0;
}

int16_t Round16(double v) {
  double r = std::round(v);
  return int16_t(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

int16_t Trunc16(double v) {
  double r = std::trunc(v);
  return int16_t(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

RGBColour Inverse(RGBColour c) {
  return RGBColour{uint16_t(0xFFFF - c.red), uint16_t(0xFFFF - c.green), uint16_t(0xFFFF - c.blue)};
}

void DefaultName(const DialogRecord& d, StrOut name) {
  Assign_Strings(name, DiaFilesPath_IODialog);
  char own[80];
  int32_t n = 0;
  for (int32_t k = 0; k < 80 && d.name[k] != 0; ++k) {
    char c = d.name[k];
    if (c == '\\' || c == '/' || c == ':') continue;
    own[n++] = c == ' ' ? '_' : c;
  }
  own[n < 80 ? n : 79] = 0;
  Concat_Strings(name, own);
  Concat_Strings(name, ".dia");
}

// "<text> '<name>':   <message of the last file error>".
void FileAlert(const char* text, StrIn name) {
  char message[128];
  Message_IOFiles(GetError_IOFiles(), message);
  char line[512];
  Assign_Strings(line, StrIn::C(text));
  Concat_Strings(line, " '");
  Concat_Strings(line, name);
  Concat_Strings(line, "':   ");
  Concat_Strings(line, message);
  OK_Alert(line);
}

// A conflict of the header: beeps and asks. TRUE when the user chose
// "Load" (offered only with canLoad).
bool ConflictAlert(const char* reason, StrIn path, bool canLoad) {
  char file[256];
  ExtractNameFromPath_IOBase(path, file);
  char text[512];
  Assign_Strings(text, StrIn::C(reason));
  Concat_Strings(text, " loading \"");
  Concat_Strings(text, file);
  Concat_Strings(text, "\":");
  if (!canLoad) Concat_Strings(text, "\" loading aborted.");
  Beep_Alert();
  // "Abort" is the first button, so Escape aborts as well.
  int16_t answer = Choice_Alert(text, "Abort", StrIn::C(canLoad ? "Load" : ""), "", 1);
  return canLoad && answer == 2;
}

void UpdateTitle(DialogRecord& d) {
  if (!d.items || !d.items[0] || Equal_Strings(d.items[0]->text, d.name)) return;
  SetTitle_ModWindow(d.window, d.packed ? StrIn(d.name) : StrIn(d.items[0]->text));
}

// The loaded packed state applied to an open dialog's window.
void SetPackState(DialogRecord& d) {
  if (!d.open || !d.window) return;
  WindowParameters p = d.packed ? d.packedFrame : d.frame;
  SetWindowParameters_ModWindow(d.window, p);
  UpdateTitle(d);
  UpdateWindowPosition_ModDialogUt(d);
}

// A window rectangle in design units about the top origin, as left, top,
// right, bottom.
void FrameToFile(const WindowParameters& p, double x, int16_t* out) {
  DialogRect r{p.top, p.left, p.bottom, p.right};
  int32_t origin = 0;
  ScaleCoords_ModDialogTools(r, x, origin);
  out[0] = r.left;
  out[1] = r.top;
  out[2] = r.right;
  out[3] = r.bottom;
}

void FrameFromFile(const int16_t* in, WindowParameters& p) {
  p.left = in[0];
  p.top = in[1];
  p.right = in[2];
  p.bottom = in[3];
}

// The fields an item and its file record have in common, in either
// direction: kToRecord copies the item's into the record, otherwise the
// record's into the item.
template <bool kToRecord>
void CommonFields(std::conditional_t<kToRecord, const DialogItem, DialogItem>& it,
                  std::conditional_t<kToRecord, DiaItemRecord, const DiaItemRecord>& r) {
  auto field = [](auto& inItem, auto& inRecord) {
    if constexpr (kToRecord) {
      inRecord = inItem;
    } else {
      inItem = inRecord;
    }
  };
  auto text = [](auto* inItem, auto* inRecord, int32_t max) {
    if constexpr (kToRecord) {
      CopyText(inRecord, inItem, max);
    } else {
      CopyText(inItem, inRecord, max);
    }
  };
  field(it.keyChar, r.keyChar);
  field(it.keyKind, r.keyKind);
  field(it.executable, r.executable);
  field(it.defined, r.defined);
  field(it.enabled, r.enabled);
  field(it.noDragMenu, r.noDragMenu);
  text(it.text, r.text, 79);
  text(it.unit, r.unit, 7);
  field(it.textX, r.textX);
  field(it.textBaseline, r.textBaseline);
  field(it.font, r.font);
  field(it.size, r.size);
  field(it.style, r.style);
  field(it.alignment, r.alignment);
  field(it.inverted, r.inverted);
  field(it.numberMode, r.numberMode);
  field(it.zeroText, r.zeroText);
  field(it.anyModifier, r.anyModifier);
  field(it.digits, r.digits);
  field(it.lineSpacing, r.lineSpacing);
  field(it.keyModifiers, r.keyModifiers);
  field(it.keyFrontOnly, r.keyFrontOnly);
  field(it.backColour, r.backColour);
  field(it.scale, r.scale);
  // The item rectangle as left, top, right, bottom.
  field(it.rect.left, r.rect[0]);
  field(it.rect.top, r.rect[1]);
  field(it.rect.right, r.rect[2]);
  field(it.rect.bottom, r.rect[3]);
  switch (it.kind) {
    case Switch_ItemKind: field(it.part.switchItem.high, r.high); break;
    case FramedBool_ItemKind:
    case User_ItemKind: field(it.part.high.high, r.high); break;
    case Offscreen_ItemKind:
    case GWindow_ItemKind: field(it.part.window.high, r.high); break;
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind: {
      auto& c = it.part.check;
      // The mark as top, left, bottom, right.
      field(c.mark.top, r.mark[0]);
      field(c.mark.left, r.mark[1]);
      field(c.mark.bottom, r.mark[2]);
      field(c.mark.right, r.mark[3]);
      field(c.pitch, r.pitch);
      field(c.gap, r.gap);
      field(c.firstLabel, r.firstLabel);
      break;
    }
    case FramedNumber_ItemKind:
      field(it.length, r.length);
      text(it.part.number.prefix, r.prefix, 79);
      break;
    case Drag_ItemKind: {
      auto& g = it.part.drag;
      field(it.length, r.length);
      field(g.step, r.dragReals[0]);
      field(g.fineStep, r.dragReals[1]);
      field(g.currentStep, r.dragReals[2]);
      field(g.stepFactor, r.dragReals[3]);
      field(g.accumulated, r.dragWords[0]);
      field(g.pixelsPerStep, r.dragWords[1]);
      field(g.resetDistance, r.dragWords[2]);
      field(g.state, r.dragState);
      field(g.reversed, r.dragReversed);
      break;
    }
    case List_ItemKind:
    case FramedList_ItemKind:
      field(it.length, r.length);
      field(it.part.list.key2Char, r.key2Char);
      field(it.part.list.key2Kind, r.key2Kind);
      break;
    default: break;
  }
}

// The record of an item, its places scaled by x. Only writing carries the
// item's name, kind, pane and group.
void FillRecord(const DialogItem& item, double x, DiaItemRecord& r) {
  DialogItem it = item;
  if (x != 1.0) {
    ScaleRect_ModDialogTools(it.rect, x);
    it.textX = Round16(item.textX * x);
    it.textBaseline = Round16(item.textBaseline * x);
    if (it.kind == CheckBox_ItemKind || it.kind == MultiCheck_ItemKind) {
      ScaleRect_ModDialogTools(it.part.check.mark, x);
      it.part.check.pitch = Trunc16(item.part.check.pitch * x);
      it.part.check.gap = Round16(item.part.check.gap * x);
    }
  }
  r = DiaItemRecord{};
  CopyText(r.itemName, it.itemName, 79);
  r.kind = it.kind;
  r.paneOwner = it.paneOwner;
  r.groupOwner = it.groupOwner;
  r.paneNumber = it.paneNumber;
  r.groupNumber = it.groupNumber;
  CommonFields<true>(it, r);
  switch (it.kind) {
    // A pane keeps no high colour of its own; it stores what one would be.
    case Pane_ItemKind: r.high = Inverse(it.backColour); break;
    case Drag2_ItemKind: r.length = it.length; break;
    default: break;
  }
}

// The item takes what its record holds (a pane has no high colour to take).
void CopyRecord(const DiaItemRecord& r, DialogItem& it) { CommonFields<false>(it, r); }

// ---- load steps ----------------------------------------------------------------------

enum class Outcome { ok, failed, conflict, untitled };

// What the header gives the dialog; applied only once the items were read,
// so that a failed load leaves the dialog as it was.
struct LoadedHeader {
  int32_t recordLength;
  int16_t version;
  bool packed;
  WindowParameters frame;
  WindowParameters packedFrame;
};

// Reads and checks the header into loaded.
Outcome ReadHeader(IOHandle& h, const DialogRecord& d, StrIn path, LoadedHeader& loaded) {
  int32_t n = HeaderSize_IODialog;
  if (!Read_IOBytes(h, n, HeaderBuffer_2) || n != HeaderSize_IODialog) return Outcome::failed;
  DiaFileHeader header{};
  InitProcs_Bytes(HeaderBuffer_2, CopyMode_Bytes);
  DiaFileHeaderFields(header);
  // A file of the other byte order holds its lengths swapped; it is
  // refused for its byte order below, not for its header length.
  bool lengthOk = header.headerLength == HeaderSize_IODialog ||
                  SwappedInt32_Bytes(header.headerLength) == HeaderSize_IODialog;
  // A record length below what a record uses would leave bytes of the
  // previous record in the work buffer.
  bool recordOk = header.recordLength >= RecordSize_IODialog ||
                  header.littleEndian != uint8_t(LittleEndianHost() ? 1 : 0);
  if (!lengthOk || !recordOk) {
    ConflictAlert("Header Length conflict", path, false);
    return Outcome::conflict;
  }
  if (header.littleEndian != uint8_t(LittleEndianHost() ? 1 : 0)) {
    ConflictAlert("Version conflict (wrong CPU)", path, false);
    return Outcome::conflict;
  }
  if (d.version != 0 && d.version != header.version16 && !ConflictAlert("Version conflict", path, true)) {
    return Outcome::conflict;
  }
  loaded.recordLength = header.recordLength;
  loaded.version = header.version16;
  loaded.packed = header.packed;
  // The font and size of the frames stay the dialog's own.
  loaded.frame = d.frame;
  loaded.packedFrame = d.packedFrame;
  FrameFromFile(header.frame, loaded.frame);
  FrameFromFile(header.packedFrame, loaded.packedFrame);
  return Outcome::ok;
}

// Reads the item records; ok when at least the first one was read. A first
// record without a window title is refused before anything is taken: the
// window could not be made.
Outcome ReadItems(IOHandle& h, DialogRecord& d, int32_t recordLength) {
  int32_t step = recordLength < 512 ? recordLength : 512;
  int32_t skip = recordLength - step;
  int32_t pos = 1;
  bool first = true;
  while (true) {
    int32_t n = step;
    std::memset(RecordBuffer_3, 0, sizeof RecordBuffer_3);
    if (!Read_IOBytes(h, n, RecordBuffer_3) || n != step) break;
    if (skip > 0 && !SetPosition_IOBytes(h, 2, skip)) break;
    DiaItemRecord r{};
    InitProcs_Bytes(RecordBuffer_3, CopyMode_Bytes);
    DiaItemRecordFields(r, false);
    r.itemName[79] = 0;
    if (first) {
      if (r.text[0] == 0) return Outcome::untitled;
      if (d.items[0]) CopyRecord(r, *d.items[0]);
      first = false;
      continue;
    }
    int32_t found = 0;
    for (int32_t j = pos; j <= d.itemCount && found == 0; ++j) {
      if (d.items[j] && Equal_Strings(d.items[j]->itemName, r.itemName)) found = j;
    }
    for (int32_t j = 1; j < pos && j <= d.itemCount && found == 0; ++j) {
      if (d.items[j] && Equal_Strings(d.items[j]->itemName, r.itemName)) found = j;
    }
    if (found > 0) {
      CopyRecord(r, *d.items[found]);
      pos = found + 1;
    }
  }
  return first ? Outcome::failed : Outcome::ok;
}

// A layout saved on a larger screen, or edited by hand, may place the
// window where it cannot be seen or reached: it is moved back onto the
// screen below the menu bar, and cut to the screen's size where larger.
// The rectangle is in design units, the screen in pixels.
void OntoScreen(WindowParameters& p) {
  if (!ScreenKnown_PScreen()) return;
  PRect s = ScreenRect_PScreen();
  DialogRect screen{int16_t(s.top + MenuBarHeight_PScreen()), int16_t(s.left), int16_t(s.bottom),
                    int16_t(s.right)};
  int32_t origin = 0;
  ScaleCoords_ModDialogTools(screen, ScreenFactor_MacEnv > 0 ? 1.0 / ScreenFactor_MacEnv : 1.0, origin);
  auto pull = [](int16_t& low, int16_t& high, int32_t first, int32_t last) {
    if (low > high) std::swap(low, high);
    int32_t size = std::min<int32_t>(int32_t(high) - low, last - first);
    int32_t start = std::clamp<int32_t>(low, first, last - size);
    low = int16_t(start);
    high = int16_t(start + size);
  };
  if (screen.right <= screen.left || screen.bottom <= screen.top) return;
  pull(p.left, p.right, screen.left, screen.right);
  pull(p.top, p.bottom, screen.top, screen.bottom);
}

}  // namespace

void InitModule_IODialog() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  InitModule_Bytes();
  InitModule_IOBytes();
  InitModule_ModDialogUt();
  InitModule_ModDialogTools();
  InitModule_Alert();
}

bool Store_IODialog(DialogRecord& d, StrOut name) {
  InitModule_IODialog();
  if (Length_Strings(name) == 0) DefaultName(d, name);
  if (d.buffer == nullptr || d.items == nullptr) {
    OK_Alert("Error: no buffer allocated!");
    return false;
  }
  if (!d.storable) {
    OK_Alert("Error: this dialog cannot be stored!");
    return false;
  }
  UpdateWindowPosition_ModDialogUt(d);
  double x = ScreenFactor_MacEnv != 0 ? 1.0 / ScreenFactor_MacEnv : 1.0;

  // Written beside the old layout, which it replaces only when complete.
  IOHandle h;
  SafeSave save;
  bool ok = Begin_SafeSave(name, nullptr, IOWrite, h, save);
  if (ok) {
    DiaFileHeader header{};
    CopyText(header.name, d.name, 79);
    header.version = d.version;
    header.headerLength = HeaderSize_IODialog;
    header.recordLength = RecordSlot_IODialog;
    header.version16 = d.version;
    header.one = 1;
    header.littleEndian = LittleEndianHost() ? 1 : 0;
    header.two = 2;
    header.packed = d.packed;
    header.growable = d.growable;
    header.frontOnly = d.frontOnly;
    header.itemCount = d.itemCount;
    FrameToFile(d.frame, x, header.frame);
    FrameToFile(d.packedFrame, x, header.packedFrame);
    std::memset(HeaderBuffer_2, 0, sizeof HeaderBuffer_2);
    InitProcs_Bytes(HeaderBuffer_2, PackMode_Bytes);
    DiaFileHeaderFields(header);
    int32_t n = HeaderSize_IODialog;
    ok = Write_IOBytes(h, n, HeaderBuffer_2);
    for (int32_t i = 0; ok && i <= d.itemCount; ++i) {
      DiaItemRecord r;
      DialogItem none{};
      FillRecord(d.items[i] ? *d.items[i] : none, x, r);
      std::memset(RecordBuffer_3, 0, sizeof RecordBuffer_3);
      InitProcs_Bytes(RecordBuffer_3, PackMode_Bytes);
      DiaItemRecordFields(r, true);
      n = RecordSlot_IODialog;
      ok = Write_IOBytes(h, n, RecordBuffer_3);
    }
    if (ok)
      ok = Commit_SafeSave(h, save, false);
    else
      Abort_SafeSave(h, save);  // keeps the failing write's code
  }
  if (!ok) FileAlert("Error storing", name);
  return ok;
}

bool Load_IODialog(DialogRecord& d, StrOut name, bool alerts) {
  InitModule_IODialog();
  if (WriteAllDialogs_ModDialog) return false;
  if (d.buffer == nullptr || d.items == nullptr) {
    if (alerts) OK_Alert("Error: no buffer allocated!");
    return false;
  }
  if (Length_Strings(name) == 0) DefaultName(d, name);
  if (!d.storable) {
    if (alerts) OK_Alert("Error: dialog not setup to be read!");
    return false;
  }
  IOHandle h;
  if (!Open_IOBytes(name, nullptr, IORead, h)) {
    if (!alerts) return true;  // no stored layout: the dialog keeps what its client built
    FileAlert("Error loading", name);
    return false;
  }
  LoadedHeader loaded{};
  Outcome outcome = ReadHeader(h, d, name, loaded);
  if (outcome == Outcome::ok) outcome = ReadItems(h, d, loaded.recordLength);
  int16_t code = Result_IOBase;
  Close_IOBytes(h);
  if (outcome == Outcome::ok) {
    d.version = loaded.version;
    d.packed = loaded.packed;
    d.frame = loaded.frame;
    d.packedFrame = loaded.packedFrame;
    OntoScreen(d.frame);
    OntoScreen(d.packedFrame);
    SetPackState(d);
    char line[300];
    Assign_Strings(line, "Dialog file loaded: \"");
    Concat_Strings(line, name);
    Concat_Strings(line, "\".");
    WriteAlertLine_Hooks(line);
    return true;
  }
  // A conflict was alerted already: one alert is enough.
  if (alerts && outcome == Outcome::untitled) {
    char line[512];
    Assign_Strings(line, "Error loading '");
    Concat_Strings(line, name);
    Concat_Strings(line, "':   the window has no title");
    OK_Alert(line);
  } else if (alerts && outcome != Outcome::conflict) {
    Result_IOBase = code;
    FileAlert("Error loading", name);
  }
  return false;
}
