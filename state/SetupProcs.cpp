/*
 * Fills the program settings record with its defaults and resolves the file paths stored in it.
 * InitSettings_SetupProcs runs the steps in a fixed order. It clears the record unless hardware is
 * kept, then fills header, limits, colours, fonts, windows, scalars and channel and parameter
 * tables, then applies the edition's overrides. It then clears the paths and has VerifyPaths_33
 * rebuild them and set the process's current folder. Other modules plug in through the hook
 * pointers below, each skipped while null. The path helpers work on std::string and only copy back
 * into the 256-byte settings arrays when the text fits.
 */
#include "state/SetupProcs.h"

#include <bit>
#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "core/OSLayer.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "state/StimBase.h"

// Called by InitAdcAndDac_SetupProcs after the stimulus scales are reset and before the AD and DA
// tables are refilled.
SetupProc InitAdcAndDacAmplifier_SetupProcs = nullptr;
// Runs at the end of InitAdcAndDac_SetupProcs and once more as the last step of
// InitSettings_SetupProcs, after all defaults procedures.
SetupProc ResetDigitizerTables_SetupProcs = nullptr;
// The only work of InitIORec_SetupProcs; InitSettings_SetupProcs calls it after the paths are
// verified.
SetupProc CopyIORec_SetupProcs = nullptr;
// Run in array order at the end of InitSettings_SetupProcs; null entries are skipped, so slots can
// be filled in any order.
SetupProc DefaultsProcs_SetupProcs[kMaxDefaultsProcs_SetupProcs] = {};

