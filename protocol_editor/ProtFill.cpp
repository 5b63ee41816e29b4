/*
 * Builds and maintains the items of the protocol editor dialog held in EditorDialog_ProtFill. It
 * defines text, drag and list fields by item number, sets their number formats, wires the two
 * key-capture fields, moves items when the window is resized and applies colours. Method parameter
 * panes are laid out from constant tables whose item numbers Translate shifts by a base, so the
 * same panes can sit in another dialog, optionally as display-only framed items.
 * ShowMethodEvent_ProtFill hides every pane item, binds the items it shows to the selected event's
 * parameter fields, and reveals the pane for that event kind. Each function that reaches the
 * editor through that pointer returns at once when it is null.
 */
#include "protocol_editor/ProtFill.h"

#include <algorithm>
#include <utility>
#include <cstring>

#include "control/DialogUt.h"
#include "core/MacEnv.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogConfig.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "methods/CV_Method.h"
#include "methods/EIS_Method.h"
#include "methods/SqVoltammetry.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMethodParams.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// The editor dialog that the editor-side functions below work on; they return at once while it is
// null.
DialogRecord* EditorDialog_ProtFill = nullptr;

namespace {
bool NoDebug() { return false; }
int32_t NoRanges() { return 0; }
bool NoFocus() { return false; }
void NoScanList(DialogRecord&, int32_t) {}
// Default mapping from a one-based scan list entry to a zero-based scan kind: entry 1 gives kind
// 0, and KindIsEntry reverses it.
uint8_t EntryIsKind(int32_t entry) { return uint8_t(entry - 1); }
int32_t KindIsEntry(uint8_t kind) { return int32_t(kind) + 1; }
void Nothing() {}
}  // namespace

// Hooks that other code may replace; each starts as a no-op or identity default, so callers here
// can call them without a null check.
bool (*DebugOn_ProtFill)() = NoDebug;
int32_t (*CurrentRanges_ProtFill)() = NoRanges;
bool (*FocusAxis_ProtFill)() = NoFocus;
void (*ScanList_ProtFill)(DialogRecord& dialog, int32_t item) = NoScanList;
uint8_t (*ScanKind_ProtFill)(int32_t entry) = EntryIsKind;
int32_t (*ScanEntry_ProtFill)(uint8_t kind) = KindIsEntry;
uint8_t TipmiraScanEntry_ProtFill = 0;
void (*RefillList_ProtFill)() = Nothing;
void (*ShowEvent_ProtFill)() = Nothing;

