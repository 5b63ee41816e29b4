// Batch control in the program: start and stop from the configuration, the
// pass of the main loop, and the program's command table.
#include "batch/QZComm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "acquisition/TraceMath.h"
#include "batch/BatchComm.h"
#include "batch/QZCommIO.h"
#include "batch/QZCommProcs.h"
#include "config/SetupHooks.h"
#include "acquisition/CheckStim.h"
#include "acquisition/StimGen.h"
#include "config_window/SetupHandlers.h"
#include "core/Decode.h"
#include "core/Encode.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "core/RealTime.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogTools.h"
#include "iocontrol/IOControls.h"
#include "numerics/Random.h"
#include "pgf_editor/PgfBase.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRunProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

using namespace std::string_view_literals;

namespace {

void LeastTerminate() { State_StimBase.ControlStatus = 5; }
void Nothing() {}
bool NotGLP() { return false; }
bool NoLogin(StrIn, StrIn) { return false; }
void NoExportError(StrOut text) { Clear_Strings(text); }

uint16_t loginKey = 0;
double keyTimeout = 0.0;

ProgramSettings& S() { return Settings_Setup; }
StimBaseState& P() { return State_StimBase; }

// ---- handlers of this module ----------------------------------------------------------------

void NotYet() { Error_BatchComm = 3; }

void Logout() { Services_QZComm.logout(); }

void SetValue_10() {
  int32_t index = 0;
  double value = 0.0;
  if (!GetNextNumber_BatchComm(0, kValues_Setup - 1, index) || !GetNextReal_BatchComm(value)) return;
  S().Value[index] = value;
  UpdateValue_IOControls(index);
  StartReply_BatchComm("SetValue  Done");
}

void GetLoginKey() {
  Init_Random(-int32_t(std::fmod(GetTime_RealTime(), 1000000.0)) - 1, 1);
  loginKey = uint16_t(1000 + int32_t(Random_Random() * 60000.0));
  LoginKey_QZComm = loginKey;
  keyTimeout = GetTime_RealTime() + 60.0;
  std::string reply = "GetLoginKey " + std::to_string(loginKey);
  StartReply_BatchComm(StrIn::C(reply.c_str()));
}

void Login() {
  char user[128], password[128];
  int32_t count = 0;
  if (!GetNextString_BatchComm(user, count) || !GetNextString_BatchComm(password, count)) {
    if (Error_BatchComm == 0) Error_BatchComm = 1;
    return;
  }
  if (Error_BatchComm != 0) return;
  if (GetTime_RealTime() > keyTimeout) {
    StartReply_BatchComm("Login invalid");
    return;
  }
  Decrypt_14(user);
  Decrypt_14(password);
  StartReply_BatchComm(StrIn::C(Services_QZComm.login(StrIn(user, 127), StrIn(password, 127)) ? "Login Succeeded" : "Login failed"));
}

std::string Exponent(double value) {
  char text[32] = "";
  Scientific_Decode(value, text, 13);
  return text;
}

// The sweep shown last, or the error word of its absence; NIL with the
// word in `error`.
SweepRecord* ShownSweep(std::string& error) {
  if (!CurrTree_TreeTools.DataFile.isOpen || CurrTree_TreeTools.PulsedRoot == nullptr) {
    error = "error_file_not_open";
    return nullptr;
  }
  if (!State_Display.lastDrawn || State_Display.lastSweep == nullptr) {
    error = "error_nil";
    return nullptr;
  }
  return State_Display.lastSweep;
}

// "SweepInfo": kind, points, x-interval, factor and data offset of each
// trace of the sweep shown last.
void SweepInfo_12() {
  std::string error;
  SweepRecord* sweep = ShownSweep(error);
  std::string reply = "SweepInfo ";
  if (sweep == nullptr) {
    reply += error;
  } else {
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      const auto* t = static_cast<const TraceRecord*>(Get_Tree(sweep, i));
      if (t == nullptr) continue;
      if (i > 1) reply += "; ";
      reply += std::to_string(t->TraceKindNumber) + ", " + std::to_string(t->DataPoints) + ", " +
               Exponent(t->XInterval) + ", " + Exponent(t->DataFactor) + ", " + std::to_string(t->DataOffset);
    }
  }
  StartReply_BatchComm(StrIn::C(reply.c_str()));
}