namespace {
// Makes InitModule_SetupProcs run its body once per run.
bool initialized = false;

// Longest path text the helpers accept, so that text plus terminator fits the 256-byte path
// arrays.
constexpr int32_t kPathHigh = 255;
// "none shown yet" of a channel's last shown value
constexpr double kNoneShown = -1.797693134862314E+308;

// Joins the four lines with carriage returns into one alert text; this is the default of
// PathsAlert_SetupProcs.
void JoinedAlert(const char* t1, const char* t2, const char* t3, const char* t4) {
  std::string text = std::string(t1) + "\r" + t2 + "\r" + t3 + "\r" + t4;
  OKAlert_Hooks(text.c_str());
}

ProgramSettings& S() { return Settings_Setup; }

// True for every program kind from 2 up, not only for 2 and 3.
bool EditionTwoOrThree() { return ProgramKind_StimBase >= 2; }

// The array bound N comes from the destination's type, so only real char arrays, not pointers, can
// be passed.
template <std::size_t N>
void Put(char (&dst)[N], const char* text) {
  Assign_Strings(dst, StrIn::C(text));
}

void SetColor_34(RGBColour& colour, uint16_t red, uint16_t green, uint16_t blue) {
  colour.red = red;
  colour.green = green;
  colour.blue = blue;
}

// Entries of the sixteen-colour index table that the defaults use.
RGBColour IndexColour(int index) {
  // Only indices 1, 3, 4, 5, 10, 13 and 14 are listed; any other index gives black.
  switch (index) {
    case 1: return RGBColour{32768, 0, 0};
    case 3: return RGBColour{32768, 32768, 0};
    case 4: return RGBColour{0, 0, 32768};
    case 5: return RGBColour{32768, 0, 32768};
    case 10: return RGBColour{0, 65535, 0};
    case 13: return RGBColour{65535, 0, 65535};
    case 14: return RGBColour{0, 65535, 65535};
    default: return RGBColour{0, 0, 0};
  }
}

// Moves a component halfway towards full intensity, rounding down. For example, 0 becomes 32767
// and 45900 becomes 55717. The sum is formed in 32 bits because it can reach 131070.
uint16_t Dim(uint16_t component) { return static_cast<uint16_t>((uint32_t(component) + 65535u) / 2u); }

// Resets one channel or data parameter to unit scale, zero offset and no source. Both the current
// and the stored value get the same number, so a parameter without a source reads back the
// default.
void FillParameter_36(ChannelParam& p, const char* name, bool show, double value, const char* unit,
                      bool clearLookup) {
  // With clearLookup false a lookup table already in the record survives; scale and offset are
  // still reset.
  if (clearLookup) Clear_Strings(p.LookupTable);
  Put(p.Name, name);
  Put(p.Unit, unit);
  p.Scale = 1.0;
  p.Offset = 0.0;
  p.Value = value;
  p.StoredValue = value;
  p.LastShown = kNoneShown;
  p.Show = show;
  p.Source = NoSource_Setup;
}

// Unlike FillParameter_36, the lookup table or equation text is always cleared, and mode 0 makes
// scale and offset apply.
void FillDac_37(DacChannel& d, const char* name, const char* unit) {
  Clear_Strings(d.LookupTable);
  Put(d.Name, name);
  Put(d.Unit, unit);
  d.Scale = 1.0;
  d.Offset = 0.0;
  d.Mode = 0;
}

// Called only right after the record is zeroed, so these are the hardware fields whose default is
// not zero or needs stating. ActiveAmpl and OldAmpl 10 mean no amplifier chosen.
void ResetHardware() {
  ProgramSettings& s = S();
  s.ADBoard = 0;
  s.ADBoardNo = 0;
  s.ActiveAmpl = 10;
  s.OldAmpl = 10;
  s.AmplVersion = '\0';
  s.AmplBoards = 1;
  s.AmplBoard2 = 0;
  s.OldBoards = 0;
  s.OldBoards2 = 0;
  s.VexaTQuadro = false;
  s.LastVxN = '\0';
  s.WasVexaNN = false;
}

// InitHeader_42 runs first, then these limits. MaxFileBytes 500000000 stays within int32_t.
void InitLimits() {
  ProgramSettings& s = S();
  s.StoreOnExit = true;
  s.VerifyExit = true;
  s.BreakStore = true;
  s.MaxStimTraces = 5;
  s.NextMaxSamplePoints = 500000;
  s.NextMaxStimPoints = 2000000;
  s.MaxFileBytes = 500000000;
}

void InitDisplaySlots() {
  ProgramSettings& s = S();
  s.StartTime = 0.0;
  s.EndTime = 1.0;
  s.FixedXmin = 0.0;
  s.FixedXmax = 1.0;
  // Each of the 37 display slots gets the range 0..1, unit gain and no digital filter.
  for (int32_t i = 0; i < kSlots_Setup; ++i) {
    s.FixedYmin[i] = 0.0;
    s.FixedYmax[i] = 1.0;
    s.DispGain[i] = 1.0;
    s.DispOffset[i] = 0.0;
    s.AutoGain[i] = 1.0;
    s.AutoOffset[i] = 0.0;
    s.DigBandwidth[i] = 0.0;
    s.DrawKind[i] = 5;  // bits 0 and 2
    // Slot 0 gets -1, slot 1 gets 0 and slot 36 gets 35.
    s.TcEnumerator[i] = static_cast<int16_t>(i - 1);
    s.TcKind[i] = 0;
  }
  // Slot 1 alone also has bit 10 set, giving DrawKind 5 | 1024 = 1029.
  s.DrawKind[1] |= uint16_t(1u << 10);
  for (int8_t& scale : s.TBufScale) scale = 0;
}

// The scalar defaults of the tables.
void InitScalars() {
  ProgramSettings& s = S();
  // Potentiostat window options and hardware (the selection itself is
  // reset only with the record).
  s.HideCompItems = true;
  s.HideChargeItems = true;
  s.HideDensityItems = true;
  s.Probes = 0;
  s.MultiChannels = 0;
  s.Elec3Mode = true;
  s.AutoFilter = true;
  s.ZapOnCellOnly = false;
  s.ZapDur = 0.0001;
  s.ZapAmpl = 0.4;
  s.LockInOn = true;
  s.SpectroscopyOn = false;
  s.UseBundle = true;
  s.NextExpNumber = 1;
  s.WindowScaling = 0.0;

  // Test pulse.
  s.VCAmplitude = 0.01;
  s.CCAmplitude = 0.0;
  s.VCDuration = 0.005;
  s.CCDuration = 0.1;
  s.VCTestPulse = 2;
  s.CCTestPulse = 0;
  s.TestFilterFactor = 5.0;
  // Copies the voltage-clamp amplitude, so it must stay after the line that sets VCAmplitude to
  // 0.01.
  s.TestAmplitude = s.VCAmplitude;
  s.TestVScale = 1.0;
  s.TestVOffset = 0.5;
  s.TestTrigAmplitude = 5.0;
  s.TestTrace = 2;
  s.OldTestPulseMode = 0;
  s.TestNoise = false;
  s.TestScalingEnabled = false;
  s.TestOverlay = false;
  s.OneDigBit = true;
  s.BackgroundEnabled = true;

  // Display, Notebook and data-file options.
  s.ScientUnits = true;
  s.TermIOClear = true;
  s.TermWasVisible = true;
  s.AskForData = true;
  s.FileFlush = 1;
  s.NotebookAutoStore = false;
  s.GrayBackTrace = true;
  s.AutoShow = true;
  s.ZeroLine = true;
  s.FreezeZeroLine = false;
  s.OverlayTraces = true;
  s.OverlaySweeps = true;
  s.OverlayAll = false;
  s.OverlayPages = false;
  s.ExportTime = 0;
  s.ShowLeak = false;
  s.SubtractLeak = false;
  s.SubtractZero = false;
  s.AutoYScaling = false;
  s.ShowTreeInfo = false;
  s.WriteEvents = false;
  s.FixedXWidth = false;
  s.FixedYScale = false;
  s.SubRefSeries = false;
  s.SubTBuffers = false;
  s.SECM = false;
  s.NotebookLength = 20000;

  // Export and number formats.
  Put(s.ASCIISeparator, ", ");
  s.ASCIIHeaders = true;
  // Follows the line-end mode that IOBase holds rather than a fixed number.
  s.LineEndMode = static_cast<uint8_t>(LineEndMode_IOBase);
  s.ExportTarget = 0;
  s.ExportSweep = true;
  s.ExportOnline = 0;
  s.ExportStimulus = false;
  s.IgorOS = 0;
  s.IgorGraph = true;
  s.IgorMode = 0;
  s.IgorLayout = false;
  s.IgorOneGraph = true;
  s.ExpTrace1 = 1;
  s.ExpTrace2 = 2;
  s.PgfPictMode = 0;
  s.PgfGridMode = 0;
  s.GridMode = 1;
  s.GridXdigits = 6;
  s.GridYdigits = 6;
  s.NotebookDigits = 9;
  s.TimerDigits = 8;
  s.Graph3D = 0;
  s.GraphdX = 0.01;
  s.GraphdY = 0.01;

  // Protocol buttons and trace buffers.
  for (auto& name : s.AmplProtName) Clear_Strings(name);
  for (int32_t i = 0; i < kTraceBuffers_Setup; ++i) {
    Clear_Strings(s.TBufEquation[i]);
    s.TBufFactor[i] = 1.0;
    s.TBufOffset[i] = 0.0;
  }
  s.TBufFullTrace = false;

  // Called here, between the trace buffers and the online analysis, so the display-slot defaults
  // are part of every scalar reset.
  InitDisplaySlots();

  // Online analysis.
  s.OnlineSweeps = 1024;
  s.OnlineResults = 32;
  s.OnlineExtend = true;
  s.OnlineMaxSwp = 100;
  s.ActiveMethodIndex = 1;
  s.MethodScrollOffset = 0;
  s.OnlineControl = 1;
  s.CompressVectors = true;
  s.IncludeAnaHeaders = true;

  // Batch communication.
  s.BatchCommKind = 0;
  s.BatchCommAddresses = 0;
  s.BatchCommTarget = 0;
  s.BatchCommNoWrite = false;
  s.BatchCommSync = false;
  s.BatchCommPolling = true;

  // Devices.
  s.PhotoKind = 0;
  s.ImagingKind = 0;
  s.Vistrel = false;
  s.StatoP8SwitchModeStato = 0;
  s.StatoP8SwitchModeVexa = 0;
  s.SerialOn = 0;
  s.SerialWrite = false;
  Clear_Strings(s.SerialString);

  // I/O Control and control window options.
  s.ShowAdcs = 0xFFFF;
  s.ShowDigIn = true;
  s.ShowDigOut = true;
  s.HideCtrlPGF = false;
  s.HideCtrlProt = false;
  s.ShowAmplState = false;
  s.ShowCapTrack = false;
  s.ShowCSlow2 = false;
  s.FixedProtocols = 0;
  s.AmplProtocols = 0;
  s.ShownValues = 4;
  s.ShownListValues = 32;
  s.ShowDacs = true;

  // Miscellaneous.
  Put(s.Username, "Username");
  s.PrinterParams.Margin[0] = 0.1;
  s.PrinterParams.Margin[1] = 0.04;
  s.PrinterParams.Margin[2] = 0.02;
  s.PrinterParams.Margin[3] = 0.04;
  s.PrinterParams.Rows = 3;
  s.PrinterParams.Columns = 1;
  s.PrinterParams.PrintFrame = true;
  s.PrinterParams.PrintComment = true;
  s.GraphsPerPage = 10;
  for (int32_t i = 0; i < kTestSeries_Setup; ++i) {
    std::string name = "TestSeries";
    // Entry 0 is "TestSeries", entries 1..7 are "TestSeries2".."TestSeries8".
    if (i > 0) name += std::to_string(i + 1);
    Put(s.TestSeries[i], name.c_str());
  }
  Clear_Strings(s.StartProtocol);
  for (auto& name : s.SeriesNames) Clear_Strings(name);
  Put(s.NameDescr, "[USER]_[DATE2]_[001]");
  s.AutoName = true;
  for (int32_t i = 0; i < kValues_Setup; ++i) {
    s.Value[i] = 0.0;
    // Names run "Value-1".."Value-32", one above the array index.
    Put(s.ValueName[i], ("Value-" + std::to_string(i + 1)).c_str());
  }
  s.ShowSol = 0;
  s.SolBaseOn = false;
  s.ClearComment = false;
  s.WipeAtStart = true;
  s.MinWaitTime = 0.1;
  s.ScrollRate = 0.1;
  s.ShowPgfLeaks = false;
  // These fields have no configuration key, so only this reset gives them a value.
  // InitEditionDefaults later overwrites TestPulseMode.
  s.UseThales = false;
  s.TestPulseMode = 0;
}

void InitWindowSwitch() {
  ProgramSettings& s = S();
  // Every entry is zeroed first, so entries left from an earlier record or a loaded file do not
  // remain; only the entries set below are nonzero.
  std::memset(s.WindowSwitch, 0, sizeof s.WindowSwitch);
  if (AmplOnly_StimBase) {
    s.WindowSwitch[79] = 1;
  } else {
    s.WindowSwitch[78] = 3;
    s.WindowSwitch[71] = 3;
  }
}

// Runs after InitScalars, InitWindowsPos_41 and step 8 of InitSettings_SetupProcs and overrides
// their values. For example, Pot_StimRange, which step 8 sets false, becomes true for program kind
// 2 when not amplifier-only.
void InitEditionDefaults() {
  ProgramSettings& s = S();
  ProgramKind kind = ProgramKind_StimBase;
  bool ampOnly = AmplOnly_StimBase;
  if (EditionTwoOrThree()) {
    s.HideCompItems = true;
    s.Elec3Mode = true;
    s.BreakStore = true;
    s.TestVScale = 1.0;
    s.OldTestPulseMode = 0;
    s.FreezeZeroLine = false;
    s.ShowLeak = false;
    s.SubtractLeak = false;
    s.SubtractZero = false;
    s.TestPulseMode = 0;
  } else {
    s.HideCompItems = false;
    s.Elec3Mode = false;
    s.BreakStore = false;
    s.TestVScale = 10.0;
    s.OldTestPulseMode = 2;
    s.FreezeZeroLine = true;
    s.SubtractLeak = true;
    s.SubtractZero = true;
    s.ShowLeak = false;
    // VCTestPulse was set to 2 by InitScalars, so kinds 0 and 1 start in test-pulse mode 2.
    s.TestPulseMode = s.VCTestPulse;
  }
  s.LockInOn = kind == 2;
  s.AutoFilter = kind == 2 && !ampOnly;
  s.Pot_StimRange = kind == 2 && !ampOnly;
  s.ShowSol = (kind == 0 && !ampOnly) ? 1 : 0;
  s.SolBaseOn = kind == 0 && !ampOnly;
  if (ampOnly) {
    s.CtrlShow = false;
    s.ProtShow = false;
    s.TreeShow = false;
    s.OnlineShow = false;
    s.Graph1Show = false;
    s.Graph2Show = false;
    s.BackgroundEnabled = false;
    // Amplifier-only editions never get the lock-in, even for kind 2, because this overrides the
    // kind == 2 line above.
    s.LockInOn = false;
    s.AmplShow = true;
    if (kind == 2) {
      s.TermWasVisible = false;
      s.OsciShow = false;
      s.AmplWindMode = 2;
    }
  }
}

// ---- paths ------------------------------------------------------------------

std::string Text(StrIn t) { return std::string(t.s, static_cast<size_t>(Length_Strings(t))); }

// The string gets Length_Strings characters of the array, not the whole array.
template <std::size_t N>
std::string Text(const char (&a)[N]) {
  return Text(StrIn(a));
}

// dst := text when it fits; FALSE (dst unchanged) otherwise.
bool Store(StrOut dst, const std::string& text) {
  // dst.high is the longest text allowed: memcpy writes size + 1 bytes including the terminator,
  // so the buffer needs high + 1 bytes.
  if (text.size() > static_cast<size_t>(dst.high)) return false;
  std::memcpy(dst.s, text.c_str(), text.size() + 1);
  return true;
}

// Text longer than 255 characters is returned as it is, without the separator replacement. Shorter
// text passes through a 256-byte work buffer for ReplaceSeparator_IOFiles.
std::string Converted(std::string text) {
  if (text.size() > static_cast<size_t>(kPathHigh)) return text;
  char work[256];
  std::memcpy(work, text.c_str(), text.size() + 1);
  ReplaceSeparator_IOFiles(work);
  return work;
}

// Keeps everything up to and including the last '/'. For example, "a/b/c.pgf" gives "a/b/", and a
// name without '/' gives an empty string.
std::string FolderPart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The counterpart of FolderPart: "a/b/c.pgf" gives "c.pgf", and a name without '/' comes back
// whole.
std::string NamePart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty or too long folders fail at once without changing the current folder. Otherwise the result
// is that of SetDirectory_IOFiles, which changes the process's current folder.
bool EnterFolder(const std::string& folder) {
  if (folder.empty() || folder.size() > static_cast<size_t>(kPathHigh)) return false;
  char text[256];
  std::memcpy(text, folder.c_str(), folder.size() + 1);
  return SetDirectory_IOFiles(text);
}

// An empty string signals that the current folder could not be read.
std::string CurrentFolder() {
  char folder[256];
  if (!GetDirectory_IOFiles(folder)) return std::string();
  return folder;
}

// Too long paths count as missing. The length that Lookup_IOFiles returns is not used.
bool FileExists(const std::string& path) {
  if (path.size() > static_cast<size_t>(kPathHigh)) return false;
  char text[256];
  std::memcpy(text, path.c_str(), path.size() + 1);
  int32_t length = 0;
  return Lookup_IOFiles(text, length);
}

// The parent of the current folder followed by "Data/", or "../Data/".
std::string DefaultDataFolder() {
  std::string current = CurrentFolder();
  std::string folder;
  // The last character is dropped before FolderPart so the folder's own trailing separator is not
  // taken as the cut. For example, "/x/Prog/" gives "/x/" and then "/x/Data/".
  if (current.size() > 2) {
    std::string parent = FolderPart(current.substr(0, current.size() - 1));
    if (!parent.empty() && parent.size() + 5 <= static_cast<size_t>(kPathHigh)) folder = parent + "Data/";
  }
  // Also reached when the current folder cannot be read, has no parent, or the result would exceed
  // 255 characters.
  if (folder.empty()) folder = "../Data/";
  return Converted(folder);
}

// The setting := CommonPath + name + extension of the edition's table.
void DefaultName(StrOut name, char (&setting)[256], const char* const (&names)[4], const char* extension) {
  ProgramKind kind = ProgramKind_StimBase;
  // Kinds above 3 use the last table entry.
  const char* chosen = names[kind > 3 ? 3 : kind];
  Assign_Strings(name, StrIn::C(chosen));
  // InitName_28 leaves the setting unchanged when the joined path is too long, while name already
  // holds the bare name.
  InitName_28(setting, Settings_Setup.CommonPath, StrIn::C(chosen), StrIn::C(extension));
}

// Each table is indexed by program kind 0..3 through DefaultName.
constexpr const char* kProtNames[4] = {"DefProt", "DefProtCur", "DefProtGal", "DefProtPlo"};
constexpr const char* kPgfNames[4] = {"DefPgf", "DefPgfCur", "DefPgfGal", "DefPgfPlo"};
constexpr const char* kAnalNames[4] = {"DefAnal", "DefAnalCur", "DefAnalGal", "DefAnalPlo"};

// An empty file setting: the default in CommonPath when that file exists,
// else the same name in "../Data/".
void FillDefault(char (&setting)[256], void (*defName)(StrOut), const char* extension) {
  // A setting that already holds text is never replaced here.
  if (Length_Strings(setting) != 0) return;
  char name[64];
  // Besides writing the bare name, each defName procedure sets the file setting to the common
  // folder plus that name.
  defName(StrOut(name, static_cast<int32_t>(sizeof name) - 1));
  // The existence check uses the setting as defName just wrote it. For example, a missing
  // "<CommonPath>DefPgf.pgf" becomes "../Data/DefPgf.pgf".
  if (!FileExists(Text(setting))) InitName_28(setting, "../Data/", name, StrIn::C(extension));
}

// Ignores which setting FillDefault passes and always writes SolBaseFile, so it fits only the
// FillDefault call for that setting.
void DefSolBaseName(StrOut name) {
  Assign_Strings(name, "DefSolutionBase");
  InitName_28(Settings_Setup.SolBaseFile, Settings_Setup.CommonPath, "DefSolutionBase", ".sol");
}

}  // namespace

