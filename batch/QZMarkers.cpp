// Markers of the data file read, added and listed by a controller.
#include <cstring>
#include <string>

#include "batch/BatchComm.h"
#include "batch/QZCommIO.h"
#include "batch/QZCommProcs.h"
#include "datafile/MarkerProcs.h"
#include "iocontrol/IOControls.h"
#include "state/Setup.h"

namespace {

void Reply(const char* word) { Concat_Strings(OutputString_BatchComm, StrIn::C(word)); }

// The next argument of up to limit characters (empty allowed); a missing
// or longer one is a syntax error.
bool ReadText(char* text, int32_t limit) {
  if (Error_BatchComm != 0) return false;
  if (!GetArgument_QZCommIO(text, limit)) {
    Error_BatchComm = 1;
    return false;
  }
  return true;
}

// The time string; FALSE with a syntax error.
bool ReadTime(RealTimeSeconds& time) {
  char text[33];
  if (!ReadText(text, 32)) return false;
  if (!MarkerTime_QZCommProcs(text, time)) {
    Error_BatchComm = 1;
    return false;
  }
  return true;
}

// A channel or number 0..128; anything else is a syntax error.
bool ReadChannel(int32_t& value) {
  if (!GetNextNumber_BatchComm(0, 128, value)) {
    Error_BatchComm = 1;
    return false;
  }
  return true;
}

// "INTERNAL" or "EXTERNAL"; another word is a syntax error.
bool ReadInternal(bool& internal) {
  char word[33];
  if (!ReadText(word, 32)) return false;
  internal = EqualCap_Strings(word, "INTERNAL");
  if (!internal && !EqualCap_Strings(word, "EXTERNAL")) {
    Error_BatchComm = 1;
    return false;
  }
  return true;
}

void AddMarker(uint8_t kind, int32_t number, RealTimeSeconds time, const char* text) {
  char message[257] = "";
  if (Services_QZCommProcs.addMarker(kind, number, time, StrIn::C(text), StrOut(message, 256))) {
    Reply("Done");
  } else {
    Reply("failed: ");
    Reply(message);
  }
}

}  // namespace

bool MarkerTime_QZCommProcs(StrIn text, RealTimeSeconds& time) {
  const int32_t n = Length_Strings(text);
  if (n == 0 || (n == 1 && text.s[0] == '0')) {
    time = GetTime_RealTime();
    return true;
  }
  if (n >= 20) time = FromDate_RealTime(text);
  else if (n >= 8) time = FromTime_RealTime(text);
  else return false;
  return true;
}

void GetMarker_QZCommProcs() {
  StartReply_BatchComm("GetMarker  ");
  int32_t n = 0;
  if (!GetNextNumber_BatchComm(0, INT32_MAX, n)) {
    Error_BatchComm = 1;
    return;
  }
  if (n == 0) {
    Reply(std::to_string(GetEntries_MarkerProcs()).c_str());
    return;
  }
  char text[81] = "";
  if (n > GetEntries_MarkerProcs() || !GetMarkerText_MarkerProcs(n - 1, StrOut(text, 80))) {
    Reply("not found");
    return;
  }
  Reply(("\"" + std::string(text) + "\"").c_str());
}

void SetMarkerGeneral_QZCommProcs() {
  StartReply_BatchComm("SetMarkerGeneral  ");
  RealTimeSeconds time = 0.0;
  int32_t number = 0;
  char text[81];
  if (!ReadTime(time) || !ReadChannel(number) || !ReadText(text, 80)) return;
  AddMarker(0, number, time, text);
}

void SetMarkerSolutionIndex_QZCommProcs() {
  StartReply_BatchComm("SetMarkerSolutionIndex  ");
  RealTimeSeconds time = 0.0;
  int32_t channel = 0, index = 0;
  bool internal = false;
  char text[81];
  if (!ReadTime(time) || !ReadChannel(channel)) return;
  if (!GetNextNumber_BatchComm(-2147483647, 2147483647, index)) {
    Error_BatchComm = 1;
    return;
  }
  if (!ReadInternal(internal) || !ReadText(text, 80)) return;
  // With a probe selector its own hook takes the index (it has nothing to
  // do in this system); without one the channel names amplifier channels.
  if (Settings_Setup.Probes < 1) {
    if (channel > 8) {
      Error_BatchComm = 2;
      return;
    }
    int32_t* table = internal ? Settings_Setup.IntSols : Settings_Setup.ExtSols;
    for (int32_t k = 1; k <= 8; ++k)
      if (channel == 0 || channel == k) table[k - 1] = index;
    UpdateSolutions_IOControls(false, false);
  }
  AddMarker(1, channel, time, text);
}

void SetMarkerSolutionValue_QZCommProcs() {
  StartReply_BatchComm("SetMarkerSolutionValue  ");
  RealTimeSeconds time = 0.0;
  int32_t channel = 0;
  double value = 0.0;
  bool internal = false;
  char name[257], text[81];
  if (!ReadTime(time) || !ReadChannel(channel) || !ReadText(name, 256)) return;
  if (!GetNextReal_BatchComm(value)) return;
  if (!ReadInternal(internal) || !ReadText(text, 80)) return;
  AddMarker(2, channel, time, text);
}

void ListMarkerToNotebook_QZCommProcs() { ListToNotebook_MarkerProcs(nullptr, true); }

void ListEventsToNotebook_QZCommProcs() { ListToNotebook_MarkerProcs(nullptr, false); }
