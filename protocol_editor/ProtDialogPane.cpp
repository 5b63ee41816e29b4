// The event pane: every call rebuilds the pane of the current event from
// the event, the settings and the shared state. The pane's items are bound
// to the event's own fields, so an edit lands in the event at once.
#include <algorithm>
#include <cstring>
#include <string>

#include "control/DialogUt.h"
#include "core/Strings.h"
#include "dialogs/ModDialog.h"
#include "methods/CV_Method.h"
#include "pgf_editor/PgfHooks.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtMethodParams.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {
// Default for the light-source hooks: every feature is present.
bool AllFeatures() { return true; }
}  // namespace

// The photometry pane shows its rest, shutter and speed items unless the installed hook returns
// false.
bool (*LightSourceHasRest_ProtDialog)() = AllFeatures;
bool (*LightSourceHasShutter_ProtDialog)() = AllFeatures;
bool (*LightSourceHasSpeed_ProtDialog)() = AllFeatures;

namespace {
// The record that every helper here works on: the record in EditorDialog_ProtFill when one is set,
// else the window's own.
DialogRecord& Editor() { return EditorDialog_ProtFill ? *EditorDialog_ProtFill : Dialog_ProtDialog; }

// Unlike Defined, this also returns items that are not defined.
DialogItem* Item(int32_t i) {
  DialogRecord& d = Editor();
  if (!d.items || i < 1 || i > d.itemCount) return nullptr;
  return d.items[i];
}
DialogItem* Defined(int32_t i) {
  DialogItem* it = Item(i);
  return it && it->defined ? it : nullptr;
}

// needsRedraw is set only when the state actually changes. For example, hidden true with on true
// makes the item visible, so it is marked.
void Show(int32_t i, bool on) {
  if (DialogItem* it = Defined(i)) {
    if (it->hidden == on) it->needsRedraw = true;
    it->hidden = !on;
  }
}
void Show(std::initializer_list<int32_t> items, bool on) {
  for (int32_t i : items) Show(i, on);
}
// Enabling marks nothing for redraw; the caller redraws.
void Enable(int32_t i, bool on) {
  if (DialogItem* it = Defined(i)) it->enabled = on;
}
bool Visible(int32_t i) {
  DialogItem* it = Defined(i);
  return it && !it->hidden;
}

bool TextKind(const DialogItem& it) {
  return it.kind == Text_ItemKind || it.kind == FramedText_ItemKind || it.kind == EditText_ItemKind;
}

// Points the item at an event field; NIL gives it its own storage again.
void FillAdrField_14(int32_t i, void* field) {
  DialogItem* it = Defined(i);
  if (!it) return;
  // A null field gives text items their own 79-character buffer back; other kinds point at
  // ownValue.
  if (field) {
    it->value = field;
  } else if (TextKind(*it)) {
    it->value = it->text;
    it->length = 79;
  } else {
    it->value = &it->ownValue;
  }
}
// A text field of capacity bytes (its last byte stays the terminator).
void FillTextAdr(int32_t i, char* text, size_t capacity) {
  if (DialogItem* it = Defined(i); it && TextKind(*it)) {
    it->value = text;
    it->length = int16_t(capacity - 1);
  }
}
// Takes the capacity from the array's type, so the item's length cannot exceed its field.
template <size_t N>
void BindText(int32_t i, char (&text)[N]) {
  FillTextAdr(i, text, N);
}

// Writes the item's own text (its caption or title), cut to that buffer.
void SetText(int32_t i, const char* text) {
  if (DialogItem* it = Defined(i)) Assign_Strings(StrOut(it->text, int32_t(sizeof it->text) - 1), StrIn::C(text));
}

// pane is the item made the active pane (0 for none). first..last are the items shown and enabled;
// a range starting at BackPane_ProtFill shows none. The flags choose the delay and skip rows, the
// redraw of item 45 and the wait-text rows. currentClamp comes from UpdateAmplMode_18.
struct PaneState {
  int32_t pane = 0;
  int32_t first = BackPane_ProtFill, last = BackPane_ProtFill;
  bool showDelay = false, showSkip = false, redrawBlocking = false, waitText = false;
  bool currentClamp = false;
  void Range(int32_t a, int32_t b) {
    first = a;
    last = b;
  }
};

// The first item of the Amplifier range, chosen from the amplifier family, the active amplifier,
// the probe count and the event's selections. For example, family 0, Probes 2, amplSelect 1 and
// probeSelect 2 give 78. Family 2 with ActiveAmpl 5 gives 81; any other non-zero family gives 85.
int32_t AmplifierFirst(const AmplifierParams& p) {
  const ProgramSettings& s = Settings_Setup;
  const uint8_t family = State_StimBase.AmplKind;
  if (family != 0) return family == 2 && s.ActiveAmpl == 5 ? 81 : 85;
  if (s.Probes < 1) return TwoChannels_ProtDialog() && p.amplSelect == 1 ? 80 : 81;
  if (p.amplSelect != 1) return 81;
  if (s.Probes > 1) return p.probeSelect == 1 || p.probeSelect == 2 ? 78 : 79;
  return 80;
}

// The kind's bindings, pane and range.
void BindKind(ProtocolEvent* e, PaneState& st) {
  const ProgramSettings& s = Settings_Setup;
  // A kind whose case leaves st alone keeps pane 0 and the BackPane range, so none of its items
  // are shown. Beep and TestPulse have only the delay and skip rows.
  switch (e->kind) {
    case Acquire_EventKind: {
      AcquireParams& p = Params_ProtBase<AcquireParams>(e);
      FillAdrField_14(71, &p.minWait);
      FillAdrField_14(72, &p.minWaitGiven);
      FillAdrField_14(73, &p.ioUpdateGiven);
      FillAdrField_14(70, &p.ioUpdate);
      FillAdrField_14(75, &p.writeGiven);
      FillAdrField_14(74, &p.write);
      FillAdrField_14(77, &p.wipeGiven);
      FillAdrField_14(76, &p.wipe);
      st.pane = 70;
      st.Range(70, 77);
      break;
    }
    case Series_EventKind:
    // Series and Sweep share one parameter layout and one pane.
    case Sweep_EventKind: {
      SeriesParams& p = Params_ProtBase<SeriesParams>(e);
      BindText(51, p.sequence);
      BindText(58, p.seriesLabel);
      BindText(56, p.breakKeyText);
      BindText(60, p.comment);
      FillAdrField_14(49, &p.avgCount);
      FillAdrField_14(50, &p.avgGiven);
      FillAdrField_14(55, &p.adjust);
      st.pane = 49;
      st.Range(49, 61);
      break;
    }
    case Amplifier_EventKind: {
      AmplifierParams& p = Params_ProtBase<AmplifierParams>(e);
      FillAdrField_14(86, &p.holding);
      FillAdrField_14(83, &p.autoRange);
      FillAdrField_14(84, &p.cSlow);
      FillAdrField_14(85, &p.setHolding);
      FillAdrField_14(89, &p.setMode);
      FillAdrField_14(81, &p.amplSelect);
      FillAdrField_14(90, &p.mode);
      FillAdrField_14(80, &p.amplIndex);
      FillAdrField_14(79, &p.probeSelect);
      FillAdrField_14(78, &p.probeIndex);
      FillAdrField_14(87, &p.autoFilter);
      FillAdrField_14(82, &p.setOCP);
      FillAdrField_14(88, &p.tune);
      UpdateAmplMode_18(p, st.currentClamp);
      st.pane = 78;
      // The range starts past the amplifier and probe items this setup cannot use.
      st.Range(AmplifierFirst(p), 90);
      break;
    }
    case Comment_EventKind:
      BindText(139, Params_ProtBase<CommentParams>(e).text);
      st.pane = 139;
      st.Range(139, 140);
      // Comment events show neither a delay nor a skip row.
      st.showDelay = st.showSkip = false;
      break;
    case Beep_EventKind:
    case TestPulse_EventKind:
      break;
    case Break_EventKind:
      FillAdrField_14(268, &Params_ProtBase<BreakParams>(e).breakScope);
      st.pane = 268;
      st.Range(268, 269);
      st.showDelay = false;
      break;
    case ClearKey_EventKind:
      st.showDelay = false;
      break;
    case DigFilter_EventKind: {
      DigFilterParams& p = Params_ProtBase<DigFilterParams>(e);
      // The alternate filter binds one value/given pair to the slot that FilterBinding_ProtProcs
      // names. The slot is clamped to 0..35 so that it stays inside the arrays.
      if (AlternateDigFilter_ProtFill()) {
        SetDigFilter_ProtProcs(false);
        const int32_t k = std::clamp<int32_t>(FilterBinding_ProtProcs, 0, 35);
        FillAdrField_14(214, &p.filterValue[k]);
        FillAdrField_14(215, &p.filterGiven[k]);
      } else {
        // Twenty pairs on items 214..253. The first sixteen bind slots 0..15 and the rest bind
        // slots 32..35. For example, i = 17 binds items 248/249 to slot 33.
        for (int32_t i = 0; i < 20; ++i) {
          const int32_t k = i < 16 ? i : i + 16;
          FillAdrField_14(214 + 2 * i, &p.filterValue[k]);
          FillAdrField_14(215 + 2 * i, &p.filterGiven[k]);
        }
      }
      st.pane = 214;
      st.Range(214, 254);
      break;
    }
    case SetOsci_EventKind: {
      SetOsciParams& p = Params_ProtBase<SetOsciParams>(e);
      FillAdrField_14(259, &p.traceSet[0]);
      FillAdrField_14(260, &p.traceSet[1]);
      FillAdrField_14(258, &p.setTraces);
      FillAdrField_14(255, &p.wipeOsci);
      FillAdrField_14(256, &p.wipeAnalysis);
      FillAdrField_14(257, &p.resetTimer);
      FillAdrField_14(262, &p.overlaySweeps);
      FillAdrField_14(263, &p.overlaySeries);
      FillAdrField_14(264, &p.subtractZero);
      FillAdrField_14(265, &p.subtractLeak);
      FillAdrField_14(266, &p.showLeak);
      FillAdrField_14(267, &p.showInfo);
      st.pane = 255;
      st.Range(255, 267);
      break;
    }
    case File_EventKind: {
      FileParams& p = Params_ProtBase<FileParams>(e);
      BindText(272, p.groupLabel);
      FillAdrField_14(270, &p.newGroup);
      FillAdrField_14(271, &p.newExperiment);
      FillAdrField_14(276, &p.update);
      FillAdrField_14(278, &p.status);
      FillAdrField_14(279, &p.newFile);
      FillAdrField_14(277, &p.close);
      FillAdrField_14(274, &p.store);
      FillAdrField_14(275, &p.breakStore);
      st.pane = 270;
      st.Range(270, 279);
      break;
    }
    case Goto_EventKind:
      BindText(141, Params_ProtBase<GotoParams>(e).markName);
      st.pane = 141;
      st.Range(141, 142);
      break;
    case GotoMark_EventKind:
      BindText(137, Params_ProtBase<GotoParams>(e).markName);
      st.pane = 137;
      st.Range(137, 138);
      st.showDelay = false;
      st.redrawBlocking = false;
      break;
    case If_EventKind:
    case Elsif_EventKind: {
      IfParams& p = Params_ProtBase<IfParams>(e);
      // Items 290 and 297 both edit text, and 280 and 296 both edit comparison. ConditionRule
      // decides which of each pair is shown.
      FillAdrField_14(287, &p.value);
      FillAdrField_14(288, &p.tolerance);
      BindText(290, p.text);
      BindText(297, p.text);
      FillAdrField_14(298, &p.key);
      FillAdrField_14(280, &p.comparison);
      FillAdrField_14(296, &p.comparison);
      FillAdrField_14(282, &p.operand1);
      FillAdrField_14(281, &p.index1);
      FillAdrField_14(284, &p.index2);
      BindText(292, p.buttonText1);
      BindText(294, p.buttonText2);
      st.pane = 280;
      st.Range(280, 299);
      if (e->kind == Elsif_EventKind) st.showDelay = false;
      break;
    }
    case Else_EventKind:
      st.showDelay = false;
      st.redrawBlocking = false;
      break;
    case LockIn_EventKind: {
      LockInEventParams& p = Params_ProtBase<LockInEventParams>(e);
      FillAdrField_14(130, &p.cmRange);
      FillAdrField_14(132, &p.gmRange);
      FillAdrField_14(134, &p.gsRange);
      FillAdrField_14(131, &p.setCmRange);
      FillAdrField_14(133, &p.setGmRange);
      FillAdrField_14(135, &p.setGsRange);
      FillAdrField_14(136, &p.writeMode);
      st.pane = 130;
      // Without LockInOn the range stays at BackPane, so the pane is set but none of its items
      // appear.
      if (s.LockInOn) st.Range(130, 136);
      break;
    }
    case Command_EventKind:
      BindText(189, Params_ProtBase<CommandParams>(e).commandText);
      st.pane = 189;
      st.Range(189, 190);
      break;
    case Analysis_EventKind: {
      AnalysisParams& p = Params_ProtBase<AnalysisParams>(e);
      BindText(202, p.methodName);
      FillAdrField_14(206, &p.graphsWindow1);
      FillAdrField_14(207, &p.graphsWindow2);
      FillAdrField_14(205, &p.setGraphs);
      FillAdrField_14(204, &p.methodMode);
      FillAdrField_14(209, &p.wipeGraphs);
      st.pane = 201;
      // Item 201 and the ones after it up to 204 show only in methodMode 1.
      st.Range(p.methodMode == 1 ? 201 : 204, 209);
      break;
    }
    case SetPgf_EventKind: {
      SetPgfParams& p = Params_ProtBase<SetPgfParams>(e);
      UpdatePgfParamList_ProtFill();
      FillAdrField_14(210, &p.value);
      FillAdrField_14(211, &p.paramIndex);
      FillAdrField_14(213, &p.valueIndex);
      FillAdrField_14(212, &p.operation);
      st.pane = 210;
      // Operations above 4 show 211..213 in place of 210..212.
      if (p.operation > 4)
        st.Range(211, 213);
      else
        st.Range(210, 212);
      break;
    }
    case Photometry_EventKind: {
      // Without imaging or photometry nothing is bound and no pane is set.
      if (s.ImagingKind <= 0 && s.PhotoKind <= 0) break;
      PhotometryParams& p = Params_ProtBase<PhotometryParams>(e);
      FillAdrField_14(91, &p.restWavelength);
      FillAdrField_14(94, &p.wavelength);
      FillAdrField_14(96, &p.speed);
      FillAdrField_14(92, &p.restGiven);
      FillAdrField_14(95, &p.wavelengthGiven);
      FillAdrField_14(93, &p.setRest);
      FillAdrField_14(97, &p.speedGiven);
      FillAdrField_14(98, &p.openShutter);
      FillAdrField_14(99, &p.closeShutter);
      // The wavelengths carry the photometry signal's unit (at most 7 characters).
      char unit[8] = "";
      PhotometryUnit_PgfHooks(StrOut(unit, 7));
      for (int32_t i : {91, 94})
        if (DialogItem* it = Defined(i)) Assign_Strings(StrOut(it->unit, int32_t(sizeof it->unit) - 1), StrIn::C(unit));
      st.pane = 91;
      // A light source without a rest position drops items 91..93 from the range.
      st.Range(LightSourceHasRest_ProtDialog() ? 91 : 94, 99);
      break;
    }
    case Vistrel_EventKind: {
      if (!s.Vistrel) break;
      VistrelParams& p = Params_ProtBase<VistrelParams>(e);
      FillAdrField_14(101, &p.exposure);
      FillAdrField_14(108, &p.frameRate);
      FillAdrField_14(104, &p.action);
      FillAdrField_14(103, &p.binning);
      FillAdrField_14(110, &p.fileFormat);
      FillAdrField_14(102, &p.binningGiven);
      FillAdrField_14(100, &p.exposureGiven);
      FillAdrField_14(107, &p.frameRateGiven);
      FillAdrField_14(109, &p.fileFormatGiven);
      BindText(106, p.imageFile);
      st.pane = 100;
      st.Range(100, 110);
      break;
    }
    case Repeat_EventKind: {
      RepeatParams& p = Params_ProtBase<RepeatParams>(e);
      // An event owned by another event gets only the title "REPEAT of event" with the owner's
      // name, and no pane. The copy adds a terminator because the owner name may fill its array.
      if (p.owner[0]) {
        char title[80];
        Assign_Strings(StrOut(title, int32_t(sizeof title) - 1), "REPEAT of event ");
        char owner[sizeof p.owner + 1] = {};
        std::memcpy(owner, p.owner, sizeof p.owner);
        Concat_Strings(StrOut(title, int32_t(sizeof title) - 1), StrIn::C(owner));
        SetText(BackPane_ProtFill, title);
        break;
      }
      // Mode 2 shows a title instead of the mode list. The range starts at 146 for mode 2, at 145
      // for mode 1 and at 143 otherwise.
      if (p.repeatMode == 2)
        SetText(BackPane_ProtFill, "REPEAT Each Sweep");
      else
        FillAdrField_14(145, &p.repeatMode);
      FillAdrField_14(143, &p.count);
      FillAdrField_14(146, &p.period);
      FillAdrField_14(148, &p.periodInc);
      st.pane = 143;
      st.Range(p.repeatMode == 2 ? 146 : p.repeatMode == 1 ? 145 : 143, 149);
      break;
    }
    case Serial_EventKind:
      BindText(128, Params_ProtBase<SerialEventParams>(e).serialText);
      st.pane = 128;
      st.Range(128, 129);
      break;
    case SetDAC_EventKind: {
      SetDacParams& p = Params_ProtBase<SetDacParams>(e);
      FillAdrField_14(113, &p.operand);
      BindText(117, p.operandText);
      FillAdrField_14(111, &p.dacChannel);
      // The three index items share one field; EarlyRules shows the one that the operation uses.
      for (int32_t i : {114, 115, 116}) FillAdrField_14(i, &p.operandIndex);
      FillAdrField_14(112, &p.operation);
      FillAdrField_14(119, &p.scaled);
      st.pane = 111;
      st.Range(111, 119);
      break;
    }
    case SetOneDig_EventKind: {
      DigitalParams& p = Params_ProtBase<DigitalParams>(e);
      FillAdrField_14(120, &p.digLine);
      FillAdrField_14(122, &p.high);
      st.pane = 120;
      st.Range(120, 122);
      break;
    }
    case SetAllDig_EventKind: {
      DigitalParams& p = Params_ProtBase<DigitalParams>(e);
      FillAdrField_14(123, &p.digPattern);
      // Items 123 and 125 both edit the same pattern.
      FillAdrField_14(125, &p.digPattern);
      st.pane = 123;
      st.Range(123, 127);
      break;
    }
    case Solutions_EventKind: {
      SolutionsParams& p = Params_ProtBase<SolutionsParams>(e);
      FillAdrField_14(154, &p.internalSolution);
      FillAdrField_14(156, &p.externalSolution);
      FillAdrField_14(153, &p.internalGiven);
      FillAdrField_14(155, &p.externalGiven);
      FillAdrField_14(150, &p.amplifier);
      FillAdrField_14(151, &p.markerGiven);
      BindText(152, p.markerText);
      st.pane = 150;
      // Item 150 appears only when ShowSol is 2.
      st.Range(s.ShowSol == 2 ? 150 : 151, 156);
      break;
    }
    case SweepLabel_EventKind: {
      SweepLabelParams& p = Params_ProtBase<SweepLabelParams>(e);
      BindText(172, p.label);
      FillAdrField_14(171, &p.selected);
      st.pane = 171;
      st.Range(171, 173);
      break;
    }
    case Value_EventKind: {
      ValueParams& p = Params_ProtBase<ValueParams>(e);
      FillAdrField_14(160, &p.operand);
      BindText(168, p.operandText);
      BindText(169, p.copyItem);
      FillAdrField_14(162, &p.target);
      for (int32_t i : {163, 164, 165}) FillAdrField_14(i, &p.operandIndex);
      FillAdrField_14(166, &p.operation);
      FillAdrField_14(167, &p.copyMode);
      st.pane = 160;
      st.Range(160, 169);
      break;
    }
    case Switch_EventKind:
      FillAdrField_14(170, &Params_ProtBase<SwitchParams>(e).window);
      // No pane is set for a Switch event; only item 170 is shown.
      st.Range(170, 170);
      break;
    case Wait_EventKind: {
      WaitParams& p = Params_ProtBase<WaitParams>(e);
      FillAdrField_14(68, &p.time);
      BindText(62, p.alertText);
      FillAdrField_14(66, &p.waitMode);
      FillAdrField_14(64, &p.key);
      FillAdrField_14(65, &p.anyKey);
      st.pane = 62;
      st.showDelay = false;
      // waitMode picks the rows. Mode 4 also shows the alert text later through waitText. Mode 3
      // starts at 65 when anyKey is on, otherwise at 64.
      switch (p.waitMode) {
        case 4:
          st.Range(66, 67);
          st.waitText = true;
          break;
        case 3: st.Range(On_ProtBase(p.anyKey) ? 65 : 64, 67); break;
        case 2: st.Range(66, 67); break;
        default: st.Range(66, 69); break;
      }
      break;
    }
    case WriteValue_EventKind: {
      WriteValueParams& p = Params_ProtBase<WriteValueParams>(e);
      BindText(196, p.itemName);
      BindText(197, p.prefix);
      FillAdrField_14(195, &p.asText);
      FillAdrField_14(194, &p.lineFeed);
      FillAdrField_14(193, &p.toNotebook);
      FillAdrField_14(191, &p.toBatch);
      FillAdrField_14(200, &p.toAudit);
      FillAdrField_14(192, &p.toAlert);
      st.pane = 191;
      // The audit mode is always off in this edition, so the audit file stays hidden.
      st.Range(s.BatchCommKind != 0 ? 191 : 192, 199);
      break;
    }
    case EndIf_EventKind:
    case EndRepeat_EventKind:
      st.showDelay = st.showSkip = false;
      st.redrawBlocking = false;
      break;
    case TraceBuffer_EventKind: {
      TraceBufferParams& p = Params_ProtBase<TraceBufferParams>(e);
      FillAdrField_14(311, &p.scaleFactor);
      FillAdrField_14(312, &p.scaleOffset);
      BindText(300, p.equation);
      FillAdrField_14(303, &p.targetBuffer);
      FillAdrField_14(304, &p.bufferOperation);
      FillAdrField_14(305, &p.replaceTrace);
      FillAdrField_14(309, &p.scaling);
      FillAdrField_14(310, &p.scaleBuffer);
      FillAdrField_14(306, &p.clearBuffer);
      FillAdrField_14(307, &p.showInOsci);
      FillAdrField_14(308, &p.plotAnalysis);
      UpdateTraceCount_20();
      st.pane = 300;
      // scaling 1 shows 302..314, scaling 2 shows 300..309, and any other value shows 302..309.
      st.Range(p.scaling == 1 ? 302 : p.scaling == 2 ? 300 : 302, p.scaling == 1 ? 314 : 309);
      break;
    }
    case Chain_EventKind: {
      ChainParams& p = Params_ProtBase<ChainParams>(e);
      BindText(177, p.protocolName);
      FillAdrField_14(174, &p.returns);
      st.pane = 174;
      st.Range(174, 178);
      break;
    }
    case Replay_EventKind: {
      ReplayParams& p = Params_ProtBase<ReplayParams>(e);
      FillAdrField_14(331, &p.replayLevel);
      FillAdrField_14(332, &p.replayWhich);
      FillAdrField_14(328, &p.wipeOsci);
      FillAdrField_14(329, &p.wipeAnalysis);
      FillAdrField_14(330, &p.marked);
      st.pane = 328;
      st.Range(328, 332);
      break;
    }
    case Tipmira_EventKind: {
      TipmiraParams& p = Params_ProtBase<TipmiraParams>(e);
      FillAdrField_14(316, &p.xx);
      FillAdrField_14(317, &p.yy);
      FillAdrField_14(318, &p.zz);
      FillAdrField_14(319, &p.ff);
      FillAdrField_14(320, &p.z);
      FillAdrField_14(321, &p.relative);
      FillAdrField_14(322, &p.setXx);
      FillAdrField_14(323, &p.setYy);
      FillAdrField_14(324, &p.setZz);
      FillAdrField_14(325, &p.setFf);
      FillAdrField_14(326, &p.setZ);
      FillAdrField_14(315, &p.back);
      // The list shows the entry that stands for the stored kind.
      const int32_t entry = ScanEntry_ProtFill(p.scanMode);
      // Turns the 1-based entry into a 0-based list position, clamped at 0. For example, entry 3
      // becomes 2.
      TipmiraScanEntry_ProtFill = uint8_t(entry >= 1 ? entry - 1 : 0);
      FillAdrField_14(327, &TipmiraScanEntry_ProtFill);
      st.pane = 315;
      st.Range(p.scanMode != 0 ? 315 : 316, 327);
      break;
    }
    case Launch_EventKind: {
      LaunchParams& p = Params_ProtBase<LaunchParams>(e);
      BindText(179, p.application);
      BindText(181, p.document);
      st.pane = 179;
      st.Range(179, 182);
      break;
    }
    case Export_EventKind: {
      ExportParams& p = Params_ProtBase<ExportParams>(e);
      BindText(185, p.exportFile);
      BindText(187, p.exportTarget);
      FillAdrField_14(184, &p.full);
      FillAdrField_14(183, &p.overwrite);
      st.pane = 183;
      st.Range(183, 188);
      break;
    }
    case SqrVoltamm_EventKind: {
      const uint8_t kind = Params_ProtBase<SqrVoltammParams>(e).analysisKind;
      ShowMethodEvent_ProtFill(Editor(), MethodBase_ProtFill, e, true);
      st.pane = 337;
      // analysisKind below 2 starts the range at 343, kind 2 at 340, and higher kinds at 337.
      st.Range(kind < 2 ? 343 : kind == 2 ? 340 : 337, 376);
      break;
    }
    case OCP_EventKind:
      ShowMethodEvent_ProtFill(Editor(), MethodBase_ProtFill, e, true);
      st.pane = 377;
      st.Range(377, 379);
      break;
    case CV_EventKind:
      ShowMethodEvent_ProtFill(Editor(), MethodBase_ProtFill, e, true);
      st.pane = 380;
      st.Range(380, 410);
      break;
    case EIS_EventKind:
      ShowMethodEvent_ProtFill(Editor(), MethodBase_ProtFill, e, true);
      st.pane = 411;
      st.Range(411, 429);
      break;
    case ThalesEIS_EventKind:
      // Rule E: the method pane decides which of its rows it shows.
      ShowMethodEvent_ProtFill(Editor(), MethodBase_ProtFill, e, true);
      st.Range(430, 445);
      break;
    case Thales_EventKind: {
      ThalesParams& p = Params_ProtBase<ThalesParams>(e);
      FillAdrField_14(333, &p.connect);
      FillAdrField_14(334, &p.disconnect);
      BindText(336, p.command);
      st.Range(333, 336);
      break;
    }
    case SolChanger_EventKind: {
      SolChangerParams& p = Params_ProtBase<SolChangerParams>(e);
      FillAdrField_14(157, &p.solution);
      FillAdrField_14(158, &p.markerGiven);
      BindText(159, p.markerText);
      // The pane item is 150, though the range shows only 157..159.
      st.pane = 150;
      st.Range(157, 159);
      break;
    }
    default:
      // Unknown kinds show neither a delay nor a skip row.
      st.showDelay = st.showSkip = false;
      break;
  }
}

// Visibility rules that run before the enabling.
void EarlyRules(ProtocolEvent* e) {
  switch (e->kind) {
    case Value_EventKind: {
      const ValueParams& p = Params_ProtBase<ValueParams>(e);
      // The operation picks the operand item. For example, o = 18 shows only 164 of the three
      // index items.
      const int32_t o = p.operation;
      Show(160, o < 6);
      Show(168, (o >= 7 && o <= 11) || o == 27 || o == 28);
      Show(163, o >= 12 && o <= 16);
      Show(164, o >= 17 && o <= 21);
      Show(165, o >= 22 && o <= 26);
      Show(161, o == 27 || o == 28);
      Show(169, p.copyMode != 0);
      break;
    }
    case SetDAC_EventKind: {
      // The DA list follows the interface and the amplifier: its outputs
      // named, the channels the interface lacks removed, the amplifier's
      // stimulus DAs disabled. Entries an earlier interface lacked come
      // back first, so that a restarted interface offers all of its DAs.
      if (DialogItem* list = Defined(111); list && list->kind == List_ItemKind && list->part.list.menu) {
        // Pads the list to eight entries named "DA-n". For example, a list with 4 entries gets
        // DA-4 to DA-7 added.
        for (auto n = int32_t(list->part.list.menu->entries.size()); n < 8; ++n)
          AddListItem_ModDialogUt(Editor(), 111, StrIn::C(("DA-" + std::to_string(n)).c_str()));
        const uint8_t family = State_StimBase.AmplKind;
        UpdateDacMenu_DialogUt(Editor(), 111, false, false, true, false, false, family == 0 || family == 3);
        CleanDacMenu_DialogUt(Editor(), 111, true);
      }
      const int32_t o = Params_ProtBase<SetDacParams>(e).operation;
      Show(113, o < 4);
      Show(117, (o >= 5 && o <= 9) || o == 25 || o == 26);
      Show(114, o >= 10 && o <= 14);
      Show(115, o >= 15 && o <= 19);
      Show(116, o >= 20 && o <= 24);
      Show(118, o == 25 || o == 26);
      break;
    }
    case Vistrel_EventKind: {
      if (!Settings_Setup.Vistrel) break;
      const uint8_t action = Params_ProtBase<VistrelParams>(e).action;
      // Items 105..110 are hidden first; the action then shows its own set.
      for (int32_t i = 105; i <= 110; ++i) Show(i, false);
      if (action == 1 || action == 4) Show({105, 106, 109, 110}, true);
      if (action == 6) Show({105, 106, 107, 108}, true);
      break;
    }
    case ThalesEIS_EventKind:
      // A non-zero eventMode hides every row except 430.
      if (Params_ProtBase<ThalesEISParams>(e).eventMode != 0)
        for (int32_t i = 431; i <= 445; ++i) Show(i, false);
      break;
    default:
      break;
  }
}

// Rule I: which side of the condition the left source offers.
void ConditionRule(ProtocolEvent* e) {
  IfParams& p = Params_ProtBase<IfParams>(e);
  if (DialogItem* it = Defined(282); it && it->ownValue.byte != p.operand1) {
    it->ownValue.byte = p.operand1;
    CheckIfLSource_ProtProcs();
  }
  if (DialogItem* it = Defined(285); it && it->ownValue.byte != IfRSourceEntry_ProtProcs(p.operand2)) {
    it->ownValue.byte = uint8_t(IfRSourceEntry_ProtProcs(p.operand2));
    CheckIfRSource_ProtProcs();
  }
  Show(284, false);
  for (int32_t i = 287; i <= 299; ++i) Show(i, false);
  bool right = false;
  const uint8_t source = p.operand1;
  if (source <= 4) {
    right = p.comparison != 7;
  } else if (source == 5) {
    Show({298, 299}, true);
    Show({280, 281}, false);
  } else if (source == 6) {
    Show(281, false);
    Show({290, 291}, true);
    SetText(291, "Icon");
    right = true;
  } else if (source == 7 || source == 8) {
    Show(281, false);
    right = true;
  } else if (source == 12) {
    Show({280, 281}, false);
    Show({290, 291, 292, 293, 294, 295}, true);
    SetText(291, "Title");
  } else if (source >= 13 && source <= 15) {
    Show({296, 297}, true);
    Show({280, 281}, false);
  } else if (source <= 18) {
    Show({280, 281}, false);
  }
  const uint8_t r = p.operand2;
  if (right) {
    Show({285, 286}, true);
    if (r == 5) Show(287, true);
    if (r <= 4) Show(284, true);
  } else {
    Show({285, 286}, false);
  }
  const bool equality = p.comparison == 4 || p.comparison == 5;
  if (right && equality && r != 1 && r != 17 && r != 18) Show({288, 289}, true);
  // The late-shown items take part in the pane like the rest.
  for (int32_t i = 280; i <= 299; ++i) Enable(i, Visible(i));
}

// Redraws only when the editor is open and the item is defined.
void RedrawItem(int32_t i) {
  if (Editor().open && Defined(i)) UpdateItem_ModDialog(&Editor(), i);
}
}  // namespace