// Replaceable: VerifyPaths_33 shows its closing alert through this pointer.
BigAlertProc PathsAlert_SetupProcs = JoinedAlert;

// ---- defaults -------------------------------------------------------------------

int32_t TopBorder_SetupProcs() { return MenuBarHeight_PScreen() + 22; }

// NeverStored starts true, and IsLittleEndian records the byte order of the machine running the
// program. FileOS 2 and version 949 are fixed here.
void InitHeader_42() {
  ProgramSettings& s = S();
  Assign_Strings(s.CONFIGURATION, ProgramName_StimBase);
  s.FileVersion = 949;
  s.IsLittleEndian = std::endian::native == std::endian::little;
  s.NeverStored = true;
  s.FileOS = 2;
  s.NextMBBufferSize = 16;
}

void InitColors_35() {
  ProgramSettings& s = S();
  SetColor_34(s.HardRGB, 48059, 48059, 48059);
  SetColor_34(s.BackRGB, 48059, 48059, 48059);
  SetColor_34(s.TextRGB, 52428, 52428, 65535);
  SetColor_34(s.TextLowRGB, 30583, 30583, 30583);
  SetColor_34(s.ButtonRGB, 65535, 52428, 0);
  SetColor_34(s.SwitchOnRGB, 56797, 0, 0);
  SetColor_34(s.SwitchOffRGB, 65535, 52428, 65535);
  SetColor_34(s.WBackRGB, 52428, 52428, 52428);
  SetColor_34(s.TermWBackRGB, 65535, 65535, 65535);  // white
  SetColor_34(s.OsciBackRGB, 65535, 65535, 65535);
  SetColor_34(s.TreeIconRGB, 0, 40959, 40959);
  SetColor_34(s.TreeSelectRGB, 0, 53411, 65535);
  SetColor_34(s.TreeLineRGB, 0, 0, 0);  // black
  SetColor_34(s.GridRGB, 0, 40959, 40959);
  SetColor_34(s.FitRGB, 0, 65535, 55810);

  // Slots 0 and 1 are black; slots 2..5 get explicit colours and slots 6..8 come from the index
  // table.
  RGBColour* t = s.TraceRGB;
  SetColor_34(t[0], 0, 0, 0);
  SetColor_34(t[1], 0, 0, 0);
  SetColor_34(t[2], 65535, 0, 0);      // red
  SetColor_34(t[3], 0, 0, 65535);      // blue
  SetColor_34(t[4], 0, 45900, 0);      // green, darker
  SetColor_34(t[5], 65535, 45900, 0);  // yellow, darker
  t[6] = IndexColour(3);
  t[7] = IndexColour(4);
  t[8] = IndexColour(5);
  // Slots 9..32 repeat slots 1..8: slot 9 takes slot 2, slot 16 takes slot 1 and slot 17 takes
  // slot 2. The source index is at most 8, so it is always set already.
  for (int32_t i = 9; i < kSlots_Setup; ++i) t[i] = t[(i % 8) + 1];
  // These four overwrite what the loop gave slots 33..36.
  t[33] = IndexColour(13);
  t[34] = IndexColour(14);
  t[35] = IndexColour(10);
  t[36] = IndexColour(1);

  RGBColour* d = s.DimmedTraceRGB;
  SetColor_34(d[0], 48059, 48059, 48059);
  // Slots 0 and 1 share one grey instead of a dimmed black.
  d[1] = d[0];
  // Must follow the trace colours, including the overrides of slots 33..36. For example, red
  // (65535, 0, 0) dims to (65535, 32767, 32767).
  for (int32_t i = 2; i < kSlots_Setup; ++i)
    SetColor_34(d[i], Dim(t[i].red), Dim(t[i].green), Dim(t[i].blue));
}

