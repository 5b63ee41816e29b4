#include "protocols/ProtRunProcs.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/Decode.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "iocontrol/IOControls.h"
#include "numerics/LongMath.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRunHooks.h"
#include "serial_io/SerialDialog.h"
#include "state/Setup.h"
#include "window/TermIO.h"

namespace {

bool initialized = false;

void Note(std::string call) { Calls_ProtHooks.push_back(std::move(call)); }

void NoSwitch(int32_t window) { Note("ListSwitch(" + std::to_string(window) + ")"); }
bool NoBatch() { return false; }
int32_t FirstConnection() { return 0; }
void NoSend(int32_t connection, StrIn line) {
  Note("SendToBatch(" + std::to_string(connection) + "," + std::string(line.s) + ")");
}
void NothingReceived(StrOut line) { Clear_Strings(line); }
bool NoSeries(StrOut label) {
  Clear_Strings(label);
  return false;
}

bool Contains(const char* line, StrIn text) { return std::strstr(line, text.s) != nullptr; }

bool SetOsci(SetOsciParams& p) {
  bool menus = false;
  if (p.setTraces) {
    for (int32_t slot = 1; slot <= 32; ++slot) {
      const uint16_t word = static_cast<uint16_t>(p.traceSet[slot <= 16 ? 0 : 1]);
      const bool show = (word >> ((slot - 1) % 16)) & 1;
      uint16_t& kind = Settings_Setup.DrawKind[slot];
      kind = show ? (kind | 1u) : (kind & ~1u);
    }
    menus = true;
    State_Display.firstShownSlot = 0;
    for (int32_t slot = 1; slot <= 36; ++slot) {
      if (Settings_Setup.DrawKind[slot] & 1u) {
        State_Display.firstShownSlot = slot;
        break;
      }
    }
  }
  if (p.overlaySweeps != 0) {
    Settings_Setup.OverlaySweeps = p.overlaySweeps == 1;
    if (!Settings_Setup.OverlaySweeps) Settings_Setup.OverlayAll = false;
    UpdateOverlays_OsciDialog();
    menus = false;
  }
  if (p.overlaySeries != 0) {
    Settings_Setup.OverlayAll = p.overlaySeries == 1;
    UpdateOverlays_OsciDialog();
    menus = false;
  }
  if (p.subtractZero != 0) {
    Settings_Setup.SubtractZero = p.subtractZero == 1;
    FlushTraces_Display();
    menus = true;
  }
  if (p.subtractLeak != 0) {
    Settings_Setup.SubtractLeak = p.subtractLeak == 1;
    FlushTraces_Display();
    menus = true;
  }
  if (p.showLeak != 0) {
    Settings_Setup.ShowLeak = p.showLeak == 1;
    menus = true;
  }
  if (p.showInfo != 0) {
    Settings_Setup.ShowTreeInfo = p.showInfo == 1;
    menus = true;
  }
  if (p.wipeOsci) Erase_Display(true, true);
  if (p.wipeAnalysis) Note("ClearGraphs");
  if (p.resetTimer) Note("ResetTimer");
  if (menus) Note("UpdateMenus");
  return true;
}

}  // namespace

void (*ListSwitch_ProtRunProcs)(int32_t) = NoSwitch;
bool (*BatchPollingSender_ProtRunProcs)() = NoBatch;
int32_t (*BatchConnection_ProtRunProcs)() = FirstConnection;
void (*SendToBatch_ProtRunProcs)(int32_t, StrIn) = NoSend;
void (*LastBatchLine_ProtRunProcs)(StrOut) = NothingReceived;
bool (*SelectedSeriesLabel_ProtRunProcs)(StrOut) = NoSeries;

void InitModule_ProtRunProcs() {
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
  InitModule_ProtMacros();
  InitModule_OsciDialog();
  InitModule_IOControls();
}

