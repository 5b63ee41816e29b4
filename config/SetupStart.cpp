/*
 * Reads the configuration file at start-up, repairs missing or out-of-range values, and applies
 * the settings step by step. LoadSettings_SetupProcs runs first and decides whether the start
 * dialog must run. Initialize_SetupProcs then clamps the point limits, allocates the scratch
 * memory from them, loads the equations and opens the sound output. The other parts of the chain
 * apply the Notebook settings and print the welcome text. Shutdown_SetupProcs frees the scratch
 * heap and clears ConfigLoaded_2, so a later start in the same process behaves like the first. All
 * of them work on the one Settings_Setup record and reach later parts only through
 * Services_SetupProcs.
 */
#include "config/SetupStart.h"

#include <cstring>
#include <string>

#include "config/SetupFile.h"
#include "config/SetupHooks.h"
#include "config/SetupWindows.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/Load.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Store.h"
#include "core/TextFile.h"
#include "datafile/FileIO.h"
#include "datafile/TraceBuffer.h"
#include "daq_devices/SoundDevices.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "numerics/Parser.h"
#include "serial_io/SerialDialog.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"

bool ConfigLoaded_2 = false;
bool RelativePaths_3 = false;
bool SettingsValid_SetupProcs = false;
char RefusedFile_SetupProcs[256] = "";

