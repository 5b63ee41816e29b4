/*
 * Passes protocol events to an outside impedance program through the link calls: connect,
 * disconnect, send a command, and poll for a reply. A run is marked by the flag `running`, which
 * SetRunning copies into `State_StimBase.SECMAqRunning` for the protocol runner.
 * PeriodicTask_Thales_Method ends the run once a reply arrives or the protocol stops. An event of
 * kind 47 in mode 1 first builds the pool sequence "ThEIS", and a failed build starts no run.
 * Every entry point except disconnect, receive and the stop procedures does nothing while the
 * settings flag `UseThales` is off.
 */
#include "methods/Thales_Method.h"

#include <cstdio>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "amplifier_front/Amplifier.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "methods/MethodBuild.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "platform/link/ThalesLinkSim.h"
#include "protocols/ProtDeviceParams.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The outside program listens on this computer; its scripting service
// goes by this name.
constexpr char kAddress[] = "127.0.0.1";
constexpr char kService[] = "ScriptRemote";

// Set only through SetRunning, so it always matches `SECMAqRunning`; PeriodicTask polls only while
// it is true.
bool running = false;
// 0 means not connected; ThalesConnect_Thales_Method does nothing while it is nonzero.
uint8_t device = 0;

void Line(const char* text) { WriteLine_Hooks(text); }

// The number is right-aligned in four places, so "Result: " with 3 logs "Result:    3".
void WithNumber(const char* text, int32_t n) {
  char line[120];
  std::snprintf(line, sizeof line, "%s%4d", text, int(n));
  Line(line);
}

void SetRunning(bool on) {
  running = on;
  State_StimBase.SECMAqRunning = on;
}

// Writes key, then the value formatted by Fixed_Decode, then ':'; the buffer keeps one byte free
// for the terminator.
void AppendFixed(StrOut command, const char* key, double value) {
  char number[40] = "";
  Fixed_Decode(value, StrOut(number, sizeof number - 1), 10, 5);
  Concat_Strings(command, StrIn::C(key));
  Concat_Strings(command, StrIn::C(number));
  Concat_Strings(command, ":");
}

// Writes key, value and ':' in one go, so "dfl=" with 20 adds "dfl=20:".
void AppendInt(StrOut command, const char* key, int32_t value) {
  char number[40];
  std::snprintf(number, sizeof number, "%s%d:", key, int(value));
  Concat_Strings(command, StrIn::C(number));
}

}  // namespace

bool IsUsingThales_Thales_Method() { return Settings_Setup.UseThales; }
bool Running_Thales_Method() { return running; }
uint8_t Device_Thales_Method() { return device; }

void ThalesConnect_Thales_Method() {
  if (!IsUsingThales_Thales_Method() || device != 0) return;
  Connect_ThalesLink(kAddress, kService);
  WithNumber("Thales Connect. DevID:", device);
}

void ThalesDisconnect_Thales_Method() {
  Disconnect_ThalesLink(device);
  device = 0;
  WithNumber("Thales Disconnect. DevID:", device);
}

// The text is copied into 256 bytes, so anything past 255 characters is cut off before sending;
// the command and the link's result are both logged.
void ThalesSend_Thales_Method(StrIn text) {
  if (!IsUsingThales_Thales_Method()) return;
  char command[256] = "";
  Assign_Strings(StrOut(command, sizeof command - 1), text);
  const int32_t result = Send_ThalesLink(command);
  char line[300];
  std::snprintf(line, sizeof line, "Thales Send: %s", command);
  Line(line);
  WithNumber("Result: ", result);
}

// The reply goes into a local buffer and text stays cleared; callers use only the returned count,
// and PeriodicTask treats any count above 0 as the end of the run.
int32_t ThalesReceive_Thales_Method(StrOut text) {
  Clear_Strings(text);
  char reply[256] = "";
  return Receive_ThalesLink(reply, sizeof reply);
}

int32_t ThalesOpenDriver_Thales_Method() { return 0; }

// Appends a new sequence to the pool, named "ThEIS" for both its pool name and its analysis, with
// two sweeps and seven channels of one 0.05 s segment each. Only channel 1 drives a DAC (the
// setup's HoldOut) and carries stimulus flag 1; channels 1 and 2 are named "Real" and "Imag".
// Returns nullptr after an alert, or when Check_CheckStim rejects the result.
Stimulation* BuildSequence_Thales_Method(const ThalesEISParams& p) {
  Stimulation* seq = PgfPoolTree_PgfBase && PgfPoolRoot_PgfBase
                         ? static_cast<Stimulation*>(Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase))
                         : nullptr;
  if (!seq) {
    OKAlert_Hooks("Thales Impedance Spectroscopy: creating stimulus failed.");
    return nullptr;
  }
  SetStore_Tree(seq, false);
  FillDefaultStimulation_PgfPool(seq, "ThEIS");
  std::memset(seq->AnalName, 0, sizeof seq->AnalName);
  Assign_Strings(seq->AnalName, "ThEIS");
  // With fMin 1, fMax 101 and 50 steps, the interval is 2; with 0 steps it is 0, which avoids
  // dividing by zero.
  const double interval = p.steps != 0 ? (p.fMax - p.fMin) / p.steps : 0.0;
  seq->SampleInterval = interval;
  seq->NumberSweeps = 2;
  seq->NumberOfLeaks = 0;
  seq->FilterFactor = 3.0;
  seq->NoContRedraw = false;
  for (int32_t c = 1; c <= 7; ++c) {
    auto* ch = static_cast<StimChannel*>(PoolChild_MethodBuild(seq, c));
    if (!ch) {
      OKAlert_Hooks("Thales Impedance Spectroscopy: creating channel failed.");
      return nullptr;
    }
    FillDefaultChannel_PgfPool(ch);
    ch->CompFactor = 1;
    ch->CompMode = 0;
    ch->CompSkip = 0;
    ch->CompOffset = 0;
    ch->RelXSegment = ch->RelYSegment = 1;
    ch->LinkChannel = 1;
    ch->DacMode = c == 1 ? 1 : 0;
    ch->DacChannel = c == 1 ? Settings_Setup.HoldOut : 0;
    ch->StimFlags = c == 1 ? 1 : 0;
    ch->AdcMode = 4;
    ch->AdcChannel = 0;
    std::memset(ch->BuildInstruction, 0, sizeof ch->BuildInstruction);
    if (c == 1) Assign_Strings(ch->BuildInstruction, ";Name=\"Real\"");
    if (c == 2) Assign_Strings(ch->BuildInstruction, ";Name=\"Imag\"");
    std::memset(ch->AdcUnit, 0, sizeof ch->AdcUnit);
    if (c == 4) ch->AdcUnit[0] = char(0xA1);
    auto* s = static_cast<StimSegment*>(PoolChild_MethodBuild(ch, 1));
    if (!s) {
      OKAlert_Hooks("Impedance Spectroscopy: creating ZeroSub segment failed.");
      return nullptr;
    }
    FillDefaultStimSegment_PgfPool(seq, s);
    s->SegmentClass = 0;
    s->VoltageSource = 1;
    s->Duration = 0.05;
    CutChildren_MethodBuild(PgfPoolTree_PgfBase, ch, 1);
  }
  RedrawEditor_MethodBuild(seq);
  bool warn = true;
  return Check_CheckStim(PgfPoolTree_PgfBase, seq, warn, true, false) ? seq : nullptr;
}

