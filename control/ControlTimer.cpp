// The Control window's clock and timer: the program's clock kept in step
// with the wall clock, the time and timer texts refreshed once per display
// step, the status line's blinking, the macro-record button's flashing.
#include <cmath>

#include "control/ControlDialog.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"

double NextTimeCheck_ControlDialog = 0.0;
double MacroBlinkTime_ControlDialog = 0.0;

namespace {

void Nothing() {}
bool Off() { return false; }

constexpr double kCheckInterval = 60.0;  // seconds between clock checks
constexpr double kLargestDrift = 10.0;   // a smaller drift is not followed
constexpr double kMacroBlink = 0.5;      // the macro-record button's flashing

// The text cut after "TimerDigits" characters (at least none, at most the
// whole text).
void SetTimeText(int32_t item, RealTimeSeconds value) {
  DialogItem* it = ItemVector_ControlDialog[item];
  if (it == nullptr || !it->defined) return;
  char text[24] = "";
  ToTime_RealTime(value, text, true);
  int32_t digits = Settings_Setup.TimerDigits;
  if (digits < 0) digits = 0;
  if (digits < int32_t(sizeof text)) text[digits] = 0;
  Assign_Strings(it->text, text);
}

double DisplayStep() {
  const int16_t digits = Settings_Setup.TimerDigits;
  return digits == 11 ? 0.01 : digits == 10 ? 0.1 : 1.0;
}

}  // namespace

ControlTimerServices TimerServices_ControlDialog = {Nothing, Off, Nothing};

void TimerTick_ControlDialog() {
  StimBaseState& s = State_StimBase;
  RealTimeSeconds now = GetTime_RealTime();
  const bool acquiring = s.Acquiring && s.TestPulseMode == 0;
  if (s.ProtocolRunning || acquiring) NextTimeCheck_ControlDialog = now + kCheckInterval;
  if (!s.Acquiring && Due_ClockGuard(now, NextTimeCheck_ControlDialog, kCheckInterval)) {
    const double drift = GetTimeDiff_RealTime();
    if (std::fabs(drift) >= kLargestDrift) {
      Resync_RealTime(drift);
      now = GetTime_RealTime();
      NextTimeCheck_ControlDialog = 0.0;
      s.NextClockUpdate = 0.0;
      s.LastAmplUpdate = 0.0;
      s.LastDataUpdate = 0.0;
    } else {
      NextTimeCheck_ControlDialog = now + kCheckInterval;
    }
  }
  if (Dialog_ControlDialog.open && Due_ClockGuard(now, s.NextClockUpdate, DisplayStep())) {
    SetTimeText(Time_ControlDialog, now);
    // The timer reads like a time of day: past 24 hours it starts again.
    SetTimeText(Timer_ControlDialog, now - s.TimerStart);
    const double step = DisplayStep();
    s.NextClockUpdate += step;
    if (s.NextClockUpdate <= now + 0.1) s.NextClockUpdate = now + step / 2.0;
    UpdateStatus_ControlDialog();
    for (int32_t item : {Timer_ControlDialog, TimerSet_ControlDialog, Time_ControlDialog})
      if (ItemVector_ControlDialog[item] && ItemVector_ControlDialog[item]->defined)
        UpdateItem_ModDialog(&Dialog_ControlDialog, item);
    TimerServices_ControlDialog.updateTimeTic();
  }
  if (RecordingActive_ModDialog && TimerServices_ControlDialog.recordButtonOn() &&
      Due_ClockGuard(now, MacroBlinkTime_ControlDialog, kMacroBlink)) {
    TimerServices_ControlDialog.flashRecordButton();
    MacroBlinkTime_ControlDialog = now + kMacroBlink;
  }
}

void ResetTimer_ControlDialog() {
  const RealTimeSeconds now = GetTime_RealTime();
  State_StimBase.TimerStart = now;
  State_StimBase.NextClockUpdate = now;
  TimerTick_ControlDialog();
}