namespace {

bool initialized = false;

// Fallback limits, used only when the acquisition's maxSamplePoints or maxStimPoints service
// returns 0 or less.
constexpr int32_t kMaxSamplePoints = 104857600;
constexpr int32_t kMaxStimPoints = 419430400;
// Lower bound for NextMaxSamplePoints; NextMaxStimPoints is then raised to at least
// NextMaxSamplePoints.
constexpr int32_t kMinSamplePoints = 16382;

ProgramSettings& S() { return Settings_Setup; }

std::string Text(const char* s) { return std::string(s); }

std::string CurrentFolder() {
  char folder[256] = "";
  GetDirectory_IOFiles(folder);
  return folder;
}

// Keeps the trailing slash, so a file name can be appended directly; a name without any slash
// gives an empty folder, which callers treat as "no folder given".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool UserMayOnlyRead() { return Services_SetupProcs.userMayOnlyRead(); }

// The windows that the amplifier-only editions never show.
void HideWindowsOfAmplifierOnly() {
  ProgramSettings& s = S();
  s.TreeShow = s.Graph1Show = s.Graph2Show = s.CtrlShow = s.ProtShow = false;
  s.OnlineShow = s.ShowParamShow = s.PhotoShow = s.ChirpShow = s.LockInShow = false;
}

// Reads the configuration file (LoadSetupFile_43).
bool LoadSetupFile_43(bool offerQuit, bool& quit, bool& defaultsSet) {
  quit = false;
  defaultsSet = false;
  for (;;) {
    IOHandle file;
    if (Open_IOBytes(SettingsFile_StimBase, nullptr, IORead, file)) {
      SettingsValid_SetupProcs = Read_SetupFile(SettingsFile_StimBase, file, defaultsSet);
      // A file that opened but was refused is remembered by name, so that a later store keeps it
      // under a backup name instead of overwriting it.
      if (SettingsValid_SetupProcs) Clear_Strings(RefusedFile_SetupProcs);
      else Assign_Strings(RefusedFile_SetupProcs, SettingsFile_StimBase);
      if (!Close_IOBytes(file)) IOError_Alert("Error closing Configuration file");
      if (SettingsValid_SetupProcs) {
        ProgramSettings& s = S();
        std::string name = SettingsFile_StimBase;
        // A bare file name is made absolute with the current folder, so that the folder of the
        // configuration file is known when CommonPath is resolved below.
        if (FolderOf(name).empty()) {
          name = CurrentFolder() + name;
          Assign_Strings(SettingsFile_StimBase, StrIn::C(name.c_str()));
        }
        if (IsRelativePath_31(s.CommonPath)) {
          // Drops the first two characters of the relative CommonPath and puts the configuration
          // file's folder in front of the rest.
          const std::string common = FolderOf(name) + Text(s.CommonPath + 2);
          Assign_Strings(s.CommonPath, StrIn::C(common.c_str()));
        }
        SetDirectory_IOFiles(s.CommonPath);
        defaultsSet = false;
        // A Notebook rectangle with no width counts as never set and gets its default.
        if (s.NotebookWDescr.left >= s.NotebookWDescr.right) InitNotebookWDescr_39();
        SetupReadOnly_FileIO();
      }
      // Applied whether or not the file was valid, so the amplifier-only editions never show these
      // windows.
      if (AmplOnly_StimBase) HideWindowsOfAmplifierOnly();
      return SettingsValid_SetupProcs;
    }
    if (UserMayOnlyRead()) {
      OK_Alert("User CONFIGURATION File not found!");
      quit = true;
      return false;
    }
    const int16_t answer =
        Choice_Alert("Default CONFIGURATION File not found:", StrIn::C(offerQuit ? "Quit" : ""), "Find File", "Set Defaults", 3);
    if (answer == 1) {
      quit = true;
      return false;
    }
    if (answer != 2) return false;
    char chosen[256];
    Assign_Strings(chosen, SettingsFile_StimBase);
    // Cancelling the file selection ends the loop with FALSE; quit stays FALSE.
    if (!Select_FileSelect(chosen, "*.set", 1, "Configuration file")) return false;
    Assign_Strings(SettingsFile_StimBase, chosen);
  }
}

void RepairValues() {
  ProgramSettings& s = S();
  // The overlay flags form a chain: OverlayAll implies OverlaySweeps, and OverlaySweeps implies
  // OverlayTraces, in that order.
  if (s.OverlayAll) s.OverlaySweeps = true;
  if (s.OverlaySweeps) s.OverlayTraces = true;
  if (s.MinWaitTime <= 0) s.MinWaitTime = 0.1;
  if (s.SolLeft < 1 || s.SolTop < 1) {
    s.SolLeft = 80;
    s.SolTop = int16_t(80 + TopBorder_SetupProcs());
  }
  if (s.ShowLevel == 0) s.ShowLevel = 4;
  if (s.ScrollRate <= 0) s.ScrollRate = 0.1;
  if (s.OnlineMaxSwp < 1) s.OnlineMaxSwp = 100;
  // A non-zero WindowScaling sets both the screen and the font factor. The logo is redrawn so it
  // already uses the new factor.
  if (s.WindowScaling != 0) {
    ScreenFactor_MacEnv = s.WindowScaling;
    FontFactor_MacEnv = s.WindowScaling / 1.0;
    if (LogoShown_MacEnv) {
      HideLogo_MacEnv();
      ShowLogo_MacEnv("Activating Configuration ...");
    }
  }
  if (s.VmonInScale == 0) s.VmonInScale = s.VCStimScale;
  // Out-of-range list counts fall back to fixed values: ShownTraces 16, ShownValues 4,
  // ShownListValues 32. ShownValues may be 0; the other two must be at least 1.
  if (s.ShownTraces < 1 || s.ShownTraces > 32) s.ShownTraces = 16;
  if (s.ShownValues < 0 || s.ShownValues > 32) s.ShownValues = 4;
  if (s.ShownListValues < 1 || s.ShownListValues > 32) s.ShownListValues = 32;
  if (ProgramKind_StimBase == 1) State_StimBase.NoHardware = true;
}

void RepairSlots() {
  ProgramSettings& s = S();
  bool anyKind = false;
  // The defaults apply only when no slot, counting slot 0, has a kind or enumerator. Slots 1 to 32
  // then get kind 0 and enumerators 0 to 31, so slot 5 gets enumerator 4.
  for (int32_t i = 0; i < kSlots_Setup; ++i) anyKind |= s.TcKind[i] != 0 || s.TcEnumerator[i] != 0;
  if (!anyKind)
    for (int32_t i = 1; i <= 32; ++i) {
      s.TcKind[i] = 0;
      s.TcEnumerator[i] = int16_t(i - 1);
    }
  bool anyDraw = false;
  // Slot 0 is left out of this test. When slots 1 and up have no draw bits at all, slots 0 to 32
  // get 5 and the rest get 4.
  for (int32_t i = 1; i < kSlots_Setup; ++i) anyDraw |= s.DrawKind[i] != 0;
  if (!anyDraw) {
    for (int32_t i = 0; i <= 32; ++i) s.DrawKind[i] = 5;
    for (int32_t i = 33; i < kSlots_Setup; ++i) s.DrawKind[i] = 4;
  }
  bool anyReference = false;
  for (int32_t i = 1; i < kSlots_Setup; ++i) anyReference |= (s.DrawKind[i] & (1u << 10)) != 0;
  // Bit 10 must be set in at least one slot from 1 up; if none has it, slot 1 gets it.
  if (!anyReference) s.DrawKind[1] = uint16_t(s.DrawKind[1] | (1u << 10));
}

template <std::size_t N>
void FillIfEmpty(char (&field)[N], const char* text) {
  if (field[0] == '\0') Assign_Strings(field, StrIn::C(text));
}

// "WriteAllDialogs.On": every optional part on so that every window is
// built with all its items.
void AllFeaturesOn() {
  ProgramSettings& s = S();
  s.LockInOn = true;
  s.SpectroscopyOn = true;
  s.PhotoKind = 1;
  s.ImagingKind = 0;
  s.Vistrel = false;
  s.SerialOn = 1;
  s.SolBaseOn = true;
  s.BatchCommKind = 1;
  s.FixedProtocols = 39;
  s.ShownListValues = 32;
  s.Temperature.Show = true;
  for (ChannelParam& p : s.UserParam) p.Show = true;
  for (ChannelParam& p : s.AdcTheo) p.Show = true;
  switch (ProgramKind_StimBase) {
    case 0:
      s.SECM = true;
      s.SoundMode = 2;
      s.Elec3Mode = true;
      s.Probes = 16;
      s.AmplProtocols = 24;
      for (ChannelParam* p : {&s.IGain, &s.Bandwidth, &s.CellPotential, &s.SealResistance, &s.PipetteResistance,
                              &s.LockInExtPhase, &s.PipettePressure, &s.RMSNoise, &s.CSlow, &s.RSeries, &s.GLeak,
                              &s.RsValue})
        p->Show = true;
      s.ShowSol = 2;
      break;
    case 2:
      s.SECM = true;
      s.AmplProtocols = 24;
      for (ChannelParam* p : {&s.IGain, &s.Bandwidth, &s.CellPotential, &s.SealResistance}) p->Show = true;
      s.ShowSol = 1;
      break;
    case 3:
      s.ShowSol = 1;
      break;
    default:
      break;
  }
}

}  // namespace

