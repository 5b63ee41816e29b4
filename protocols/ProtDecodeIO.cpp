// Parameter texts of the general kinds (Value, WriteValue, Switch, Command,
// Serial, SweepLabel), the display, analysis, replay, export and file kinds,
// the DA, digital-line and lock-in kinds and the Amplifier kind.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Decode.h"
#include "core/Strings.h"
#include "protocols/ProtDecode.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Writes n at its natural width (field width 0).
void AppendInt(StrOut line, int32_t n) { Integer_Decode(n, line, 0); }

void AppendQuoted(StrOut line, StrIn text) {
  Concat_Strings(line, "\"");
  Concat_Strings(line, text);
  Concat_Strings(line, "\"");
}

// ": " and the quoted text, ": UNDEFINED" for an empty one.
void AppendNamed(StrOut line, StrIn text) {
  if (Length_Strings(text) == 0) {
    Concat_Strings(line, ": UNDEFINED");
  } else {
    Concat_Strings(line, ": ");
    AppendQuoted(line, text);
  }
}

// Indices 24 and above write nothing, leaving only the sign before it.
void AppendParamName(uint8_t index, StrOut line) {
  if (index < 24) Concat_Strings(line, StrIn::C(AmplParamNames_ProtBase[index]));
}

// An input's title is written unless it is empty or the field's prompt.
bool HasTitle(StrIn title) { return Length_Strings(title) > 0 && !EqualCap_Strings(title, "-- title --"); }

// The operators of the item, parameter, value and analysis groups.
const char* const kGroupSigns[5] = {" = ", " INC ", " DEC ", " MUL ", " DIV "};

void DecodeValueTarget(uint8_t target, StrOut line, bool fileForm) {
  // Targets 0..9 are user parameters, written 1-based as "User-1".."User-10" in the file form or
  // by their set names in the list form. Targets from 11 on map to value index target-11.
  if (target <= 9) {
    if (fileForm) {
      Concat_Strings(line, "User-");
      AppendInt(line, target + 1);
    } else {
      Concat_Strings(line, Settings_Setup.UserParam[target].Name);
    }
  } else {
    AppendValueName_3(int32_t(target) - 11, line, fileForm);
  }
}

void DecodeValue(ValueParams& p, StrOut line, bool fileForm) {
  Concat_Strings(line, ": ");
  DecodeValueTarget(p.target, line, fileForm);
  const ValueOperation op = p.operation;
  // Operations 0..5 combine the target with the constant p.operand.
  if (op <= 5) {
    static const char* const kSigns[6] = {" = ", " INC ", " DEC ", " MUL ", " DIV ", " MOD "};
    Concat_Strings(line, StrIn::C(kSigns[op]));
    DecodeToEngineering_4(p.operand, line, 8, "");
  } else if (op >= 7 && op <= 26) {
    Concat_Strings(line, StrIn::C(kGroupSigns[(op - 7) % 5]));
    if (op <= 11) {
      if (p.operandText[0] != 0) {
        AppendQuoted(line, p.operandText);
      } else {
        Concat_Strings(line, "UNDEFINED");
      }
    } else if (op <= 16) {
      Concat_Strings(line, " ");
      AppendParamName(p.operandIndex, line);
    } else if (op <= 21) {
      Concat_Strings(line, " ");
      AppendValueName_3(p.operandIndex, line, fileForm);
    } else {
      Concat_Strings(line, " Analysis-");
      // Analysis numbers are written 1-based.
      AppendInt(line, p.operandIndex + 1);
    }
  } else if (op == 27) {
    // In the file form the equation is marked with "equation:" and quoted; the list form shows the
    // bare text after " = ".
    if (fileForm) {
      Concat_Strings(line, " = equation: ");
      AppendQuoted(line, p.operandText);
    } else {
      Concat_Strings(line, " = ");
      Concat_Strings(line, p.operandText);
    }
  } else if (op == 28) {
    Concat_Strings(line, " = Input");
    if (HasTitle(p.operandText)) {
      Concat_Strings(line, ", title=");
      AppendQuoted(line, p.operandText);
    }
  } else if (op == 29) {
    Concat_Strings(line, " = BatchCommValue");
  } else if (p.copyMode == 0) {  // keep (6) and unknown operations
    Concat_Strings(line, " keep");
  }
  // Copy mode 0 ends the text, so the empty first entry of kCopy is never written.
  if (p.copyMode == 0) return;
  // Only after "keep" (op 6) is no comma written, giving for example ": target copy to \"item\"".
  if (op != 6) Concat_Strings(line, ",");
  // Copy modes above 3 write only the comma.
  if (p.copyMode > 3) return;
  static const char* const kCopy[4] = {"", " copy", " add", " multiply"};
  Concat_Strings(line, StrIn::C(kCopy[p.copyMode]));
  if (p.copyItem[0] != 0) {
    Concat_Strings(line, " to ");
    AppendQuoted(line, p.copyItem);
  } else {
    Concat_Strings(line, " to UNDEFINED");
  }
}

