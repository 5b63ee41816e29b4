// Enabling, check marks and changing texts of the main menus, recomputed
// on every call from the open data file, the control status and the
// settings; the menus keep no state of their own.
#include <cstdio>

#include "core/MacEnv.h"
#include "datafile/DataFile.h"
#include "datafile/TreeTools.h"
#include "dialogs/HelpDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModMenus.h"
#include "shell/Curvora.h"
#include "shell/MainMenus.h"
#include "shell/MenuHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"
#include "tracewin/BufferMenu.h"

namespace {

// The value 1 has its low byte at the lowest address only on a little-endian host.
bool HostIsLittleEndian() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

// The open data file as the menus see it.
struct FileState {
  bool open, modifiable, writable, temporary, deletable, native, deleted;
};

// Each flag builds on the one before. A file is modifiable when it is open and its tree is
// writable, and writable when it is modifiable and GLP is off. It is deletable when modifiable or
// when a temporary file is open.
FileState CurrentFile() {
  const FileTrees& t = CurrTree_TreeTools;
  FileState f{};
  f.open = t.DataFile.isOpen;
  f.modifiable = f.open && t.Writable;
  f.writable = f.modifiable && !State_StimBase.GLP;
  f.temporary = t.TempDataFile.isOpen;
  f.deletable = f.modifiable || f.temporary;
  f.native = t.NativeOrder;
  f.deleted = DeletedData_DataFile;
  return f;
}

// Menus that were not built and items that are absent are skipped, because both are 0.
void Enable(int32_t menu, int32_t item, bool on) {
  if (menu != 0 && item != 0) EnableItem_ModMenus(menu, item, on);
}

void Check(int32_t menu, int32_t item, bool on) {
  if (menu != 0 && item != 0) CheckItem_ModMenus(menu, item, on);
}

// The Export Format text names the target. Targets outside 0..5 leave just "Export Format: ", and
// target 5 uses the version-8 name, which may be empty.
void UpdateReplay(const FileState& f) {
  const MainMenuBar& b = Bar_MainMenus;
  const ProgramSettings& s = Settings_Setup;
  const int32_t m = b.ReplayMenu;
  if (m == 0) return;
  static const char* const names[] = {"ASCII", "Igor Pro", "MatLab", "PICT", "Printer"};
  char format[80] = "Export Format: ";
  if (s.ExportTarget >= 0 && s.ExportTarget <= 4) {
    Concat_Strings(format, StrIn::C(names[s.ExportTarget]));
  } else if (s.ExportTarget == 5) {
    Concat_Strings(format, StrIn::C(b.OndraV8Format));
  }
  // A full-sweep export needs an open file and any target but PICT (3).
  const bool fullOk = f.open && s.ExportTarget != 3;
  // The whole Replay menu is disabled while the control status is 1.
  EnableMenu_ModMenus(m, State_StimBase.ControlStatus != 1);
  // The item after Show PGF is derived from it; an absent Show PGF item yields 0, which Enable
  // then skips.
  for (int32_t item : {b.ShowIndex, b.ShowMIndex, b.ShowPGFIndex, b.ShowPGFIndex == 0 ? 0 : b.ShowPGFIndex + 1,
                       b.ShowMethodIndex, b.ZeroOffsetIndex, b.AvgSweepIndex, b.AvgSeriesIndex, b.DuplicateIndex,
                       b.CompressIndex, b.CollapseIndex, b.RefSeriesIndex, b.PrintIndex, b.PrintMIndex,
                       b.ExportIndex, b.ExportMIndex})
    Enable(m, item, f.open);
  Enable(m, b.DeleteIndex, f.deletable);
  Enable(m, b.DeleteMIndex, f.deletable);
  // The item after Export is its full-sweep variant.
  Enable(m, b.ExportIndex == 0 ? 0 : b.ExportIndex + 1, fullOk);
  Enable(m, b.ExportFullMIndex, fullOk);
  if (b.ExportFormatIndex != 0) SetItemText_ModMenus(m, b.ExportFormatIndex, StrIn::C(format));
  Check(b.RefSeriesMenu, 1, CurrTree_TreeTools.ReferenceSeries != nullptr);
  // "Set" takes the selected series, "Off" drops the reference: each only
  // while there is something to take or drop.
  Enable(b.RefSeriesMenu, 1, CurrTree_TreeTools.Selection.Series != nullptr);
  Enable(b.RefSeriesMenu, 2, CurrTree_TreeTools.ReferenceSeries != nullptr);
  // The heading of the items for the marked targets is no command.
  Enable(m, b.ShowMIndex == 0 ? 0 : b.ShowMIndex - 1, false);

  const int32_t t = b.ExpTargetMenu;
  if (t != 0) {
    // Items 1 up to two before the time modes are the targets, and item i is checked when i equals
    // the target plus 1. For example, target 1 checks item 2.
    for (int32_t i = 1; i <= b.TimeModeIndex - 2; ++i) Check(t, i, i == s.ExportTarget + 1);
    for (int32_t j = b.TimeModeIndex; j != 0 && j < b.TimeModeIndex + 4; ++j)
      Check(t, j, j - b.TimeModeIndex == s.ExportTime);
    const int32_t g = b.IgorModeIndex;
    if (g != 0) {
      // The six Igor items are checked from the settings but enabled only for the Igor Pro target
      // (1).
      const bool marks[6] = {s.IgorMode == 0, s.IgorMode == 1, s.IgorMode == 2,
                             s.IgorGraph,     s.IgorLayout,    s.IgorOneGraph};
      for (int32_t k = 0; k < 6; ++k) {
        Check(t, g + k, marks[k]);
        Enable(t, g + k, s.ExportTarget == 1);
      }
    }
    if (b.OndraV8Format[0] != 0 && b.V8TracesIndex != 0) {
      char text[80];
      // The version-8 item shows its trace pair, e.g. "(1,2)", and is enabled only for target 5.
      std::snprintf(text, sizeof text, "%s (%d,%d)", b.SetOndraV8Format, int(s.ExpTrace1), int(s.ExpTrace2));
      SetItemText_ModMenus(t, b.V8TracesIndex, StrIn::C(text));
      Enable(t, b.V8TracesIndex, s.ExportTarget == 5);
    }
  }
  // What each export target can write.
  const int32_t target = s.ExportTarget;
  const bool stimulus = target >= 0 && target <= 2;
  const bool graphs = target >= 0 && target <= 4;
  const bool notebook = target == 0;
  const bool timeModes = target >= 0 && target <= 2;
  const int32_t e = b.ExpModeMenu;
  if (e != 0) {
    Enable(e, 1, true);
    Enable(e, 2, stimulus);
    Enable(e, 3, graphs);
    Enable(e, 4, notebook);
    Check(e, 1, s.ExportSweep);
    Check(e, 2, s.ExportStimulus);
    Check(e, 3, s.ExportOnline == 1);
    Check(e, 4, s.ExportOnline == 2);
  }
  for (int32_t j = b.TimeModeIndex; t != 0 && j != 0 && j < b.TimeModeIndex + 4; ++j) Enable(t, j, timeModes);
  const int32_t a = b.ASCIIFormMenu;
  // Items 1–3 are the separator choices and item 5 the headers; item 4 is not touched.
  Check(a, 1, s.ASCIISeparator[0] == ' ');
  Check(a, 2, s.ASCIISeparator[0] == ',');
  Check(a, 3, s.ASCIISeparator[0] == '\t');
  Check(a, 5, s.ASCIIHeaders);
  // Importing a trace writes into the file, so it needs a writable file; exporting needs only an
  // open one.
  for (int32_t i = 1; i <= 3; ++i) Enable(b.ImportMenu, i, f.writable);
  for (int32_t i = 1; i <= 4; ++i) Enable(b.ExportMenu, i, f.open);
}

void UpdateDisplay() {
  const MainMenuBar& b = Bar_MainMenus;
  const ProgramSettings& s = Settings_Setup;
  const int32_t m = b.DisplayMenu;
  if (m == 0) return;
  const struct {
    int32_t item;
    bool on;
  } marks[] = {
      {b.OverlayPagesIndex, s.OverlayPages}, {b.OverlayTraceIndex, s.OverlayTraces},
      {b.OverlaySweepIndex, s.OverlaySweeps}, {b.OverlayAllIndex, s.OverlayAll},
      {b.ShowLeakIndex, s.ShowLeak},          {b.SubtractLeakIndex, s.SubtractLeak},
      {b.SubtractZeroIndex, s.SubtractZero},  {b.SubRefSeriesIndex, s.SubRefSeries},
      {b.SubTBuffersIndex, s.SubTBuffers},    {b.DimmingIndex, s.GrayBackTrace},
      {b.FixedXWidthIndex, s.FixedXWidth},    {b.FixedYScaleIndex, s.FixedYScale},
      {b.AutoYScaleIndex, s.AutoYScaling},    {b.AutoShowIndex, s.AutoShow},
      {b.ShowZeroIndex, s.ZeroLine},          {b.FreezeZeroIndex, s.FreezeZeroLine},
      {b.ShowInfoIndex, s.ShowTreeInfo},
  };
  // Each check mark mirrors one setting directly, and the items are never disabled here.
  for (const auto& mark : marks) Check(m, mark.item, mark.on);
}

}  // namespace