namespace {
bool initialized = false;

// Used as an open bound in drag field ranges where a value needs no practical limit.
constexpr double kNoLimit = 3.402823466385288e38;

// Items are numbered from 1 to itemCount; any other number, or a dialog without an item array,
// yields null so callers can skip silently.
DialogItem* ItemAt(DialogRecord& d, int32_t i) {
  if (!d.items || i < 1 || i > d.itemCount) return nullptr;
  return d.items[i];
}

// Kinds whose text is drawn centred: framed and editable text, framed numbers, drag fields and
// both list kinds.
bool CentredKind(ItemKind k) {
  return k == FramedText_ItemKind || k == FramedNumber_ItemKind || k == Drag_ItemKind || k == EditText_ItemKind ||
         k == List_ItemKind || k == FramedList_ItemKind;
}

// Only a defined item of a centred kind gets centre alignment; other items keep theirs.
void Centre(DialogRecord& d, int32_t i) {
  DialogItem* it = ItemAt(d, i);
  if (it && it->defined && CentredKind(it->kind)) it->alignment = Centre_Alignment;
}

// ---- moving items ------------------------------------------------------------------------------

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// Shifts an item by dx and dy, saturating each edge to 16 bits, so 32760 + 20 stays at 32767.
// Check boxes also move their mark rectangle and panes their inner rectangle, since these are held
// apart from the outer rect; items of unknown kind are left alone.
void Offset(DialogRecord& d, int32_t i, int32_t dx, int32_t dy) {
  DialogItem* it = ItemAt(d, i);
  if (!it || it->kind == NotKnown_ItemKind) return;
  it->rect.left = Clamp16(int64_t(it->rect.left) + dx);
  it->rect.right = Clamp16(int64_t(it->rect.right) + dx);
  it->rect.top = Clamp16(int64_t(it->rect.top) + dy);
  it->rect.bottom = Clamp16(int64_t(it->rect.bottom) + dy);
  if (it->kind == CheckBox_ItemKind || it->kind == MultiCheck_ItemKind) {
    DialogRect& m = it->part.check.mark;
    m.left = Clamp16(int64_t(m.left) + dx);
    m.right = Clamp16(int64_t(m.right) + dx);
    m.top = Clamp16(int64_t(m.top) + dy);
    m.bottom = Clamp16(int64_t(m.bottom) + dy);
  } else if (it->kind == Pane_ItemKind) {
    DialogRect& m = it->part.pane.inner;
    m.left = Clamp16(int64_t(m.left) + dx);
    m.right = Clamp16(int64_t(m.right) + dx);
    m.top = Clamp16(int64_t(m.top) + dy);
    m.bottom = Clamp16(int64_t(m.bottom) + dy);
  }
  it->needsRedraw = true;
}

// Hidden items lie mirrored at negative x.
bool Hidden(const DialogItem& it) { return it.rect.right <= 0 && it.rect.left < 0; }
// Reflects the horizontal span around x = 0: left 10, right 50 becomes left -50, right -10, and a
// second call restores the item.
void Mirror(DialogItem& it) {
  int16_t l = it.rect.left;
  it.rect.left = Clamp16(-int32_t(it.rect.right));
  it.rect.right = Clamp16(-int32_t(l));
}
// Brings a mirrored item back to positive x; a visible item is untouched.
void ShowMirrored(DialogRecord& d, int32_t i) {
  DialogItem* it = ItemAt(d, i);
  if (it && Hidden(*it)) Mirror(*it);
}
void HideMirrored(DialogRecord& d, int32_t i) {
  DialogItem* it = ItemAt(d, i);
  // An item spanning 0..0 counts as not hidden, and mirroring would leave it unchanged, so it is
  // skipped.
  if (it && !Hidden(*it) && !(it->rect.left == 0 && it->rect.right == 0)) Mirror(*it);
}

// ---- key fields ------------------------------------------------------------------------------------

bool Bound(const DialogItem& it) { return it.value && it.value != &it.ownValue; }

// Lets the user pick a key for a key field whose value points at a ProtKey and writes the chosen
// kind and character into that ProtKey. If the picker returns false the key is kept. The event
// display is refreshed afterwards whether or not a key was picked.
void CaptureKey(int32_t item) {
  DialogRecord* d = EditorDialog_ProtFill;
  if (!d) return;
  DialogItem* it = ItemAt(*d, item);
  if (it && Bound(*it)) {
    ProtKey* key = static_cast<ProtKey*>(it->value);
    uint8_t kind = key->kind, character = key->character, modifiers = 0;
    // The current key seeds the picker, and modifiers start at 0.
    if (SelectKey_ModDialogConfig(d, item, kind, character, modifiers, false)) {
      // Modifiers are not stored; a key the framework cannot name is no key.
      char name[80];
      // The name buffer only serves the test; a kind of 0 also clears the key.
      if (kind == 0 || !KeyToString_ModDialogUt(kind, character, 0, StrOut(name, sizeof name - 1))) {
        key->kind = 0;
        key->character = 0;
      } else {
        key->kind = kind;
        key->character = character;
      }
    }
  }
  ShowEvent_ProtFill();
}

// Fills the item's text with the name of its bound ProtKey. The text is cleared first, so an
// unbound item or a key that cannot be named shows empty.
void ShowKey(int32_t item) {
  DialogRecord* d = EditorDialog_ProtFill;
  if (!d) return;
  DialogItem* it = ItemAt(*d, item);
  if (!it) return;
  it->text[0] = 0;
  if (!Bound(*it)) return;
  const ProtKey* key = static_cast<const ProtKey*>(it->value);
  if (!KeyToString_ModDialogUt(key->kind, key->character, 0, StrOut(it->text, sizeof it->text - 1))) it->text[0] = 0;
}

// ---- method panes ------------------------------------------------------------------------------------

struct PaneItem {
  // Item number before Translate shifts it by the pane's base.
  int16_t no;
  ItemKind kind;
  const char* name;
  const char* text;  // nullptr: one of the edition texts, chosen by name
  // left is added to the pane's x; bottom is added to the running reference row in
  // FillMethodTextFields_ProtFill.
  int16_t left, bottom, width;
};

// Short kind names keep the pane tables to one row per item.
constexpr ItemKind T = Text_ItemKind, D = Drag_ItemKind, C = CheckBox_ItemKind, L = List_ItemKind,
                   FT = FramedText_ItemKind, FN = FramedNumber_ItemKind;

// Square-wave pane: header texts paired with drag fields, trace check boxes, and the analysis list
// with its two cursor pairs; nullptr texts are chosen by program kind.
constexpr PaneItem kSquareWave[] = {
    {367, T, "SqStartPotH", "Start Potential", 6, 20, 88},
    {344, D, "SqStartPot", "", 94, 20, 48},
    {361, C, "SqRelToEinit", nullptr, 148, 20, 122},
    {368, T, "SqEndPotH", "End Potential", 6, 38, 88},
    {345, D, "SqEndPot", "", 94, 38, 48},
    {346, C, "SqKeep", "Keep at End", 148, 38, 122},
    {370, T, "SqPulseAmplH", "Amplitude", 6, 56, 88},
    {348, D, "SqPulseAmpl", "", 94, 56, 48},
    {369, T, "SqScanRateH", "Scan Rate", 150, 56, 76},
    {347, D, "SqScanRate", "", 226, 56, 64},
    {371, T, "SqTauH", "Tau", 6, 74, 88},
    {349, D, "SqTau", "", 94, 74, 48},
    {372, T, "SqWaveFreqH", "Frequency", 150, 74, 76},
    {350, D, "SqWaveFreq", "", 226, 74, 64},
    {373, T, "SqPotIncrH", "Pot. Increment", 150, 92, 76},
    {351, D, "SqPotIncr", "", 226, 92, 64},
    {374, T, "SqSampleLeftH", "I sampled from", 6, 110, 88},
    {352, D, "SqSampleLeft", "", 94, 110, 48},
    {375, T, "SqSampleRightH", "to", 146, 110, 16},
    {353, D, "SqSampleRight", "", 162, 110, 48},
    {376, T, "SqCreateH", "Keep Traces", 6, 128, 68},
    {354, C, "SqCreateImon", "I-mon", 74, 128, 54},
    {357, C, "SqCreateIforw", "I-forward", 130, 128, 64},
    {359, C, "SqCreateIdiff", "I-diff", 196, 128, 44},
    {355, C, "SqCreateEmon", nullptr, 74, 143, 54},
    {358, C, "SqCreateIreverse", "I-reverse", 130, 143, 64},
    {360, C, "SqCreateEmean", nullptr, 196, 143, 64},
    {364, T, "SqCyclesH", "Number of Cycles", 6, 161, 88},
    {363, D, "SqCycles", "", 94, 161, 48},
    {362, C, "SqAlternate", "Alternate Scan Direction", 148, 161, 144},
    {343, L, "SqAnalysisKind", "", 6, 179, 120},
    {342, T, "SqCursor1H", "Cursor-1", 132, 179, 48},
    {340, D, "SqCursorLeft1", "", 182, 179, 48},
    {341, D, "SqCursorRight1", "", 232, 179, 48},
    {339, T, "SqCursor2H", "Cursor-2", 132, 197, 48},
    {337, D, "SqCursorLeft2", "", 182, 197, 48},
    {338, D, "SqCursorRight2", "", 232, 197, 48},
    {366, T, "SqTotLengthH", "Total Time", 6, 217, 88},
    {365, FN, "SqTotLength", "", 94, 217, 48},
};

// Open-circuit pane, three items.
constexpr PaneItem kOCP[] = {
    {379, T, "OCPDurationH", "Duration", 24, 22, 56},
    {378, D, "OCPDuration", "", 80, 20, 64},
    {377, C, "OCPSet", "Set OCP", 156, 20, 122},
};

// Cyclic voltammetry pane; its debug check box is kept apart because it is defined only when the
// debug hook is on.
constexpr PaneItem kCV[] = {
    {399, T, "CVStartPotH", "Start/End Potential", 6, 20, 100},
    {380, D, "CVStartPot", "", 106, 20, 56},
    {398, C, "CVUseEInit", nullptr, 6, 38, 92},
    {392, C, "CVKeep", "Keep at End", 104, 38, 92},
    {393, C, "CVAutoRanging", "Auto Ranging", 202, 38, 100},
    {401, T, "CVRevPot1H", "Reversal Pot.1", 6, 56, 100},
    {382, D, "CVRevPot1", "", 106, 56, 56},
    {404, T, "CVRevPotIncr1H", "Increment", 172, 56, 58},
    {385, D, "CVRevPotIncr1", "", 230, 56, 56},
    {402, T, "CVRevPot2H", "Reversal Pot.2", 6, 74, 100},
    {383, D, "CVRevPot2", "", 106, 74, 56},
    {405, T, "CVRevPotIncr2H", "Increment", 172, 74, 58},
    {386, D, "CVRevPotIncr2", "", 230, 74, 56},
    {400, T, "CVScanRateH", "Scan Rate", 6, 92, 100},
    {381, D, "CVScanRate", "", 106, 92, 56},
    {403, T, "CVScanIncrH", "Increment", 172, 92, 58},
    {384, D, "CVScanIncrItem", "", 230, 92, 56},
    {410, T, "CVCyclesH", "Number of Cycles", 6, 110, 100},
    {391, D, "CVCycles", "", 106, 110, 56},
    {395, C, "CVEndCycle", "+ 1 end cycle", 171, 110, 96},
    {406, T, "CVCursorLeft1H", "Anodic Peak:    between", 6, 128, 126},
    {387, D, "CVCursorLeft1", "", 132, 128, 56},
    {407, T, "CVCursorRight1H", "and", 190, 128, 26},
    {388, D, "CVCursorRight1", "", 216, 128, 56},
    {408, T, "CVCursorLeft2H", "Cathodic Peak: between", 6, 146, 126},
    {389, D, "CVCursorLeft2", "", 132, 146, 56},
    {409, T, "CVCursorRight2H", "and", 190, 146, 26},
    {390, D, "CVCursorRight2", "", 216, 146, 56},
    {394, L, "CVBaseline", "", 6, 164, 156},
    {397, FT, "CVTotLength", "", 176, 164, 96},
};
constexpr PaneItem kCVDebug = {396, C, "CVDebug", "Debug", 168, 184, 72};

// Impedance rows above the optional ones; the optional items that follow are defined one by one so
// their rows can be dropped.
constexpr PaneItem kEISUpper[] = {
    {423, T, "EIS_StartFreqH", "Start Frequency", 6, 20, 92},
    {411, D, "EIS_StartFreq", "", 98, 20, 64},
    {424, T, "EIS_EndFreqH", "End Frequency", 6, 38, 92},
    {412, D, "EIS_EndFreq", "", 98, 38, 64},
    {425, T, "EIS_FreqPerDecH", "Freq. per Decade", 6, 56, 92},
    {413, L, "EIS_FreqPerDec", "", 98, 56, 64},
    {426, T, "EIS_SineAmplH", "Sine Amplitude", 6, 74, 92},
    {414, D, "EIS_SineAmpl", "", 98, 74, 64},
    {427, T, "EIS_CycleCountH", "Min. Cycle Count", 6, 96, 96},
    {415, D, "EIS_CycleCount", "", 98, 96, 64},
    {428, T, "EIS_SkipCyclesH", "Cycles to Skip", 6, 114, 92},
    {416, D, "EIS_SkipCycles", "", 98, 114, 64},
};
constexpr PaneItem kEISDebug = {418, C, "EIS_Debug", "Debug", 182, 114, 80};
constexpr PaneItem kEISTheoStim = {417, L, "EIS_UseTheoStim", "", 8, 132, 154};
constexpr PaneItem kEISCalibration = {420, C, "EIS_Calibration", "Calibration", 182, 132, 80};
constexpr PaneItem kEISAutoRanging = {419, C, "EIS_AutoRanging", "Auto Ranging", 6, 150, 96};
constexpr PaneItem kEISCalibTable = {421, C, "EIS_CalibTable", "Use Calib. Table", 102, 150, 108};
// Bottom rows of the impedance pane, placed after any row shifts.
constexpr PaneItem kEISTotal[] = {
    {429, T, "EIS_TotLengthH", "Total Length", 6, 172, 92},
    {422, FT, "EIS_TotLength", "", 98, 172, 172},
};

// Pane of ThEis items, laid out against a fixed reference row, not the caller's y.
constexpr PaneItem kThales[] = {
    {430, L, "ThEis_EventMode", "", 6, 20, 180},
    {433, T, "ThEis_FMinH", "Min. Frequ. [Hz]:", 6, 38, 118},
    {434, D, "ThEis_FMin", "", 126, 38, 60},
    {435, T, "ThEis_FMaxH", "Max. Frequ. [Hz]", 6, 56, 118},
    {436, D, "ThEis_FMax", "", 126, 56, 60},
    {431, T, "ThEis_FStartH", "Start Frequ. [Hz]:", 6, 74, 118},
    {432, D, "ThEis_FStart", "", 126, 74, 60},
    {437, T, "ThEis_AmplH", "Amplitude [mV]:", 6, 92, 118},
    {438, D, "ThEis_Ampl", "", 126, 92, 60},
    {439, T, "ThEis_StepsH", "Steps per Decade:", 6, 110, 118},
    {440, D, "ThEis_Steps", "", 126, 110, 60},
    {441, T, "ThEis_NwlH", "Periods below 66 Hz:", 6, 128, 118},
    {442, D, "ThEis_Nwl", "", 126, 128, 60},
    {443, T, "ThEis_NwsH", "Periods above 66 Hz:", 6, 146, 118},
    {444, D, "ThEis_Nws", "", 126, 146, 60},
    {445, L, "ThEis_Dir", "", 6, 164, 180},
};

// Bottom reference used for kThales in place of the caller's y.
constexpr int32_t kThalesReference = 166;
// Height given to each pane item.
constexpr int32_t kItemHeight = 14;

// Arguments shared while placing pane items: the target dialog, whether editable kinds become
// framed display kinds, the item base and the horizontal origin.
struct PaneContext {
  DialogRecord& dialog;
  bool displayOnly;
  int32_t base;
  int32_t x;
};

// Maps a pane item number to a dialog item number. With base equal to MethodBase_ProtFill the
// number is unchanged; with a base 1000 higher, 344 becomes 1344.
int32_t Translate(int32_t base, int32_t n) { return n - MethodBase_ProtFill + base; }

// Defines one pane item. In display-only mode lists, edit texts and drag fields become their
// framed forms, which are centred too.
void FillMethodTextField_34(PaneContext& c, int32_t n, ItemKind kind, const char* name, const char* text,
                            int32_t left, int32_t bottom, int32_t width) {
  if (c.displayOnly) {
    if (kind == List_ItemKind) kind = FramedList_ItemKind;
    else if (kind == EditText_ItemKind) kind = FramedText_ItemKind;
    else if (kind == Drag_ItemKind) kind = FramedNumber_ItemKind;
  }
  int32_t i = Translate(c.base, n);
  FillTextField_ModDialogUt(c.dialog, i, kind, StrIn::C(name), false, StrIn::C(text), c.x + left, bottom, width,
                            kItemHeight);
  if (CentredKind(kind)) Centre(c.dialog, i);
}

// Sets the number format of one pane drag field at its translated item number.
void FillMethodDragField_35(DialogRecord& d, int32_t base, int32_t n, const char* unit, uint8_t notation,
                            ValueType type, int16_t length, int16_t digits, double step, double minimum,
                            double maximum, double scale, bool fine, uint8_t zeroText) {
  FillDragField_ModDialogUt(d, Translate(base, n), StrIn::C(unit), notation, type, length, digits, step, minimum,
                            maximum, scale, fine, zeroText);
}

// True for either list kind, so entries are only added where a list was defined.
bool IsList(DialogRecord& d, int32_t i) {
  DialogItem* it = ItemAt(d, i);
  return it && (it->kind == List_ItemKind || it->kind == FramedList_ItemKind);
}

// Creates the menu list at the translated item number; AddMethodList_28 then appends entries one
// by one.
void CreateMethodList_27(DialogRecord& d, int32_t base, int32_t n) {
  CreateMenuList_ModDialogUt(d, Translate(base, n), StrIn::C(""));
}

void AddMethodList_28(DialogRecord& d, int32_t base, int32_t n, const char* text) {
  AddListItem_ModDialogUt(d, Translate(base, n), StrIn::C(text));
}

// Number forms.
void Potential(DialogRecord& d, int32_t base, int32_t n) {
  // Potentials: fixed notation with 3 digits, 0.001 steps, from -10.24 to 10.24 V.
  FillMethodDragField_35(d, base, n, " V", Fixed_NumberMode, LongReal_ValueType, 9, 3, 0.001, -10.24, 10.24, 1.0,
                         true, 0);
}
void ScanRate(DialogRecord& d, int32_t base, int32_t n) {
  // Scan rates: engineering notation, step 0, and a range left open both ways by kNoLimit.
  FillMethodDragField_35(d, base, n, " V/s", Engineering_NumberMode, LongReal_ValueType, 7, 6, 0.0, -kNoLimit,
                         kNoLimit, 1.0, true, 0);
}
void Count(DialogRecord& d, int32_t base, int32_t n) {
  // Counts: integers from 1 to 32000 in steps of 1.
  FillMethodDragField_35(d, base, n, "", Integer_NumberMode, LongInt_ValueType, 9, 0, 1.0, 1.0, 32000.0, 1.0, false,
                         0);
}
void Time(DialogRecord& d, int32_t base, int32_t n, double step, double minimum, double maximum) {
  // Times in seconds; step and range differ per field, so the caller passes them.
  FillMethodDragField_35(d, base, n, " s", Engineering_NumberMode, LongReal_ValueType, 7, 6, step, minimum, maximum,
                         1.0, true, 0);
}
}  // namespace

