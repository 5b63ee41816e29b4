/*
 * Runs a template scan, which visits the points of a loaded HPGL template in turn. At each point
 * it lifts the tip one tip diameter, moves over the point, lowers to it and runs a named protocol,
 * once per cycle. The work is split into short steps keyed by ScanParam_SECMScan.ScanFlag: each
 * step orders a move or starts a protocol and sets the next flag. On later calls,
 * DoScan_SECMTemplateScan polls until the motor stops or the protocol's end procedure clears
 * protocolStarted. DoStartScan_SECMTemplateScan must run first, since it takes mode 6's record and
 * recomputes each point's Z. The return to the start runs through flags 18 and 19.
 */
#include "secm/scan/SECMTemplateScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/IOBase.h"
#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMHPGL.h"
#include "secm/scan/SECMScan.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// The working record of the running template scan, refilled by TakeParameters.
TemplateScanParams ScanParam_SECMTemplateScan{};

namespace {
void NoDrawing() {}
}  // namespace
// Does nothing until replaced. It is called once each lowering move has been ordered.
DrawPositionProc_SECMTemplateScan DrawPosition_SECMTemplateScan = NoDrawing;

namespace {

TemplateScanParams& P() { return ScanParam_SECMTemplateScan; }
const HPGLPoint_SECMGlobal& Point(int32_t i) { return HPGLPosition_SECMGlobal[i]; }
// Any axis sign of 0 or above counts as +1.
double ZSign() { return HW_SECMGlobal.AxisSign[2] < 0 ? -1.0 : 1.0; }
bool Debug() { return DebugMode_SECMGlobal; }
void Line(const char* text) { WriteLine_TermIO(StrIn::C(text)); }
void DebugLine(const char* text) {
  if (Debug()) Line(text);
}
void DebugValues(const char* text, const double* values, int32_t n, const char* separator) {
  if (!Debug()) return;
  WriteString_TermIO(StrIn::C(text));
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) WriteString_TermIO(StrIn::C(separator));
    WriteRealFixed_TermIO(values[i], 10, 3);
  }
  WriteLn_TermIO();
}

// Template coordinates are scaled by 1e6 and added to the origin: x 0.002 with origin 500 gives
// 2500.
double TargetX(int32_t i) { return P().originXX + 1e6 * Point(i).x; }
double TargetY(int32_t i) { return P().originYY + 1e6 * Point(i).y; }

// The default motor speed; a reply without a number keeps the setting.
void SetDefaultSpeed() {
  const double accepted = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.DefaultSpeed);
  // The setting is replaced only when the read flag is set and the reply is finite.
  if (LastSpeedRead_SECMGlobal && std::isfinite(accepted)) SECMSettings_SECMGlobal.DefaultSpeed = accepted;
}

// The end procedure of each point's protocol. A protocol that ends after
// its scan stopped leaves no protocol waiting for that scan.
void NotifyEnd(int32_t) {
  // Clearing this flag is what lets WaitForProtocol move on to the next point.
  P().protocolStarted = false;
  if (ScanParam_SECMScan.ScanMode == 6 && ScanParam_SECMScan.ScanFlag != 0) State_StimBase.SECMScanDone = true;
}

// The points a pass visits: as the window counts them, but never more than
// the template holds.
int32_t PositionCount(int32_t shown) {
  // A template holding 40 points with 50 shown gives 40. A negative count gives 0.
  const int32_t stored = std::clamp<int32_t>(State_SECMHPGL.points, 0, kHPGLPoints_SECMGlobal);
  return std::clamp<int32_t>(shown, 0, stored);
}