void InitFonts_38() {
  ProgramSettings& s = S();
  // Font numbers come from names through GetFNum_PDraw, so they depend on the fonts present.
  int16_t helvetica = GetFNum_PDraw("Helvetica");
  int16_t courier = GetFNum_PDraw("Courier");
  s.DialogFont = helvetica;
  s.DialogFontSize = 10;
  s.ProtListFont = helvetica;
  s.ProtListFontSize = 11;
  s.OnlineFont = courier;
  s.OnlineFontSize = 9;
  s.TreeFont = GetFNum_PDraw("Paladino");
  s.TreeFontSize = 10;
  s.PrinterParams.Font = helvetica;
  s.PrinterParams.FontSize = 10;
  // InitNotebookWDescr_39, reached later through InitWindowsPos_41, sets this font again.
  s.NotebookWDescr.font = courier;
  s.NotebookWDescr.size = 10;
}

void InitNotebookWDescr_39() {
  ProgramSettings& s = S();
  // Needs the oscilloscope geometry, so it must run after it. With OsciTop at the top border B and
  // height 307, the Notebook spans B+330 to B+481 vertically and 475 to 868 horizontally.
  s.NotebookWDescr.top = static_cast<int16_t>(s.OsciTop + s.OsciHeight + 23);
  s.NotebookWDescr.bottom = static_cast<int16_t>(s.OsciTop + s.OsciHeight + 174);
  s.NotebookWDescr.left = s.OsciLeft;
  s.NotebookWDescr.right = static_cast<int16_t>(s.OsciLeft + s.OsciWidth);
  s.NotebookWDescr.font = GetFNum_PDraw("Courier");
  s.NotebookWDescr.size = 10;
}