void DecodeWriteValue(WriteValueParams& p, StrOut line, bool fileForm) {
  Concat_Strings(line, ": ");
  if (On_ProtBase(p.asText)) Concat_Strings(line, "Text, ");
  if (On_ProtBase(p.toBatch)) Concat_Strings(line, "Batch, ");
  if (On_ProtBase(p.toAlert)) Concat_Strings(line, "Alert, ");
  // Notebook output is the default, so only its absence is written, as "NoNote". Each flag ends
  // with ", " so that the prefix follows directly.
  if (!On_ProtBase(p.toNotebook)) Concat_Strings(line, "NoNote, ");
  if (On_ProtBase(p.toAudit)) Concat_Strings(line, "Audit, ");
  // In the list form, LF is shown only when it has an effect, that is with notebook output. The
  // file form always keeps it.
  if (On_ProtBase(p.lineFeed) && (On_ProtBase(p.toNotebook) || fileForm)) Concat_Strings(line, "LF, ");
  AppendQuoted(line, p.prefix);
  Concat_Strings(line, ", ");
  AppendQuoted(line, p.itemName);
}

void DecodeSweepLabel(SweepLabelParams& p, StrOut line) {
  // An empty label writes ": UNDEFINED", and the selected flag is then not shown.
  if (p.label[0] == 0) {
    Concat_Strings(line, ": UNDEFINED");
    return;
  }
  Concat_Strings(line, ":");
  if (On_ProtBase(p.selected)) Concat_Strings(line, " selected");
  Concat_Strings(line, " ");
  AppendQuoted(line, p.label);
}

void DecodeSwitch(SwitchParams& p, StrOut line, bool fileForm) {
  char name[64] = "";
  // The target name is built in its own 64-byte buffer so that the file form can quote it.
  AppendSwitchTarget_ProtBase(p.window, StrOut(name));
  if (fileForm) {
    Concat_Strings(line, ": ");
    AppendQuoted(line, name);
  } else {
    Concat_Strings(line, " to ");
    Concat_Strings(line, name);
  }
}

void DecodeDigFilter(DigFilterParams& p, StrOut line) {
  Concat_Strings(line, ": ");
  bool first = true;
  // Slots 0..31 are written 1..32 and slots 32..35 as B1..B4. With slots 0 and 33 given the text
  // is ": 1:<value>,B2:<value>".
  for (int32_t n = 0; n < 36; ++n) {
    if (!On_ProtBase(p.filterGiven[n])) continue;
    if (!first) Concat_Strings(line, ",");
    first = false;
    if (n < 32) {
      AppendInt(line, n + 1);
    } else {
      Concat_Strings(line, "B");
      AppendInt(line, n - 31);
    }
    Concat_Strings(line, ":");
    DecodeToEngineering_4(double(p.filterValue[n]), line, 8, "");
  }
}

void AppendSwitch(uint8_t value, StrOut line, const char* on, const char* off) {
  // 1 writes the on text and 2 the off text. Any other value writes nothing.
  if (value == 1) Concat_Strings(line, StrIn::C(on));
  if (value == 2) Concat_Strings(line, StrIn::C(off));
}

