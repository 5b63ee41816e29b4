/*
 * Runs a small dialog beside the stimulus editor that edits the photometry or imaging parameters
 * of the editor's current sequence. Show_PhotometryPgf picks the sequence and source channel,
 * builds the dialog once through InitDialog_PhotometryPgf and binds its fields. In the camera
 * layout (imaging or Vistrel) they bind to the working copy cam, which only Prime writes back.
 * Otherwise they bind straight to the source channel's fields, whose values at showing are kept
 * for Cancel. ScanItems_50 vets each item before it acts. Prime and Trunc change the sequence's
 * channels and then leave Done shown and Cancel hidden; Done, Cancel and closing the window all
 * hide the dialog.
 */
#include "photometry/PhotometryParamsWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/DialogUt.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfProcs.h"
#include "photometry/ImagingParams.h"
#include "photometry/PhotometryPgf.h"
#include "platform/PScreen.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

DialogRecord Dialog_PhotometryPgf;
// A reference to the hooks' flag, so setting it here is seen by the editor's hooks.
bool& InPgfExtension_PhotometryPgf = InPhotometryExtension_PgfHooks;
Stimulation* Sequence_PhotometryPgf = nullptr;
// The channel whose fields the photometry layout edits; with imaging on, the camera source when
// there is one.
StimChannel* Source_PhotometryPgf = nullptr;

namespace {

constexpr double kMaxTime = 3.402823466385288e38;
constexpr int32_t kWidth = 200;

// Items are numbered 1..kItems_PhotometryPgf, hence the extra slot.
DialogItem* Items[kItems_PhotometryPgf + 1];
// Chosen when the dialog is created and kept until Shutdown_PhotometryPgf.
bool cameraLayout = false;
int32_t height = 0;
// True while a replay sequence is shown; every edit is then refused.
bool stored = false;
// The time from which the Check switch's next blink is due.
double blinkTime = 0;
// Mirrors CheckingEnabled_PgfBase and is bound to the Check switch.
bool checking = false;
// The binning list's choice as a byte; DoPrime_43 copies it into cam.Binning.
uint8_t binEntry = 0;
// A working copy for the camera layout; the sequence changes only when DoPrime_43 writes it.
ImagingParameters_PhotometryPgf cam;
// The source channel's values at showing, restored by DoCancel_PhotometryPgf.
struct Saved {
  int32_t cycles = 0, segments = 0, rois = 0;
  bool adapt = false;
} saved;
// The last accepted segment count, put back when a new one is refused.
int32_t lastSegments = 0;

DialogRecord& D() { return Dialog_PhotometryPgf; }
bool Open() { return D().open && D().items != nullptr; }
// Items missing from the current layout fail here, so the helpers below skip them without further
// checks.
bool Defined(int32_t i) {
  return D().items && i >= 1 && i <= kItems_PhotometryPgf && D().items[i] && D().items[i]->kind != NotKnown_ItemKind;
}
DialogItem& It(int32_t i) { return *D().items[i]; }
void Redraw(int32_t i) {
  if (Open() && D().showing && Defined(i)) UpdateItem_ModDialog(&D(), i);
}
// Hides on screen only on a change from visible to hidden while open; the flag is recorded either
// way.
void Show(int32_t i, bool on) {
  if (!Defined(i)) return;
  if (!on && !It(i).hidden && Open()) HideItem_ModDialog(&D(), i);
  It(i).hidden = !on;
}
void Enable(int32_t i, bool on) {
  if (Defined(i)) It(i).enabled = on;
}
void AlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }
bool ImagingOn() { return Settings_Setup.ImagingKind > 0; }
bool PhotoOn() { return Settings_Setup.PhotoKind > 0; }
bool CameraOn() { return ImagingOn() || Settings_Setup.Vistrel; }
StimChannel* S() { return Source_PhotometryPgf; }
Stimulation* Q() { return Sequence_PhotometryPgf; }
int32_t Channels(Stimulation* s) { return s ? Entries_Tree(s) : 0; }
StimChannel* ChannelAt(Stimulation* s, int32_t i) { return static_cast<StimChannel*>(Get_Tree(s, i)); }
bool HasBit(const StimChannel* c, int32_t bit) { return (c->StimFlags & (1u << bit)) != 0; }
// Returns a reference, so a refusal clears whichever variable the Adapt switch is bound to.
bool& Adapt() { return cameraLayout || S() == nullptr ? cam.Adapt : S()->PhotoAdaptMax; }