void UpdateFileMenu_MainMenus() {
  // With AmplOnly_StimBase set, the File menu keeps whatever state it had.
  if (AmplOnly_StimBase) return;
  const MainMenuBar& b = Bar_MainMenus;
  const int32_t m = FileMenu_ModMenus;
  if (m == 0) return;
  const FileState f = CurrentFile();
  Enable(m, b.OpenModifyItem, !State_StimBase.GLP);
  Enable(m, b.MergeItem, f.writable);
  // The analysis edition's own store is off in this one.
  Enable(m, b.FileUpdateItem, f.open && f.modifiable);
  Enable(m, b.FileCloseItem, f.open);
  // "Convert To PPC Format" is the big-endian order, the item after it the
  // little-endian one; the host's own order needs converting only when the
  // file is foreign or has gaps from deleted targets.
  const int32_t ppc = b.ConvertToPPCItem, intel = ppc == 0 ? 0 : ppc + 1;
  const bool toHost = f.writable && (!f.native || f.deleted);
  // The host's opposite byte order is offered for any writable file, while the host's own order is
  // offered only when toHost holds.
  Enable(m, HostIsLittleEndian() ? ppc : intel, f.writable);
  Enable(m, HostIsLittleEndian() ? intel : ppc, toHost);
  // The three flush items are checked by FileFlush+1, matching the mapping in SetFlushMode.
  for (int32_t i = 1; i <= 3; ++i) Check(b.FileFlushMenu, i, Settings_Setup.FileFlush == i - 1);
}