void DecodeSetOsci(SetOsciParams& p, StrOut line, bool fileForm) {
  Concat_Strings(line, ": ");
  // Wiping both is written as the single item "Wipe".
  if (On_ProtBase(p.wipeOsci) && On_ProtBase(p.wipeAnalysis)) {
    Concat_Strings(line, "Wipe, ");
  } else if (On_ProtBase(p.wipeOsci)) {
    Concat_Strings(line, "WipeOsci, ");
  } else if (On_ProtBase(p.wipeAnalysis)) {
    Concat_Strings(line, "WipeAnalysis, ");
  }
  if (On_ProtBase(p.resetTimer)) Concat_Strings(line, "Timer, ");
  AppendSwitch(p.overlaySeries, line, "SeriesON, ", "SeriesOFF, ");
  AppendSwitch(p.overlaySweeps, line, "SweepsON, ", "SweepsOFF, ");
  AppendSwitch(p.subtractZero, line, "ZeroON, ", "ZeroOFF, ");
  AppendSwitch(p.subtractLeak, line, "LeakSub, ", "LeakNoSub, ");
  AppendSwitch(p.showLeak, line, "LeakON, ", "LeakOFF, ");
  AppendSwitch(p.showInfo, line, "InfoON, ", "InfoOFF, ");
  // The list form writes the trace set only when it is applied. The file form always writes it,
  // marked Y or N.
  if (On_ProtBase(p.setTraces) || fileForm) {
    Concat_Strings(line, StrIn::C(On_ProtBase(p.setTraces) ? "Tr(Y)=" : "Tr(N)="));
    int32_t shown = Settings_Setup.ShownTraces;
    // The shown trace count is clamped to 1..32, the size of the 32-bit set.
    if (shown < 1) shown = 1;
    if (shown > 32) shown = 32;
    // traceSet[0] supplies bits 0..15 and traceSet[1] bits 16..31. Converting each to uint16_t
    // first keeps a negative element from filling the upper bits.
    const uint32_t set = uint32_t(uint16_t(p.traceSet[0])) | (uint32_t(uint16_t(p.traceSet[1])) << 16);
    Set32_Decode(set, line, shown, shown);
  }
}

void DecodeFile(FileParams& p, StrOut line) {
  // AddCommaAndConcat_6 writes ": " before the first item, so an event with no items gets no
  // parameter text at all.
  int32_t count = 0;
  if (p.store == 1) AddCommaAndConcat_6(line, "Store", count, false);
  if (p.store == 2) AddCommaAndConcat_6(line, "No_Store", count, false);
  if (p.breakStore == 1) {
    AddCommaAndConcat_6(line, "BreakStore", count, false);
  } else if (p.breakStore != 0) {
    AddCommaAndConcat_6(line, "No_BreakStore", count, false);
  }
  if (On_ProtBase(p.close)) AddCommaAndConcat_6(line, "Close", count, false);
  if (On_ProtBase(p.newFile)) AddCommaAndConcat_6(line, "NewFile", count, false);
  if (On_ProtBase(p.status)) AddCommaAndConcat_6(line, "Status", count, false);
  // Update ends the list: NewExperiment, NewGroup and the label are never written after it.
  if (On_ProtBase(p.update)) {
    AddCommaAndConcat_6(line, "Update", count, false);
    return;
  }
  // NewExperiment takes precedence over NewGroup. The group label is written after either one and
  // is quoted with a trailing blank.
  if (On_ProtBase(p.newExperiment)) {
    AddCommaAndConcat_6(line, "NewExperiment", count, false);
  } else if (On_ProtBase(p.newGroup)) {
    AddCommaAndConcat_6(line, "NewGroup", count, false);
  }
  if ((On_ProtBase(p.newExperiment) || On_ProtBase(p.newGroup)) && p.groupLabel[0] != 0) {
    AddCommaAndConcat_6(line, p.groupLabel, count, true);
  }
}