// Leaves Done shown and Cancel hidden, then redraws the editor and the dialog.
void UpdateAll_31() {
  if (!Open()) return;
  Show(Done_PhotometryPgf, true);
  Show(Cancel_PhotometryPgf, false);
  UpdateEverything_PgfBase(false);
  Update_ModDialog(&D());
}

// ---- the adapt switch ----------------------------------------------------------------------------

// The shortest template among the outputs that are neither wavelength nor
// camera sources; 0 when there is none.
double SweepLengthWithoutWavelength_44() {
  // Channels with DacMode 0 are skipped. Example: templates of 0.5 s and 0.2 s give 0.2 s.
  double shortest = 0;
  bool any = false;
  for (int32_t i = 1; i <= Channels(Q()); ++i) {
    StimChannel* c = ChannelAt(Q(), i);
    if (c->DacMode == 0 || HasBit(c, WavelengthBit_PhotometryPgf) || HasBit(c, CameraBit_PhotometryPgf)) continue;
    const double length = MinChannelTemplateLength_StimDecode(Q(), c);
    shortest = any ? std::min(shortest, length) : length;
    any = true;
  }
  return any ? shortest : 0;
}

// Checks only while Adapt is on; the Cycles field's enabling below runs in every case.
void CheckAllowAdapt_45(bool alert) {
  if (Q() == nullptr || S() == nullptr) return;
  if (Adapt()) {
    int32_t outputs = 0, wavelengths = 0;
    for (int32_t i = 1; i <= Channels(Q()); ++i) {
      StimChannel* c = ChannelAt(Q(), i);
      if (c->DacMode == 0) continue;
      ++outputs;
      if (HasBit(c, WavelengthBit_PhotometryPgf)) ++wavelengths;
    }
    const char* refusal = nullptr;
    if (outputs <= 1) {
      refusal = "\"Adapt to Maximal Length\" requires more than one DA-channel.";
    } else if (wavelengths == outputs && Channels(Q()) >= 1 && ChannelAt(Q(), 1) == S()) {
      refusal = "\"Adapt to Maximal Length\" is not allowed when all DA channels are for Photometry.";
    } else {
      double cycle = 0;
      if (GetCycleLength_PhotometryPgf(Q(), S(), alert, cycle)) {
        const double sweep = SweepLengthWithoutWavelength_44();
        // Example: a 0.2 s sweep with a 0.05 s cycle gives n = 4 and is allowed. A 0.3 s cycle, a
        // cycle of 0 or a sweep of 0 gives n = 0 and is refused.
        const double n = cycle > 0 ? std::trunc(sweep / cycle) : 0;
        if (!(n > 0)) refusal = "\"Adapt to Maximal Length\" not allowed because sweep is shorter than one cycle.";
      } else {
        // An empty refusal still clears the switch, but shows no alert here.
        refusal = "";
      }
    }
    if (refusal != nullptr) {
      if (alert && refusal[0] != 0) OK_Alert(StrIn::C(refusal));
      Adapt() = false;
      Redraw(Adapt_PhotometryPgf);
    }
  }
  // Cycles stays editable on a stored template or while Adapt is off.
  Enable(Cycles_PhotometryPgf, stored || !Adapt());
  Redraw(Cycles_PhotometryPgf);
}

void CheckAdapt_46() {
  CheckAllowAdapt_45(true);
  if (S() != nullptr && Adapt() && !cameraLayout && GetMaxCycles_28(Q(), S()) > 0) Redraw(Cycles_PhotometryPgf);
}

void DoCheckAdapt_47() {
  // With imaging on, only the enabling of Cycles follows the switch; no refusal check runs.
  if (ImagingOn()) {
    Enable(Cycles_PhotometryPgf, stored || !Adapt());
    Redraw(Cycles_PhotometryPgf);
  } else if (Adapt()) {
    CheckAdapt_46();
  } else {
    Enable(Cycles_PhotometryPgf, true);
    Redraw(Cycles_PhotometryPgf);
  }
}

