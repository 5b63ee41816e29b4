#include "dialogs/IODialog.h"

#include <bit>
#include <initializer_list>
#include <cmath>
#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/SafeSave.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogTools.h"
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

void FillRecord(const DialogItem& it, double x, DiaItemRecord& r) {
  r = DiaItemRecord{};
  CopyText(r.itemName, it.itemName, 79);
  r.kind = it.kind;
  r.executable = it.executable;
  r.defined = it.defined;
  r.enabled = it.enabled;
  r.noDragMenu = it.noDragMenu;
  r.keyChar = it.keyChar;
  r.keyKind = it.keyKind;
  r.keyModifiers = it.keyModifiers;
  CopyText(r.text, it.text, 79);
  CopyText(r.unit, it.unit, 7);
  r.textX = it.textX;
  r.textBaseline = it.textBaseline;
  r.font = it.font;
  r.size = it.size;
  r.style = it.style;
  r.alignment = it.alignment;
  r.inverted = it.inverted;
  r.numberMode = it.numberMode;
  r.zeroText = it.zeroText;
  r.keyFrontOnly = it.keyFrontOnly;
  r.anyModifier = it.anyModifier;
  r.paneOwner = it.paneOwner;
  r.digits = it.digits;
  r.lineSpacing = it.lineSpacing;
  r.backColour = it.backColour;
  r.scale = it.scale;
  r.groupOwner = it.groupOwner;
  r.paneNumber = it.paneNumber;
  r.groupNumber = it.groupNumber;
  DialogRect rect = it.rect;
  DialogRect mark{};
  switch (it.kind) {
    case Switch_ItemKind: r.high = it.part.switchItem.high; break;
    case FramedBool_ItemKind:
    case User_ItemKind: r.high = it.part.high.high; break;
    case Offscreen_ItemKind:
    case GWindow_ItemKind: r.high = it.part.window.high; break;
    // A pane keeps no high colour of its own; it stores what one would be.
    case Pane_ItemKind: r.high = Inverse(it.backColour); break;
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
      mark = it.part.check.mark;
      r.pitch = it.part.check.pitch;
      r.gap = it.part.check.gap;
      r.firstLabel = it.part.check.firstLabel;
      break;
    case FramedNumber_ItemKind:
      r.length = it.length;
      CopyText(r.prefix, it.part.number.prefix, 79);
      break;
    case Drag_ItemKind: {
      const DragPart& g = it.part.drag;
      r.length = it.length;
      r.dragReals[0] = g.step;
      r.dragReals[1] = g.fineStep;
      r.dragReals[2] = g.currentStep;
      r.dragReals[3] = g.stepFactor;
      r.dragWords[0] = g.accumulated;
      r.dragWords[1] = g.pixelsPerStep;
      r.dragWords[2] = g.resetDistance;
      r.dragState = g.state;
      r.dragReversed = g.reversed;
      break;
    }
    case Drag2_ItemKind: r.length = it.length; break;
    case List_ItemKind:
    case FramedList_ItemKind:
      r.length = it.length;
      r.key2Char = it.part.list.key2Char;
      r.key2Kind = it.part.list.key2Kind;
      break;
    default: break;
  }
  if (x != 1.0) {
    ScaleRect_ModDialogTools(rect, x);
    r.textX = Round16(it.textX * x);
    r.textBaseline = Round16(it.textBaseline * x);
    if (it.kind == CheckBox_ItemKind || it.kind == MultiCheck_ItemKind) {
      ScaleRect_ModDialogTools(mark, x);
      r.pitch = Trunc16(it.part.check.pitch * x);
      r.gap = Round16(it.part.check.gap * x);
    }
  }
  r.rect[0] = rect.left;
  r.rect[1] = rect.top;
  r.rect[2] = rect.right;
  r.rect[3] = rect.bottom;
  r.mark[0] = mark.top;
  r.mark[1] = mark.left;
  r.mark[2] = mark.bottom;
  r.mark[3] = mark.right;
}