void DecodeAnalysis(AnalysisParams& p, StrOut line, bool fileForm) {
  Concat_Strings(line, ": ");
  // Modes 4 and 5 are named by whether assigned pools are in use. Without pools, 4 reads "Off" and
  // 5 reads "Keep".
  const bool pools = UseAssignedPool_ProtBase();
  switch (p.methodMode) {
    case 1:
      if (p.methodName[0] != 0) {
        AppendQuoted(line, p.methodName);
      } else {
        Concat_Strings(line, "UNDEFINED");
      }
      break;
    case 2:
      Concat_Strings(line, "Specified");
      break;
    case 3:
      Concat_Strings(line, "Auto");
      break;
    case 4:
      Concat_Strings(line, StrIn::C(pools ? "Assigned" : "Off"));
      break;
    case 5:
      Concat_Strings(line, StrIn::C(pools ? "Off" : "Keep"));
      break;
    default:
      Concat_Strings(line, "Keep");
      break;
  }
  if (p.wipeGraphs == 1) {
    Concat_Strings(line, ", Wipe All");
  } else if (p.wipeGraphs >= 2) {
    Concat_Strings(line, ", Wipe-");
    AppendInt(line, p.wipeGraphs - 1);
  }
  // As with the oscilloscope traces, the list form shows the graph sets only when they are
  // applied, while the file form always writes them, marked Y or N.
  if (On_ProtBase(p.setGraphs) || fileForm) {
    Concat_Strings(line, StrIn::C(On_ProtBase(p.setGraphs) ? ", Graph(Y)=" : ", Graph(N)="));
    Set16_Decode(p.graphsWindow1, line, 16, 16);
    Concat_Strings(line, ",");
    Set16_Decode(p.graphsWindow2, line, 16, 16);
  }
}

void DecodeTraceBuffer(TraceBufferParams& p, StrOut line) {
  Concat_Strings(line, ": ");
  // A source is written only for operations 1 and above. Sources 32 and up are stored buffers, so
  // 32 gives "SBuffer-1"; lower values are traces, so 0 gives "Trace-1".
  if (p.bufferOperation >= 1) {
    if (p.sourceTrace >= 32) {
      Concat_Strings(line, "SBuffer-");
      AppendInt(line, p.sourceTrace - 31);
    } else {
      Concat_Strings(line, "Trace-");
      AppendInt(line, p.sourceTrace + 1);
    }
    static const char* const kOps[5] = {"", " add to ", " subtract from ", " accumulate in ",
                                        " deaccumulate from "};
    // An operation above 4 writes no operator, so "Buffer-" follows the source directly.
    if (p.bufferOperation <= 4) Concat_Strings(line, StrIn::C(kOps[p.bufferOperation]));
  }
  Concat_Strings(line, "Buffer-");
  AppendInt(line, p.targetBuffer + 1);
  if (On_ProtBase(p.clearBuffer)) Concat_Strings(line, ", clear");
  if (p.scaling == 1) {
    Concat_Strings(line, StrIn::C(On_ProtBase(p.scaleBuffer) ? ", scale(B)=" : ", scale(T)="));
    DecodeToEngineering_4(p.scaleFactor, line, 8, "");
    Concat_Strings(line, ",");
    DecodeToEngineering_4(p.scaleOffset, line, 8, "");
  }
  if (p.replaceTrace >= 1) {
    Concat_Strings(line, ", Replace-");
    AppendInt(line, p.replaceTrace);
  }
  if (On_ProtBase(p.showInOsci)) Concat_Strings(line, ", Osci");
  if (On_ProtBase(p.plotAnalysis)) Concat_Strings(line, ", Analysis");
  // The equation of scaling mode 2 comes last, after the display flags. Mode 1 writes its factor
  // and offset earlier.
  if (p.scaling == 2) {
    Concat_Strings(line, ", equation=");
    if (p.equation[0] != 0) {
      AppendQuoted(line, p.equation);
    } else {
      Concat_Strings(line, "UNDEFINED");
    }
  }
}