void CheckNumberOfSegments_48() {
  // Skipped while GetSelectionMode_ModDialog answers 1.
  if (Tracking() || S() == nullptr) return;
  if (!EnoughSegments_PhotometryPgf(S())) {
    OK_Alert("You have not defined enough segments yet!");
    // A refused count reverts to the last accepted one.
    S()->PhotoSegmentNo = lastSegments;
    Redraw(Segments_PhotometryPgf);
    return;
  }
  lastSegments = S()->PhotoSegmentNo;
}

// ---- the buttons ---------------------------------------------------------------------------------

void DoExpand_39() {
  Stimulation* s = Q();
  if (s == nullptr) return;
  char text[256] = "";
  // With photometry on, every channel is validated first; the first failure's message is shown and
  // no expansion is tried.
  if (PhotoOn()) {
    for (int32_t i = 1; i <= Channels(s); ++i) {
      if (!ValidPhotoChannel_Photometry(s, ChannelAt(s, i), false, StrOut(text, 255))) {
        OK_Alert(StrIn::C(text));
        return;
      }
    }
  }
  text[0] = 0;
  if (!ExpandImaging_PhotometryPgf(s, StrOut(text, 255))) {
    // The message is cut to 79 characters before the alert.
    text[79] = 0;
    OK_Alert(StrIn::C(text));
  }
}

void FillFromSequence() {
  GetImagingParameters_PhotometryPgf(Q(), stored, cam);
  // The binning is clamped into a byte for the list.
  binEntry = uint8_t(std::clamp<int32_t>(cam.Binning, 0, 255));
}

void DoPrime_43() {
  Stimulation* s = Q();
  if (s == nullptr) return;
  // The list choice goes into cam before the write; rereading then shows what the sequence now
  // holds.
  cam.Binning = binEntry;
  SetImagingParameters_PhotometryPgf(s, cam, true, true);
  FillFromSequence();
  StimChannel* camera = nullptr;
  int32_t index = 0;
  // A camera source that is found becomes the source and gets the adapt check and an expansion.
  // Otherwise the editor's current channel is used again.
  if (GetTargetDASource_PhotometryPgf(s, CameraBit_PhotometryPgf, camera, index) && camera != nullptr) {
    Source_PhotometryPgf = camera;
    CheckAdapt_46();
    DoExpand_39();
    UpdateAll_31();
  } else {
    Source_PhotometryPgf = GetCurrentChannel_PgfDialog();
    UpdateAll_31();
  }
}

void Truncate_41() {
  Stimulation* s = Q();
  if (s == nullptr) return;
  int32_t keepCamera = 0, keepWave = 0;
  // Camera layouts keep 10 camera and 10 wavelength sources, or no wavelength sources when
  // ImagingKind is 5.
  if (CameraOn()) {
    keepCamera = 10;
    keepWave = Settings_Setup.ImagingKind == 5 ? 0 : 10;
  } else if (PhotoOn() && S() != nullptr) {
    const int32_t lead = GetStartSegments_25();
    // At least lead+1 segments are kept. Example: with lead 1, a count of 1 is raised to 2, and a
    // channel of kind 3 then raises keepWave to max(2, 4) = 4.
    if (S()->PhotoSegmentNo < lead + 1) {
      S()->PhotoSegmentNo = lead + 1;
      Redraw(Segments_PhotometryPgf);
    }
    keepWave = S()->PhotoSegmentNo;
    for (int32_t i = 1; i <= Channels(s); ++i) {
      const int32_t kind = ChannelAt(s, i)->PhotoIndex;
      if (kind == 2 || kind == 4 || kind == 5) keepWave = std::max(keepWave, lead + 2);
      if (kind == 3) keepWave = std::max(keepWave, lead + 3);
    }
  }
  // ROI channels are removed before the excess sources are cut.
  RemoveImagingRoiChannels_29(s);
  RemoveExcess_40(s, CameraBit_PhotometryPgf, keepCamera);
  RemoveExcess_40(s, WavelengthBit_PhotometryPgf, keepWave);
  UpdateAll_31();
}