// Runs once; later calls return before the dialog utility module is initialised again.
void InitModule_ProtFill() {
  if (initialized) return;
  initialized = true;
  InitModule_ModDialogUt();
}

// ---- definitions on the editor's dialog --------------------------------------------------------

void FillTextField_32(int32_t item, ItemKind kind, StrIn name, StrIn text, int32_t left, int32_t bottom,
                      int32_t width, int32_t height) {
  // Plain text field on the editor; it differs from FillMacroTextField_33 only in passing false
  // where that passes true.
  if (!EditorDialog_ProtFill) return;
  FillTextField_ModDialogUt(*EditorDialog_ProtFill, item, kind, name, false, text, left, bottom, width, height);
  if (CentredKind(kind)) Centre(*EditorDialog_ProtFill, item);
}

void FillMacroTextField_33(int32_t item, ItemKind kind, StrIn name, StrIn text, int32_t left, int32_t bottom,
                           int32_t width, int32_t height) {
  if (!EditorDialog_ProtFill) return;
  FillTextField_ModDialogUt(*EditorDialog_ProtFill, item, kind, name, true, text, left, bottom, width, height);
  if (CentredKind(kind)) Centre(*EditorDialog_ProtFill, item);
}

void FillItemField_31(int32_t item, ItemKind kind, StrIn name, StrIn text, int32_t left, int32_t bottom,
                      int32_t width, int32_t height, int16_t textOffset, int16_t baseline, uint8_t style) {
  // Defines an item with an explicit text offset, baseline and style, in the dialog font size from
  // the settings.
  DialogRecord* d = EditorDialog_ProtFill;
  if (!d || !d->items) return;
  // Background follows item 0 when it exists, else white.
  const RGBColour back = d->items[0] ? d->items[0]->backColour : RGBColour{0xFFFF, 0xFFFF, 0xFFFF};
  // Centred kinds get their alignment here directly, not through a later Centre call.
  const uint8_t alignment = CentredKind(kind) ? Centre_Alignment : Left_Alignment;
  FillItemField_ModDialogUt(*d, item, kind, name, false, text, left, bottom, width, height, textOffset, baseline,
                            Settings_Setup.DialogFontSize, style, alignment, false, back.red, back.green,
                            back.blue);
}

