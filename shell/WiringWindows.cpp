#include "shell/WiringWindows.h"

#include <string>

#include "acquisition/CheckStim.h"
#include "acquisition/TraceMath.h"
#include "amplifier_front/Amplifier.h"
#include "config/SetupHooks.h"
#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"
#include "control/ControlDialog.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/Convert8to9.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "iocontrol/IOControlHooks.h"
#include "iocontrol/IOControls.h"
#include "lockin/LockIn.h"
#include "methods/Chirp.h"
#include "parameters/ShowPulsed.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtProcs.h"
#include "serial_io/SerialDialog.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "text/TermWindow.h"
#include "tracewin/Calculator.h"
#include "tracewin/ParserDialog.h"
#include "tracewin/TracePropertyWindow.h"
#include "window/ANSIBase.h"
#include "window/Mouse.h"

namespace {

// ---- colours, dialog font and Edit menu ------------------------------------------------------

// Every window that builds itself takes the program's colours when the
// colours change and the dialog font when the font changes; a window
// without text of its own to copy or paste gives the Edit menu a Copy of
// the whole window and no Paste while it is in front.
using DialogHook = void (*)(DialogRecord& dialog);
void ApplyColours(DialogRecord& dialog) { SetColors_DialogUt(dialog, nullptr); }
void ApplyFont(DialogRecord& dialog) { SetFont_DialogUt(dialog, nullptr); }

template <class Table>
void InstallLooks(Table& table, DialogHook Table::*colours, DialogHook Table::*font) {
  table.*colours = ApplyColours;
  table.*font = ApplyFont;
}
template <class Table>
void InstallLooks(Table& table, DialogHook Table::*colours, DialogHook Table::*font, void (*Table::*editMenu)()) {
  InstallLooks(table, colours, font);
  table.*editMenu = DisableEditMenu_CopyToClipboard;
}

// A window with a Copy and a Paste of its own: the Edit menu runs them
// while the window is in front; Option-Copy copies the window as a picture.
void CopyAndPaste(void (*copy)(), void (*paste)()) { SetCopyPasteProcs_CopyToClipboard(true, copy, true, paste); }
bool OptionCopy(DialogRecord&) { return OptionCopyDialog_CopyToClipboard(); }

void InstallWindowLooks() {
  InstallLooks(Services_IOControlHooks, &IOControlServices::setColors, &IOControlServices::setFont,
               &IOControlServices::disableEditMenu);
  InstallLooks(Services_SerialDialog, &SerialDialogServices::applyColours, &SerialDialogServices::applyFont,
               &SerialDialogServices::disableEditMenu);
  InstallLooks(Services_TraceProperty, &TracePropertyServices::applyColours, &TracePropertyServices::applyFont,
               &TracePropertyServices::disableEditMenu);
  InstallLooks(Services_Calculator, &CalculatorServices::applyColours, &CalculatorServices::applyFont);
  Services_Calculator.setCopyPaste = CopyAndPaste;
  Services_Calculator.optionCopy = OptionCopy;
  InstallLooks(Services_ParserDialog, &ParserDialogServices::applyColours, &ParserDialogServices::applyFont);
  Services_ParserDialog.setCopyPaste = CopyAndPaste;
  Services_ParserDialog.optionCopy = OptionCopy;
  // The protocol editor copies and pastes protocols as text.
  SetCopyPasteProcs_ProtProcs = SetCopyPasteProcs_CopyToClipboard;
  OptionCopy_ProtProcs = OptionCopyDialog_CopyToClipboard;
}

// ---- the Configuration window --------------------------------------------------------------

// "SAVE AS ...": the file chooser in its save mode.
bool ChooseSettingsFile(StrOut path) { return SelectFile_FileIO(path, "Configuration file", ".set", 0, false); }

// The warning of the path check comes in the large four-line alert.
void PathsAlert(const char* text1, const char* text2, const char* text3, const char* text4) {
  Big_Alert(StrIn::C(text1), StrIn::C(text2), StrIn::C(text3), StrIn::C(text4));
}

// Applying the loaded settings spreads the oscilloscope's channels and
// brings the pulse generator's channel lists to the amplifier in use; a
// read or closed equations file reaches the Calculator's list. The
// Configuration window's changes reach the protocol editor's parameter
// names, the potentiostat's electrode mode (a refusal is the window's
// alert), the I/O Control window's remembered DA voltages and the menus.
void InstallConfigurationLinks() {
  SetupServices& s = Services_SetupProcs;
  s.handleMultiChannels = HandleMultiChannels_OsciDialog;
  s.refreshCalculator = Update_Calculator;
  s.updateVxNListsPgfFill = UpdateVxNLists_PgfFill;
  Services_SetupDialog.chooseSettingsFile = ChooseSettingsFile;
  Services_SetupDialog.updateValueListProtFill = UpdateValueList_ProtFill;
  SetupModuleServices& m = ModuleServices_SetupDialog;
  m.elect3Supported = SetElect3_Amplifier;
  m.resetIOVoltages = ClearOld_IOControls;
  m.updateMainMenus = Update_MainMenus;
  PathsAlert_SetupProcs = PathsAlert;
}

// ---- the pulse generator editor ------------------------------------------------------------

// The preview's labels, grid or values by the grid mode, as the
// oscilloscope draws them, all in the grid colour.
void DrawGrid(GraphicsWindow* window, int32_t gridMode, const char* xUnit, const char* yUnit, const RGBColour& colour) {
  DrawLabels_Display(nullptr, window, StrIn::C(xUnit), StrIn::C(yUnit), 0, true, gridMode, colour, colour, colour,
                     false, false);
}

// The name of a computed input trace in the sequence listing.
void ComputedTraceName(const StimChannel* channel, StrOut name) {
  if (IsPhotoChannel_Photometry(channel) || IsImagingChannel_Photometry(channel))
    GetName_Photometry(channel->PhotoIndex, name);
  else if (IsLockInChannel_LockIn(channel))
    GetName_LockIn(channel->AdcChannel, name);
  else if (IsChirpChannel_Chirp(channel))
    GetName_Chirp(channel->AdcChannel, name);
  else
    Assign_Strings(name, "Virtual");
}

// The preview copied to the clipboard, or with Shift into a picture file.
bool savedAsyncPreview = false;
bool PreviewOutput(GraphicsWindow* window, StrIn name) {
  char path[256] = "";
  Assign_Strings(path, name);
  return SetOutput_CopyToClipboard(window, savedAsyncPreview, StrOut(path, 255));
}
void PreviewToScreen(GraphicsWindow* window) { ResetOutput_CopyToClipboard(window, savedAsyncPreview); }

// A build instruction must pass the trace math in its checking call for
// the channel's trace number (its place among the channels with an input).
std::string TraceMathError(Stimulation* sequence, StimChannel* channel, StrIn instruction) {
  int32_t number = 0, inputs = 0;
  const int32_t count = sequence ? Entries_Tree(sequence) : 0;
  for (int32_t k = 1; k <= count && number == 0; ++k) {
    auto* other = static_cast<StimChannel*>(Get_Tree(sequence, k));
    if (other && other->AdcMode >= 1 && other->AdcMode <= 4) ++inputs;
    if (other == channel) number = inputs;
  }
  char error[256] = "";
  const bool ok = Compute_TraceMath(instruction, nullptr, number, nullptr, true, StrOut(error, 255));
  if (error[0] != 0) return error;
  return ok ? std::string() : std::string("Math. Error in the build instruction.");
}

// The link of a replayed trace: every sweep of the replayed series gives
// its trace of that ID the link; the Parameters window shows it.
void SetReplayLink(int32_t id, int32_t link) {
  const TreeSelection& s = CurrTree_TreeTools.Selection;
  if (s.Series == nullptr) return;
  const int32_t sweeps = Entries_Tree(s.Series);
  for (int32_t i = 1; i <= sweeps; ++i) {
    auto* sweep = static_cast<SweepRecord*>(Get_Tree(s.Series, i));
    TraceRecord* trace = nullptr;
    if (sweep && TraceIDToTrace_Display(sweep, id, trace) && trace) trace->LinkDAChannel = link;
  }
  Target_ShowPulsed(s.Root, s.Group, s.Series, s.Sweep, s.Trace, s.Level);
}

void InstallPulseGeneratorLinks() {
  DrawGrid_PgfHooks = DrawGrid;
  ComputedTraceName_PgfHooks = ComputedTraceName;
  SetOutput_PgfHooks = PreviewOutput;
  ResetOutput_PgfHooks = PreviewToScreen;
  TraceMathError_PgfHooks = TraceMathError;
  SetReplayLink_PgfHooks = SetReplayLink;
}

// ---- the data file and the oscilloscope ------------------------------------------------------

// With "NotebookAutoStore" the Notebook is saved next to the data file
// under its name; "Clear when Saved" does not empty it on the way.
bool SaveNotebookWithData(const char* name) {
  Assign_Strings(FileName_TermWindow, StrIn::C(name));
  SetClearEnable_TermWindow(false);
  const bool saved = StoreNotebook_TermWindow(StrOut(FileName_TermWindow, 255));
  SetClearEnable_TermWindow(Settings_Setup.TermIOClear);
  return saved;
}

// The Notebook of an opened data file: shown with the file's name, or,
// when a writable file brought none, emptied under the default title.
void NotebookLoaded(bool loaded, bool readOnly, const char* name) {
  if (loaded || readOnly) Update_TermWindow();
  else ClearNotebook_TermWindow();
  if (loaded) {
    Assign_Strings(FileName_TermWindow, StrIn::C(name));
    SetTitle_TermWindow(StrIn::C(name));
  } else {
    FileName_TermWindow[0] = 0;
    SetDefaultTitle_TermWindow();
  }
}

bool InputXRange(double& xMin, double& xMax) {
  return Two_InputDialog("X-coords (Cancel = auto):", "X-min:", &xMin, LongReal_InputDialog, "X-max:", &xMax,
                         LongReal_InputDialog);
}

void InstallDataAndDisplayLinks() {
  SaveNotebook_DataHooks = SaveNotebookWithData;
  NotebookLoaded_DataHooks = NotebookLoaded;
  OptionKeyDown_DataHooks = [] { return (KeyDown_ModDialog() & Option_Modifier) != 0; };
  ComputeChannelIsFixed_Convert8to9 = ComputeChannelIsFixed_CheckStim;
  FillTcKind_Convert8to9 = Fill_TcKind_DialogUt;
  TargetIsTrace_Display = [] { return CurrTree_TreeTools.Selection.Level >= 4; };
  Services_OsciProcs.aborted = Aborted_ControlDialog;
  Services_OsciProcs.inputXRange = InputXRange;
  // The text cursor while a field is edited.
  TextLayer_ModDialogTools.setCursor = [](uint8_t shape) { SetCursorShape_Mouse(shape); };
}

}  // namespace

void Install_WiringWindows() {
  InstallWindowLooks();
  InstallConfigurationLinks();
  InstallPulseGeneratorLinks();
  InstallDataAndDisplayLinks();
}