// The scratch size is the larger of 16 bytes per sample point and 4 bytes per stimulus point plus
// 16. For example, 16382 sample and 16382 stimulus points give max(262112, 65544) = 262112. A size
// above INT32_MAX is never passed to Allocate_Buffer; block stays null, so the call fails with the
// vector alert.
bool AllocateScratch_SetupProcs() {
  ProgramSettings& s = S();
  const int64_t samples = int64_t(s.NextMaxSamplePoints) * 16;
  const int64_t stims = int64_t(s.NextMaxStimPoints) * 4 + 16;
  const int64_t size = samples > stims ? samples : stims;
  StimBaseState& st = State_StimBase;
  // The vector and size are cleared before allocating, so a failure never leaves the old values
  // behind.
  st.ScratchVector = nullptr;
  st.ScratchSize = 0;
  st.ScratchHeap = Create_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
  if (st.ScratchHeap == nullptr) {
    OK_Alert("ScratchHeap could not be allocated.");
    return false;
  }
  void* block = nullptr;
  if (size <= INT32_MAX) Allocate_Buffer(st.ScratchHeap, int32_t(size), block);
  if (block == nullptr) {
    OK_Alert("ScratchVector could not be allocated.");
    return false;
  }
  st.ScratchVector = block;
  st.ScratchSize = int32_t(size);
  return true;
}

namespace {

void EquationsFileError(const char* alert) {
  const int32_t code = GetError_IOFiles();
  char message[256] = "";
  Message_IOFiles(code, message);
  // The Notebook line carries the IO error text and the file name, for example ## <message>:
  // "<EquationsFile>". ##, and is followed by the IO alert.
  const std::string line = "## " + Text(message) + ": \"" + Text(S().EquationsFile) + "\". ## ";
  WriteAlertLine_Hooks(line.c_str());
  IOError_Alert(StrIn::C(alert));
}

}  // namespace