void CopyRecord(const DiaItemRecord& r, DialogItem& it) {
  it.keyChar = r.keyChar;
  it.keyKind = r.keyKind;
  it.executable = r.executable;
  it.defined = r.defined;
  it.enabled = r.enabled;
  it.noDragMenu = r.noDragMenu;
  CopyText(it.text, r.text, 79);
  CopyText(it.unit, r.unit, 7);
  it.textX = r.textX;
  it.textBaseline = r.textBaseline;
  it.font = r.font;
  it.size = r.size;
  it.style = r.style;
  it.alignment = r.alignment;
  it.inverted = r.inverted;
  it.numberMode = r.numberMode;
  it.zeroText = r.zeroText;
  it.anyModifier = r.anyModifier;
  it.digits = r.digits;
  it.lineSpacing = r.lineSpacing;
  it.keyModifiers = r.keyModifiers;
  it.keyFrontOnly = r.keyFrontOnly;
  it.backColour = r.backColour;
  it.scale = r.scale;
  it.rect.left = r.rect[0];
  it.rect.top = r.rect[1];
  it.rect.right = r.rect[2];
  it.rect.bottom = r.rect[3];
  switch (it.kind) {
    case Switch_ItemKind: it.part.switchItem.high = r.high; break;
    case FramedBool_ItemKind:
    case User_ItemKind: it.part.high.high = r.high; break;
    case Offscreen_ItemKind:
    case GWindow_ItemKind: it.part.window.high = r.high; break;
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind: {
      CheckPart& c = it.part.check;
      c.mark.top = r.mark[0];
      c.mark.left = r.mark[1];
      c.mark.bottom = r.mark[2];
      c.mark.right = r.mark[3];
      c.pitch = r.pitch;
      c.gap = r.gap;
      c.firstLabel = r.firstLabel;
      break;
    }
    case FramedNumber_ItemKind:
      it.length = r.length;
      CopyText(it.part.number.prefix, r.prefix, 79);
      break;
    case Drag_ItemKind: {
      DragPart& g = it.part.drag;
      it.length = r.length;
      g.step = r.dragReals[0];
      g.fineStep = r.dragReals[1];
      g.currentStep = r.dragReals[2];
      g.stepFactor = r.dragReals[3];
      g.accumulated = r.dragWords[0];
      g.pixelsPerStep = r.dragWords[1];
      g.resetDistance = r.dragWords[2];
      g.state = r.dragState;
      g.reversed = r.dragReversed;
      break;
    }
    case List_ItemKind:
    case FramedList_ItemKind:
      it.length = r.length;
      it.part.list.key2Char = r.key2Char;
      it.part.list.key2Kind = r.key2Kind;
      break;
    default: break;  // a pane has nothing to take the high colour
  }
}

// ---- load steps ----------------------------------------------------------------------

enum class Outcome { ok, failed, conflict };

// Reads and checks the header; on success the dialog has the file's
// version, packed state and window rectangles, and recordLength the slot
// size.
Outcome ReadHeader(IOHandle& h, DialogRecord& d, StrIn path, int32_t& recordLength) {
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
  recordLength = header.recordLength;
  d.version = header.version16;
  d.packed = header.packed;
  FrameFromFile(header.frame, d.frame);
  FrameFromFile(header.packedFrame, d.packedFrame);
  return Outcome::ok;
}

// Reads the item records; TRUE when at least the first one was read.
bool ReadItems(IOHandle& h, DialogRecord& d, int32_t recordLength) {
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
  return !first;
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
  int32_t recordLength = 0;
  Outcome header = ReadHeader(h, d, name, recordLength);
  bool ok = header == Outcome::ok && ReadItems(h, d, recordLength);
  int16_t code = Result_IOBase;
  Close_IOBytes(h);
  if (ok) {
    SetPackState(d);
    char line[300];
    Assign_Strings(line, "Dialog file loaded: \"");
    Concat_Strings(line, name);
    Concat_Strings(line, "\".");
    WriteAlertLine_Hooks(line);
    return true;
  }
  // A conflict was alerted already: one alert is enough.
  if (alerts && header != Outcome::conflict) {
    Result_IOBase = code;
    FileAlert("Error loading", name);
  }
  return false;
}
