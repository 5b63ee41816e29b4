/*
 * Rewrites the shown text of some editor dialog items before the dialog framework frames or
 * shadows them. Each draw procedure finds its item by index in ItemVector_PgfDialog and rebuilds
 * the item's text buffer from the item's value, its check set or the current sequence. It then
 * passes the index on to ModDialogIcons for drawing.
 */
#include "pgf_editor/PgfIcons.h"

#include <cmath>
#include <cstdio>

#include "core/Decode.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogUt.h"
#include "pgf_editor/PgfDialog.h"

namespace {

bool initialized = false;

DialogItem* Item(int32_t index) {
  // Indices outside 0..400, or a dialog without items, give null, and each draw procedure then
  // draws nothing.
  if (index < 0 || index > 400 || !Dialog_PgfDialog.items) return nullptr;
  return ItemVector_PgfDialog[index];
}

double ValueOf(const DialogItem& it) { return it.value ? ItemValueAsReal_ModDialogUt(it) : 0.0; }

StrOut TextOf(DialogItem& it) { return StrOut(it.text, static_cast<int32_t>(sizeof it.text) - 1); }

// The last digit of x's integer part: 123.7 gives '3'.
char Digit(double x) { return static_cast<char>('0' + static_cast<int>(std::fmod(std::floor(x), 10.0))); }

// More than a day: the minutes as "ddd" "d hh" "h mm" "m", the leading
// digits of the days blank.
void DaysText(double x, DialogItem& it) {
  // Example: x = 90061 s gives 1501 minutes, that is 1 day, 1 hour and 1 minute, shown as "  1d
  // 01h 01m". Only the last three digits of the day count appear.
  const double minutes = std::round(x / 60.0);
  const double days = std::floor(minutes / 1440.0);
  const int hours = static_cast<int>(std::fmod(std::floor(minutes / 60.0), 24.0));
  const int mins = static_cast<int>(std::fmod(minutes, 60.0));
  char text[16];
  text[0] = days < 100 ? ' ' : Digit(days / 100.0);
  text[1] = days < 10 ? ' ' : Digit(days / 10.0);
  text[2] = Digit(days);
  std::snprintf(text + 3, sizeof text - 3, "d %02dh %02dm", hours, mins);
  Assign_Strings(TextOf(it), StrIn::C(text));
}

// Up to a day: a clock time cut after the tenths, rounded at the tenths.
void ClockText(double x, DialogItem& it) {
  // Adding just under 0.05 makes the cut at the tenths round: 3661.96 s prints as "01:01:02.009",
  // which is cut at index 10 to "01:01:02.0".
  const double y = x + 0.049999;
  const long whole = static_cast<long>(std::floor(y));
  const int ms = static_cast<int>(std::floor((y - static_cast<double>(whole)) * 1000.0));
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%03d", whole / 3600, (whole / 60) % 60, whole % 60, ms);
  text[10] = 0;
  Assign_Strings(TextOf(it), StrIn::C(text));
}

// Appends "  (" and a rate of 1 / x in engineering notation and "Hz)".
void AppendRate(DialogItem& it, double x) {
  // Zero, negative, NaN or infinite intervals append nothing.
  if (!(x > 0.0) || !std::isfinite(x)) return;
  char field[16] = "";
  Engineering_Decode(1.0 / x, StrOut(field), 6);
  field[0] = '(';
  Concat_Strings(TextOf(it), "  ");
  Concat_Strings(TextOf(it), StrIn::C(field));
  Concat_Strings(TextOf(it), "Hz)");
}

constexpr const char* kStimWords[8] = {"StimScale", "Relative", "FileTemplate", "LockIn",
                                       "Wavelength", "DA-Scaling", "Spectroscopy", "Camera"};

}  // namespace

void InitModule_PgfIcons() {
  if (initialized) return;
  initialized = true;
  InitModule_Decode();
  InitModule_ModDialogIcons();
  InitModule_ModDialogUt();
}

void AppendComma(StrOut text) {
  if (Length_Strings(text) > 0) Concat_Strings(text, ", ");
}

void DrawTime_PgfIcons(int32_t index) {
  DialogItem* it = Item(index);
  if (!it) return;
  const double x = ValueOf(*it);
  // Above a day the days text is used, and above 100 s the clock time. Anything else, NaN and
  // +infinity included, keeps the framework's usual number text.
  if (std::isfinite(x) && x > 86400.0) {
    DaysText(x, *it);
  } else if (x > 100.0 && x <= 86400.0) {
    ClockText(x, *it);
  } else {
    GetDragText_ModDialogIcons(index);
  }
  FrameText_ModDialogIcons(index);
}

void DrawStimToDacID_PgfIcons(int32_t index) {
  DialogItem* it = Item(index);
  if (!it) return;
  // A missing check set counts as empty. Bit 15 wins over any other bits; otherwise bit i names
  // kStimWords[i], so 0x05 shows "StimScale, FileTemplate", and bits 8..14 alone leave the text
  // empty.
  const uint16_t set = it->part.list.checkSet ? *it->part.list.checkSet : 0;
  StrOut text = TextOf(*it);
  if (set == 0) {
    Assign_Strings(text, "absolute voltage");
  } else if (set & 0x8000u) {
    Assign_Strings(text, "reserved");
  } else {
    Clear_Strings(text);
    for (int32_t bit = 0; bit < 8; ++bit) {
      if (!(set & (1u << bit))) continue;
      AppendComma(text);
      Concat_Strings(text, StrIn::C(kStimWords[bit]));
    }
  }
  DropShadow_ModDialogIcons(index);
}

void DrawSampleInterval_PgfIcons(int32_t index) {
  DialogItem* it = Item(index);
  if (!it) return;
  GetDragText_ModDialogIcons(index);
  AppendRate(*it, ValueOf(*it));
  DropShadow_ModDialogIcons(index);
}

void DrawFilterFactor_PgfIcons(int32_t index) {
  DialogItem* it = Item(index);
  if (!it) return;
  GetDragText_ModDialogIcons(index);
  Stimulation* sequence = Dialog_PgfDialog.open ? GetCurrentSequence_PgfDialog() : nullptr;
  // The bandwidth is the rate of sample interval times factor: 20 µs times 5 is 100 µs, giving 10
  // kHz. Nothing is appended without an open dialog, a current sequence or a positive factor.
  if (sequence && sequence->FilterFactor > 0.0) AppendRate(*it, sequence->SampleInterval * sequence->FilterFactor);
  DropShadow_ModDialogIcons(index);
}