void InitWindowsPos_41() {
  ProgramSettings& s = S();
  // Each top is the menu bar height plus 22 plus the offset.
  auto T = [](int32_t offset) { return static_cast<int16_t>(TopBorder_SetupProcs() + offset); };
  s.FrameWDescr.top = s.FrameWDescr.left = s.FrameWDescr.bottom = s.FrameWDescr.right = 0;
  s.FrameWDescr.font = s.FrameWDescr.size = 0;

  // The potentiostat window at the left edge, the replay window right of
  // it, the oscilloscope right of that.
  s.AmplLeft = 0;
  s.AmplTop = T(0);
  s.AmplWidth = 234;
  s.AmplHeight = 0;
  s.AmplShow = true;
  s.AmplWindMode = 1;
  // The replay window starts at 235 and the oscilloscope at 475, one pixel past the previous
  // window's width.
  s.TreeLeft = static_cast<int16_t>(s.AmplLeft + 235);
  s.TreeTop = T(0);
  s.TreeWidth = 239;
  s.TreeHeight = 161;
  s.TreeShow = true;
  s.HighShow = 4;
  s.LowShow = 1;
  s.Tracing = 2;
  s.OsciLeft = static_cast<int16_t>(s.TreeLeft + 240);
  s.OsciTop = T(0);
  s.OsciWidth = 393;
  s.OsciHeight = 307;
  s.OsciShow = true;
  // The first analysis graph below the replay window, the control window
  // below that graph, right-aligned with the oscilloscope.
  s.Graph1Left = 0;
  // The replay window's top plus 161 plus 23 gives T(184).
  s.Graph1Top = static_cast<int16_t>(s.TreeTop + s.TreeHeight + 23);
  s.Graph1Width = 474;
  s.Graph1Height = 279;
  s.Graph1Show = true;
  s.CtrlWidth = 638;
  s.CtrlHeight = 0;
  // Right-aligned with the oscilloscope: 475 + 393 - 638 = 230, and its top is T(184) + 279 + 23 =
  // T(486).
  s.CtrlLeft = static_cast<int16_t>(s.OsciLeft + s.OsciWidth - s.CtrlWidth);
  s.CtrlTop = static_cast<int16_t>(s.Graph1Top + s.Graph1Height + 23);
  s.CtrlShow = true;

  s.ProtLeft = 15;
  s.ProtTop = T(62);
  s.ProtWidth = 620;
  s.ProtHeight = 446;
  s.ProtShow = false;
  s.MarkerLeft = 0;
  s.MarkerTop = 0;
  s.MarkerShow = false;
  s.SolChangerLeft = 0;
  s.SolChangerTop = 0;
  s.SolChangerShow = false;
  s.PgfLeft = 15;
  s.PgfTop = T(0);
  s.PgfShow = false;
  s.PgfViewKind = 0;
  s.SetupLeft = 15;
  s.SetupTop = T(0);
  s.OnlineLeft = 10;
  s.OnlineTop = T(162);
  s.OnlineShow = false;
  s.Graph2Left = 0;
  s.Graph2Top = T(0);
  s.Graph2Width = 834;
  s.Graph2Height = 232;
  s.Graph2Show = false;
  s.IconLeft = 0;
  s.IconTop = T(0);
  s.IconWidth = 180;
  s.IconHeight = 4;
  s.IconShow = false;
  s.ShowParamLeft = 4;
  s.ShowParamTop = T(4);
  s.ShowParamShow = false;
  s.IOParamLeft = 20;
  s.IOParamTop = T(20);
  s.IOParamShow = false;
  s.CalculatorLeft = 0;
  s.CalculatorTop = 0;
  s.CalculatorWidth = 0;
  s.CalculatorShow = false;
  s.ParserLeft = 0;
  s.ParserTop = 0;
  s.ParserWidth = 0;
  s.ShowLevel = 4;
  s.LockInLeft = 48;
  s.LockInTop = T(32);
  s.LockInShow = false;
  s.ChirpLeft = 48;
  s.ChirpTop = T(32);
  s.ChirpShow = false;
  s.PhotoLeft = 56;
  s.PhotoTop = T(56);
  s.PhotoWidth = 0;
  s.PhotoHeight = 0;
  s.PhotoShow = false;
  s.SolLeft = 76;
  s.SolTop = T(80);

  // Must stay last, because the Notebook is placed below the oscilloscope set above.
  InitNotebookWDescr_39();
}