void FillDragField_29(int32_t item, StrIn unit, uint8_t notation, ValueType valueType, int16_t length,
                      int16_t digits, double step, double minimum, double maximum, double scale, bool fine,
                      uint8_t zeroText) {
  // Number format for one editor drag field; nothing happens without an editor dialog.
  if (!EditorDialog_ProtFill) return;
  FillDragField_ModDialogUt(*EditorDialog_ProtFill, item, unit, notation, valueType, length, digits, step, minimum,
                            maximum, scale, fine, zeroText);
}

// Sets the number formats of the editor's drag fields: the fixed item numbers below, the filter
// fields, the optional focus position, then the method panes at MethodBase_ProtFill as editable
// fields.
void FillDragFields_ProtFill() {
  if (!EditorDialog_ProtFill) return;
  // Bounds for values that need a wide but finite range.
  constexpr double kHuge = 9.999999999999995e31;
  constexpr double kMax = 1.797693134862314e308;
  constexpr double kFloatMax = 3.402823466385288e38;
  // Trailing arguments default to scale 1, fine off and zeroText 0.
  auto f = [](int32_t item, const char* unit, uint8_t notation, ValueType type, int16_t length, int16_t digits,
              double step, double minimum, double maximum, double scale = 1.0, bool fine = false,
              uint8_t zeroText = 0) {
    FillDragField_29(item, StrIn::C(unit), notation, type, length, digits, step, minimum, maximum, scale, fine,
                     zeroText);
  };
  constexpr uint8_t I = Integer_NumberMode, F = Fixed_NumberMode, E = Engineering_NumberMode;
  constexpr ValueType R64 = LongReal_ValueType, R32 = Real_ValueType, I32 = LongInt_ValueType,
                      I16 = ShortInt_ValueType;
  // Arguments: item, unit, notation, value type, length, digits, step, minimum, maximum, then
  // scale, fine and zeroText where given.
  f(3, "", I, I32, 6, 0, 1, 1, 2147483647);                      // ProtIndex
  f(46, " s", E, R64, 7, 6, 0.01, 0, 3600, 1, true);              // Delay
  f(71, " s", E, R64, 9, 8, 0.001, 0, 1, 1, true);                // MinWaitTime
  f(86, " V", E, R64, 9, 8, 0, -1, 1, 1, true);                   // AmplVHold
  f(130, " F", E, R64, 8, 7, 0, 0, kFloatMax, 1, true, 2);        // LCMRange
  f(132, " S", E, R64, 8, 7, 0, 0, kFloatMax, 1, true, 2);        // LGMRange
  f(134, " S", E, R64, 8, 7, 0, 0, kFloatMax, 1, true, 2);        // LGSRange
  f(91, "", I, R64, 7, 0, 1, 0, 1200);                            // PhotoNewRVal
  f(94, "", I, R64, 7, 0, 1, 0, 1200);                            // PhotoNewWVal
  f(96, "", I, I32, 6, 0, 1, 0, 7);                               // PhotoNewSpeed
  f(101, " ms", F, R64, 9, 1, 0.001, 0.001, 0.025, 1000);         // DocuEposureVal
  f(108, "", E, R64, 7, 6, 1, 0.1, 20);                           // DocuFpsVal
  f(68, " s", E, R64, 7, 6, 0.01, 0, 3600, 1, true);              // WaitDur
  f(113, " V", F, R64, 9, 3, 0.001, -10, 10, 1, true);            // DACVolt
  f(125, "", I, I16, 6, 0, 1, 0, 65535);                          // SetDigWord
  f(143, "", I, I32, 5, 0, 1, 1, 32767);                          // RepeatN
  f(146, " s", E, R64, 7, 6, 0.01, 0, 3600, 1, true);             // RepeatDur
  f(148, " s", E, R64, 7, 6, 0.01, -3600, 3600, 1, true);         // RepeatDel
  f(154, "", I, I32, 9, 0, 1, 0, 2147483647);                     // SolInt
  f(156, "", I, I32, 9, 0, 1, 0, 2147483647);                     // SolExt
  f(160, "", E, R64, 9, 8, 0, -kMax, kMax, 1, true);              // Value
  f(210, "", E, R64, 9, 8, 0, -kHuge, kHuge, 1, true);            // PgfValue
  f(49, "", I, I32, 6, 0, 1, 1, 2147483647);                      // PGFAvg
  // With more than 16 shown traces only item 214 is a filter number; 216
  // is the trace list then.
  const int32_t filters = Settings_Setup.ShownTraces > 16 ? 1 : 20;
  // Filter items sit at every second number, so 20 filters cover 214, 216, up to 252 (i = 19 gives
  // 214 + 38).
  for (int32_t i = 0; i < filters; ++i) f(214 + 2 * i, "", E, R32, 8, 7, 0, -kHuge, kHuge, 1, true);
  f(287, "", E, R64, 9, 8, 0.01, -kHuge, kHuge, 1, true);         // IfValue
  f(288, "", E, R64, 9, 8, 0.01, -kHuge, kHuge, 1, true);         // IfTolerance
  f(311, "", E, R64, 9, 8, 0.01, -kHuge, kHuge, 1, true);         // TBufFactor
  f(312, "", E, R64, 9, 8, 0.01, -kHuge, kHuge, 1, true);         // TBufOffset
  // Position fields in micrometres, with scale 1000000.
  for (int32_t i : {316, 317, 318, 320}) f(i, " \xB5m", F, R64, 10, 3, 0.001, -kHuge, kHuge, 1000000, true);
  // Item 319 gets a format only when the focus axis hook returns true.
  if (FocusAxis_ProtFill()) f(319, " \xB5m", F, R64, 10, 3, 0.001, -kHuge, kHuge, 1000000, true);  // Fpos
  // Panes on the editor itself sit at MethodBase_ProtFill, so Translate leaves their numbers
  // unchanged.
  FillMethodDragFields_ProtFill(*EditorDialog_ProtFill, false, MethodBase_ProtFill);
}