void DecodeReplay(ReplayParams& p, StrOut line) {
  Concat_Strings(line, ": ");
  if (p.replayLevel == 0) {
    Concat_Strings(line, "Nothing");
  } else {
    const uint8_t which = p.replayWhich;
    // Values 0..2 select and 3..5 replay. 0 and 3 mean Last, 2 and 5 Next and the rest Present, so
    // 4 gives "Replay Present ".
    Concat_Strings(line, StrIn::C(which < 3 ? "Select " : "Replay "));
    if (which == 0 || which == 3) {
      Concat_Strings(line, "Last ");
    } else if (which == 2 || which == 5) {
      Concat_Strings(line, "Next ");
    } else {
      Concat_Strings(line, "Present ");
    }
    static const char* const kLevels[6] = {"", "Root", "Group", "Series", "Sweep", "Trace"};
    // Levels above 5 write no level name.
    if (p.replayLevel <= 5) Concat_Strings(line, StrIn::C(kLevels[p.replayLevel]));
  }
  if (On_ProtBase(p.marked)) Concat_Strings(line, ", Marked");
  if (On_ProtBase(p.wipeOsci)) Concat_Strings(line, ", WipeOsci");
  if (On_ProtBase(p.wipeAnalysis)) Concat_Strings(line, ", WipeAnalysis");
}

void DecodeLaunch(LaunchParams& p, StrOut line) {
  // Without an application, the document is not written.
  if (p.application[0] == 0) {
    Concat_Strings(line, ": UNDEFINED");
    return;
  }
  Concat_Strings(line, ": ");
  AppendQuoted(line, p.application);
  Concat_Strings(line, ", ");
  AppendQuoted(line, p.document);
}

void DecodeExport(ExportParams& p, StrOut line) {
  Concat_Strings(line, ": ");
  AppendQuoted(line, p.exportFile);
  Concat_Strings(line, ", ");
  AppendQuoted(line, p.exportTarget);
  if (On_ProtBase(p.full)) Concat_Strings(line, ", full");
  if (On_ProtBase(p.overwrite)) Concat_Strings(line, ", overwrite");
}

void DecodeSetDac(SetDacParams& p, StrOut line, bool fileForm) {
  Concat_Strings(line, ": DA-");
  AppendInt(line, p.dacChannel);
  const SetDacOperation op = p.operation;
  // The DA sign table differs from the Value one: 2 is " MUL " and 3 is " MOD ".
  if (op <= 3) {
    static const char* const kSigns[4] = {" = ", " INC ", " MUL ", " MOD "};
    Concat_Strings(line, StrIn::C(kSigns[op]));
    // Potentials below the DA resolution are written, and kept, as 0.
    if (std::fabs(p.operand) < 0.0001) p.operand = 0.0;
    DecodeToEngineering_4(p.operand, line, 8, "V");
  } else if (op >= 5 && op <= 24) {
    Concat_Strings(line, StrIn::C(kGroupSigns[(op - 5) % 5]));
    if (op <= 9) {
      if (p.operandText[0] != 0) {
        AppendQuoted(line, p.operandText);
      } else {
        Concat_Strings(line, "UNDEFINED");
      }
    } else if (op <= 14) {
      Concat_Strings(line, " ");
      AppendParamName(p.operandIndex, line);
    } else if (op <= 19) {
      Concat_Strings(line, " ");
      AppendValueName_3(p.operandIndex, line, fileForm);
    } else {
      Concat_Strings(line, " Analysis-");
      AppendInt(line, p.operandIndex + 1);
    }
  } else if (op == 25) {
    // The quotes are written around the raw text only in the file form.
    Concat_Strings(line, StrIn::C(fileForm ? " = equation: \"" : " = "));
    Concat_Strings(line, p.operandText);
    if (fileForm) Concat_Strings(line, "\"");
  } else if (op == 26) {
    Concat_Strings(line, " = Input");
    if (HasTitle(p.operandText)) {
      Concat_Strings(line, ", title=");
      AppendQuoted(line, p.operandText);
    }
  } else if (op == 27) {
    Concat_Strings(line, " = BatchCommValue");
  }
  // ", scaled" follows any operation, including op 4 and ops above 27, which write nothing after
  // the channel.
  if (On_ProtBase(p.scaled)) Concat_Strings(line, ", scaled");
}

void DecodeSetAllDig(DigitalParams& p, StrOut line) {
  Concat_Strings(line, ": ");
  // The pattern shows one bit for each digital output line, from 1 to 16 bits.
  int32_t lines = State_StimBase.MaxDigOutBit + 1;
  if (lines < 1) lines = 1;
  if (lines > 16) lines = 16;
  Set16_Decode(p.digPattern, line, lines, lines);
}

