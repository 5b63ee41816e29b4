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
#include <cstring>

#include "core/Strings.h"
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
  uint8_t returns;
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
  // A byte an owner of the loop may keep a setting in (the impedance
  // calibration keeps the lock-in's phase range of before it).
  uint8_t spare;
};
using WaitMode = uint8_t;  // 0 abs, 1 rel, 2 Icon, 3 Key, 4 Alert
struct WaitParams {
  double time;
  char alertText[80];
  WaitMode waitMode;
  ProtKey key;
  uint8_t anyKey;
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
  uint8_t branchTaken;  // run-time
  char buttonText1[32];
  char buttonText2[32];
};
static_assert(sizeof(RepeatParams) <= 256 && sizeof(WaitParams) <= 256 && sizeof(IfParams) <= 256,
              "parameter areas fit");

// Parameter areas of the acquisition and stimulus kinds. Acquire changes
// four acquisition settings, each only when its given-flag is set.
#pragma pack(push, 1)
struct AcquireParams {
  double minWait;  // seconds: the new "MinWaitTime"
  double spare;
  uint8_t minWaitGiven;
  uint8_t spare2;
  uint8_t ioUpdateGiven;
  uint8_t ioUpdate;  // refresh the I/O Control window around sweeps
  uint8_t writeGiven;
  uint8_t write;     // the new "WriteEvents"
  uint8_t wipeGiven;
  uint8_t wipe;      // the new "WipeAtStart"
};
#pragma pack(pop)
static_assert(sizeof(AcquireParams) == 24, "Acquire area");

// Series and Sweep.
#pragma pack(push, 1)
struct SeriesParams {
  char sequence[32];
  char seriesLabel[32];
  char breakKeyText[80];  // key names separated by ","
  char comment[80];
  int32_t avgCount;
  uint8_t avgGiven;
  uint8_t adjust;
  ProtKey breakKeys[8];  // an empty slot has both bytes 0
};
#pragma pack(pop)
static_assert(sizeof(SeriesParams) == 246, "Series and Sweep area");

// SetPgf: the Value layout, of which it uses the number, the parameter,
// the protocol value and the operation (0..4 with the number, 5..9 the
// same with protocol value valueIndex).
#pragma pack(push, 1)
struct SetPgfParams {
  double value;
  double spare;
  char texts[128];
  uint8_t paramIndex;  // 0..9
  uint8_t valueIndex;  // 0..31
  uint8_t operation;
  uint8_t spare2[3];
};
#pragma pack(pop)
static_assert(sizeof(SetPgfParams) == 150, "SetPgf area");

// Parameter areas of the general kinds. Command, Serial and SweepLabel keep
// one text of 80 characters at the start.
struct CommandParams {
  char commandText[80];
};
struct SerialEventParams {
  char serialText[80];
};
struct SweepLabelParams {
  char label[80];
  uint8_t selected;  // label the selected sweep instead of the next one
};
struct SwitchParams {
  uint8_t window;  // window-switch target 0..31
};
struct WriteValueParams {
  char itemName[64];
  char prefix[64];  // "&1".."&4" at its start chooses a batch connection
  uint8_t asText;
  uint8_t lineFeed;
  uint8_t toNotebook;
  uint8_t toBatch;
  uint8_t toAudit;
  uint8_t toAlert;
};
static_assert(sizeof(WriteValueParams) == 134, "WriteValue area");

// 0..5 number (=, INC, DEC, MUL, DIV, MOD); 6 keep; 7..11 dialog item,
// 12..16 amplifier parameter, 17..21 protocol value, 22..26 analysis
// function (=, INC, DEC, MUL, DIV each); 27 equation; 28 input; 29 the
// batch value.
using ValueOperation = uint8_t;

// Value, and Replay, which uses the same layout and only the replay fields.
// Packed: the reals lie first and the area is 150 bytes.
#pragma pack(push, 1)
struct ValueParams {
  double operand;
  char operandText[64];  // item name, equation or input title
  char copyItem[64];
  uint8_t target;        // 0..9 User-1..10; 11..42 Value-1..32
  uint8_t operandIndex;
  ValueOperation operation;
  uint8_t copyMode;      // 0 none, 1 copy, 2 add, 3 multiply
  uint8_t replayLevel;   // 1 root .. 5 trace; others select nothing
  uint8_t replayWhich;   // 0..2 select, 3..5 replay: last, present, next
  uint8_t wipeOsci;
  uint8_t wipeAnalysis;
  uint8_t marked;
  uint8_t spare[5];
};
#pragma pack(pop)
static_assert(sizeof(ValueParams) == 150, "Value and Replay area");
using ReplayParams = ValueParams;

// Parameter areas of the display, analysis, replay, export and file kinds.
struct DigFilterParams {
  float filterValue[36];  // Hz per display slot: traces 1..32, buffers 1..4
  uint8_t filterGiven[36];
};
static_assert(sizeof(DigFilterParams) == 180, "DigFilter area");

// The byte switches: 0 unchanged, 1 on, 2 off.
struct SetOsciParams {
  int16_t traceSet[2];  // bit n: trace n+1; low word first
  uint8_t setTraces;
  uint8_t wipeOsci;
  uint8_t wipeAnalysis;
  uint8_t resetTimer;
  uint8_t overlaySweeps;
  uint8_t overlaySeries;
  uint8_t subtractZero;
  uint8_t subtractLeak;
  uint8_t showLeak;
  uint8_t showInfo;
};
static_assert(sizeof(SetOsciParams) == 14, "SetOsci area");

