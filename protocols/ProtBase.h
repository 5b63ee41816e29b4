// The protocol pool: its three record types, the event kinds and the module
// variables through which every part of the program reaches the pool.
//
// The pool is a defined tree of three levels ("Protocol.VR"): the root, one
// record per protocol, one record per event. Records are the same size in
// memory and on file (10, 48 and 304 bytes), although the pool is only ever
// stored as the ".pro" text file (ProtASCII).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/Tree.h"

struct DialogItem;

// The 50 event kinds; 50 is the reader's mark for a keyword naming no kind.
using EventKind = uint8_t;
enum : EventKind {
  Empty_EventKind = 0,
  Acquire_EventKind = 1,
  Series_EventKind = 2,
  Sweep_EventKind = 3,
  Amplifier_EventKind = 4,
  Comment_EventKind = 5,
  Beep_EventKind = 6,
  Break_EventKind = 7,
  ClearKey_EventKind = 8,
  DigFilter_EventKind = 9,
  SetOsci_EventKind = 10,
  File_EventKind = 11,
  Goto_EventKind = 12,
  GotoMark_EventKind = 13,
  If_EventKind = 14,
  Elsif_EventKind = 15,
  Else_EventKind = 16,
  LockIn_EventKind = 17,
  Command_EventKind = 18,
  Analysis_EventKind = 19,
  SetPgf_EventKind = 20,
  Photometry_EventKind = 21,
  Vistrel_EventKind = 22,
  Repeat_EventKind = 23,
  Serial_EventKind = 24,
  SetDAC_EventKind = 25,
  SetOneDig_EventKind = 26,
  SetAllDig_EventKind = 27,
  Solutions_EventKind = 28,
  SweepLabel_EventKind = 29,
  Value_EventKind = 30,
  Switch_EventKind = 31,
  TestPulse_EventKind = 32,
  Wait_EventKind = 33,
  WriteValue_EventKind = 34,
  EndIf_EventKind = 35,
  EndRepeat_EventKind = 36,
  TraceBuffer_EventKind = 37,
  Chain_EventKind = 38,
  Replay_EventKind = 39,
  Tipmira_EventKind = 40,
  Launch_EventKind = 41,
  Export_EventKind = 42,
  SqrVoltamm_EventKind = 43,
  OCP_EventKind = 44,
  CV_EventKind = 45,
  EIS_EventKind = 46,
  ThalesEIS_EventKind = 47,
  Thales_EventKind = 48,
  SolChanger_EventKind = 49,
  NoKind_EventKind = 50,
};
constexpr int32_t LastKind_EventKind = 49;

// Level 0. Packed: the record is 10 bytes.
#pragma pack(push, 1)
struct ProtocolRoot {
  int32_t mark;
  int32_t version;       // tree version when the root was made or read
  bool isLittleEndian;   // byte order of the host that made it
  bool modified;         // changed since last read or saved
};
#pragma pack(pop)
static_assert(sizeof(ProtocolRoot) == 10, "root record");

// Level 1.
struct ProtocolRecord {
  int32_t mark;
  char name[32];
  int32_t firstShownEvent;  // 0-based
  int32_t currentEvent;     // 0-based
  int32_t position;         // protocol button showing it, 0 for none
};
static_assert(sizeof(ProtocolRecord) == 48, "protocol record");

// Level 2.
struct ProtocolEvent {
  int32_t mark;
  int16_t level;       // nesting level
  EventKind kind;
  bool skip;           // switched off
  char kindName[32];   // always the name of kind
  double delay;        // seconds after the event before the next one
  uint8_t params[256]; // laid out by kind (the *Params structs)
};
static_assert(sizeof(ProtocolEvent) == 304, "event record");
static_assert(offsetof(ProtocolEvent, delay) == 40 && offsetof(ProtocolEvent, params) == 48,
              "event layout");

// A stored key: key-kind byte and character byte, both 0 for no key.
struct ProtKey {
  uint8_t kind;
  uint8_t character;
};

// Parameter areas of the flow-control kinds.
struct CommentParams {
  char text[80];
};
using BreakScope = uint8_t;  // 0 protocol, 1 repeat, 2 if
struct BreakParams {
  BreakScope breakScope;
};
struct GotoParams {  // GOTO and GOTO_MARK
  char markName[80];
};
struct ChainParams {
  char protocolName[80];
  bool returns;
};
using RepeatMode = uint8_t;  // 0 counted, 1 indefinite, 2 sweeps
struct RepeatParams {
  double period;
  double periodInc;
  double nextStart;  // run-time
  int32_t count;
  int32_t counter;   // run-time
  char owner[32];
  RepeatMode repeatMode;
};
using WaitMode = uint8_t;  // 0 abs, 1 rel, 2 Icon, 3 Key, 4 Alert
struct WaitParams {
  double time;
  char alertText[80];
  WaitMode waitMode;
  ProtKey key;
  bool anyKey;
};
using IfOperand = uint8_t;     // 0..18
using IfComparison = uint8_t;  // 0..7
struct IfParams {  // IF and ELSIF
  double value;
  double tolerance;
  char text[80];
  ProtKey key;
  IfComparison comparison;
  IfOperand operand1;
  IfOperand operand2;
  uint8_t index1;
  uint8_t index2;
  bool branchTaken;  // run-time
  char buttonText1[32];
  char buttonText2[32];
};
static_assert(sizeof(RepeatParams) <= 256 && sizeof(WaitParams) <= 256 && sizeof(IfParams) <= 256,
              "parameter areas fit");

// The parameter area of an event read as the struct of its kind.
template <typename T>
inline T& Params_ProtBase(ProtocolEvent* event) {
  static_assert(sizeof(T) <= sizeof(event->params) && alignof(T) <= 16);
  return *reinterpret_cast<T*>(event->params);
}

// The names of the 24 amplifier parameters, by index, as protocol text
// writes them.
extern const char* const AmplParamNames_ProtBase[24];

extern TreeHandle ProtocolTree_ProtBase;
extern ProtocolRoot* ProtocolRoot_ProtBase;
extern ProtocolRecord* Protocol_ProtBase;
extern ProtocolEvent* Event_ProtBase;
extern int32_t CurrentEvent_ProtBase;
extern int32_t FirstEvent_ProtBase;
extern int32_t LastEvent_ProtBase;
extern int32_t MaxEvents_ProtBase;
extern int32_t EventsInList_ProtBase;
extern DialogItem** ItemVector_ProtBase;
extern int32_t ActiveProtIndex_ProtBase;
extern int32_t ProtScrollOffset_ProtBase;
extern bool ReplayNewSelection_ProtBase;

void InitModule_ProtBase();