void TakeParameters() {
  const ScanModeParams& m = ModeParams_SECMScan[6];
  TemplateScanParams& p = P();
  p.speed = m.speed;
  p.originXX = m.xxStart;
  p.originYY = m.yyStart;
  p.originZZ = m.zzStart;
  p.originFF = m.ffStart;
  p.positionCount = PositionCount(m.xSamples);
  p.slopeX = m.xSlope;
  p.slopeY = m.ySlope;
  p.hpglScale = SECMSettings_SECMGlobal.HPGLScale;
  p.minIncrement = SECMSettings_SECMGlobal.MinIncrement;
  // Cycles is always set to 1, so a second call to StartNewCycle stops the scan.
  p.cycles = 1;
  p.cycleCount = 0;
  std::memcpy(p.protocolName, m.protocolName, sizeof p.protocolName);
  // The last byte is zeroed after a copy of the full buffer, so the name always ends.
  p.protocolName[sizeof p.protocolName - 1] = 0;
  std::snprintf(p.templateFile, sizeof p.templateFile, "%s", HPGLFile_SECMScan.c_str());
}

bool HasProtocol() {
  ProtocolRecord* protocol = nullptr;
  // Succeeds only when the search reports success and also returns a record.
  return FindProtocolByName_ProtProcs(StrIn::C(P().protocolName), protocol, 0) && protocol != nullptr;
}

void StartNewXY();

void StartNewCycle() {
  TemplateScanParams& p = P();
  // Once all cycles are done, the scan stops instead of starting another pass.
  if (p.cycleCount >= p.cycles) {
    DoStopScan_SECMTemplateScan();
    return;
  }
  if (Storing_FileIO() && NewGroup_FileIO()) {
    FileTrees& t = CurrTree_TreeTools;
    // When storing starts a new group, the entry at the index equal to the pulsed root's entry
    // count is labelled with the template file's name.
    if (t.PulsedRoot != nullptr && Entries_Tree(t.PulsedRoot) > 0) {
      auto* group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot)));
      if (group != nullptr) ExtractNameFromPath_IOBase(StrIn::C(p.templateFile), group->GroupText);
    }
  }
  ++p.cycleCount;
  p.positionIndex = 0;
  SetDefaultSpeed();
  DebugLine("StartNewCycle: set default speed");
  StartNewXY();
}

// The lift: one tip diameter above the point along the Z axis.
void DrawBackElectrode() {
  TemplateScanParams& p = P();
  // With origin 1000, point z 0.0001 and tip diameter 0.00002, the lift goes to 1000 + 120 = 1120
  // when the Z sign is +1.
  p.drawbackZZ =
      p.originZZ + (Point(p.positionIndex).z + ZSign() * SECMSettings_SECMGlobal.tip_diameter) * 1e6;
  motor_lauf_SECMGlobal(6, p.drawbackZZ);
  DebugValues("DrawBackElectrode: move ZZ to ", &p.drawbackZZ, 1, "");
  DebugLine("DrawBackElectrode: -> set ScanFlag = 6");
  Wait_SECMGlobal(0.2);
  // The next DoScan call then waits for the lift to end.
  ScanParam_SECMScan.ScanFlag = 6;
}

void StartNewXY() {
  // While points remain, the next one is lifted to. After the last point, flag 5 idles polling and
  // a new cycle begins or the scan stops.
  if (P().positionIndex < P().positionCount) {
    DrawBackElectrode();
    return;
  }
  ScanParam_SECMScan.ScanFlag = 5;
  StartNewCycle();
}

void GotoNextPosition() {
  TemplateScanParams& p = P();
  const int32_t i = p.positionIndex;
  // Moves over the point at the lifted height, so the tip travels clear of the surface.
  const double target[3] = {TargetX(i), TargetY(i), p.drawbackZZ};
  motor_setPosition_SECMGlobal(target[0], target[1], target[2], p.originFF);
  DebugValues("GotoNextPosition_2: move to XX, YY, ZZ: ", target, 3, ", ");
  DebugLine("-> set ScanFlag = 7");
  Wait_SECMGlobal(0.2);
  ScanParam_SECMScan.ScanFlag = 7;
}

void MoveDownElectrode() {
  TemplateScanParams& p = P();
  const int32_t i = p.positionIndex;
  // Lowers to the point's own Z, which RecomputeZZPositions set from the slopes.
  const double target[3] = {TargetX(i), TargetY(i), p.originZZ + 1e6 * Point(i).z};
  motor_setPosition_SECMGlobal(target[0], target[1], target[2], p.originFF);
  if (Debug()) {
    Line("GotoNextPosition_MoveDownElectrode: move down ZZ ");
    for (double v : target) DebugValues("", &v, 1, "");
    Line("-> set ScanFlag = 2");
  }
  Wait_SECMGlobal(0.2);
  DrawPosition_SECMTemplateScan();
  ScanParam_SECMScan.ScanFlag = 2;
}