void UpdateEvents_ProtDialog(bool redraw) {
  DialogRecord& d = Editor();
  if (!d.items) return;
  // While a protocol runs without WriteEvents, only item 44 is shown. The pane, the list and the
  // active pane are left as they were.
  if (State_StimBase.ProtocolRunning && !Settings_Setup.WriteEvents) {
    Show(44, true);
    if (redraw) RedrawItem(44);
    return;
  }
  Show(44, false);
  Show(BackPane_ProtFill, true);
  Enable(BackPane_ProtFill, true);
  // Cleared here; PaneLabel_ProtFill or the kind's case sets it again.
  SetText(BackPane_ProtFill, "");
  PaneState st;

  // Every pane item is hidden, disabled and unbound, except static text, so no item keeps pointing
  // into the previous event's fields. hidden is set directly here, so these items are not marked
  // for redraw.
  for (int32_t i = 46; i <= 445; ++i) {
    DialogItem* it = Defined(i);
    if (!it) continue;
    it->hidden = true;
    it->enabled = false;
    if (it->kind != Text_ItemKind) FillAdrField_14(i, nullptr);
  }
  // Recounts the events, clips the current one to them and scrolls to it.
  UpdateEventList_ProtDialog();

  // A negative current event means an empty protocol: only the back pane is redrawn.
  ProtocolEvent* e = CurrentEvent_ProtBase >= 0 ? Event_ProtBase : nullptr;
  if (!e) {
    if (redraw) RedrawItem(BackPane_ProtFill);
  } else {
    // Every flag starts on; the kind's case turns off the ones it does not use.
    st.showDelay = st.showSkip = st.redrawBlocking = true;
    PaneLabel_ProtFill();
    FillAdrField_14(46, &e->delay);
    FillAdrField_14(48, &e->skip);
    BindKind(e, st);
    if (st.first != BackPane_ProtFill)
      for (int32_t i = st.first; i <= st.last; ++i) Show(i, true);
    EarlyRules(e);
    // Enabling follows the visibility that EarlyRules left, so this order must stay.
    if (st.first != BackPane_ProtFill)
      for (int32_t i = st.first; i <= st.last; ++i) Enable(i, Visible(i));
    // A stored non-zero delay keeps the delay row, even for kinds that hide it, so that it can
    // still be seen and cleared.
    if (e->delay > 0) st.showDelay = true;
    Show({46, 47}, st.showDelay);
    Enable(46, st.showDelay);
    Enable(47, st.showDelay);
    Show(48, st.showSkip);
    Enable(48, st.showSkip);

    // Late rules: they change only what the enabling left.
    switch (e->kind) {
      // The cyclic voltammetry's fields that its settings exclude.
      case CV_EventKind: EnableItems_CV_Method(Editor(), MethodBase_ProtFill, Params_ProtBase<CVParams>(e)); break;
      case If_EventKind:
      case Elsif_EventKind: ConditionRule(e); break;
      case Amplifier_EventKind:
        if (st.currentClamp) {
          Enable(83, false);
          Enable(84, false);
        }
        break;
      case File_EventKind: {
        const FileParams& p = Params_ProtBase<FileParams>(e);
        if (!On_ProtBase(p.newGroup) && !On_ProtBase(p.newExperiment)) {
          Enable(272, false);
          Enable(273, false);
        }
        break;
      }
      case Photometry_EventKind:
        if (!LightSourceHasShutter_ProtDialog()) {
          Enable(98, false);
          Enable(99, false);
        }
        if (!LightSourceHasSpeed_ProtDialog()) {
          Enable(96, false);
          Enable(97, false);
        }
        break;
      case Wait_EventKind:
        if (st.waitText) {
          Show({62, 63}, true);
          Enable(62, true);
          Enable(63, true);
        }
        break;
      case Tipmira_EventKind: {
        TipmiraParams& p = Params_ProtBase<TipmiraParams>(e);
        if (p.scanMode >= 10 && p.scanMode <= 13) {
          p.back = true;
          Enable(315, false);
        }
        break;
      }
      default: break;
    }
    // Items 359 and 360 stay disabled in every pane.
    Enable(359, false);
    Enable(360, false);
    SetText(45, IsBlockingEvent_ProtRun(e) ? "\"Blocking\" Event" : "\"Non-blocking\" Event");

    if (redraw && d.open) {
      // The range is redrawn from last down to first. When the range is the bare back pane, this
      // loop alone redraws it.
      if (st.last != BackPane_ProtFill) RedrawItem(BackPane_ProtFill);
      for (int32_t i = st.last; i >= st.first; --i) RedrawItem(i);
      if (st.redrawBlocking) RedrawItem(45);
      if (st.showDelay) {
        RedrawItem(47);
        RedrawItem(46);
      }
      if (st.showSkip) RedrawItem(48);
      if (st.waitText) {
        RedrawItem(63);
        RedrawItem(62);
      }
    }
  }
  UpdateBlocking_ProtProcs();
  // Without a pane item the dialog is left with no active pane.
  if (st.pane > 0)
    SetActivePane_ModDialog(&d, st.pane);
  else
    d.activePane = 0;
  // The list and item 34 are redrawn last, after the pane.
  if (redraw) {
    RedrawItem(List_ProtFill);
    RedrawItem(34);
  }
}