// ---- key fields ----------------------------------------------------------------------------------

void GetWaitKey_37() { CaptureKey(WaitKey_ProtFill); }
// Execute and update procs for the two key fields; they take no arguments, so each proc is tied to
// one fixed item.
void GetIfKey_39() { CaptureKey(IfKey_ProtFill); }
void UpdateWaitKey_36() { ShowKey(WaitKey_ProtFill); }
void UpdateIfKey_38() { ShowKey(IfKey_ProtFill); }

// Wires the wait-key and if-key fields: executing runs the key capture, updating shows the key
// name, and each is drawn with a drop shadow, centred, on the text colour, with a length of 79.
void FillWaitKeyProcs_ProtFill() {
  DialogRecord* d = EditorDialog_ProtFill;
  if (!d) return;
  const int32_t fields[2] = {WaitKey_ProtFill, IfKey_ProtFill};
  const DialogProc execute[2] = {GetWaitKey_37, GetIfKey_39};
  const DialogProc update[2] = {UpdateWaitKey_36, UpdateIfKey_38};
  for (int k = 0; k < 2; ++k) {
    DialogItem* it = ItemAt(*d, fields[k]);
    if (!it) continue;
    it->executeProc = execute[k];
    it->updateProc = update[k];
    it->drawProc = DropShadow_ModDialogIcons;
    it->valueType = Byte_ValueType;
    it->length = 79;
    it->alignment = Centre_Alignment;
    it->backColour = Settings_Setup.TextRGB;
  }
}

// ---- resizing and colours ------------------------------------------------------------------------