void HandleDone_57() {
  StimChannel* c = S();
  // Checks run on Done only for an editable photometry template whose source outputs and carries
  // the wavelength bit.
  if (!stored && !State_StimBase.PgfReadOnly && PhotoOn() && c != nullptr && c->DacMode != 0 &&
      HasBit(c, WavelengthBit_PhotometryPgf))
    EnableChecks_PgfProcs();
  D().done = true;
  if (Open()) Hide_ModDialog(&D());
}

void DoChecking() {
  // The switch's value is pushed in, EnableChecks_PgfProcs may change it, and reading it back
  // makes the switch show the outcome.
  CheckingEnabled_PgfBase = checking;
  EnableChecks_PgfProcs();
  checking = CheckingEnabled_PgfBase;
  Redraw(Check_PhotometryPgf);
}

// ---- window procedures ---------------------------------------------------------------------------

void UpdateChecks_49() {
  if (!Defined(Check_PhotometryPgf) || It(Check_PhotometryPgf).hidden) return;
  DialogItem& it = It(Check_PhotometryPgf);
  // Read-only sets checking true, which also stops the blinking in AfterFilterEvent_59.
  if (stored || State_StimBase.PgfReadOnly) {
    std::snprintf(it.text, sizeof it.text, "Read only");
    checking = true;
    return;
  }
  checking = CheckingEnabled_PgfBase;
  std::snprintf(it.text, sizeof it.text, "%s", checking ? "Checking" : "NOT Checking");
}

// Before an item acts: TRUE refuses it.
bool ScanItems_50(int32_t item) {
  StimBaseState& st = State_StimBase;
  // Done, Cancel and item 0 pass even on a stored or read-only template.
  if (item == Done_PhotometryPgf || item == Cancel_PhotometryPgf || item == 0) return false;
  if (st.ProtocolRunning || st.Acquiring) {
    AlertLine("Cannot modify pgf-templates: still executing or acquiring... ");
    return true;
  }
  if (stored) {
    AlertLine("Cannot modify a stored pgf-template.");
    return true;
  }
  if (st.PgfReadOnly) {
    AlertLine("Cannot modify a read-only pgf-template.");
    return true;
  }
  // Check, Expand and Trunc do not mark the template changed; every other accepted item does.
  if (item != Check_PhotometryPgf && item != Expand_PhotometryPgf && item != Trunc_PhotometryPgf)
    st.PgfChanged = true;
  return false;
}

void AfterFilterEvent_59(uint8_t&, uint8_t&, uint8_t&) {
  // Blinks only while the dialog is shown, the switch is visible and checking is off.
  if (!D().showing || !Defined(Check_PhotometryPgf) || It(Check_PhotometryPgf).hidden || checking) return;
  const double now = GetTime_RealTime();
  if (!Due_ClockGuard(now, blinkTime, 0.5)) return;
  // After each toggle the next is set 0.5 s later.
  blinkTime = now + 0.5;
  It(Check_PhotometryPgf).inverted = !It(Check_PhotometryPgf).inverted;
  Redraw(Check_PhotometryPgf);
}

bool HideDialog_58(int32_t) {
  // Closing the window acts like Done.
  HandleDone_57();
  return true;
}

bool BroadcastCall_56(int32_t message) {
  // Answers only while open, but always reports the message as handled.
  if (Open()) AnswerBroadcast_DialogUt(D(), message, nullptr);
  return true;
}

// ---- building ------------------------------------------------------------------------------------

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width) {
  // Every item is 14 high.
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), true, StrIn::C(text), left, bottom, width, 14);
}