// "SweepInfoExt": the state word, the entry numbers of the group, series
// and sweep, and thirteen values of each trace, which a master reads to
// fetch the traces from the file.
void SweepInfoExt_13() {
  std::string error;
  SweepRecord* sweep = ShownSweep(error);
  std::string reply = "SweepInfoExt ";
  if (sweep == nullptr) {
    reply += error;
  } else {
    char state[32] = "";
    AppendQuery_11(state);
    void* series = GetParent_Tree(sweep);
    void* group = series != nullptr ? GetParent_Tree(series) : nullptr;
    reply += std::string(state) + ", " + std::to_string(group != nullptr ? GetEntry_Tree(group) : 0) + "_" +
             std::to_string(series != nullptr ? GetEntry_Tree(series) : 0) + "_" + std::to_string(GetEntry_Tree(sweep));
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      const auto* t = static_cast<const TraceRecord*>(Get_Tree(sweep, i));
      if (t == nullptr) continue;
      reply += "; " + std::to_string(t->TraceKindNumber) + ", " + std::to_string(t->DataPoints) + ", " +
               Exponent(t->XInterval) + ", " + Exponent(t->DataFactor) + ", " + Exponent(t->IntegerDataOffset) + ", " +
               Exponent(t->YRange) + ", " + Exponent(t->ZeroData) + ", " + std::to_string(t->DataOffset) + ", " +
               std::to_string(t->InterleaveSize) + ", " + std::to_string(t->InterleaveSkip) + ", " +
               std::to_string(t->DataFormat) + ", " + ((t->DataKind & LittleEndianBit_Pulsed) != 0 ? "1" : "0") +
               ", " + (t->InTempFile ? "1" : "0");
    }
  }
  StartReply_BatchComm(StrIn::C(reply.c_str()));
}

// ---- SetPGF -----------------------------------------------------------------------------------

// A pool sequence by name, letter case ignored.
Stimulation* FindSequence(const char* name) {
  void* root = PgfPoolRoot_PgfBase;
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    auto* seq = static_cast<Stimulation*>(Get_Tree(root, i));
    if (seq != nullptr && EqualCap_Strings(seq->EntryName, StrIn::C(name))) return seq;
  }
  return nullptr;
}

// The next word must be the keyword (letter case ignored), then its value.
bool Keyword(const char* keyword, char* value, int32_t high) {
  char word[80];
  int32_t count = 0;
  if (!GetNextString_BatchComm(word, count) || !EqualCap_Strings(word, StrIn::C(keyword))) return false;
  return GetNextString_BatchComm(StrOut(value, high), count);
}

bool KeywordNumber(const char* keyword, int32_t min, int32_t& value) {
  char text[128];
  if (!Keyword(keyword, text, 127)) return false;
  return Integer_Encode(text, value) == -1 && value >= min;
}

void SetPGFReply(const char* text) {
  StartReply_BatchComm("SetPGF  ");
  Concat_Strings(OutputString_BatchComm, StrIn::C(text));
}

// The record of `source` over `target` (the tree's own links stay).
void CopyRecord(void* target, const void* source, size_t size) { std::memcpy(target, source, size); }

// Channel `position` of `sequence` (appended when missing) becomes a copy of
// `source` with its segments; FALSE after a reply.
bool CopyChannel_8(Stimulation* sequence, int32_t position, const StimChannel* source, int32_t dac, int32_t adc) {
  TreeHandle tree = PgfPoolTree_PgfBase;
  auto* target = static_cast<StimChannel*>(Get_Tree(sequence, position));
  if (target == nullptr) target = static_cast<StimChannel*>(Create_Tree(tree, sequence));
  if (target == nullptr) {
    SetPGFReply("channel not created");
    return false;
  }
  CopyRecord(target, source, sizeof(StimChannel));
  target->LinkChannel = position;
  target->AdcChannel = int16_t(adc);
  target->DacChannel = int16_t(dac);
  const int32_t segments = Entries_Tree(const_cast<StimChannel*>(source));
  if (segments == 0) {
    SetPGFReply("no segment found");
    return false;
  }
  for (int32_t k = 1; k <= segments; ++k) {
    auto* seg = static_cast<StimSegment*>(Get_Tree(target, k));
    if (seg == nullptr) seg = static_cast<StimSegment*>(Create_Tree(tree, target));
    if (seg == nullptr) {
      SetPGFReply("segment not created");
      return false;
    }
    CopyRecord(seg, Get_Tree(const_cast<StimChannel*>(source), k), sizeof(StimSegment));
  }
  while (Entries_Tree(target) > segments) {
    void* surplus = Get_Tree(target, Entries_Tree(target));
    Delete_Tree(tree, surplus);
  }
  return true;
}