void ResizeItems_30(int32_t width, int32_t height, int32_t oldWidth, int32_t oldHeight) {
  // Moves items after the window changes from oldWidth by oldHeight to width by height. The
  // protocol list grows both ways, its frame only in width, items 23 up to the window switch move
  // right by dx, and items 20 to 22 move down by dy.
  DialogRecord* d = EditorDialog_ProtFill;
  if (!d || !d->items) return;
  const int32_t dx = width - oldWidth, dy = height - oldHeight;
  // No change in size means nothing moves and no redraw flags are set.
  if (dx == 0 && dy == 0) return;
  if (DialogItem* list = ItemAt(*d, List_ProtFill)) {
    list->rect.right = Clamp16(int64_t(list->rect.right) + dx);
    list->rect.bottom = Clamp16(int64_t(list->rect.bottom) + dy);
    list->needsRedraw = true;
  }
  if (DialogItem* frame = ItemAt(*d, ListFrame_ProtFill)) {
    frame->rect.right = Clamp16(int64_t(frame->rect.right) + dx);
    frame->needsRedraw = true;
  }
  // Outside config modes 1 and 3 the window switch is unmirrored before the move, because a
  // mirrored item would shift the wrong way: left 100, right 150 is stored as -150..-100, and +20
  // gives -130..-80, which shows as 80..130.
  const bool configuring = ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3;
  if (!configuring) ShowMirrored(*d, WindowSwitch_ProtFill);
  // Keeps the loop within the dialog's items if the window switch number exceeds itemCount.
  const int32_t last = std::min<int32_t>(WindowSwitch_ProtFill, d->itemCount);
  for (int32_t i = 23; i <= last; ++i) Offset(*d, i, dx, 0);
  for (int32_t i = 20; i <= 22; ++i) Offset(*d, i, 0, dy);
  // Mirrors the switch again after the move so it keeps its hidden place.
  if (!configuring) HideMirrored(*d, WindowSwitch_ProtFill);
}

void ResizeProc_ProtFill(int32_t what) {
  DialogRecord* d = EditorDialog_ProtFill;
  // A packed dialog is not resized.
  if (!d || d->packed) return;
  // Case 1 only fits the list's height to the window.
  if (what == 1) {
    DialogItem* list = ItemAt(*d, List_ProtFill);
    if (!list) return;
    int32_t left, top, width, height;
    GetDialogPosition_ModDialogUt(*d, left, top, width, height);
    const int32_t room = height - list->rect.top - 3;
    const int32_t line = int32_t(ScreenFactor_MacEnv * (Settings_Setup.ProtListFontSize + 6));
    if (room > 2 * line) list->rect.bottom = Clamp16(int64_t(list->rect.top) + room - 17);
    RefillList_ProtFill();
  } else if (what == 0) {
    int32_t left, top, width, height;
    GetDialogPosition_ModDialogUt(*d, left, top, width, height);
    // The old size is read from the settings before they are overwritten below; reading it
    // afterwards would make dx and dy 0.
    ResizeItems_30(width, height, Settings_Setup.ProtWidth, Settings_Setup.ProtHeight);
    Settings_Setup.ProtWidth = Clamp16(width);
    Settings_Setup.ProtHeight = Clamp16(height);
    RefillList_ProtFill();
  }
}

// Editor-specific backgrounds laid over the general ones: a pale tint for the protocol list, the
// button colour for items 447 and 448, and the background colour for a fixed set of items; missing
// items are skipped.
void CustomColors_ProtFill() {
  DialogRecord* d = EditorDialog_ProtFill;
  if (!d) return;
  auto set = [d](int32_t i, RGBColour c) {
    if (DialogItem* it = ItemAt(*d, i)) it->backColour = c;
  };
  set(List_ProtFill, RGBColour{65535, 65535, 59391});
  set(447, Settings_Setup.ButtonRGB);
  set(448, Settings_Setup.ButtonRGB);
  for (int32_t i : {43, 44, 446, 47, 52, 59, 61, 144, 147, 149}) set(i, Settings_Setup.BackRGB);
}

void ResetColors_ProtFill() {
  DialogRecord* d = EditorDialog_ProtFill;
  if (!d || !d->items) return;
  // The program's colours as they are now, each item by its kind; the key
  // fields look like text fields; then the editor's own.
  SetColors_DialogUt(*d, [] {
    // The callback reaches the editor through the global, which was checked before
    // SetColors_DialogUt was called.
    DialogRecord& editor = *EditorDialog_ProtFill;
    if (DialogItem* it = ItemAt(editor, WaitKey_ProtFill)) it->backColour = Settings_Setup.TextRGB;
    if (DialogItem* it = ItemAt(editor, IfKey_ProtFill)) it->backColour = Settings_Setup.TextRGB;
    CustomColors_ProtFill();
  });
  // Only an open dialog is redrawn, and only when the ForceUpdate hook is set.
  if (d->open && ForceUpdate_ModDialogTools) ForceUpdate_ModDialogTools(d);
}

// ---- method panes ------------------------------------------------------------------------------------

void FillMethodTextFields_ProtFill(DialogRecord& dialog, bool displayOnly, int32_t base, int32_t x, int32_t y) {
  // Program kind chooses the wording of the nullptr texts in the tables.
  const bool galvora = ProgramKind_StimBase == Galvora_ProgramKind;
  // Any other name gets an empty text.
  auto editionText = [galvora](const char* name) -> const char* {
    if (!std::strcmp(name, "SqRelToEinit")) return galvora ? "Rel. to E-init" : "Rel. to V-membr";
    if (!std::strcmp(name, "SqCreateEmon")) return galvora ? "E-mon" : "V-mon";
    if (!std::strcmp(name, "SqCreateEmean")) return galvora ? "E-mean" : "V-mean";
    if (!std::strcmp(name, "CVUseEInit")) return galvora ? "Use E-init" : "Use V-membrane";
    return "";
  };
  PaneContext c{dialog, displayOnly, base, x};
  // Row to which each item's bottom is added; it moves up 18 for each omitted optional row, so
  // later rows close the gap.
  int32_t reference = y;
  auto define = [&](const PaneItem& p) {
    FillMethodTextField_34(c, p.no, p.kind, p.name, p.text ? p.text : editionText(p.name), p.left,
                           reference + p.bottom, p.width);
  };
  // Hook results are read once so the whole pane follows one choice.
  const bool debug = DebugOn_ProtFill();
  const bool ranges = CurrentRanges_ProtFill() > 0;
  // AmplKind 0 is the case that defines the auto-ranging row.
  const bool commandPort = State_StimBase.AmplKind == 0;

  for (const PaneItem& p : kSquareWave) define(p);
  for (const PaneItem& p : kOCP) define(p);
  for (const PaneItem& p : kCV) define(p);
  if (debug) define(kCVDebug);
  for (const PaneItem& p : kEISUpper) define(p);
  if (debug) {
    define(kEISDebug);
    define(kEISTheoStim);
    if (ranges) define(kEISCalibration);
  } else {
    // Without debug the theo-stim and calibration row is omitted. Example: y 0, no debug and a
    // non-zero AmplKind put the total-length row at 172 - 36 = 136.
    reference -= 18;
  }
  if (!commandPort) {
    reference -= 18;
  } else {
    define(kEISAutoRanging);
    if (ranges) define(kEISCalibTable);
  }
  for (const PaneItem& p : kEISTotal) define(p);
  // The ThEis pane ignores y and the shifts above.
  reference = kThalesReference;
  for (const PaneItem& p : kThales) define(p);
}