void Update_MainMenus() {
  const MainMenuBar& b = Bar_MainMenus;
  const ProgramSettings& s = Settings_Setup;
  Check(b.MainMenu, b.IconIndex, ConfigMode_ModDialogTools == 1);
  Check(b.HelpMenu, b.ShowHelpIndex, DoShow_HelpDialog());
  UpdateReplay(CurrentFile());
  UpdateDisplay();
  // The trace-buffer menu is updated only when a Replay menu exists.
  if (b.ReplayMenu != 0) UpdateMenu_TraceBuffer();
  // "Oscilloscope:" and "PGF-Editor Cartoon:" head their choices.
  Enable(b.GridModeMenu, 1, false);
  Enable(b.GridModeMenu, 7, false);
  for (int32_t i = 2; i <= 5; ++i) Check(b.GridModeMenu, i, i == s.GridMode + 2);
  for (int32_t i = 8; i <= 11; ++i) Check(b.GridModeMenu, i, i == s.PgfGridMode + 8);
  // Only the first two bits of Graph3D have check marks.
  for (int32_t i = 1; i <= 2; ++i) Check(b.GrafModeMenu, i, (s.Graph3D >> (i - 1)) & 1);
  Check(Menu_TermWindow, b.ScienceUnitIndex, s.ScientUnits);
  Check(Menu_TermWindow, b.AutoStoreIndex, s.NotebookAutoStore);
  const bool* execute = Services_MenuHooks.executeWhileRecord;
  Check(b.ProtocolMenu, b.RecordExecuteIndex, execute != nullptr && *execute);
  UpdateMenu_Curvora();
  // The menu layer's final adjustment runs last, after every item of this module has been set.
  AdjustMenus_ModMenus(true);
}