void DoScanXY() {
  TemplateScanParams& p = P();
  // Prints the reached position, then stores the scan record for this point before the protocol
  // starts.
  Update_SECM_State_SECMGlobal();
  WriteInt_TermIO(p.positionIndex + 1, 5);
  WriteString_TermIO(StrIn::C(": XX, YY, ZZ: "));
  WriteRealFixed_TermIO(motor_xxpos_SECMGlobal, 10, 3);
  WriteString_TermIO(StrIn::C(", "));
  WriteRealFixed_TermIO(motor_yypos_SECMGlobal, 10, 3);
  WriteString_TermIO(StrIn::C(",  "));
  WriteRealFixed_TermIO(motor_zzpos_SECMGlobal, 10, 3);
  WriteLn_TermIO();
  GetStoreParams_SECMScan();
  // Set before the protocol starts, so the next poll waits for it.
  ScanParam_SECMScan.ScanFlag = 4;
  bool started = false;
  if (HasProtocol()) {
    // A protocol that started the scan runs the point's protocol
    // meanwhile; the end notification makes it wait for the scan again.
    const bool waiting = State_StimBase.SECMScanDone;
    State_StimBase.SECMScanDone = false;
    p.protocolStarted = true;
    started = ExecuteChain_ProtRun(StrIn::C(p.protocolName), true, NotifyEnd);
    // A failed start restores the earlier waiting state, and the scan then stops.
    if (!started) {
      p.protocolStarted = false;
      State_StimBase.SECMScanDone = waiting;
    }
  }
  if (!started) {
    DoStopScan_SECMTemplateScan();
    return;
  }
  DebugLine("DoScanXY: execute protocol");
}

void WaitForScanPosition() {
  if (motor_IsMoving_SECMGlobal()) return;
  DebugLine("WaitForScanPosition: scan position reached -> set ScanFlag = 1");
  // Halts only after the motor reports it has stopped. Flag 1 then runs the point's protocol.
  motor_halt_SECMGlobal();
  ScanParam_SECMScan.ScanFlag = 1;
}

void WaitForProtocol() {
  if (P().protocolStarted) return;
  DebugLine("WaitForProtocol: Protocol is finished");
  // The index advances only after the protocol has ended.
  ++P().positionIndex;
  StartNewXY();
}

void WaitForDrawbackElectrode() {
  if (motor_IsMoving_SECMGlobal()) return;
  // Flag 5 idles polling while the next move is ordered.
  ScanParam_SECMScan.ScanFlag = 5;
  DebugLine("WaitForDrawbackElectrode: ZZ pos reached -> move to next pos");
  GotoNextPosition();
}

void WaitForNextPosition() {
  if (motor_IsMoving_SECMGlobal()) return;
  ScanParam_SECMScan.ScanFlag = 5;
  DebugLine("WaitForNextPosition_2: XX, YY, ZZ pos reached");
  MoveDownElectrode();
}

void GoBack_MovetoStart() {
  TemplateScanParams& p = P();
  // Returns over the origin at the lifted height before any lowering.
  const double target[3] = {p.originXX, p.originYY, p.drawbackZZ};
  motor_setPosition_SECMGlobal(target[0], target[1], target[2], p.originFF);
  DebugValues("GoBack_MovetoStart: move to XX, YY, ZZ: ", target, 3, ", ");
  DebugLine("-> set ScanFlag = 19");
  Wait_SECMGlobal(0.2);
  ScanParam_SECMScan.ScanFlag = 19;
}

void GoBack_WaitForDrawback() {
  if (motor_IsMoving_SECMGlobal()) return;
  DebugLine("GoBack_WaitForDrawback: ZZ pos reached -> move to initial start position");
  GoBack_MovetoStart();
}