// A label of 0 means the field has no separate label and takes the full width with its own text.
// camera and photometry pick the layouts that show the row; imagingOnly limits the camera layout
// to imaging on.
struct Row {
  int32_t label, field;
  ItemKind kind;
  const char *labelName, *name, *text;
  bool camera, photometry, imagingOnly;
};
const Row kRows[] = {
    {25, Segments_PhotometryPgf, Drag_ItemKind, "PhotoSegmentNoH", "PhotoSegmentNo", "Number of Segments", false, true,
     false},
    {0, Adapt_PhotometryPgf, CheckBox_ItemKind, "", "PhotoAdaptMax", "Adapt to Maximal Sweep Length", true, true, false},
    {24, Cycles_PhotometryPgf, Drag_ItemKind, "PhotoMaxCyclesH", "PhotoMaxCycles", "Number of Cycles", true, true,
     false},
    {34, CycleTime_PhotometryPgf, Drag_ItemKind, "PhotoCycleTimeH", "PhotoCycleTime", "Cycle Time", true, false, false},
    {33, Readout_PhotometryPgf, Drag_ItemKind, "PhotoReadoutTimeH", "PhotoReadoutTime", "Readout Time", true, false,
     true},
    {26, StartWait_PhotometryPgf, Drag_ItemKind, "PhotoStartWaitTimeH", "PhotoStartWaitTime", "Start Wait Time", true,
     false, false},
    {30, Exposure1_PhotometryPgf, Drag_ItemKind, "PhotoExposureTime1H", "PhotoExposureTime1", "Exposure Time 1", true,
     false, false},
    {27, Wavelength1_PhotometryPgf, Drag_ItemKind, "PhotoWavelength1H", "PhotoWavelength1", "Wavelength 1", true, false,
     true},
    {31, Exposure2_PhotometryPgf, Drag_ItemKind, "PhotoExposureTime2H", "PhotoExposureTime2", "Exposure Time 2", true,
     false, true},
    {28, Wavelength2_PhotometryPgf, Drag_ItemKind, "PhotoWavelength2H", "PhotoWavelength2", "Wavelength 2", true, false,
     true},
    {32, Exposure3_PhotometryPgf, Drag_ItemKind, "PhotoExposureTime3H", "PhotoExposureTime3", "Exposure Time 3", true,
     false, true},
    {29, Wavelength3_PhotometryPgf, Drag_ItemKind, "PhotoWavelength3H", "PhotoWavelength3", "Wavelength 3", true, false,
     true},
    {39, Resting_PhotometryPgf, FramedNumber_ItemKind, "RestingH", "Resting", "Resting Wavelength", true, false, true},
    {36, DeadTime_PhotometryPgf, FramedNumber_ItemKind, "DeadtimeH", "Deadtime", "Dead Time", true, false, true},
    {35, Rois_PhotometryPgf, Drag_ItemKind, "PhotoRoiNoH", "PhotoRoiNo", "Regions of Interest", true, false, true},
    {38, Rows_PhotometryPgf, Drag_ItemKind, "PhotoRowsToReadH", "PhotoRowsToRead", "Rows to Read", true, false, true},
    {37, Binning_PhotometryPgf, List_ItemKind, "PhotoBinIndexH", "PhotoBinIndex", "Binning", true, false, true},
};

void FillDialog_51() {
  int32_t bottom = 18;
  for (const Row& r : kRows) {
    // The photometry layout gets three rows (segments, adapt, cycles); a camera layout without
    // imaging gets Adapt, Cycles, CycleTime, StartWait and Exposure1.
    if (cameraLayout ? !r.camera || (r.imagingOnly && !ImagingOn()) : !r.photometry) continue;
    if (r.label == 0) {
      Define(r.field, r.kind, r.name, r.text, 6, bottom, 188);
    } else {
      Define(r.label, Text_ItemKind, r.labelName, r.text, 6, bottom, 116);
      Define(r.field, r.kind, r.name, "", 124, bottom, 70);
    }
    // Rows are 18 apart, starting at 18.
    bottom += 18;
  }
  bottom += 4;
  Define(Trunc_PhotometryPgf, Button_ItemKind, "PhotoTruncate", "Trunc", 6, bottom, 56);
  if (cameraLayout) {
    Define(Prime_PhotometryPgf, Button_ItemKind, "PhotoPrime", "Prime", 66, bottom, 56);
  } else {
    Define(Expand_PhotometryPgf, Button_ItemKind, "PhotoExpand", "Expand", 66, bottom, 56);
    Define(Cancel_PhotometryPgf, Button_ItemKind, "PhotoCancel", "Cancel", 126, bottom, 68);
  }
  bottom += 20;
  Define(Check_PhotometryPgf, Switch_ItemKind, "PhotoCheck", "Checking", 6, bottom, 110);
  // In the camera layout Cancel and Done share the last row's place; Show_PhotometryPgf shows Done
  // only when stored and Cancel only when not.
  if (cameraLayout) Define(Cancel_PhotometryPgf, Button_ItemKind, "PhotoCancel", "Cancel", 126, bottom, 68);
  Define(Done_PhotometryPgf, Button_ItemKind, "PhotoDone", "Done", 126, bottom, 68);
  // Return acts as Done and Escape as Cancel.
  SetCommandKey_ModDialogUt(D(), Done_PhotometryPgf, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D(), Cancel_PhotometryPgf, Character_KeyKind, 27, 0, true, true);
}