// In mode 1 a failed build returns before SetRunning, so no run starts. Every other mode starts
// the run at once.
void StartThEis_Thales_Method(const ThalesEISParams& p) {
  if (!IsUsingThales_Thales_Method()) return;
  if (p.eventMode == 1) {
    Line(" Build a PGF Sequence ");
    Line("  Sweeps:");
    if (!BuildSequence_Thales_Method(p)) return;
  }
  SetRunning(true);
}

void StartThalesEvent_Thales_Method() {
  if (IsUsingThales_Thales_Method()) SetRunning(true);
}

void StopThEis_Thales_Method() { SetRunning(false); }
void StopThalesEvent_Thales_Method() { SetRunning(false); }

void PeriodicTask_Thales_Method() {
  if (!IsUsingThales_Thales_Method() || !running) return;
  char reply[256] = "";
  // Only a protocol waits on the run: once the user has stopped the
  // protocol that started it, the run is over for this program, and the
  // next protocol does not wait on it.
  if (!State_StimBase.ProtocolRunning || ThalesReceive_Thales_Method(StrOut(reply, sizeof reply - 1)) > 0) {
    StopThEis_Thales_Method();
    StopThalesEvent_Thales_Method();
  }
}

void InitModule_Thales_Method() {
  running = false;
  device = 0;
}

// The amplitude is sent multiplied by 1000, and `steps` is sent twice, as both "dfl" and "dfm".
// Each field ends with ':', so the command reads "UseRuleFile=0:Fmin=...:...:ScanDirection=0:".
void ParameterCommand_Thales_Method(const ThalesEISParams& p, StrOut command) {
  Assign_Strings(command, "UseRuleFile=0:");
  AppendFixed(command, "Fmin=", p.fMin);
  AppendFixed(command, "Fmax=", p.fMax);
  AppendFixed(command, "Fstart=", p.fStart);
  AppendFixed(command, "Ampl=", 1000.0 * p.ampl);
  AppendInt(command, "dfl=", p.steps);
  AppendInt(command, "dfm=", p.steps);
  AppendInt(command, "Nwl=", p.nwl);
  AppendInt(command, "Nws=", p.nws);
  Concat_Strings(command, "ScanStrategy=0:");
  Concat_Strings(command, p.dir == 1 ? "ScanDirection=1:" : "ScanDirection=0:");
}

// Kind 47 in mode 1 starts a run and sends "EIS:"; in any other mode it connects and sends the
// parameter command. Both kinds return TRUE once handled.
bool ExecuteEvent_Thales_Method(ProtocolEvent* event) {
  if (!event || !IsUsingThales_Thales_Method()) return false;
  if (event->kind == ThalesEIS_EventKind) {
    const ThalesEISParams& p = Params_ProtBase<ThalesEISParams>(event);
    StartThEis_Thales_Method(p);
    if (p.eventMode == 1) {
      Line("Run Thales Impedance Spectroscopy (EIS)");
      ThalesSend_Thales_Method("EIS:");
    } else {
      Line("Send Parameters to Thales Software");
      ThalesConnect_Thales_Method();
      char command[256] = "";
      ParameterCommand_Thales_Method(p, StrOut(command, sizeof command - 1));
      Line(command);
      ThalesSend_Thales_Method(StrIn::C(command));
    }
    return true;
  }
  if (event->kind == Thales_EventKind) {
    ThalesParams& p = Params_ProtBase<ThalesParams>(event);
    if (p.connect) ThalesConnect_Thales_Method();
    if (p.disconnect) ThalesDisconnect_Thales_Method();
    // The extra zeroed byte terminates a command that fills the whole field.
    char command[sizeof p.command + 1] = {};
    std::memcpy(command, p.command, sizeof p.command);
    // An empty command sends nothing and starts no run, though the connect or disconnect above has
    // already happened.
    if (command[0] != 0) {
      StartThalesEvent_Thales_Method();
      ThalesSend_Thales_Method(StrIn::C(command));
    }
    return true;
  }
  return false;
}