void InitPathAndNames_29() {
  ProgramSettings& s = S();
  // Emptied so that VerifyPaths_33 sets the common folder to the current folder and fills the
  // edition's default file names. DiaFilesPath is not touched here.
  Clear_Strings(s.CommonPath);
  Clear_Strings(s.PgfFile);
  Clear_Strings(s.OnlineFile);
  Clear_Strings(s.ProtocolFile);
  Clear_Strings(s.SolBaseFile);
  Clear_Strings(s.BatchCommPath);
  Clear_Strings(s.EquationsFile);
  // Separators in "../Data/NoName.dat" are replaced by InitName_28.
  InitName_28(s.DataFile, "../Data/", "NoName", ".dat");
}

void InitAdcAndDac_SetupProcs(bool clearLookups) {
  ProgramSettings& s = S();
  s.HoldOut = -1;
  s.CurrentIn = -1;
  s.VoltageIn = -1;
  s.VCStimScale = 1.0;
  s.CCStimScale = 1.0;
  s.VmonInScale = 1.0;
  s.TestTrigMode = 0;
  s.TestTrigChannel = 0;
  s.TestTrigBit = 0;
  if (InitAdcAndDacAmplifier_SetupProcs != nullptr) InitAdcAndDacAmplifier_SetupProcs();
  std::memset(s.AdcInputRanges, 0, sizeof s.AdcInputRanges);
  // ADC channels are named "Adc-0".."Adc-15", are hidden and read 1 V. Their lookup tables survive
  // unless clearLookups is set, and InitSettings_SetupProcs passes false.
  for (int32_t i = 0; i < kAdcChannels_Setup; ++i)
    FillParameter_36(s.AdcTheo[i], ("Adc-" + std::to_string(i)).c_str(), false, 1.0, "V", clearLookups);
  // DAC channels are named "Dac-0".."Dac-7", and their lookup tables are always cleared by
  // FillDac_37.
  for (int32_t i = 0; i < kDacChannels_Setup; ++i) FillDac_37(s.DacTheo[i], ("Dac-" + std::to_string(i)).c_str(), "V");
  if (ResetDigitizerTables_SetupProcs != nullptr) ResetDigitizerTables_SetupProcs();
}