// Channels from `from` on are deleted.
void CutChannels(Stimulation* sequence, int32_t from) {
  while (Entries_Tree(sequence) >= from) {
    void* surplus = Get_Tree(sequence, Entries_Tree(sequence));
    Delete_Tree(PgfPoolTree_PgfBase, surplus);
  }
}

// "SetPGF ": the target sequence rebuilt from channels of other sequences.
// The new channels are built and checked in a copy of the target, which
// replaces the target's channels only when all went well, so that a failure
// leaves the sequence as it was; the check asks no question.
void DoSetPGF_9() {
  if (Error_BatchComm != 0) return;
  char name[32];
  if (!Keyword("TARGET=", name, 31)) {
    Error_BatchComm = 1;
    return;
  }
  Stimulation* target = FindSequence(name);
  if (target == nullptr) {
    SetPGFReply("target not found");
    return;
  }
  TreeHandle tree = PgfPoolTree_PgfBase;
  void* root = PgfPoolRoot_PgfBase;
  const int32_t position = GetEntry_Tree(target);
  if (!Copy_Tree(tree, target, root, position + 1)) {
    Error_BatchComm = 1;
    return;
  }
  auto* work = static_cast<Stimulation*>(Get_Tree(root, position + 1));
  bool ok = true;
  int32_t group = 0;
  for (;;) {
    // No further word: the groups are complete.
    int32_t at = InIndex_BatchComm;
    while (InputString_BatchComm[at] == ' ') ++at;
    if (InputString_BatchComm[at] == 0) break;
    ++group;
    char source[32];
    int32_t channel = 0, dac = 0, adc = 0;
    if (!Keyword("SOURCE=", source, 31) || !KeywordNumber("CHANNEL=", 1, channel) || !KeywordNumber("DAC=", 0, dac) ||
        !KeywordNumber("ADC=", 0, adc)) {
      Error_BatchComm = 1;
      ok = false;
      break;
    }
    Stimulation* from = FindSequence(source);
    if (from == work) from = target;
    if (from == nullptr) {
      SetPGFReply("source not found");
      ok = false;
      break;
    }
    const auto* chn = static_cast<const StimChannel*>(Get_Tree(from, channel));
    if (chn == nullptr) {
      SetPGFReply("channel not found");
      ok = false;
      break;
    }
    if (!CopyChannel_8(work, group, chn, dac, adc)) {
      ok = false;
      break;
    }
  }
  if (ok && group == 0) {
    Error_BatchComm = 1;
    ok = false;
  }
  if (ok) {
    CutChannels(work, group + 1);
    const bool interactive = State_StimBase.Interactive;
    State_StimBase.Interactive = false;
    bool warn = false;
    if (!Check_CheckStim(tree, work, warn, false, true)) {
      SetPGFReply("invalid");
      ok = false;
    }
    State_StimBase.Interactive = interactive;
  }
  if (ok) {
    // The checked copy's channels into the target, which keeps its place
    // (and every pointer to it).
    CutChannels(target, 1);
    for (int32_t i = 1; i <= Entries_Tree(work); ++i)
      if (!CopyChannel_8(target, i, static_cast<const StimChannel*>(Get_Tree(work, i)),
                         static_cast<const StimChannel*>(Get_Tree(work, i))->DacChannel,
                         static_cast<const StimChannel*>(Get_Tree(work, i))->AdcChannel))
        break;
    for (int32_t i = 1; i <= Entries_Tree(target); ++i)
      static_cast<StimChannel*>(Get_Tree(target, i))->LinkChannel =
          static_cast<const StimChannel*>(Get_Tree(work, i))->LinkChannel;
    target->SampleInterval = work->SampleInterval;
    State_StimBase.PgfChanged = true;
    bool change = false, fixed = false;
    CheckSampleInterval_CheckStim(target, false, change, fixed);
  }
  void* discard = work;
  Delete_Tree(tree, discard);
  InvalidateSeq_StimGen();
  UpdateAll_PgfBase();
}

struct CommandEntry {
  std::string_view word;
  void (*handler)();
  bool prefix;
};