// Adds entries to each pane list found at base, editable or framed; a number that is not a list
// there is skipped, so undefined lists are left alone.
void CreateMethodLists_ProtFill(DialogRecord& dialog, int32_t base) {
  struct ListDef {
    int32_t no;
    // Up to 7 entries; unused slots stay null and are not added.
    const char* entries[7];
  };
  const bool galvora = ProgramKind_StimBase == Galvora_ProgramKind;
  const ListDef lists[] = {
      {343, {"Compute No Peak", "1 Peak, Auto Bounds", "1 Peak, Given Bounds", "2 Peaks, Given Bounds"}},
      {413, {"Max. 1", "Max. 2", "Max. 5", "Max. 10", "Max. 20", "Max. 50", "Max. 100"}},
      {417, {galvora ? "Use E-mon Trace" : "Use V-mon Trace", "Use Theoretical Stimulus"}},
      {394, {"Baseline: Zero", "Baseline: Cursor Intersections"}},
      {430, {"Set Parameters", "Run EIS Measurement"}},
      {445, {"Scan Direction: FStart -> Fmax -> Fmin", "Scan Direction: FStart -> Fmin -> Fmax"}},
  };
  for (const ListDef& l : lists) {
    if (!IsList(dialog, Translate(base, l.no))) continue;
    CreateMethodList_27(dialog, base, l.no);
    for (const char* e : l.entries)
      if (e) AddMethodList_28(dialog, base, l.no, e);
  }
}

// Number formats for the pane drag fields at base; displayOnly is not read, so display-only panes
// get the same formats.
void FillMethodDragFields_ProtFill(DialogRecord& d, bool /*displayOnly*/, int32_t base) {
  // Square-wave voltammetry.
  Potential(d, base, 344);
  Potential(d, base, 345);
  ScanRate(d, base, 347);
  Potential(d, base, 348);
  Time(d, base, 349, 0.001, 0.001, 3600.0);
  // Wave frequency: at least 0.001 Hz, open above, zeroText 2.
  FillMethodDragField_35(d, base, 350, " Hz", Engineering_NumberMode, LongReal_ValueType, 7, 6, 0.0, 0.001,
                         kNoLimit, 1.0, true, 2);
  Potential(d, base, 351);
  // The two sampling bounds take fractions, 0 to 0.98 for the start and 0.02 to 1 for the end,
  // with scale 100 and a percent unit.
  FillMethodDragField_35(d, base, 352, " %", Integer_NumberMode, LongReal_ValueType, 6, 0, 0.01, 0.0, 0.98, 100.0,
                         false, 0);
  FillMethodDragField_35(d, base, 353, " %", Integer_NumberMode, LongReal_ValueType, 6, 0, 0.01, 0.02, 1.0, 100.0,
                         false, 0);
  Count(d, base, 363);
  Potential(d, base, 340);
  Potential(d, base, 341);
  Potential(d, base, 337);
  Potential(d, base, 338);
  // Total time: step 0 and an open range both ways.
  Time(d, base, 365, 0.0, -kNoLimit, kNoLimit);
  // Open-circuit potential.
  Time(d, base, 378, 0.001, -kNoLimit, kNoLimit);
  // Cyclic voltammetry.
  Potential(d, base, 380);
  ScanRate(d, base, 381);
  Potential(d, base, 382);
  Potential(d, base, 383);
  ScanRate(d, base, 384);
  Potential(d, base, 385);
  Potential(d, base, 386);
  Count(d, base, 391);
  for (int32_t n = 387; n <= 390; ++n) Potential(d, base, n);
  // Impedance.
  for (int32_t n : {411, 412})
    FillMethodDragField_35(d, base, n, " Hz", Engineering_NumberMode, LongReal_ValueType, 7, 6, 0.001, 0.001,
                           25000.0, 1.0, true, 0);
  // Sine amplitude from 0.001 to 0.2 V.
  FillMethodDragField_35(d, base, 414, " V", Fixed_NumberMode, LongReal_ValueType, 9, 3, 0.001, 0.001, 0.2, 1.0,
                         false, 0);
  Count(d, base, 415);
  Count(d, base, 416);
  // The outside impedance software.
  for (int32_t n : {434, 436, 432})
    FillMethodDragField_35(d, base, n, "", Engineering_NumberMode, LongReal_ValueType, 9, 6, 0.00001, 0.00001,
                           8000000.0, 1.0, false, 0);
  // Amplitude with scale 1000 and a mV unit over the stored range 0 to 1.
  FillMethodDragField_35(d, base, 438, " mV", Fixed_NumberMode, LongReal_ValueType, 6, 0, 0.001, 0.0, 1.0, 1000.0,
                         false, 0);
  // Steps per decade from 1 to 124; the period counts at 442 and 444 take 1 to 999.
  FillMethodDragField_35(d, base, 440, "", Integer_NumberMode, LongInt_ValueType, 9, 0, 1.0, 1.0, 124.0, 1.0, false,
                         0);
  for (int32_t n : {442, 444})
    FillMethodDragField_35(d, base, n, "", Integer_NumberMode, LongInt_ValueType, 9, 0, 1.0, 1.0, 999.0, 1.0, false,
                           0);
}

// ---- showing a method event ------------------------------------------------------------------------