bool LoadSettings_SetupProcs(bool& startDialog) {
  InitModule_SetupStart();
  ProgramSettings& s = S();
  // Until a configuration has been applied, the start dialog is assumed to be needed. A file that
  // was read then overrides this for program kinds 0 to 3.
  startDialog = !ConfigLoaded_2;
  bool quit = false, defaultsSet = false;
  const bool read = LoadSetupFile_43(true, quit, defaultsSet);
  if (read) {
    if (ProgramKind_StimBase == 3) startDialog = s.NeverStored;
    else if (ProgramKind_StimBase <= 2) startDialog = s.ActiveAmpl == 10;
    Services_SetupProcs.activeAmplToAmplKind();
    if (startDialog) InitFonts_38();
    LineEndMode_IOBase = s.LineEndMode;
    // A negative FileVersion marks relative paths; files written by CopyToSettings_SetupProcs
    // carry 949 and so load with absolute paths.
    RelativePaths_3 = s.FileVersion < 0;
    VerifyPaths_33(!RelativePaths_3, startDialog);
  } else {
    if (UserMayOnlyRead()) {
      OK_Alert("Loading User CONFIGURATION File failed!");
      return false;
    }
    // Without quit, defaultsSet or a read-only user, loading goes on with the values already in
    // the record.
    if (quit) return false;
    if (defaultsSet) {
      startDialog = true;
      InitSettings_SetupProcs(false);
    }
  }
  // Repairs run on every path, whether the file was read, defaults were set or the values were
  // left as they were.
  RepairValues();
  RepairSlots();
  State_StimBase.StartTime = s.StartTime;
  State_StimBase.EndTime = s.EndTime;
  State_StimBase.FirstSelectedSlot = 0;
  // FirstSelectedSlot is the first slot from 1 up with bit 0 of DrawKind set, or 0 when none has
  // it.
  for (int32_t i = 1; i < kSlots_Setup; ++i)
    if (s.DrawKind[i] & 1u) {
      State_StimBase.FirstSelectedSlot = i;
      break;
    }
  if (s.IgorOS == 2) s.IgorOS = 0;
  return true;
}

bool Initialize_SetupProcs() {
  InitModule_SetupStart();
  ProgramSettings& s = S();
  FillIfEmpty(s.SeriesNames[0], "SETUP");
  FillIfEmpty(s.SeriesNames[1], "SEAL");
  FillIfEmpty(s.SeriesNames[2], "WHOLE-CELL");
  // ADBoard 4 means no AD board is in use.
  State_StimBase.NoADBoard = s.ADBoard == 4;
  for (ChannelParam& p : s.AdcTheo) {
    // A stored value of 0 becomes 1.0 before it is copied into the live value.
    if (p.StoredValue == 0) p.StoredValue = 1.0;
    p.Value = p.StoredValue;
  }
  const WDescr& f = s.FrameWDescr;
  SetFrameWindowPos_SetupProcs(f.top, f.left, f.bottom - f.top, f.right - f.left);
  Services_SetupProcs.setSettingsAmplifier();
  CheckDeviceName_SerialDialog();
  Assign_Strings(DiaFilesPath_IODialog, s.DiaFilesPath);
  Services_SetupProcs.handleMultiChannels();
  {
    DialogRect r{s.NotebookWDescr.top, s.NotebookWDescr.left, s.NotebookWDescr.bottom, s.NotebookWDescr.right};
    int32_t origin = 0;
    // Scales the stored Notebook rectangle by the screen factor in place, before the Notebook
    // window uses it.
    ScaleCoords_ModDialogTools(r, ScreenFactor_MacEnv, origin);
    s.NotebookWDescr.top = r.top;
    s.NotebookWDescr.left = r.left;
    s.NotebookWDescr.bottom = r.bottom;
    s.NotebookWDescr.right = r.right;
  }
  // Set before the equations load and the broadcast, so everything after this point sees the
  // settings as applied.
  ConfigLoaded_2 = true;
  LoadEquations_SetupProcs();
  DoBroadcast_ModDialog(7);
  // With WriteAllDialogs on, the dialog files are taken from CommonPath's Dia_Files folder. Every
  // optional part is switched on so that each window is built with all its items.
  if (WriteAllDialogs_ModDialog) {
    const std::string folder = Text(s.CommonPath) + "Dia_Files/";
    Assign_Strings(DiaFilesPath_IODialog, StrIn::C(folder.c_str()));
    AllFeaturesOn();
  }
  UpdateLogo_MacEnv();
  // The limits are clamped here without an alert, because AllocateScratch_SetupProcs below sizes
  // memory from NextMaxSamplePoints and NextMaxStimPoints. The live maxima are copied from them
  // only after the allocation succeeds.
  CheckMaxStimAndSampePoints_SetupProcs(false);
  Services_SetupProcs.checkMemory();
  if (!AllocateScratch_SetupProcs()) return false;
  State_StimBase.MaxSamplePoints = s.NextMaxSamplePoints;
  State_StimBase.MaxStimPoints = s.NextMaxStimPoints;
  State_StimBase.MaxStimTraces = s.MaxStimTraces;
  if (s.CommonPath[0] == '\0') Assign_Strings(s.CommonPath, StrIn::C(CurrentFolder().c_str()));
  // A record that was never stored picks its sound mode from the board: ADBoard 3 gives mode 2,
  // any other gives 0.
  if (s.NeverStored) s.SoundMode = s.ADBoard == 3 ? 2 : 0;
  OpenSound_SetupProcs();
  return true;
}