// The program's commands in the order they are looked up.
const CommandEntry kCommands[] = {
    {"Logout"sv, Logout, false},
    {"CheckSequence "sv, CheckStimulus_QZCommProcs, false},
    {"CloseWindow "sv, DoCloseWindow_QZCommIO, false},
    {"DeleteSequence "sv, DeleteSequence_QZCommProcs, false},
    {"DisableUserActions"sv, DisableUserActions_QZCommProcs, false},
    {"EnableUserActions"sv, EnableUserActions_QZCommProcs, false},
    {"ExecuteProtocol "sv, ExecuteProtocol_QZCommProcs, false},
    {"ExecuteSequence "sv, ExecuteSequence_QZCommProcs, false},
    {"Export "sv, DoExport_QZCommIO, false},
    {"FileClosed"sv, DoFileClosed_QZCommIO, false},
    {"FileOpened "sv, DoFileOpened_QZCommIO, false},
    {"FileUpdated"sv, DoFileUpdated_QZCommIO, false},
    {"GetVexaParams-"sv, NotYet, true},  // no Vexa parameters in this edition
    {"GetChildren "sv, GetChildren_QZCommProcs, false},
    {"GetComment "sv, GetComment_QZCommProcs, false},
    {"GetLabel "sv, GetLabel_QZCommProcs, false},
    {"GetMarker "sv, GetMarker_QZCommProcs, false},
    {"GetParameters "sv, DoGetParameters_QZCommIO, false},
    {"GetSeqBlock "sv, GetSeqBlock_QZCommProcs, false},
    {"GetSettings"sv, GetSettings_QZCommIO, false},
    {"GetTarget"sv, GetTarget_QZCommProcs, false},
    {"GetVersion"sv, GetVersion_QZCommProcs, false},
    {"HardwareAccess "sv, HardwareAccess_QZCommProcs, false},
    {"ImagingGetParams "sv, ImagingGetParams_QZCommProcs, false},
    {"ImagingGetVersion"sv, ImagingGetVersion_QZCommProcs, false},
    {"ImagingPrimeSeq "sv, ImagingPrimeSeq_QZCommProcs, false},
    {"ImagingSetHisto "sv, ImagingSetHisto_QZCommProcs, false},
    {"ImagingSetRange "sv, ImagingSetRange_QZCommProcs, false},
    {"ImagingSetSeriesROI "sv, ImagingSetSeriesROI_QZCommProcs, false},
    {"ImagingSetSeqROI "sv, ImagingSetSeqROI_QZCommProcs, false},
    {"ImagingSetOverlapReadout "sv, ImagingSetOverlapReadout_QZCommProcs, false},
    {"ImagingUpdateBinningModes "sv, ImagingUpdateBinningModes_QZCommProcs, false},
    {"ListEvents"sv, ListEventsToNotebook_QZCommProcs, false},
    {"ListMarkers"sv, ListMarkerToNotebook_QZCommProcs, false},
    {"ListProtocols"sv, ListProtocols_QZCommProcs, false},
    {"ListSequences"sv, ListSequences_QZCommProcs, false},
    {"SetMarkerGeneral "sv, SetMarkerGeneral_QZCommProcs, false},
    {"SetMarkerSolutionIndex "sv, SetMarkerSolutionIndex_QZCommProcs, false},
    {"SetMarkerSolutionValue "sv, SetMarkerSolutionValue_QZCommProcs, false},
    {"NewSequence "sv, NewSequence_QZCommProcs, false},
    {"OpenFile "sv, DoOpenFile_QZCommIO, false},
    {"OpenOnlineFile "sv, DoOpenOnlineFile_QZCommIO, false},
    {"OpenPgfFile "sv, DoOpenPgfFile_QZCommIO, false},
    {"OpenProtFile "sv, DoOpenProtFile_QZCommIO, false},
    {"Reply_ImagingGetVersion "sv, ImagingReplyToGetVersion_QZCommProcs, false},
    {"SavePgfPool"sv, SavePgfPool_QZCommProcs, false},
    {"SelectSequence "sv, SelectSequence_QZCommProcs, false},
    {"SendOfflineAnalysis "sv, SendOfflineAnalysis_QZCommIO, false},
    {"SendOnlineAnalysis "sv, SendOnlineAnalysis_QZCommIO, false},
    {"SetComment "sv, SetComment_QZCommProcs, false},
    {"SetLabel "sv, SetLabel_QZCommProcs, false},
    {"SetPulseMode "sv, SetPulseMode_QZCommProcs, false},
    {"SetPGF "sv, DoSetPGF_9, false},
    {"SetSeqBlock "sv, SetSeqBlock_QZCommProcs, false},
    {"SetValue "sv, SetValue_10, false},
    {"SetTarget "sv, SetTarget_QZCommProcs, false},
    {"SetWindow "sv, SetWindow_QZCommIO, false},
    {"ShowWindow "sv, DoShowWindow_QZCommIO, false},
    {"SweepInfoExt"sv, SweepInfoExt_13, false},
    {"SweepInfo"sv, SweepInfo_12, false},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == 60, "the program's 60 command words");