struct FileParams {
  char groupLabel[80];
  uint8_t newGroup;
  uint8_t newExperiment;
  uint8_t update;
  uint8_t status;
  uint8_t newFile;
  uint8_t close;
  uint8_t store;       // 0 unchanged, 1 on, 2 off
  uint8_t breakStore;  // 0 unchanged, 1 on, other values off
};
static_assert(sizeof(FileParams) == 88, "File area");

struct AnalysisParams {
  char methodName[80];
  uint16_t graphsWindow1;  // bit n: graph n+1
  uint16_t graphsWindow2;
  uint8_t setGraphs;
  uint8_t methodMode;  // 0 keep, 1 method, 2 specified, 3 auto, 4/5 by pool use
  uint8_t wipeGraphs;  // 1 all, n >= 2 graph n-1
  uint8_t spare;
};
static_assert(sizeof(AnalysisParams) == 88, "Analysis area");

#pragma pack(push, 1)
struct TraceBufferParams {
  double scaleFactor;
  double scaleOffset;
  char equation[128];
  uint8_t sourceTrace;      // 0..31 trace 1..32, 32..35 buffer 1..4
  uint8_t targetBuffer;     // 0..3
  uint8_t bufferOperation;  // 0 none, add, subtract, accumulate, deaccumulate
  uint8_t replaceTrace;     // 0 none, n: trace n
  uint8_t scaling;          // 0 none, 1 factor and offset, 2 equation
  uint8_t scaleBuffer;
  uint8_t clearBuffer;
  uint8_t showInOsci;
  uint8_t plotAnalysis;
  uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(TraceBufferParams) == 154, "TraceBuffer area");

struct LaunchParams {
  char application[80];
  char document[80];
  uint8_t spare[2];
};
static_assert(sizeof(LaunchParams) == 162, "Launch area");

struct ExportParams {
  char exportFile[80];
  char exportTarget[80];
  uint8_t full;
  uint8_t overwrite;
};
static_assert(sizeof(ExportParams) == 162, "Export area");

// Parameter areas of the DAC, digital-line and lock-in kinds.
// 0..3 constant (set, increase, multiply, modulo); 4 keep; 5..9 dialog
// item, 10..14 amplifier parameter, 15..19 protocol value, 20..24 analysis
// function (set, increase, decrease, multiply, divide each); 25 equation;
// 26 input; 27 the batch value.
using SetDacOperation = uint8_t;
#pragma pack(push, 1)
struct SetDacParams {
  double operand;        // volts, or scaled units
  char operandText[64];  // item name, equation or input title
  uint8_t dacChannel;
  uint8_t operandIndex;
  SetDacOperation operation;
  uint8_t scaled;
};
#pragma pack(pop)
static_assert(sizeof(SetDacParams) == 76, "SetDAC area");

// SetOneDig uses digLine and high, SetAllDig digPattern.
struct DigitalParams {
  uint16_t digPattern;  // bit n: user line n
  uint8_t digLine;
  uint8_t high;
};
static_assert(sizeof(DigitalParams) == 4, "digital areas");

#pragma pack(push, 1)
struct LockInEventParams {
  double cmRange;
  double gmRange;
  double gsRange;
  uint8_t setCmRange;
  uint8_t setGmRange;
  uint8_t setGsRange;
  uint8_t writeMode;  // 0 unchanged, 1 Write on, 2 off
};
#pragma pack(pop)
static_assert(sizeof(LockInEventParams) == 28, "LockIn area");

// The Amplifier kind: potentiostat items in this edition, patch-clamp items
// in editions 0 and 1.
#pragma pack(push, 1)
struct AmplifierParams {
  double holding;      // E-init / I-init, or Vh / Ih
  uint8_t autoRange;      // one current-range adjustment; C-fast
  uint8_t cSlow;
  uint8_t setHolding;
  uint8_t setMode;
  uint8_t amplSelect;  // 0 present, 1 amplIndex, 2 all probes
  uint8_t mode;        // 0 standby, 1 OCP, 2 potentiostatic, 3 galvanostatic
  uint8_t amplIndex;   // 0 disk, 1 ring channel
  uint8_t probeSelect; // 0 none, 1 probe, 2 position, 3 next position
  uint8_t probeIndex;
  uint8_t autoFilter;  // 0 unchanged, 1 on, 2 off
  uint8_t cSlowLeak;
  uint8_t setOCP;
  uint8_t tune;
};
#pragma pack(pop)
static_assert(sizeof(AmplifierParams) == 21, "Amplifier area");

// The parameter area of an event read as the struct of its kind.
template <typename T>
inline T& Params_ProtBase(ProtocolEvent* event) {
  static_assert(sizeof(T) <= sizeof(event->params) && alignof(T) <= 16);
  return *reinterpret_cast<T*>(event->params);
}

// A flag of an event as its byte holds it: a protocol file may have left
// any value there, of which every one but 0 is on (read as a bool, a byte
// other than 0 or 1 would be undefined).
inline bool On_ProtBase(const bool& flag) {
  uint8_t byte = 0;
  std::memcpy(&byte, &flag, 1);
  return byte != 0;
}

// The names of the 24 amplifier parameters, by index, as protocol text
// writes them.
extern const char* const AmplParamNames_ProtBase[24];

// Services of later layers that protocol text needs, as procedure
// variables those layers install. Until then: the window-switch targets
// this edition registers at start (22 names, "Control Window" first), and
// no assigned analysis pools.
// Appends the name of window-switch target n (0..31); nothing otherwise.
extern void (*AppendSwitchTarget_ProtBase)(int32_t n, StrOut s);
// The first target whose name equals name, letter case ignored; 0 if none.
extern int32_t (*SwitchTarget_ProtBase)(StrIn name);
// TRUE while the online analysis works with assigned method pools.
extern bool (*UseAssignedPool_ProtBase)();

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