bool ExecuteFilter_ProtRunProcs(DigFilterParams& params) {
  auto apply = [&](int32_t i) {
    if (!params.filterGiven[i]) return;
    Settings_Setup.DigBandwidth[i + 1] = params.filterValue[i];
    FlushTrace_Display(i + 1);
    UpdateItem_ModDialog(&Dialog_OsciDialog, 19);
  };
  const int32_t shown = std::min<int32_t>(Settings_Setup.ShownTraces, 32);
  for (int32_t i = 0; i < shown; ++i) apply(i);
  for (int32_t i = 32; i < 36; ++i) apply(i);
  return true;
}

void SetDig_ProtRunProcs(DigitalParams& params) { SetDig_IOControls(params.digLine, params.high); }

void WindowSwitchEvent_ProtRunProcs(SwitchParams& params) { ListSwitch_ProtRunProcs(params.window); }

void PgfParamEvent_ProtRunProcs(SetPgfParams& params) {
  if (params.paramIndex > 9 || !PgfPoolRoot_PgfBase) return;
  double& target = PgfPoolRoot_PgfBase->ParamValues[0][params.paramIndex];
  double operand = params.value;
  uint8_t op = params.operation;
  if (op >= 5 && op <= 9) {
    operand = params.valueIndex < kValues_Setup ? Settings_Setup.Value[params.valueIndex] : 0.0;
    op -= 5;
  }
  switch (op) {
    case 0: target = operand; break;
    case 1: target += operand; break;
    case 2: target -= operand; break;
    case 3: target *= operand; break;
    case 4: target /= operand; break;
    default: break;
  }
  if (!IsValidNumber_LongMath(target)) target = 0.0;
  UpdateItem_ModDialog(&Dialog_PgfDialog, 193 + 2 * params.paramIndex);
}

void SerialEvent_ProtRunProcs(SerialEventParams& params) {
  char text[81];
  std::memcpy(text, params.serialText, 80);
  text[80] = 0;
  SendString_SerialDialog(StrIn(text));
}

bool WriteValueEvent_ProtRunProcs(WriteValueParams& params) {
  char line[256];
  std::memcpy(line, params.prefix, 64);
  line[64] = 0;
  int32_t connection = BatchConnection_ProtRunProcs();
  if (line[0] == '&') {
    if (BatchPollingSender_ProtRunProcs()) {
      connection = line[1] >= '1' && line[1] <= '4' ? line[1] - '1' : 0;
    }
    const size_t n = std::strlen(line);
    size_t from = n < 2 ? n : 2;
    while (line[from] == ' ') ++from;
    std::memmove(line, line + from, n - from + 1);
  }
  char item[65];
  std::memcpy(item, params.itemName, 64);
  item[64] = 0;
  if (item[0] != 0) {
    double value = 0.0;
    bool hasValue = false;
    char text[256] = "", error[256] = "";
    if (!GetItemValue_ProtMacros(StrIn(item), params.asText, value, hasValue, StrOut(text), StrOut(error))) {
      Concat_Strings(StrOut(line), StrIn(error));
    } else if (params.asText || !hasValue) {
      Concat_Strings(StrOut(line), StrIn(text));
    } else {
      char number[64] = "";
      if (Settings_Setup.ScientUnits) {
        Scientific_Decode(value, StrOut(number), Settings_Setup.NotebookDigits);
      } else {
        Engineering_Decode(value, StrOut(number), Settings_Setup.NotebookDigits);
      }
      Concat_Strings(StrOut(line), StrIn(number));
    }
  }
  if (params.toBatch && Settings_Setup.BatchCommKind != 0) SendToBatch_ProtRunProcs(connection, StrIn(line));
  if (params.toNotebook) {
    WriteString_TermIO(StrIn(line));
    if (params.lineFeed) {
      WriteLn_TermIO();
    } else {
      WriteString_TermIO(", ");
    }
  }
  if (params.toAlert) OK_Alert(StrIn(line));
  return true;
}

bool IfSeriesNameEvent_ProtRunProcs(StrIn text, uint8_t comparison) {
  char label[33] = "";
  const bool r = text.s[0] != 0 && SelectedSeriesLabel_ProtRunProcs(StrOut(label)) && Contains(label, text);
  return comparison == 1 ? !r : r;
}