void InitParams_SetupProcs(bool keepHardware) {
  ProgramSettings& s = S();
  bool galvora = EditionTwoOrThree();
  const char* ohm = " \xBD";
  // With keepHardware, current gain and bandwidth keep their scaling, source and values.
  if (!keepHardware) {
    FillParameter_36(s.IGain, "Current Gain", false, galvora ? 1.0 : 1.0E-9, "A/V", true);
    FillParameter_36(s.Bandwidth, "Bandwidth", false, 10000.0, "Hz", true);
  }
  // For kinds 2 and up, the same record fields carry positions, the open-circuit potential and the
  // electrode area instead of the cell's parameters.
  if (galvora) {
    FillParameter_36(s.CSlow, "SECM_X-pos", false, 0.0, "m", true);
    FillParameter_36(s.RSeries, "SECM_Y-pos", false, 0.0, "m", true);
    FillParameter_36(s.GLeak, "Spare", false, 0.0, "", true);
    FillParameter_36(s.CellPotential, "OCP", true, 0.0, "V", true);
    FillParameter_36(s.RsValue, "SECM_Z-pos", false, 0.0, "m", true);
    FillParameter_36(s.SealResistance, "ElectrodeArea", false, 1.0, "cm2", true);
  } else {
    FillParameter_36(s.CSlow, "C-Slow", false, 0.0, "F", true);
    FillParameter_36(s.RSeries, "R-Series", false, 0.0, ohm, true);
    FillParameter_36(s.GLeak, "G-Leak", false, 0.0, "S", true);
    FillParameter_36(s.CellPotential, "Cell Potential", true, 0.0, "V", true);
    FillParameter_36(s.RsValue, "Rs-Value", false, 0.0, ohm, true);
    FillParameter_36(s.SealResistance, "Seal-Resistance", true, 1.0, ohm, true);
  }
  FillParameter_36(s.Temperature, "Temperature", false, 20.0, "C", true);
  FillParameter_36(s.PipettePressure, "Pipette Pressure", false, 0.0, "cm", true);
  FillParameter_36(s.RMSNoise, "RMS Noise", false, 0.0, "A", true);
  FillParameter_36(s.PipetteResistance, "Pipette Resistance", true, 0.0, ohm, true);
  FillParameter_36(s.LockInExtPhase, "PL Phase", false, 0.0, "\xA1", true);
  for (int32_t i = 0; i < kUserParams_Setup; ++i)
    FillParameter_36(s.UserParam[i], ("User_" + std::to_string(i + 1)).c_str(), false, 0.0, "V", true);
  // Only program kind 2 with amplifier 1, 3, 4, 5 or 6 takes gain and bandwidth from the active
  // amplifier. After a full reset ActiveAmpl is 10, so this happens only when hardware is kept.
  if (ProgramKind_StimBase == 2) {
    switch (s.ActiveAmpl) {
      case 1: case 3: case 4: case 5: case 6:
        s.IGain.Source = AmplifierSource_Setup;
        s.Bandwidth.Source = AmplifierSource_Setup;
        break;
      default:
        break;
    }
  }
  for (bool& visible : s.AmplVisibility) visible = true;
}

void InitIORec_SetupProcs() {
  if (CopyIORec_SetupProcs != nullptr) CopyIORec_SetupProcs();
}

// With keepHardware false the whole record is zeroed, including the photometry, lock-in and GLP
// blocks and the CRC. With true, fields no step touches keep their values. These include the
// hardware selection, the ADC lookup tables and current gain and bandwidth.
void InitSettings_SetupProcs(bool keepHardware) {
  ProgramSettings& s = S();
  // 1. The record cleared and the hardware selection reset.
  if (!keepHardware) {
    // Cast to void* so that memset may take the record's address even though the record contains
    // unions.
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    ResetHardware();
  }
  // 2. Header.
  InitHeader_42();
  // 3. Limits.
  InitLimits();
  // 4. Colours, fonts, windows.
  InitColors_35();
  InitFonts_38();
  InitWindowsPos_41();
  // 5. The scalar defaults of the tables.
  InitScalars();
  // 6. Window switching by function keys.
  InitWindowSwitch();
  // 7. Channels and data parameters.
  InitAdcAndDac_SetupProcs(false);
  // Must follow InitAdcAndDac_SetupProcs and step 1, because the amplifier source choice reads
  // ActiveAmpl.
  InitParams_SetupProcs(keepHardware);
  // 8.
  s.SoundMode = 0;
  Clear_Strings(s.TempPath);
  s.ShownTraces = 16;
  s.Pot_StimRange = false;
  for (int32_t& n : s.IntSols) n = 0;
  for (int32_t& n : s.ExtSols) n = 0;
  // 9. What the edition changes.
  InitEditionDefaults();
  // 10. Paths.
  InitPathAndNames_29();
  // 11. Hand-over: the paths verified quietly, the channel tables, the
  // defaults of the other settings sections.
  VerifyPaths_33(false, false);
  // Runs after the quiet path check with report false, so the I/O record hook, the defaults
  // procedures and the digitizer tables work on the final settings.
  InitIORec_SetupProcs();
  for (SetupProc proc : DefaultsProcs_SetupProcs)
    if (proc != nullptr) proc();
  if (ResetDigitizerTables_SetupProcs != nullptr) ResetDigitizerTables_SetupProcs();
}

// ---- paths and default names --------------------------------------------------------------

bool IsRelativePath_31(StrIn path) {
  // Only a leading "./" or ".\" counts. "../x" and "x/y" do not, because the second character is
  // not a separator.
  return Length_Strings(path) >= 2 && path.s[0] == '.' && (path.s[1] == '/' || path.s[1] == '\\');
}

bool InitName_28(StrOut target, StrIn folder, StrIn name, StrIn extension) {
  std::string joined = Text(folder) + Text(name) + Text(extension);
  // On failure the target keeps its old text, and the caller gets false.
  if (joined.size() > static_cast<size_t>(target.high) || joined.size() > static_cast<size_t>(kPathHigh)) return false;
  std::memcpy(target.s, joined.c_str(), joined.size() + 1);
  ReplaceSeparator_IOFiles(target);
  return true;
}

void WritePathNotFound_30(StrIn folder, StrIn label) {
  // With the label "## CommonPath \"" the line reads: ## CommonPath "<folder>" NOT found ##.
  std::string line = Text(label) + Text(folder) + "\" NOT found ##";
  WriteLine_Hooks(line.c_str());
}