void DecodeLockIn(LockInEventParams& p, StrOut line) {
  Concat_Strings(line, ": ");
  const struct {
    bool given;
    const char* key;
    double value;
  } ranges[3] = {{On_ProtBase(p.setCmRange), "CM-range=", p.cmRange},
                 {On_ProtBase(p.setGmRange), "GM-range=", p.gmRange},
                 {On_ProtBase(p.setGsRange), "GS-range=", p.gsRange}};
  // Each given range ends with ", ", so a following write mode reads, for example,
  // "CM-range=<value>, WriteON".
  for (const auto& r : ranges) {
    if (!r.given) continue;
    Concat_Strings(line, StrIn::C(r.key));
    DecodeToEngineering_4(r.value, line, 8, "");
    Concat_Strings(line, ", ");
  }
  if (p.writeMode == 2) {
    Concat_Strings(line, "WriteOFF");
  } else if (p.writeMode == 1) {
    Concat_Strings(line, "WriteON");
  } else {
    // With no write mode, the last range's trailing ", " is cut. A line with no items keeps its ":
    // ".
    StripComma_5(line);
  }
}

// The holding item: a potential below 0.1 mV is written, and kept, as 0.
void AppendHolding(AmplifierParams& p, StrOut line, bool current, const char* currentKey,
                   const char* voltageKey) {
  if (current) {
    Concat_Strings(line, StrIn::C(currentKey));
    // A holding current is written in amperes and is not zeroed.
    DecodeToEngineering_4(p.holding, line, 8, "A");
  } else {
    if (std::fabs(p.holding) < 0.0001) p.holding = 0.0;
    Concat_Strings(line, StrIn::C(voltageKey));
    DecodeToEngineering_4(p.holding, line, 8, "V");
  }
  Concat_Strings(line, ", ");
}

void DecodeAmplifier(AmplifierParams& p, StrOut line) {
  Concat_Strings(line, ": ");
  if (On_ProtBase(p.tune)) Concat_Strings(line, "Tune, ");
  const bool second = State_StimBase.DualChannelAmplifier;
  const ProgramKind edition = ProgramKind_StimBase;
  // Edition 2 writes the potentiostat items and editions 0 and 1 the patch-clamp items. Any other
  // edition gets only Tune and the AutoFilter item.
  if (edition == 2) {
    if (second && p.amplSelect == 1) {
      // With a second amplifier, a nonzero index is written "Ampl-2".
      Concat_Strings(line, StrIn::C(p.amplIndex != 0 ? "Ampl-2, " : "Ampl-1, "));
    }
    if (On_ProtBase(p.setMode) && p.mode <= 3) {
      static const char* const kModes[4] = {"Standby, ", "OCP, ", "Potentiostatic, ", "Galvanostatic, "};
      Concat_Strings(line, StrIn::C(kModes[p.mode]));
    }
    if (On_ProtBase(p.setOCP)) Concat_Strings(line, "SetOCP, ");
    // In edition 2, mode 1 holds a current (I-init); every other mode holds a potential (E-init).
    if (On_ProtBase(p.setHolding)) AppendHolding(p, line, p.mode == 1, "I-init= ", "E-init= ");
    if (On_ProtBase(p.autoRange)) Concat_Strings(line, "AutoRange, ");
  } else if (edition == 0 || edition == 1) {
    const int32_t probes = Settings_Setup.Probes;
    const bool amplKind = Settings_Setup.ActiveAmpl != 0;
    // With probes present, ForAll takes precedence over naming a single amplifier.
    if (probes > 0 && p.amplSelect == 2) {
      Concat_Strings(line, "ForAll, ");
    } else if (second && p.amplSelect == 1) {
      Concat_Strings(line, "Ampl-");
      AppendInt(line, p.amplIndex + 1);
      Concat_Strings(line, ", ");
    }
    // This edition writes the autoRange flag as "C-fast".
    if (On_ProtBase(p.autoRange)) Concat_Strings(line, "C-fast, ");
    if (On_ProtBase(p.cSlow)) Concat_Strings(line, StrIn::C(On_ProtBase(p.cSlowLeak) ? "C-slow/leak, " : "C-slow, "));
    if (On_ProtBase(p.setHolding)) {
      // Which mode means current clamp depends on the active amplifier kind: 4 when it is nonzero,
      // 0 otherwise.
      const bool currentClamp = amplKind ? p.mode == 4 : p.mode == 0;
      AppendHolding(p, line, currentClamp, "Ih= ", "Vh= ");
    }
    if (On_ProtBase(p.setMode)) {
      if (amplKind) {
        static const char* const kModes[5] = {"InOut, ", "OnCell, ", "OutOut, ", "WholeCell, ", "CClamp, "};
        // Modes above 4 are written as "WholeCell".
        Concat_Strings(line, StrIn::C(p.mode <= 4 ? kModes[p.mode] : "WholeCell, "));
      } else {
        Concat_Strings(line, StrIn::C(p.mode == 0 ? "C-Clamp, " : "V-Clamp, "));
      }
    }
    if (probes > 0) {
      static const char* const kProbe[3] = {"Probe-", "Position-", "NextPosition"};
      // Selections 1 and 2 are followed by a 1-based index. 3 stands alone as "NextPosition", and
      // other values write nothing.
      if (p.probeSelect >= 1 && p.probeSelect <= 3) {
        Concat_Strings(line, StrIn::C(kProbe[p.probeSelect - 1]));
        if (p.probeSelect <= 2) AppendInt(line, p.probeIndex + 1);
        Concat_Strings(line, ", ");
      }
    }
  }
  if (p.autoFilter == 1) Concat_Strings(line, "AutoFilter=On, ");
  if (p.autoFilter == 2) Concat_Strings(line, "AutoFilter=Off, ");
  // Every item above ends with ", ", and this cuts the last one. An event with no items keeps ":
  // ".
  StripComma_5(line);
}