bool IfBatchEvent_ProtRunProcs(StrIn text, uint8_t comparison) {
  char received[1025] = "";
  LastBatchLine_ProtRunProcs(StrOut(received));
  const bool r = text.s[0] == 0 ? received[0] != 0 : Contains(received, text);
  return comparison == 1 ? !r : r;
}

bool IfSerialEvent_ProtRunProcs(StrIn text, uint8_t comparison) {
  const char* received = LastInput_SerialDialog;
  const bool r = text.s[0] == 0 ? received[0] != 0 : Contains(received, text);
  if (Settings_Setup.SerialWrite) {
    std::string line = "Serial-Event: ";
    if (text.s[0] != 0) {
      line += "\"" + std::string(received) + "\" contains " + (r ? "" : "not ") + "\"" + text.s + "\".";
    } else if (received[0] != 0) {
      line += "not empty \"" + std::string(received) + "\".";
    } else {
      line += "empty.";
    }
    WriteLine_TermIO(StrIn::C(line.c_str()));
  }
  return comparison == 1 ? !r : r;
}

void WriteEvent_ProtRunProcs(StrIn line) { WriteLine_TermIO(line); }

bool NonBlockingEvent_ProtRunProcs(ProtocolEvent* event, StrOut errorText) {
  InitModule_ProtRunProcs();
  Clear_Strings(errorText);
  if (!event) return false;
  switch (event->kind) {
    case Amplifier_EventKind: Note("ExecuteAmplEvent"); return true;
    case DigFilter_EventKind: return ExecuteFilter_ProtRunProcs(Params_ProtBase<DigFilterParams>(event));
    case SetOsci_EventKind: return SetOsci(Params_ProtBase<SetOsciParams>(event));
    case LockIn_EventKind: Note("ExecuteLockIn"); return true;
    case Command_EventKind: {
      char text[81];
      std::memcpy(text, Params_ProtBase<CommandParams>(event).commandText, 80);
      text[80] = 0;
      if (ExecuteMacroText_ProtMacros(StrIn(text))) return true;
      Assign_Strings(errorText, "Error in protocol \"");
      if (Protocol_ProtBase) Concat_Strings(errorText, StrIn(Protocol_ProtBase->name));
      Concat_Strings(errorText, "\" - macro: \"");
      Concat_Strings(errorText, StrIn(text));
      Concat_Strings(errorText, "\".");
      return false;
    }
    case Analysis_EventKind: Note("ExecuteOnlineEvent"); return true;
    case SetPgf_EventKind: PgfParamEvent_ProtRunProcs(Params_ProtBase<SetPgfParams>(event)); return true;
    case Photometry_EventKind: Note("ExecutePhotometryEvent"); return true;
    case Vistrel_EventKind: Note("ExecuteDocuEvent"); return true;
    case Serial_EventKind: SerialEvent_ProtRunProcs(Params_ProtBase<SerialEventParams>(event)); return true;
    case SetDAC_EventKind: return ExecuteSetDacEvent_ProtMacros(Params_ProtBase<SetDacParams>(event));
    case SetOneDig_EventKind: SetDig_ProtRunProcs(Params_ProtBase<DigitalParams>(event)); return true;
    case SetAllDig_EventKind: SetDigs_IOControls(Params_ProtBase<DigitalParams>(event).digPattern); return true;
    case Value_EventKind: return ExecuteValueEvent_ProtMacros(Params_ProtBase<ValueParams>(event));
    case Switch_EventKind: WindowSwitchEvent_ProtRunProcs(Params_ProtBase<SwitchParams>(event)); return true;
    case WriteValue_EventKind: return WriteValueEvent_ProtRunProcs(Params_ProtBase<WriteValueParams>(event));
    case TraceBuffer_EventKind: Note("ExecuteTraceBufferEvent"); return true;
    case SolChanger_EventKind: Note("ExecuteSolChangerEvent"); return true;
    case Solutions_EventKind: Note("Solutions"); return true;
    case SweepLabel_EventKind: Note("SweepLabel"); return true;
    default: return false;
  }
}