void CreateMenuLists_54() {
  if (!Defined(Binning_PhotometryPgf)) return;
  CreateMenuList_ModDialogUt(D(), Binning_PhotometryPgf, "");
  // Bounded by both the mode count and the label array's size.
  for (int32_t k = 0; k < BinningModes_PhotometryPgf && k < MaxBinningModes_PhotometryPgf; ++k)
    AddListItem_ModDialogUt(D(), Binning_PhotometryPgf, StrIn::C(BinningLabels_PhotometryPgf[k]));
}

void FillDragField_52(int32_t i, const char* unit, uint8_t mode, ValueType type, int16_t digits, double step,
                      double minimum, double maximum) {
  // Fields absent from this layout are skipped.
  if (Defined(i))
    FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, type, 7, digits, step, minimum, maximum, 1, true, 0);
}

void FillDragFields_53() {
  // With imaging on, at least 2 segments.
  FillDragField_52(Segments_PhotometryPgf, "", Integer_NumberMode, LongInt_ValueType, 0, 1, ImagingOn() ? 2 : 1,
                   1000000);
  FillDragField_52(Cycles_PhotometryPgf, "", Integer_NumberMode, LongInt_ValueType, 0, 1, 1, 1000000);
  FillDragField_52(Rois_PhotometryPgf, "", Integer_NumberMode, LongInt_ValueType, 0, 1, 0, 6);
  FillDragField_52(Rows_PhotometryPgf, "", Integer_NumberMode, LongInt_ValueType, 0, 1, 0, 10000);
  // Times are in seconds, with a step of 1e-6.
  for (int32_t i : {CycleTime_PhotometryPgf, Readout_PhotometryPgf, StartWait_PhotometryPgf, Exposure1_PhotometryPgf,
                    Exposure2_PhotometryPgf, Exposure3_PhotometryPgf, DeadTime_PhotometryPgf})
    FillDragField_52(i, " s", Engineering_NumberMode, LongReal_ValueType, 6, 0.000001, 0, kMaxTime);
  for (int32_t i : {Wavelength1_PhotometryPgf, Wavelength2_PhotometryPgf, Wavelength3_PhotometryPgf,
                    Resting_PhotometryPgf})
    FillDragField_52(i, "", Engineering_NumberMode, LongReal_ValueType, 6, 1, 0, kMaxTime);
}

// Binds only items that exist; the template takes each variable's type.
template <typename T>
void Bind(int32_t i, T* variable, DialogProc execute, DialogProc update = nullptr) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, update);
}

void BindCamera() {
  Bind(Cycles_PhotometryPgf, &cam.Cycles, nullptr);
  Bind(Adapt_PhotometryPgf, &cam.Adapt, DoCheckAdapt_47);
  Bind(CycleTime_PhotometryPgf, &cam.CycleTime, nullptr);
  Bind(Readout_PhotometryPgf, &cam.Readout, nullptr);
  Bind(StartWait_PhotometryPgf, &cam.StartWait, nullptr);
  Bind(Exposure1_PhotometryPgf, &cam.Exposure[0], nullptr);
  Bind(Exposure2_PhotometryPgf, &cam.Exposure[1], nullptr);
  Bind(Exposure3_PhotometryPgf, &cam.Exposure[2], nullptr);
  Bind(Wavelength1_PhotometryPgf, &cam.Wavelength[0], nullptr);
  Bind(Wavelength2_PhotometryPgf, &cam.Wavelength[1], nullptr);
  Bind(Wavelength3_PhotometryPgf, &cam.Wavelength[2], nullptr);
  Bind(Resting_PhotometryPgf, &cam.Resting, nullptr);
  Bind(DeadTime_PhotometryPgf, &cam.DeadTime, nullptr);
  Bind(Rois_PhotometryPgf, &cam.Rois, nullptr);
  Bind(Rows_PhotometryPgf, &cam.Rows, nullptr);
  Bind(Binning_PhotometryPgf, &binEntry, nullptr);
}

