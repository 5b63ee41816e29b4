// "GetParameters ": named live values in one reply line; "GetSettings": a
// fixed set of configuration values. Neither changes anything.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "amplifier_front/Amplifier.h"
#include "batch/BatchComm.h"
#include "batch/QZCommIO.h"
#include "core/Decode.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "daq/Tanq.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRun.h"
#include "records/LockInCalc.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "platform/PFileNames.h"

namespace {

// Shorthand for the program settings, which several names below read.
ProgramSettings& S() { return Settings_Setup; }

// A number in exponent notation, right-justified in 12 characters.
std::string Exponent(double value) {
  // Scientific_Decode writes into a 39-character buffer with a width of 12; the padding below
  // covers the case where it returns fewer characters.
  char text[40] = "";
  Scientific_Decode(value, StrOut(text, 39), 12);
  std::string out = text;
  if (out.size() < 12) out.insert(0, 12 - out.size(), ' ');
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Seconds as hh:mm:ss.fff.
std::string Clock(double seconds) {
  // Negative, non-finite or implausibly large values give "n.a." instead of a clock.
  if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 1.0e9) return "n.a.";
  // Rounding to whole milliseconds first keeps the four fields consistent with each other. For
  // example, 3725.5 s gives 3725500 ms, printed as "01:02:05.500".
  const auto ms = static_cast<long long>(std::llround(seconds * 1000.0));
  char text[40];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

// Splits an argument into its name and index: after the first "-" only
// decimal digits may follow, at least one; they form the index (kept
// within 32 bits, a larger one is out of every range) and leave the name,
// which keeps its "-". FALSE for an invalid argument.
bool SplitName(const char* argument, std::string& name, int64_t& index) {
  const char* dash = std::strchr(argument, '-');
  index = 0;
  if (dash == nullptr) {
    name = argument;
    return true;
  }
  // The name keeps the dash, so "AD-3" yields the name "AD-" and index 3. A dashed name can
  // therefore only match the indexed words below, and a plain word given an index matches nothing.
  name.assign(argument, size_t(dash - argument) + 1);
  const char* d = dash + 1;
  if (*d == 0) return false;
  for (; *d != 0; ++d) {
    if (*d < '0' || *d > '9') return false;
    // Once the index exceeds INT32_MAX it stops growing. It stays far inside int64 and fails every
    // range check in Value.
    if (index <= INT32_MAX) index = index * 10 + (*d - '0');
  }
  return true;
}

bool Is(const std::string& name, const char* word) { return EqualCap_Strings(StrIn::C(name.c_str()), StrIn::C(word)); }

const TreeSelection& Current() { return CurrTree_TreeTools.Selection; }

// The value of one name; FALSE with error code 1 (no such name) or the
// reply "error_range" (range TRUE).
bool Value(const std::string& name, int64_t index, std::string& value, bool& range) {
  const StimBaseState& p = State_StimBase;
  range = false;
  // Names are tested in turn. A name found here leaves `range` FALSE and `Error_BatchComm`
  // untouched, and only the final else branch sets error 1.
  if (Is(name, "AD-")) {
    // The index is never negative after SplitName, so this allows 0..15.
    if (index > 15) return range = true, false;
    value = Exponent(p.AdcVolts[index]);
  } else if (Is(name, "Amplifier")) {
    char text[256] = "";
    AppendAmplDescr_Amplifier(StrOut(text, 255));
    value = Quoted(text);
  } else if (Is(name, "Clipping")) {
    // Reading clears the clipping flags, so the next query reports only new clipping. Only the low
    // 8 bits are shown, bit 7 first: a word of 5 gives " 00000101".
    const uint32_t word = ReadClippingAndClear_Tanq();
    value = " ";
    for (int bit = 7; bit >= 0; --bit) value += (word >> bit & 1) != 0 ? '1' : '0';
  } else if (Is(name, "CurrentSweep")) {
    value = std::to_string(GetCurrentSweep_ProtRun());
  } else if (Is(name, "DataFile")) {
    // With no data file open, the quoted path is empty.
    value = Quoted(PathText_QZCommIO(CurrTree_TreeTools.DataFile.isOpen ? CurrTree_TreeTools.FilePath : ""));
  } else if (Is(name, "Digital")) {
    value = std::to_string(unsigned(p.DigitalIn[0]));
  } else if (Is(name, "LockIn")) {
    if (LockInPtr_LockInCalc != nullptr && MeasuredValid_LockInCalc)
      value = Exponent(LockInPtr_LockInCalc->LockIn_IntPhase) + "," + Exponent(LockInPtr_LockInCalc->LockIn_IntAttenuation);
    else
      value = "0.0, 0.0";
  } else if (Is(name, "OnlineFile")) {
    value = Quoted(PathText_QZCommIO(S().OnlineFile));
  } else if (Is(name, "Online-")) {
    if (index >= S().OnlineResults) return range = true, false;
    // The reply index counts from 0, but LastResult_ProtMacros counts from 1: "Online-0" asks for
    // result 1.
    const double result = LastResult_ProtMacros(int32_t(index) + 1);
    value = std::isfinite(result) ? Exponent(result) : "error_nil";
  } else if (Is(name, "Param-")) {
    double v = 0.0;
    // An index the amplifier refuses to give a parameter for is a range error, just like one above
    // 255.
    if (index > 255 || !GetParam_Amplifier(uint8_t(index), v)) return range = true, false;
    value = Exponent(v);
  } else if (Is(name, "PgfFile")) {
    value = Quoted(PathText_QZCommIO(S().PgfFile));
  } else if (Is(name, "ProtocolFile")) {
    value = Quoted(PathText_QZCommIO(S().ProtocolFile));
  } else if (Is(name, "SeriesDate") || Is(name, "SeriesTime")) {
    const SeriesRecord* series = Current().Series;
    // Needs both a selected series and an open file. Without either, the value is "error_nil" and
    // the query does not fail.
    if (series == nullptr || !CurrTree_TreeTools.DataFile.isOpen) {
      value = "error_nil";
    } else {
      char text[40] = "";
      if (Is(name, "SeriesDate")) ToDate_RealTime(series->SeriesTime, StrOut(text, 39), false, false);
      else ToTime_RealTime(series->SeriesTime, StrOut(text, 39), true);
      value = text;
    }
  } else if (Is(name, "SweepName")) {
    const TreeSelection& s = Current();
    const bool open = CurrTree_TreeTools.DataFile.isOpen;
    // Group, series and sweep entry numbers joined by "_", such as "2_1_5". Any missing level, or
    // a closed file, contributes 0.
    value = std::to_string(open && s.Group ? GetEntry_Tree(s.Group) : 0) + "_" +
            std::to_string(open && s.Series ? GetEntry_Tree(s.Series) : 0) + "_" +
            std::to_string(open && s.Sweep ? GetEntry_Tree(s.Sweep) : 0);
  } else if (Is(name, "SweepTimer") || Is(name, "SweepTime")) {
    const SweepRecord* sweep = Current().Sweep;
    if (sweep == nullptr || !CurrTree_TreeTools.DataFile.isOpen) {
      value = "error_nil";
    } else if (Is(name, "SweepTimer")) {
      value = Clock(sweep->SweepTimer);
    } else {
      char text[40] = "";
      ToTime_RealTime(sweep->SweepTime, StrOut(text, 39), true);
      value = text;
    }
  } else if (Is(name, "Value-")) {
    if (index > kValues_Setup - 1) return range = true, false;
    value = Exponent(S().Value[index]);
  } else {
    // An unknown name gives error 1 without `range`. The caller then stops reading arguments.
    Error_BatchComm = 1;
    return false;
  }
  return true;
}

}  // namespace

void DoGetParameters_QZCommIO() {
  StartReply_BatchComm("GetParameters ");
  // StartReply_BatchComm has just placed the reply word into the output. Values are appended after
  // it on a copy.
  std::string reply = OutputString_BatchComm;
  bool first = true;
  char argument[257];
  for (;;) {
    // Nothing but blanks left ends the reply; an empty or too long
    // argument is no name.
    int32_t at = InIndex_BatchComm;
    while (at < kLineSize_BatchComm && InputString_BatchComm[at] == ' ') ++at;
    // The loop ends at the end of the line or at blanks only. A command with no names replies with
    // just its word.
    if (at >= kLineSize_BatchComm || InputString_BatchComm[at] == 0) break;
    if (!GetArgument_QZCommIO(argument, 256)) {
      Error_BatchComm = 1;
      break;
    }
    std::string name, value;
    int64_t index = 0;
    // An argument such as "AD-" or "AD-x" ends the reply with error 1, the same as an unknown
    // name.
    if (!SplitName(argument, name, index)) {
      Error_BatchComm = 1;
      break;
    }
    bool range = false;
    if (!Value(name, index, value, range)) {
      if (range) {
        // The whole reply, whatever was appended before.
        Assign_Strings(OutputString_BatchComm, "error_range");
        // The error text replaces the output and the collected values are dropped. An unknown
        // name, by contrast, breaks out and still assigns what was collected.
        return;
      }
      break;
    }
    if (!first) {
      // The first value follows the reply word directly. Later ones are separated by a comma,
      // which replaces a trailing blank instead of following it.
      if (!reply.empty() && reply.back() == ' ') reply.back() = ',';
      else reply += ',';
    }
    first = false;
    reply += value;
    // One character of the line is kept for the terminator.
    if (reply.size() > size_t(kLineSize_BatchComm - 1)) {
      // More than one line holds: refused whole rather than cut.
      OutputString_BatchComm[0] = 0;
      Error_BatchComm = 2;
      return;
    }
  }
  Assign_Strings(OutputString_BatchComm, StrIn::C(reply.c_str()));
}

void GetSettings_QZCommIO() {
  const ProgramSettings& s = S();
  auto flag = [](bool b) { return b ? "TRUE" : "FALSE"; };
  // The whole reply, including its word, is built first and then handed to StartReply_BatchComm as
  // the reply start.
  std::string text = "GetSettings  ActiveAmpl=" + std::to_string(int(s.ActiveAmpl)) +
                     ", NextMaxSamplePoints=" + std::to_string(s.NextMaxSamplePoints) +
                     ", NextMaxStimPoints=" + std::to_string(s.NextMaxStimPoints) + ", StoreOnExit=" + flag(s.StoreOnExit) +
                     ", VerifyExit=" + flag(s.VerifyExit) + ", BreakStore=" + flag(s.BreakStore) +
                     ", AskForData=" + flag(s.AskForData) + ", BatchCommPath=" + Quoted(PathText_QZCommIO(s.BatchCommPath));
  StartReply_BatchComm(StrIn::C(text.c_str()));
}