bool LoadDefPool_SetupProcs() { return Services_SetupProcs.loadDefPool(RelativePaths_3); }

void ActivateSettings_SetupProcs() {
  ProgramSettings& s = S();
  RelativePaths_3 = false;
  s.OldAmpl = s.ActiveAmpl;
  Services_SetupProcs.batchEcho(!s.BatchCommNoWrite);
  SetClearEnable_TermWindow(s.TermIOClear);
  if (s.NotebookLength > 0) {
    // Only positive lengths are applied, clamped to 1000 to 100000, so 500 becomes 1000. A value
    // of 0 or less leaves the Notebook's maximum as it is.
    if (s.NotebookLength < 1000) s.NotebookLength = 1000;
    if (s.NotebookLength > 100000) s.NotebookLength = 100000;
    SetMaxLength_TermWindow(s.NotebookLength);
  }
  Services_SetupProcs.updateVxNListsSetupDialog(false);
  Services_SetupProcs.updateVxNListsPgfFill(false);
  UpdateMenu_TermWindow();
}

void Welcome_SetupProcs() {
  WriteLn_Hooks();
  const std::string welcome = "Welcome to " + Text(ProgramName_StimBase) + " - " + Text(TextVersion_StimBase);
  WriteString_Hooks(welcome.c_str());
  WriteLn_Hooks();
  if (SettingsValid_SetupProcs) {
    WriteString_Hooks("Configuration file: \"");
    WriteFileName_FileIO(SettingsFile_StimBase);
    WriteString_Hooks("\"");
    WriteLn_Hooks();
  }
  WriteLn_Hooks();
}

void CheckMaxStimAndSampePoints_SetupProcs(bool showAlert) {
  ProgramSettings& s = S();
  // Each limit comes from its service when that returns a positive value, otherwise from the
  // built-in constant.
  const int32_t maxSamples =
      Services_SetupProcs.maxSamplePoints() > 0 ? Services_SetupProcs.maxSamplePoints() : kMaxSamplePoints;
  const int32_t maxStims = Services_SetupProcs.maxStimPoints() > 0 ? Services_SetupProcs.maxStimPoints() : kMaxStimPoints;
  // Each correction overwrites the message, so only the last one is shown. For example, 1000
  // sample points are raised to 16382. If stimulus points are at 8000, they are then also raised
  // to 16382, and only "Max. Stim. Points must be >= Max. Sample Points" appears. The order
  // matters: the minimum sample points are set before the stimulus points are compared with them.
  std::string message;
  if (s.MaxStimTraces < MinStimTraces_StimBase || s.MaxStimTraces > MaxStimTracesLimit_StimBase) {
    s.MaxStimTraces = MaxStimTracesLimit_StimBase;
    message = "Max. Stim. Traces must be >= 2 and <= " + std::to_string(MaxStimTracesLimit_StimBase);
  }
  if (s.NextMaxSamplePoints > maxSamples) {
    s.NextMaxSamplePoints = maxSamples;
    message = "Max. Sample Points must be <= " + std::to_string(maxSamples);
  }
  if (s.NextMaxStimPoints > maxStims) {
    s.NextMaxStimPoints = maxStims;
    message = "Max. Stim. Points must be <= " + std::to_string(maxStims);
  }
  if (s.NextMaxSamplePoints < kMinSamplePoints) {
    s.NextMaxSamplePoints = kMinSamplePoints;
    message = "Max. Sample Points must be >= " + std::to_string(kMinSamplePoints);
  }
  if (s.NextMaxStimPoints < s.NextMaxSamplePoints) {
    s.NextMaxStimPoints = s.NextMaxSamplePoints;
    message = "Max. Stim. Points must be >= Max. Sample Points";
  }
  if (!message.empty() && showAlert) OK_Alert(StrIn::C(message.c_str()));
}