// The table's whole words by their length in one array (no two words are
// equal, so only the one prefix word must be tried beside them).
constexpr size_t kLongestWord = 32;
struct CommandSlot {
  char first, last;
  const CommandEntry* entry;
};
struct CommandIndex {
  CommandSlot slots[std::size(kCommands)];
  int32_t start[kLongestWord + 1];
  std::vector<const CommandEntry*> prefixes;
};

const CommandIndex& Index() {
  static const CommandIndex index = [] {
    CommandIndex x{};
    int32_t k = 0;
    for (size_t n = 0; n < kLongestWord; ++n) {
      x.start[n] = k;
      for (const CommandEntry& e : kCommands)
        if (!e.prefix && e.word.size() == n && n > 0) x.slots[k++] = {e.word.front(), e.word.back(), &e};
    }
    x.start[kLongestWord] = k;
    for (const CommandEntry& e : kCommands)
      if (e.prefix) x.prefixes.push_back(&e);
    return x;
  }();
  return index;
}

// Out of line on purpose: inlined between these arrays the copy becomes a
// string instruction that costs more than the whole short line.
[[gnu::noinline]] void CopyChars(char* to, const char* from, int32_t n) { std::memcpy(to, from, size_t(n)); }

// Steps 4 and 5 of every line: the last line and its value.
void KeepLastLine() {
  // The line's first 1023 characters; its length is known already.
  const auto keep = [] {
    const int32_t n = std::min<int32_t>(LineLength_BatchComm(), int32_t(sizeof LastInput_QZCommIO) - 1);
    CopyChars(LastInput_QZCommIO, InputString_BatchComm, n);
    LastInput_QZCommIO[n] = 0;
    return n;
  };
  // The kept line is the current one when it was copied whole; its error
  // mark is known then.
  int32_t length;
  bool whole = false;
  if (CommandWaiting_QZCommIO[0] == 0) {
    length = keep();
    whole = length == LineLength_BatchComm();
  } else if (!CommandReceived_QZCommIO) {
    length = keep();
    whole = length == LineLength_BatchComm();
    const size_t n = std::strlen(CommandWaiting_QZCommIO);
    if (std::strncmp(LastInput_QZCommIO, CommandWaiting_QZCommIO, n) == 0) CommandReceived_QZCommIO = true;
  } else {
    length = int32_t(strnlen(LastInput_QZCommIO, sizeof LastInput_QZCommIO));
  }
  if (whole ? LineHoldsErrorWord_BatchComm() : HoldsErrorWord_BatchComm(LastInput_QZCommIO, length)) {
    LastValue_QZCommIO = 0.0;
    WriteLine_TermIO(" ## Batch Communication ERROR ## ");
    const std::string line = std::string(" ## \"") + LastInput_QZCommIO + "\". ## ";
    WriteLine_TermIO(StrIn::C(line.c_str()));
    return;
  }
  // The first word behind the command word that starts with a digit. The
  // first word of a whole line that starts with its command word is known
  // already: it ends at the command word's blank, or with the line.
  const char* t = LastInput_QZCommIO;
  size_t i = 0;
  const int32_t command = CommandLength_BatchComm;
  if (whole && command > 0 && t[0] != ' ' && t[0] != '"' &&
      (Command_BatchComm[command - 1] == ' ' || command == length)) {
    i = size_t(Command_BatchComm[command - 1] == ' ' ? command - 1 : command);
  } else {
    while (t[i] == ' ') ++i;
    while (t[i] != 0 && t[i] != ' ') ++i;
  }
  while (t[i] != 0) {
    while (t[i] == ' ') ++i;
    const size_t start = i;
    while (t[i] != 0 && t[i] != ' ') ++i;
    if (i > start && t[start] >= '0' && t[start] <= '9') {
      char word[1024];
      const int32_t n = int32_t(i - start);
      CopyChars(word, t + start, n);
      word[n] = 0;
      double value = 0.0;
      // A time of day "hh:mm:ss" has eight characters at least.
      // The word ends at n: the readers need not look for its end.
      const StrIn text(word, n);
      if (!(n >= 8 && TimeToValue_ProtMacros(text, 0, value)) && Real_Encode(text, value) != -1) value = 0.0;
      LastValue_QZCommIO = value;
      return;
    }
  }
}