void WaitForInitialStartPosition() {
  if (motor_IsMoving_SECMGlobal()) return;
  const TemplateScanParams& p = P();
  // The final move lowers to the origin's Z and reports the start as reached without waiting for
  // it.
  motor_setPosition_SECMGlobal(p.originXX, p.originYY, p.originZZ, p.originFF);
  DebugLine("WaitForInitialStartPosition: pos reached, move down electrode: ");
  InitialStartReached_SECMScan();
}

}  // namespace

void InitModule_SECMTemplateScan() {
  // Clears every field and sets the speed to 10.
  ScanParam_SECMTemplateScan = TemplateScanParams{};
  ScanParam_SECMTemplateScan.speed = 10.0;
}

bool RecomputeZZPositions_SECMTemplateScan() {
  // Rereads the window into record 6 before taking parameters, so the newest slopes are used.
  Template_Init_Parameters_SECMScan();
  TakeParameters();
  const TemplateScanParams& p = P();
  for (int32_t i = 0; i < p.positionCount; ++i) {
    HPGLPoint_SECMGlobal& q = HPGLPosition_SECMGlobal[i];
    // Overwrites each point's Z with the plane through the origin: x 0.001, y 0.002, slopes 0.1
    // and 0.05 give z 0.0002.
    q.z = q.x * p.slopeX + q.y * p.slopeY;
    // No move may go to a place that is no number.
    if (!std::isfinite(TargetX(i)) || !std::isfinite(TargetY(i)) || !std::isfinite(p.originZZ + 1e6 * q.z)) {
      OK_Alert(StrIn::C(("Template point " + std::to_string(i + 1) + " has no valid position.").c_str()));
      return false;
    }
  }
  return true;
}

bool DoStartScan_SECMTemplateScan() {
  TakeParameters();
  P().protocolStarted = false;
  // The protocol is checked before any point is recomputed. Either failure stops the scan and
  // returns false.
  if (!HasProtocol()) {
    OK_Alert(StrIn::C("Please specify a sequence to run"));
    DoStopScan_SECMTemplateScan();
    return false;
  }
  if (!RecomputeZZPositions_SECMTemplateScan()) {
    DoStopScan_SECMTemplateScan();
    return false;
  }
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal += Get_timer_SECMGlobal();
  Line("--> Template Scan started: ");
  StartNewCycle();
  // Reports the window's start flag rather than a fixed true.
  return Controls_SECMScan.start;
}

void DoScan_SECMTemplateScan() {
  // Flags 5 idle. Any flag without a case is only reported, and the scan goes on.
  switch (ScanParam_SECMScan.ScanFlag) {
    case 1: DoScanXY(); break;
    case 2: WaitForScanPosition(); break;
    case 4: WaitForProtocol(); break;
    case 5: break;
    case 6: WaitForDrawbackElectrode(); break;
    case 7: WaitForNextPosition(); break;
    case 18: GoBack_WaitForDrawback(); break;
    case 19: WaitForInitialStartPosition(); break;
    default:
      WriteString_TermIO(StrIn::C("Template Scan: unknown scan flag: "));
      WriteInt_TermIO(ScanParam_SECMScan.ScanFlag, 3);
      WriteLn_TermIO();
      break;
  }
}

void DoStopScan_SECMTemplateScan() {
  // Stops the scan first, then the protocol sequence.
  StopScan_SECMScan();
  StopSeq_ProtRun();
  Line("Template scan stopped ... ");
}

void DoGotoStart_SECMTemplateScan() {
  TemplateScanParams& p = P();
  SetDefaultSpeed();
  // Lifts one tip diameter above the origin, not above the last point. Flag 18 then leads through
  // the lift to flag 19 and the lowering at the start.
  p.drawbackZZ = p.originZZ + ZSign() * SECMSettings_SECMGlobal.tip_diameter * 1e6;
  motor_lauf_SECMGlobal(6, p.drawbackZZ);
  DebugLine("DoGotoStart: move up electrode by 1 electrode diameter");
  Wait_SECMGlobal(0.2);
  ScanParam_SECMScan.ScanFlag = 18;
}