// Acquire: the given items in a fixed order, each ended by ", ".
void DecodeAcquire(AcquireParams& p, StrOut line) {
  Concat_Strings(line, ": ");
  if (On_ProtBase(p.ioUpdateGiven)) {
    // Editions above 1 call this flag IOUpdate; editions 0 and 1 call it Rmemb.
    if (ProgramKind_StimBase > 1) {
      Concat_Strings(line, StrIn::C(On_ProtBase(p.ioUpdate) ? "IOUpdate=ON, " : "IOUpdate=OFF, "));
    } else {
      Concat_Strings(line, StrIn::C(On_ProtBase(p.ioUpdate) ? "Rmemb=ON, " : "Rmemb=OFF, "));
    }
  }
  if (On_ProtBase(p.writeGiven)) Concat_Strings(line, StrIn::C(On_ProtBase(p.write) ? "Write=ON, " : "Write=OFF, "));
  if (On_ProtBase(p.wipeGiven)) Concat_Strings(line, StrIn::C(On_ProtBase(p.wipe) ? "Wipe=ON, " : "Wipe=OFF, "));
  if (On_ProtBase(p.minWaitGiven)) {
    Concat_Strings(line, "MinWait=");
    DecodeToEngineering_4(p.minWait, line, 7, "s");
    Concat_Strings(line, ", ");
  }
}

void DecodeSeries(SeriesParams& p, StrOut line, bool fileForm) {
  Concat_Strings(line, ": ");
  if (On_ProtBase(p.avgGiven)) {
    Concat_Strings(line, "avg=");
    AppendInt(line, p.avgCount);
    Concat_Strings(line, ",");
  }
  if (On_ProtBase(p.adjust)) Concat_Strings(line, "adjust,");
  // The sequence is always written quoted, even when empty.
  AppendQuoted(line, p.sequence);
  if (p.breakKeyText[0] != 0) {
    Concat_Strings(line, StrIn::C(fileForm ? ",BreakKeys=" : ",Break="));
    AppendQuoted(line, p.breakKeyText);
  }
  // The file form always writes both label and comment, even when empty. The list form shows only
  // a nonempty label and never the comment.
  if (fileForm) {
    Concat_Strings(line, ",");
    AppendQuoted(line, p.seriesLabel);
    Concat_Strings(line, ",");
    AppendQuoted(line, p.comment);
  } else if (p.seriesLabel[0] != 0) {
    Concat_Strings(line, ",");
    AppendQuoted(line, p.seriesLabel);
  }
}