namespace {
// Helpers for pane items at a base; each goes through At, so item numbers that are out of range or
// not defined are ignored.
struct Shower {
  DialogRecord& d;
  int32_t base;
  DialogItem* At(int32_t n) {
    DialogItem* it = ItemAt(d, Translate(base, n));
    return it && it->defined ? it : nullptr;
  }
  // Points the item's value at the caller's variable, so edits go straight into the event's
  // parameters.
  void Bind(int32_t n, void* variable) {
    if (DialogItem* it = At(n)) it->value = variable;
  }
  // For values computed from the parameters: the item holds its own copy, so editing it leaves the
  // event unchanged.
  void Own(int32_t n, double x) {
    if (DialogItem* it = At(n)) {
      it->value = &it->ownValue;
      // A list holds its index as a byte whether or not the dialog is open yet.
      if (it->kind == List_ItemKind || it->kind == FramedList_ItemKind) it->valueType = Byte_ValueType;
      SetItemValueFromReal_ModDialogUt(*it, x, false);
    }
  }
  void Text(int32_t n, const char* text) {
    if (DialogItem* it = At(n)) Assign_Strings(StrOut(it->text, sizeof it->text - 1), StrIn::C(text));
  }
  // Sets the visibility of each defined item from first to last; redraw is flagged only where the
  // state actually changes.
  void Show(int32_t first, int32_t last, bool on) {
    for (int32_t n = first; n <= last; ++n)
      if (DialogItem* it = At(n)) {
        if (it->hidden == on) it->needsRedraw = true;
        it->hidden = !on;
      }
  }
  void Enable(int32_t n, bool on) {
    if (DialogItem* it = At(n)) it->enabled = on;
  }
};
}  // namespace

// Shows the pane for one event. Pane items 337 to 445 are hidden first, so a null event or an
// unhandled kind leaves them all hidden. Shown items are bound to the event's parameter fields,
// and computed values are held as owned copies.
void ShowMethodEvent_ProtFill(DialogRecord& dialog, int32_t base, ProtocolEvent* event, bool editor) {
  Shower s{dialog, base};
  s.Show(337, 445, false);
  if (!event) return;
  switch (event->kind) {
    case SqrVoltamm_EventKind: {
      SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(event);
      const std::pair<int32_t, void*> binds[] = {
          {344, &p.startPot},     {345, &p.endPot},        {347, &p.scanRate},      {348, &p.pulseAmpl},
          {349, &p.tau},          {352, &p.sampleLeft},    {353, &p.sampleRight},   {363, &p.cycles},
          {346, &p.keep},         {354, &p.createImon},    {355, &p.createEmon},    {356, &p.createSeventh},
          {357, &p.createIforw},  {358, &p.createIreverse}, {359, &p.createIdiff}, {360, &p.createEmean},
          {361, &p.relToEinit},   {362, &p.alternate},     {343, &p.analysisKind}};
      for (const auto& [n, v] : binds) s.Bind(n, v);
      s.Show(343, 376, true);
      // Cursor rows follow the analysis kind: 2 shows the first pair, 3 or more both pairs, and
      // lower values neither.
      if (p.analysisKind >= 2) {
        s.Show(340, 342, true);
        s.Bind(340, &p.cursorLeft1);
        s.Bind(341, &p.cursorRight1);
      }
      if (p.analysisKind >= 3) {
        s.Show(337, 339, true);
        s.Bind(337, &p.cursorLeft2);
        s.Bind(338, &p.cursorRight2);
      }
      // In the editor the I-diff and E-mean boxes are disabled.
      if (editor) {
        s.Enable(359, false);
        s.Enable(360, false);
      }
      // Frequency, increment and total time are computed from the parameters and shown as owned
      // values.
      s.Own(350, GetWaveFrequence_SqVoltammetry(p));
      s.Own(351, GetPotIncrement_SqVoltammetry(p));
      s.Own(365, GetTotLength_SqVoltammetry(p));
      break;
    }
    case OCP_EventKind: {
      OCPParams& p = Params_ProtBase<OCPParams>(event);
      s.Bind(378, &p.duration);
      s.Bind(377, &p.setOCP);
      s.Show(377, 379, true);
      break;
    }
    case CV_EventKind: {
      CVParams& p = Params_ProtBase<CVParams>(event);
      const std::pair<int32_t, void*> binds[] = {
          {380, &p.startPot},     {381, &p.scanRate},     {382, &p.revPot1},      {383, &p.revPot2},
          {384, &p.scanIncr},     {385, &p.revPotIncr1},  {386, &p.revPotIncr2},  {387, &p.cursorLeft1},
          {388, &p.cursorRight1}, {389, &p.cursorLeft2},  {390, &p.cursorRight2}, {391, &p.cycles},
          {398, &p.useEInit},     {392, &p.keep},         {393, &p.autoRanging},  {395, &p.endCycle},
          {394, &p.baseline},     {396, &p.debug}};
      for (const auto& [n, v] : binds) s.Bind(n, v);
      s.Show(380, 410, true);
      // The CV method code sets item enabling before the useEInit rule below.
      EnableItems_CV_Method(dialog, base, p);
      // Outside the editor, an active useEInit locks the start potential and the keep box.
      if (!editor && On_ProtBase(p.useEInit)) {
        s.Enable(380, false);
        s.Enable(392, false);
      }
      // Zeroed buffer; one byte is held back from the output size.
      char text[80] = {};
      GetTotLength_CV_Method(p, StrOut(text, sizeof text - 1));
      s.Text(397, text);
      break;
    }
    case EIS_EventKind: {
      EISParams& p = Params_ProtBase<EISParams>(event);
      const std::pair<int32_t, void*> binds[] = {
          {411, &p.startFreq},   {412, &p.endFreq},     {414, &p.sineAmpl},    {415, &p.cycleCount},
          {416, &p.skipCycles},  {417, &p.useTheoStim}, {418, &p.debug},       {419, &p.autoRanging},
          {420, &p.calibration}, {421, &p.calibTable}};
      for (const auto& [n, v] : binds) s.Bind(n, v);
      s.Show(411, 429, true);
      // The list shows an index, so the stored frequencies per decade are converted to it.
      s.Own(413, FreqPerDecade_to_Enumeration_EIS_Method(p.freqPerDec));
      char text[80] = {};
      GetTotLength_EIS_Method(&p, CurrentRanges_ProtFill(), StrOut(text, sizeof text - 1));
      s.Text(422, text);
      break;
    }
    case ThalesEIS_EventKind: {
      ThalesEISParams& p = Params_ProtBase<ThalesEISParams>(event);
      // The mode list gets a value only in the editor.
      if (editor) s.Own(430, p.eventMode);
      s.Own(445, p.dir);
      const std::pair<int32_t, void*> binds[] = {{434, &p.fMin},  {436, &p.fMax}, {432, &p.fStart}, {438, &p.ampl},
                                                 {440, &p.steps}, {442, &p.nwl},  {444, &p.nws}};
      for (const auto& [n, v] : binds) s.Bind(n, v);
      s.Show(430, 445, true);
      // In the editor a mode other than 0 leaves only the mode list shown.
      if (editor && p.eventMode != 0) s.Show(431, 445, false);
      break;
    }
    // Other kinds keep every pane item hidden.
    default:
      break;
  }
}