void OpenSound_SetupProcs() {
  ProgramSettings& s = S();
  uint8_t kind = 0;
  switch (s.SoundMode) {
    case 1:
      kind = 2;
      break;
    case 2:
      // Mode 2 needs an open AD/DA interface; without one, the function returns without installing
      // anything and the mode stays 2.
      if (!Services_SetupProcs.interfaceOpen()) return;
      kind = ProgramKind_StimBase == 1 ? 0 : 3;
      break;
    default:
      // Any mode other than 1 or 2 becomes 0 and uses device kind 1 when that is available.
      s.SoundMode = 0;
      kind = Available_SoundDevices(1) ? 1 : 0;
      break;
  }
  // A failed install falls back to mode 0.
  if (!Install_SoundDevices(kind)) s.SoundMode = 0;
}

bool ShowSound_SetupProcs() {
  // Sound can be offered when any one of the device kinds 1 to 3 is available.
  return Available_SoundDevices(1) || Available_SoundDevices(2) || Available_SoundDevices(3);
}

void Shutdown_SetupProcs() {
  StimBaseState& st = State_StimBase;
  // The trace buffers and the display slots keep their blocks in the
  // scratch heap: a next start in the same process would draw into the
  // deleted heap through the slots.
  Shutdown_TraceBuffer();
  ReleaseDisplaySlots_StimBase();
  if (st.ScratchHeap != nullptr) Delete_Buffer(st.ScratchHeap);
  st.ScratchHeap = nullptr;
  st.ScratchVector = nullptr;
  st.ScratchSize = 0;
  // A next start in the same process begins as the first: when it cannot
  // read its configuration, it offers the Startup Selection.
  ConfigLoaded_2 = false;
}

// ---- equations file ----------------------------------------------------------------------

bool LoadEquations_SetupProcs() {
  InitModule_SetupStart();
  ProgramSettings& s = S();
  // An empty file name is not an error: nothing is loaded and the handle is left as it was.
  if (s.EquationsFile[0] == '\0') return true;
  EquationsHandle_Parser = Create_Buffer("ParserEquations", TextLines_Buffer);
  if (EquationsHandle_Parser == nullptr) {
    OK_Alert("Load Equations: buffer allocation error.");
    return false;
  }
  if (Text_Load(s.EquationsFile, nullptr, EquationsHandle_Parser, 1024, false) != 0) {
    EquationsFileError("Loading Equations");
    // On failure the handle is set to nil, so a later SaveEquations_SetupProcs alerts instead of
    // storing a buffer that was deleted.
    Delete_Buffer(EquationsHandle_Parser);
    EquationsHandle_Parser = nullptr;
    return false;
  }
  // Batch control hears of the file only after a successful load; the calculator is then refreshed
  // to show the new equations.
  Services_SetupProcs.fileOpened(StrIn::C(s.EquationsFile));
  Services_SetupProcs.refreshCalculator();
  return true;
}

bool SaveEquations_SetupProcs() {
  InitModule_SetupStart();
  ProgramSettings& s = S();
  if (s.EquationsFile[0] == '\0') {
    OK_Alert("Save Equations: no name specified.");
    return false;
  }
  if (EquationsHandle_Parser == nullptr) {
    OK_Alert("Save Equations: buffer handle = nil.");
    return false;
  }
  bool ok = false;
  // A buffer with no records is written with SaveFile_IOBytes and a count of zero rather than
  // through Text_Store.
  if (RecordCount_BufferText(EquationsHandle_Parser) == 0) {
    int32_t count = 0;
    ok = SaveFile_IOBytes(s.EquationsFile, nullptr, count, "");
  } else {
    ok = Text_Store(EquationsHandle_Parser, s.EquationsFile, nullptr) == 0;
  }
  if (!ok) {
    EquationsFileError("Saving Equations");
    return false;
  }
  return true;
}

void CloseEquations_SetupProcs() {
  if (EquationsHandle_Parser == nullptr) return;
  Delete_Buffer(EquationsHandle_Parser);
  EquationsHandle_Parser = nullptr;
  // The calculator is refreshed only when a buffer was actually deleted.
  Services_SetupProcs.refreshCalculator();
}

void InitModule_SetupStart() {
  // Guarded so it runs once. Each public entry calls it, so whichever entry comes first sets up
  // the dependent modules.
  if (initialized) return;
  initialized = true;
  InitModule_SetupHooks();
  InitModule_SetupFile();
  InitModule_SetupWindows();
  InitModule_SetupProcs();
  InitModule_Load();
  InitModule_Store();
  InitModule_Buffer();
  InitModule_BufferText();
}