// The end of the communication: after "Terminate" and "Shutdown".
void Process_EndCommunication_17() {
  if (!Services_QZComm.isGLP()) P().BatchActive = false;
  Services_QZComm.imagingTerminated();
}

void Process_ShutdownProgram_18() {
  if (Services_QZComm.isGLP()) return;
  Process_EndCommunication_17();
  Services_QZComm.terminate();
}

// The procedures of the layers below that batch control answers.
double LastValue() { return LastValue_QZCommIO; }
void LastLine(StrOut line) { Assign_Strings(line, LastInput_QZCommIO); }
bool PollingSender() {
  return S().BatchCommKind != 0 && P().BatchActive && GetSender_BatchComm() && GetPolling_BatchComm();
}

}  // namespace

int32_t targetConnection_QZComm = 0;

const QZCommServices DefaultServices_QZComm = {LeastTerminate, Nothing, NotGLP, Nothing, NoLogin, Nothing, Nothing,
                                               NoExportError};
QZCommServices Services_QZComm = DefaultServices_QZComm;
uint16_t LoginKey_QZComm = 0;

void Decrypt_14(StrOut text) {
  const int32_t length = Length_Strings(text);
  const int32_t n = length / 2;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t b = uint8_t(text.s[2 * i]) + 16 * uint8_t(text.s[2 * i + 1]) - kLoginOffset_QZComm;
    text.s[i] = char(uint8_t(b));
  }
  text.s[n] = 0;
  const uint8_t lo = uint8_t(LoginKey_QZComm & 0xFF), hi = uint8_t(LoginKey_QZComm >> 8);
  // Two bytes at a time as one 16-bit number in this processor's order;
  // an odd last byte goes with the terminating zero, which stays zero.
  for (int32_t i = 0; i < n; i += 2) {
    text.s[i] = char(uint8_t(text.s[i]) ^ lo);
    if (i + 1 < n) text.s[i + 1] = char(uint8_t(text.s[i + 1]) ^ hi);
  }
}

void InitModules_QZComm() {
  keyTimeout = 0.0;
  loginKey = 0;
  LoginKey_QZComm = 0;
  InitModule_BatchComm();
  InitModule_QZCommIO();
  InitModule_QZCommProcs();
  InstallNotices_QZCommIO();
  LastValue_ProtMacros = LastValue;
  LastBatchLine_ProtRunProcs = LastLine;
  BatchPollingSender_ProtRunProcs = PollingSender;
  BatchConnection_ProtRunProcs = [] { return targetConnection_QZComm; };
  BatchActive_TraceMath = Running_QZComm;
  SweepServices_StimRun.ReadExternalTraces = ReadExternalTraces_QZCommIO;
  SweepServices_StimRun.CloseExternalTraces = Close_QZCommIO;
  SweepServices_StimRun.HasExternalTraces = HasExternalTraces_QZCommIO;
  ModuleServices_SetupDialog.activateComm = [](int8_t) { Activate_QZComm(); };
  ModuleServices_SetupDialog.commLogging = [](bool on) { WriteToTermIO_BatchComm = on; };
  Services_SetupProcs.batchEcho = [](bool on) { WriteToTermIO_BatchComm = on; };
}