void PathFound_32(StrOut path, StrIn label, StrIn defaultFolder, bool& bad, bool report) {
  // 1. An empty path stays empty.
  std::string text = Text(path);
  // So an empty setting never sets bad and never changes the current folder.
  if (text.empty()) return;
  // 2. Relative to the common folder.
  if (IsRelativePath_31(path)) text = Text(Settings_Setup.CommonPath) + text.substr(2);
  // 3. Separators.
  text = Converted(text);
  // 4. Its folder, or the default folder.
  std::string folder = FolderPart(text);
  // A name without a folder part uses the default folder, so "x.pgf" resolves inside the default
  // folder.
  if (folder.empty()) folder = Text(defaultFolder);
  // 5. A missing folder: the default folder instead.
  if (!EnterFolder(folder)) {
    // bad is only ever set, never cleared, so one flag can collect the result of many calls.
    bad = true;
    if (report) WritePathNotFound_30(StrIn(folder.c_str(), static_cast<int32_t>(folder.size())), label);
    // If the default folder cannot be entered either, the folder that was current stays current.
    EnterFolder(Text(defaultFolder));
  }
  // 6., 7. The full path: the current folder and the file name.
  std::string full = CurrentFolder() + NamePart(text);
  if (!Store(path, full)) {
    // Too long for the setting: it is kept as it was, never cut.
    bad = true;
    if (report) {
      // Only the first 60 characters of the rejected path are shown.
      std::string line = Text(label) + full.substr(0, 60) + "...\" too long ##";
      WriteLine_Hooks(line.c_str());
    }
  }
}

// Each procedure gives the bare default name and sets the setting to the common folder plus that
// name and the extension.
void DefProtName_SetupProcs(StrOut name) { DefaultName(name, Settings_Setup.ProtocolFile, kProtNames, ".pro"); }
void DefPgfName_SetupProcs(StrOut name) { DefaultName(name, Settings_Setup.PgfFile, kPgfNames, ".pgf"); }
void DefAnalName_SetupProcs(StrOut name) { DefaultName(name, Settings_Setup.OnlineFile, kAnalNames, ".onl"); }

// Resolves every stored path, records missing folders and too long paths in bad, and may report
// them. Each PathFound_32 call changes the current folder, so relative folders without "./"
// resolve against whatever folder the previous call left current. The order of the calls therefore
// matters. The call ends with the common folder entered.
void VerifyPaths_33(bool report, bool clearCommon) {
  ProgramSettings& s = S();
  ProgramKind kind = ProgramKind_StimBase;
  bool bad = false;
  // 1.
  if (clearCommon) {
    Clear_Strings(s.CommonPath);
    // With the common folder cleared, nothing is reported and no alert appears.
    report = false;
  }
  // 2. The default data folder, from the folder that is current now.
  std::string dataFolder = DefaultDataFolder();
  char defaultData[256];
  Store(defaultData, dataFolder);
  // 3., 4. The common folder, or the folder that was current.
  std::string common = Text(s.CommonPath);
  // A common folder that cannot be entered sets bad, and the setting is then replaced by the
  // folder that stayed current.
  if (!common.empty() && !EnterFolder(Converted(common))) {
    bad = true;
    if (report) WritePathNotFound_30(s.CommonPath, "## CommonPath \"");
  }
  // An empty common folder becomes the current folder here, which is what a full reset relies on.
  Store(s.CommonPath, CurrentFolder());
  // 5., 6. The data file.
  EnterFolder(dataFolder);
  PathFound_32(s.DataFile, "## Data-Path \"", defaultData, bad, report);
  // 7. Empty file names: the edition's defaults.
  if (kind != 1) FillDefault(s.PgfFile, DefPgfName_SetupProcs, ".pgf");
  FillDefault(s.OnlineFile, DefAnalName_SetupProcs, ".onl");
  if (kind != 1) FillDefault(s.ProtocolFile, DefProtName_SetupProcs, ".pro");
  // The solution base gets a default name for kinds up to 3 but is only checked below for kind 0.
  if (kind <= 3 && !AmplOnly_StimBase) FillDefault(s.SolBaseFile, DefSolBaseName, ".sol");
  // 8.
  PathFound_32(s.PgfFile, "## PGF-Path \"", defaultData, bad, false);
  PathFound_32(s.OnlineFile, "## Analysis-Path \"", defaultData, bad, false);
  PathFound_32(s.ProtocolFile, "## Protocol-Path \"", defaultData, bad, false);
  PathFound_32(s.EquationsFile, "## Equations-Path \"", s.CommonPath, bad, report);
  if (kind == 0 && !AmplOnly_StimBase) PathFound_32(s.SolBaseFile, "## Solution-Base-Path \"", s.CommonPath, bad, false);
  // 9., 10. The folders.
  EnterFolder(Text(s.CommonPath));
  PathFound_32(s.BatchCommPath, "## Batch-Path \"", s.CommonPath, bad, report);
  PathFound_32(s.DiaFilesPath, "## \"*.dia\" Files Path \"", s.CommonPath, bad, report);
  // 11. The closing alert.
  if (bad && report) {
    Sys_Beep(1);
    PathsAlert_SetupProcs("Some incorrect file paths have been found !",
                          "The incorrect file paths have been set to their default values.",
                          "Now, you should check all file paths and names in the Configuration Dialog!",
                          "Then, SAVE the new Configuration file !");
  }
  // 12.
  EnterFolder(Text(s.CommonPath));
}

void InitModule_SetupProcs() {
  if (initialized) return;
  initialized = true;
  // Initializes the modules this one uses before the defaults are filled, then performs a full
  // reset that also clears the hardware selection.
  InitModule_Strings();
  InitModule_Hooks();
  InitModule_IOFiles();
  InitModule_Setup();
  InitModule_StimBase();
  InitSettings_SetupProcs(false);
}