void FillProcs_60() {
  // The buttons bind no variable, only their procedure.
  Bind(Done_PhotometryPgf, static_cast<bool*>(nullptr), HandleDone_57);
  Bind(Cancel_PhotometryPgf, static_cast<bool*>(nullptr), DoCancel_PhotometryPgf);
  Bind(Prime_PhotometryPgf, static_cast<bool*>(nullptr), DoPrime_43);
  Bind(Expand_PhotometryPgf, static_cast<bool*>(nullptr), DoExpand_39);
  Bind(Trunc_PhotometryPgf, static_cast<bool*>(nullptr), Truncate_41);
  // The update procedure keeps the Check switch's label in step with the state.
  Bind(Check_PhotometryPgf, &checking, DoChecking, UpdateChecks_49);
  // The photometry layout's fields are bound in Show_PhotometryPgf, since they point into the
  // current channel.
  if (cameraLayout) BindCamera();
  // Replaces the scan, after-filter, hide and broadcast procedures and passes the others on
  // unchanged.
  SetProcs_ModDialog(&D(), ScanItems_50, D().itemProc, D().activateProc, D().deactivateProc, D().keyBeforeProc,
                     D().keyUnprocessedProc, AfterFilterEvent_59, D().updateProc, HideDialog_58, BroadcastCall_56,
                     D().executeQueryProc);
}

// The place: left of and above the editor's photometry button.
void Place(int32_t& left, int32_t& top) {
  // The default when the editor is closed or neither item is visible.
  left = 200, top = 100;
  DialogRecord& pgf = Dialog_PgfDialog;
  if (!pgf.open || pgf.items == nullptr || pgf.systemWindow == nullptr) return;
  // The first visible item of 139 and 141 wins; the dialog goes 180 to its left and 27 above,
  // never below 0.
  for (int32_t i : {139, 141}) {
    if (i > pgf.itemCount || pgf.items[i] == nullptr || pgf.items[i]->hidden) continue;
    const PRect content = GetContentRect_PScreen(pgf.systemWindow);
    left = std::max<int32_t>(0, content.left + pgf.items[i]->rect.left - 180);
    top = std::max<int32_t>(0, content.top + pgf.items[i]->rect.top - 27);
    return;
  }
}

}  // namespace

void InitModule_PhotometryPgfWindow() {
  InPgfExtension_PhotometryPgf = false;
  Sequence_PhotometryPgf = nullptr;
  Source_PhotometryPgf = nullptr;
  height = 0;
  // The record of an open dialog is kept.
  if (!D().open) ClearRecord_ModDialogUt(D());
}

bool InitDialog_PhotometryPgf() {
  // An existing dialog is reused as is, so the layout and height from its creation stay until
  // shutdown.
  if (Open()) return true;
  cameraLayout = CameraOn();
  height = cameraLayout ? 352 : 148;
  const char* title = cameraLayout ? "Imaging Parameters" : "Photometry Parameters";
  const char* name = cameraLayout ? "ImagingWave" : "PhotometryWave";
  int32_t left = 0, top = 0;
  Place(left, top);
  const ProgramSettings& p = Settings_Setup;
  ClearRecord_ModDialogUt(D());
  bool ok = InitializeRecord_ModDialogUt(D(), Items, kItems_PhotometryPgf, true, true, StrIn::C(title),
                                         StrIn::C(name), p.DialogFont, p.DialogFontSize, kItems_PhotometryPgf, left,
                                         top + height, kWidth, height, 900);
  ok = ok && Initialize_ModDialog(&D(), 2, FillDialog_51, CreateMenuLists_54, false, true, false, false, false,
                                  StrIn::C(name)) &&
       Open();
  // A failure in either creation step alerts and reports false.
  if (!ok) {
    OK_Alert("Photometry Parameter dialog not initialized!");
    return false;
  }
  FillProcs_60();
  FillDragFields_53();
  // Rois and Rows only display values.
  Enable(Rois_PhotometryPgf, false);
  Enable(Rows_PhotometryPgf, false);
  StoreAndAlert_ModDialog(&D(), StrIn::C(name));
  return true;
}