bool Startup_QZComm() {
  keyTimeout = 0.0;
  ProgramSettings& s = S();
  if (!s.BatchCommPolling) {
    s.BatchCommAddresses = 0;
    s.BatchCommTarget = 0;
  }
  const bool sender = s.BatchCommKind == 2;
  if (sender) s.BatchCommTarget = 0;
  else if (s.BatchCommTarget == 0) s.BatchCommTarget = 1;
  if (s.BatchCommAddresses > 3) s.BatchCommAddresses = 3;
  Assign_Strings(InFile_BatchComm, s.BatchCommPath);
  Concat_Strings(InFile_BatchComm, StrIn::C(sender ? "VxNBatch.Out" : "VxNBatch.In"));
  Assign_Strings(OutFile_BatchComm, s.BatchCommPath);
  Concat_Strings(OutFile_BatchComm, StrIn::C(sender ? "VxNBatch.In" : "VxNBatch.Out"));
  const int32_t connections = s.BatchCommAddresses + 1;
  int32_t index = !sender && connections > 1 ? s.BatchCommTarget - 1 : 0;
  if (index < 0 || index > 3) index = 0;
  targetConnection_QZComm = index;
  KeepFolders_QZCommIO();
  if (!Startup_BatchComm(sender, s.BatchCommPolling, connections, index)) {
    WriteLine_TermIO("Batch processing failed to start.");
    return false;
  }
  std::string line = std::string("Batch processing started as ") + (sender ? "sender" : "receiver");
  if (s.BatchCommPolling) line += ", polling";
  if (connections > 1)
    line += ", connections = " + std::to_string(connections) + ", target = " + std::to_string(index + 1);
  line += ".";
  WriteLine_TermIO(StrIn::C(line.c_str()));
  return true;
}

void Activate_QZComm() {
  if (S().BatchCommKind != 0) {
    P().BatchActive = true;
    if (Startup_QZComm()) Process_QZComm();
  } else {
    Close_QZComm();
    WriteLine_TermIO("Batch processing stopped.");
  }
  Services_QZComm.updateMenu();
  WriteLn_TermIO();
}

bool Process_QZComm() {
  ProcessPending_QZCommIO();
  return Process_BatchComm(Process_QZCommands_16, Process_ShutdownProgram_18, Process_EndCommunication_17);
}

void Close_QZComm() {
  Shutdown_BatchComm();
  P().BatchActive = false;
}

bool Running_QZComm() { return Running_BatchComm(); }

void AppendQuery_11(StrOut text) {
  const StimBaseState& p = P();
  const char* word = "Query_Idle";
  if (p.ControlStatus >= 5) word = "Query_Quitting";
  else if (p.Acquiring)
    word = AqDescr_StimRun.WaitForTrigger ? "Query_Aq_WaitTrig"
           : p.ControlStatus == 1        ? "Query_Aq_Waiting"
                                         : "Query_Acquiring";
  else if (p.ProtocolRunning) word = p.ControlStatus == 1 ? "Query_Ex_Waiting" : "Query_Executing";
  else if (RecordingActive_ModDialog) word = "Query_Recording";
  else if (PlaybackActive_MacrosTools) word = "Query_Playback";
  else if (p.Running) word = p.ControlStatus == 1 ? "Query_Ru_Waiting" : "Query_Running";
  else if (Services_QZComm.isGLP()) word = "Query_NoLogin";
  else if (p.TestPulseMode > 0 && (S().VCTestPulse != 0 || S().CCTestPulse != 0)) word = "Query_TestPulse";
  Concat_Strings(text, StrIn::C(word));
}

bool Process_QZCommands_16() {
  Services_QZComm.updateInactivityTimer();
  if (IsCommand_BatchComm("Query")) {
    OutputString_BatchComm[0] = 0;
    AppendQuery_11(OutputString_BatchComm);
    return true;
  }
  if (Services_QZComm.isGLP()) {
    if (IsCommand_BatchComm("GetLoginKey")) GetLoginKey();
    else if (IsCommand_BatchComm("Login ")) Login();
    else Assign_Strings(OutputString_BatchComm, "error_NoLogin");  // the whole reply
    return true;
  }
  KeepLastLine();
  // The table's words by their length (no two words are equal, so only
  // the one prefix word must be tried beside them).
  const int32_t length = CommandLength_BatchComm;
  const char* const command = Command_BatchComm;
  const CommandIndex& index = Index();
  if (size_t(length) < kLongestWord) {
    // Only the words of this length, and of them only those with the same
    // first and last letters, are compared.
    for (int32_t k = index.start[length]; k < index.start[length + 1]; ++k) {
      const CommandSlot& slot = index.slots[k];
      if (slot.first == command[0] && slot.last == command[length - 1] &&
          SameChars_BatchComm(slot.entry->word.data(), command, length)) {
        slot.entry->handler();
        return true;
      }
    }
  }
  for (const CommandEntry* e : index.prefixes) {
    const std::string_view word = e->word;
    if (size_t(length) >= word.size() && word[0] == command[0] &&
        IsIndexedCommand_BatchComm(StrIn(word.data(), int32_t(word.size())))) {
      e->handler();
      return true;
    }
  }
  return false;
}