void DecodeSetPgf(SetPgfParams& p, StrOut line, bool fileForm) {
  Concat_Strings(line, ": PgfParam-");
  AppendInt(line, p.paramIndex + 1);
  static const char* const kOps[5] = {" = ", " INC ", " DEC ", " MUL ", " DIV "};
  Concat_Strings(line, StrIn::C(p.operation <= 9 ? kOps[p.operation % 5] : " ??? "));
  if (p.operation > 4) {
    AppendValueName_3(p.valueIndex, line, fileForm);
  } else {
    DecodeToEngineering_4(p.value, line, 8, "");
  }
}

}  // namespace

bool DecodeIOParams_ProtDecode(ProtocolEvent* event, StrOut line, bool fileForm) {
  switch (event->kind) {
    case Value_EventKind:
      DecodeValue(Params_ProtBase<ValueParams>(event), line, fileForm);
      break;
    case WriteValue_EventKind:
      DecodeWriteValue(Params_ProtBase<WriteValueParams>(event), line, fileForm);
      break;
    case Command_EventKind:
      AppendNamed(line, Params_ProtBase<CommandParams>(event).commandText);
      break;
    case Serial_EventKind:
      AppendNamed(line, Params_ProtBase<SerialEventParams>(event).serialText);
      break;
    case SweepLabel_EventKind:
      DecodeSweepLabel(Params_ProtBase<SweepLabelParams>(event), line);
      break;
    case Switch_EventKind:
      DecodeSwitch(Params_ProtBase<SwitchParams>(event), line, fileForm);
      break;
    case DigFilter_EventKind:
      DecodeDigFilter(Params_ProtBase<DigFilterParams>(event), line);
      break;
    case SetOsci_EventKind:
      DecodeSetOsci(Params_ProtBase<SetOsciParams>(event), line, fileForm);
      break;
    case File_EventKind:
      DecodeFile(Params_ProtBase<FileParams>(event), line);
      break;
    case Analysis_EventKind:
      DecodeAnalysis(Params_ProtBase<AnalysisParams>(event), line, fileForm);
      break;
    case TraceBuffer_EventKind:
      DecodeTraceBuffer(Params_ProtBase<TraceBufferParams>(event), line);
      break;
    case Replay_EventKind:
      DecodeReplay(Params_ProtBase<ReplayParams>(event), line);
      break;
    case Launch_EventKind:
      DecodeLaunch(Params_ProtBase<LaunchParams>(event), line);
      break;
    case Export_EventKind:
      DecodeExport(Params_ProtBase<ExportParams>(event), line);
      break;
    case SetDAC_EventKind:
      DecodeSetDac(Params_ProtBase<SetDacParams>(event), line, fileForm);
      break;
    // The single-line form writes the line number as stored, not shifted by one.
    case SetOneDig_EventKind: {
      DigitalParams& p = Params_ProtBase<DigitalParams>(event);
      Concat_Strings(line, ": Dig-");
      AppendInt(line, p.digLine);
      Concat_Strings(line, StrIn::C(On_ProtBase(p.high) ? " high" : " low"));
      break;
    }
    case SetAllDig_EventKind:
      DecodeSetAllDig(Params_ProtBase<DigitalParams>(event), line);
      break;
    case LockIn_EventKind:
      DecodeLockIn(Params_ProtBase<LockInEventParams>(event), line);
      break;
    case Amplifier_EventKind:
      DecodeAmplifier(Params_ProtBase<AmplifierParams>(event), line);
      break;
    case Acquire_EventKind:
      DecodeAcquire(Params_ProtBase<AcquireParams>(event), line);
      break;
    case Series_EventKind:
    case Sweep_EventKind:
      DecodeSeries(Params_ProtBase<SeriesParams>(event), line, fileForm);
      break;
    case SetPgf_EventKind:
      DecodeSetPgf(Params_ProtBase<SetPgfParams>(event), line, fileForm);
      break;
    // The test pulse has no parameter text but still counts as handled, so the method decoder is
    // not tried.
    case TestPulse_EventKind:
      break;
    default:
      // Returning false lets DecodeParams pass the kind on to DecodeMethodParams_ProtDecode.
      return false;
  }
  return true;
}