void Show_PhotometryPgf() {
  Sequence_PhotometryPgf = GetCurrentSequence_PgfDialog();
  Source_PhotometryPgf = GetCurrentChannel_PgfDialog();
  // With imaging on, a camera source is preferred over the editor's current channel.
  if (ImagingOn() && Q() != nullptr) {
    StimChannel* camera = nullptr;
    int32_t index = 0;
    if (GetTargetDASource_PhotometryPgf(Q(), CameraBit_PhotometryPgf, camera, index) && camera != nullptr)
      Source_PhotometryPgf = camera;
  }
  // With no source nothing is shown and no state is touched.
  if (S() == nullptr) {
    OK_Alert("No valid channel is selected.");
    return;
  }
  LastSelectedItem_ModDialog = 0;
  blinkTime = 0;
  InPgfExtension_PhotometryPgf = true;
  stored = State_StimBase.ShowingReplaySeq;
  D().done = false;
  // The snapshot for Cancel is taken before the dialog is built.
  saved = {S()->PhotoMaxCycles, S()->PhotoSegmentNo, S()->PhotoRoiNo, S()->PhotoAdaptMax};
  lastSegments = S()->PhotoSegmentNo;
  if (!InitDialog_PhotometryPgf()) return;
  Show(Check_PhotometryPgf, !stored);
  Enable(Check_PhotometryPgf, !stored);
  // Read-only turns the editor's checking off.
  if (stored || State_StimBase.PgfReadOnly) CheckingEnabled_PgfBase = false;
  checking = CheckingEnabled_PgfBase;
  if (cameraLayout) {
    Show(Done_PhotometryPgf, stored);
    for (int32_t i : {Cancel_PhotometryPgf, Trunc_PhotometryPgf, Prime_PhotometryPgf}) Show(i, !stored);
    if (Q() == nullptr || !GetImagingParameters_PhotometryPgf(Q(), stored, cam)) {
      OK_Alert("No valid sequence is selected.");
      return;
    }
    binEntry = uint8_t(std::clamp<int32_t>(cam.Binning, 0, 255));
    Enable(Cycles_PhotometryPgf, stored || !cam.Adapt);
  } else {
    Show(Cancel_PhotometryPgf, !stored);
    Show(Expand_PhotometryPgf, !stored);
    // Rebound on every showing, since the source channel can differ each time.
    Bind(Segments_PhotometryPgf, &S()->PhotoSegmentNo, CheckNumberOfSegments_48);
    Bind(Cycles_PhotometryPgf, &S()->PhotoMaxCycles, nullptr);
    Bind(Adapt_PhotometryPgf, &S()->PhotoAdaptMax, DoCheckAdapt_47);
    // Silently clears Adapt when it is not allowed.
    CheckAllowAdapt_45(false);
  }
  CheckAllValues_ModDialogUt(D());
  Show_ModDialog(&D());
  BringToFront_ModDialog(&D());
  Update_ModDialog(&D());
}

void DoCancel_PhotometryPgf() {
  // Only these four fields are restored; changes made to the sequence by Expand, Prime or Trunc
  // stay.
  if (InPgfExtension_PhotometryPgf && S() != nullptr) {
    S()->PhotoMaxCycles = saved.cycles;
    S()->PhotoSegmentNo = saved.segments;
    S()->PhotoRoiNo = saved.rois;
    S()->PhotoAdaptMax = saved.adapt;
  }
  D().done = true;
  InPgfExtension_PhotometryPgf = false;
  if (Open()) Hide_ModDialog(&D());
}

// After shutdown, the next InitDialog_PhotometryPgf chooses the layout anew.
void Shutdown_PhotometryPgf() {
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
  Sequence_PhotometryPgf = nullptr;
  Source_PhotometryPgf = nullptr;
}
