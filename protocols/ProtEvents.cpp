// The event half of ProtProcs: level tests and block searches, inserting
// events with their partners, the nesting rules, duplicating, deleting,
// moving and skipping events, and stepping the current event.
//
// A protocol's block structure lives only in the events' levels: the
// events after an IF or REPEAT up to its END are one level deeper; comments
// carry a level but take part in no level comparison.
#include <cstring>

#include "core/Decode.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogLoop.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "state/Setup.h"
#include "window/TermIO.h"

int32_t InsertAfterField_ProtProcs = 0;
int32_t InsertBeforeField_ProtProcs = 0;

namespace {

int32_t EventCount() { return Protocol_ProtBase ? Entries_Tree(Protocol_ProtBase) : 0; }

// Event i (0-based) of the current protocol, NIL outside.
ProtocolEvent* EventAt(int64_t i) {
  if (!Protocol_ProtBase || i < 0 || i >= EventCount()) return nullptr;
  return static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, int32_t(i + 1)));
}

bool IsComment(const ProtocolEvent* e) { return e->kind == Comment_EventKind; }

// Deletes the single event at position, nothing else.
void DeleteSingle(int32_t position) {
  void* record = EventAt(position);
  if (record) Delete_Tree(ProtocolTree_ProtBase, record);
}

int16_t NonNegative(int32_t level) { return int16_t(level < 0 ? 0 : level); }

// A Sweep before the insertion point at a level at most `level`, looking
// past deeper events, comments and whole loops met from their END.
bool PrecedingProtSweep_115(int32_t point, int32_t level) {
  int32_t i = point - 1;
  while (i >= 0) {
    ProtocolEvent* e = EventAt(i);
    if (!e) return false;
    if (IsComment(e) || e->level > level) {
      --i;
      continue;
    }
    if (e->kind == Sweep_EventKind) return true;
    if (e->kind == EndRepeat_EventKind) {
      const int32_t endLevel = e->level;
      int32_t j = i - 1;
      for (; j >= 0; --j) {
        ProtocolEvent* r = EventAt(j);
        if (!IsComment(r) && r->level < endLevel) break;
      }
      i = j;
      continue;
    }
    --i;
  }
  return false;
}

// A Sweep after the insertion point at a level at most `level`, looking
// past deeper events, comments and what follows a REPEAT up to the first
// event below the REPEAT's own level.
bool FollowingProtSweep_116(int32_t point, int32_t level) {
  const int32_t n = EventCount();
  int32_t i = point;
  while (i < n) {
    ProtocolEvent* e = EventAt(i);
    if (IsComment(e) || e->level > level) {
      ++i;
      continue;
    }
    if (e->kind == Sweep_EventKind) return true;
    if (e->kind == Repeat_EventKind) {
      const int32_t repeatLevel = e->level;
      int32_t j = i + 1;
      for (; j < n; ++j) {
        ProtocolEvent* r = EventAt(j);
        if (!IsComment(r) && r->level < repeatLevel) break;
      }
      i = j;
      continue;
    }
    ++i;
  }
  return false;
}

bool IfBranchAllowed(EventKind kind, bool after, ProtocolEvent* current) {
  const int32_t n = current->level + (current->kind == If_EventKind ? 1 : 0);
  const int32_t point = CurrentEvent_ProtBase + (after ? 1 : 0);
  bool sweep = false;
  const char* refusal = nullptr;
  int32_t pos = point;
  if (!FindPreviousEvent_ProtProcs(pos, n, If_EventKind, true, false, false, sweep)) {
    refusal = "No \"IF\" found before";
  }
  if (!refusal) {
    pos = point - 1;
    if (!FindNextEvent_ProtProcs(pos, n, EndIf_EventKind, true, false)) refusal = "No \"END_IF\" found after";
  }
  if (!refusal) {
    pos = point;
    if (FindPreviousEvent_ProtProcs(pos, n, EndIf_EventKind, true, false, false, sweep)) {
      refusal = "No \"END_IF\" allowed before";
    }
  }
  if (!refusal) {
    pos = point;
    if (FindPreviousEvent_ProtProcs(pos, n, Else_EventKind, true, false, false, sweep)) {
      refusal = "No \"ELSE\" allowed before";
    }
  }
  if (!refusal) {
    pos = point - 1;
    if (FindNextEvent_ProtProcs(pos, n, Else_EventKind, true, false)) refusal = "No \"ELSE\" allowed after";
  }
  if (!refusal && kind == Else_EventKind) {
    pos = point - 1;
    if (FindNextEvent_ProtProcs(pos, n, Elsif_EventKind, true, false)) refusal = "No \"ELSIF\" allowed after";
  }
  if (!refusal) return true;
  char message[96];
  Assign_Strings(message, StrIn::C(refusal));
  Concat_Strings(message, kind == Elsif_EventKind ? StrIn(" \"ELSIF\".") : StrIn(" \"ELSE\"."));
  WriteAlertLine_TermIO(message);
  return false;
}

bool AcquisitionAllowed(EventKind kind, bool after, ProtocolEvent* current) {
  const int32_t level = current->level;
  const int32_t point = CurrentEvent_ProtBase + (after ? 1 : 0);
  ProtocolEvent* before = EventAt(point - 1);
  const int32_t followingLevel =
      level + (before && (before->kind == If_EventKind || before->kind == Repeat_EventKind) ? 1 : 0);
  if (!PrecedingProtSweep_115(point, level) && !FollowingProtSweep_116(point, followingLevel)) return true;
  WriteAlertLine_TermIO(kind == Series_EventKind
                            ? StrIn("\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop.")
                            : StrIn("\"Acquire Each Sweep\" cannot be nested."));
  return false;
}

void InsertFrom(int32_t& field, bool after) {
  if (SelectionMode_ProtHooks() == 1) return;
  const EventKind kind = SelectionToEvent_ProtHooks(field);
  if (kind >= 1 && kind <= LastKind_EventKind && InsertionAllowed_ProtProcs(kind, after)) {
    int32_t number = 0;
    bool wasEmpty = false;
    if (InsertItem_ProtProcs(kind, after, number, wasEmpty)) UpdateEvents_ProtHooks(true);
  }
  field = 0;
}

}  // namespace

// ---- level tests and searches ----------------------------------------------------------

bool IsLowerLevel_ProtProcs(const ProtocolEvent* event, int32_t level) {
  return event && !IsComment(event) && event->level < level;
}
bool IsLowerOrEqualLevel_ProtProcs(const ProtocolEvent* event, int32_t level) {
  return event && !IsComment(event) && event->level <= level;
}
bool IsEqualLevel_ProtProcs(const ProtocolEvent* event, int32_t level) {
  return event && !IsComment(event) && event->level == level;
}
bool IsNotEqualLevel_ProtProcs(const ProtocolEvent* event, int32_t level) {
  return event && !IsComment(event) && event->level != level;
}

ProtocolEvent* FindPreviousEvent_ProtProcs(int32_t& position, int32_t level, EventKind kind,
                                           bool withSkipped, bool anyLevel, bool acrossBlocks,
                                           bool& sweepBetween) {
  sweepBetween = false;
  const int32_t reference =
      level > 0 && (kind == Repeat_EventKind || kind == If_EventKind) ? level - 1 : level;
  int32_t nesting = 0;
  while (position > 0) {
    --position;
    ProtocolEvent* e = EventAt(position);
    if (!e) return nullptr;
    if (!withSkipped && On_ProtBase(e->skip)) continue;
    if (IsLowerLevel_ProtProcs(e, reference) && !anyLevel && !acrossBlocks) return nullptr;
    if (!IsLowerOrEqualLevel_ProtProcs(e, reference) && !anyLevel) {
      if (e->kind == Sweep_EventKind && e->level == level) sweepBetween = true;
      continue;
    }
    if (nesting > 0) {
      if (e->kind == Repeat_EventKind) {
        --nesting;
      } else if (e->kind == EndRepeat_EventKind) {
        ++nesting;
      }
      continue;
    }
    if (e->kind == kind) return e;
    if (acrossBlocks && e->kind == EndRepeat_EventKind) ++nesting;
  }
  return nullptr;
}

ProtocolEvent* FindNextEvent_ProtProcs(int32_t& position, int32_t level, EventKind kind,
                                       bool withSkipped, bool anyLevel) {
  if (position < -1) return nullptr;
  for (;;) {
    ++position;
    ProtocolEvent* e = EventAt(position);
    if (!e) return nullptr;
    if (!withSkipped && On_ProtBase(e->skip)) continue;
    if (IsLowerLevel_ProtProcs(e, level)) return nullptr;
    if ((IsEqualLevel_ProtProcs(e, level) || anyLevel) && e->kind == kind) return e;
  }
}

// ---- allocation and deletion ----------------------------------------------------------

bool AllocateSingleEvent_ProtProcs(EventKind kind, int32_t position, int32_t& count) {
  if (!Protocol_ProtBase || kind > LastKind_EventKind || position < 0 || position > EventCount()) {
    return false;
  }
  auto* event = static_cast<ProtocolEvent*>(Insert_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, position + 1));
  if (!event) return false;
  int32_t level = 0;
  if (ProtocolEvent* before = EventAt(position - 1)) {
    level = before->level;
    if (before->kind == If_EventKind || before->kind == Repeat_EventKind) {
      ++level;
    } else if (before->kind == EndIf_EventKind || before->kind == EndRepeat_EventKind) {
      --level;
    }
  }
  if (!FillDefaultEvent_ProtProcs(event, kind, NonNegative(level))) {
    void* record = event;
    Delete_Tree(ProtocolTree_ProtBase, record);
    return false;
  }
  ++count;
  return true;
}

bool AllocateEvent_ProtProcs(EventKind kind, int32_t position, int32_t& count) {
  count = 0;
  if (position < 0) return false;
  bool madeProtocol = false;
  if (!Protocol_ProtBase) {
    if (!AllocateProtocol_ProtProcs()) return false;
    madeProtocol = true;
    char name[32] = "Prot-";
    Integer_Decode(Entries_Tree(ProtocolRoot_ProtBase), name, 0);
    Assign_Strings(Protocol_ProtBase->name, name);
    if (!EditString_Alert("Name of new Protocol:", name)) return false;
    Assign_Strings(Protocol_ProtBase->name, name);
  }
  if (!AllocateSingleEvent_ProtProcs(kind, position, count)) return false;
  bool ok = true;
  switch (kind) {
    case Sweep_EventKind: {
      EventAt(position)->level += 1;
      if (!AllocateSingleEvent_ProtProcs(Repeat_EventKind, position, count)) {
        DeleteSingle(position);
        ok = false;
      } else if (!AllocateSingleEvent_ProtProcs(EndRepeat_EventKind, position + 2, count)) {
        DeleteSingle(position);
        DeleteSingle(position);
        ok = false;
      } else {
        ProtocolEvent* repeat = EventAt(position);
        FillDefaultEvent_ProtProcs(repeat, Repeat_EventKind, repeat->level);
        Params_ProtBase<RepeatParams>(repeat).repeatMode = 2;
      }
      break;
    }
    case Repeat_EventKind:
    case If_EventKind: {
      const EventKind end = kind == If_EventKind ? EndIf_EventKind : EndRepeat_EventKind;
      if (!AllocateSingleEvent_ProtProcs(end, position + 1, count)) {
        DeleteSingle(position);
        ok = false;
      }
      break;
    }
    default:
      break;
  }
  if (!ok) count = 0;
  GetMaxEvents_ProtProcs();
  if (madeProtocol) SetProtocolPool_ProtProcs(true);
  return ok;
}

void DoDeallocateEvent_117(int32_t position, int32_t& count) {
  ProtocolEvent* event = EventAt(position);
  if (!event) return;
  const bool block = event->kind == If_EventKind || event->kind == Repeat_EventKind;
  const int32_t level = event->level;
  DeleteSingle(position);
  ++count;
  if (!block) return;
  // Its block: every following event that is deeper, and comments at any
  // level, so nested blocks go whole.
  while (ProtocolEvent* next = EventAt(position)) {
    if (!IsComment(next) && next->level <= level) break;
    DeleteSingle(position);
    ++count;
  }
}

void DeallocateEvent_118(int32_t position, int32_t& count) {
  count = 0;
  DoDeallocateEvent_117(position, count);
  GetMaxEvents_ProtProcs();
}

// ---- inserting ------------------------------------------------------------------------------

bool InsertItem_ProtProcs(EventKind kind, bool after, int32_t& number, bool& wasEmpty) {
  wasEmpty = true;
  int32_t position = 0;
  ProtocolEvent* first = EventAt(0);
  if (first && first->kind != Empty_EventKind) {
    wasEmpty = false;
    position = CurrentEvent_ProtBase + (after ? 1 : 0);
  } else {
    CurrentEvent_ProtBase = 0;
    LastEvent_ProtBase = 0;
  }
  int32_t count = 0;
  bool ok = AllocateEvent_ProtProcs(kind, position, count);
  if (ok) {
    if (after && !wasEmpty) ++CurrentEvent_ProtBase;
  } else {
    WriteAlertLine_TermIO("Error creating new event.");
  }
  number = position + 1;
  if (ok && (kind == EIS_EventKind || kind == CV_EventKind)) {
    if (InsertRepeatLoop_121(CurrentEvent_ProtBase, kind == EIS_EventKind ? StrIn("EIS") : StrIn("CV"))) {
      ++CurrentEvent_ProtBase;
    } else {
      ok = false;
    }
  }
  return ok;
}

bool InsertRepeatLoop_121(int32_t position, StrIn owner) {
  ProtocolEvent* target = EventAt(position);
  if (!target) {
    WriteAlertLine_TermIO("Error finding target event.");
    return false;
  }
  int32_t count = 0;
  if (!AllocateSingleEvent_ProtProcs(Repeat_EventKind, position, count)) {
    WriteAlertLine_TermIO("Error allocating preceding REPEAT event.");
    return false;
  }
  ProtocolEvent* repeat = EventAt(position);
  if (!repeat || repeat->kind != Repeat_EventKind) {
    WriteAlertLine_TermIO("Error finding preceding REPEAT event.");
    return false;
  }
  target->level += 1;
  if (!AllocateSingleEvent_ProtProcs(EndRepeat_EventKind, position + 2, count)) {
    WriteAlertLine_TermIO("Error allocating trailing END event.");
    return false;
  }
  ProtocolEvent* end = EventAt(position + 2);
  if (!end || end->kind != EndRepeat_EventKind) {
    WriteAlertLine_TermIO("Error finding trailing END event.");
    return false;
  }
  RepeatParams& p = Params_ProtBase<RepeatParams>(repeat);
  p.count = 1;
  p.repeatMode = 0;
  p.counter = 1;
  p.nextStart = 0.0;
  Assign_Strings(p.owner, owner);
  GetMaxEvents_ProtProcs();
  return true;
}

bool InsertionAllowed_ProtProcs(EventKind kind, bool after) {
  if (SelectionMode_ProtHooks() == 1) return false;
  ProtocolEvent* current = EventAt(CurrentEvent_ProtBase);
  if (!current) return true;
  if (kind == Empty_EventKind) return false;
  switch (kind) {
    case Elsif_EventKind:
    case Else_EventKind:
      return IfBranchAllowed(kind, after, current);
    case Series_EventKind:
    case Sweep_EventKind:
      return AcquisitionAllowed(kind, after, current);
    default:
      return true;
  }
}

void DoAppend_ProtProcs() { InsertFrom(InsertAfterField_ProtProcs, true); }
void DoInsertBefore_ProtProcs() { InsertFrom(InsertBeforeField_ProtProcs, false); }

// ---- duplicating, deleting, moving, skipping ----------------------------------------

void DoDuplEvent_ProtProcs() {
  ProtocolEvent* event = EventAt(CurrentEvent_ProtBase);
  if (!event) return;
  const EventKind kind = event->kind;
  if (kind == Empty_EventKind || kind > LastKind_EventKind) return;
  switch (kind) {
    case Sweep_EventKind:
      OK_Alert("\"Acquire Each Sweep\" event cannot be duplicated.");
      return;
    case If_EventKind:
    case Else_EventKind:
    case Repeat_EventKind:
    case EndIf_EventKind:
    case EndRepeat_EventKind:
      OK_Alert("These events cannot be duplicated: IF, ELSE, REPEAT, END.");
      return;
    case EIS_EventKind:
      OK_Alert("\"Impedance Spectroscopy\" event cannot be duplicated.");
      return;
    default:
      break;
  }
  const ProtocolEvent original = *event;
  int32_t number = 0;
  bool wasEmpty = false;
  if (!InsertItem_ProtProcs(kind, true, number, wasEmpty) || wasEmpty) return;
  ProtocolEvent* copy = EventAt(CurrentEvent_ProtBase);
  if (!copy) return;
  // The copy keeps the level its insertion gave it: the same as the
  // original's, except for a CV event, which sits inside its own new loop.
  copy->skip = original.skip;
  std::memcpy(copy->kindName, original.kindName, sizeof copy->kindName);
  copy->delay = original.delay;
  std::memcpy(copy->params, original.params, sizeof copy->params);
  UpdateEvents_ProtHooks(true);
}

void DoDeleteEvent_ProtProcs() {
  ProtocolEvent* event = EventAt(CurrentEvent_ProtBase);
  if (!event) return;
  if (event->kind == EndIf_EventKind || event->kind == EndRepeat_EventKind) {
    WriteAlertLine_TermIO("\"END\" events cannot be deleted.");
    return;
  }
  if (event->kind == Sweep_EventKind) {
    WriteAlertLine_TermIO("\"Acquire Each Sweep\" events cannot be deleted.");
    return;
  }
  if (event->kind == Empty_EventKind && EventCount() == 1) return;
  int32_t count = 0;
  DeallocateEvent_118(CurrentEvent_ProtBase, count);
  UpdateEvents_ProtHooks(true);
}

void DoMoveEvent_ProtProcs() {
  ProtocolEvent* event = EventAt(CurrentEvent_ProtBase);
  if (!event) return;
  switch (event->kind) {
    case If_EventKind:
      OK_Alert("\"If\"-events cannot be moved.");
      return;
    case Elsif_EventKind:
      OK_Alert("\"Elsif\"-events cannot be moved.");
      return;
    case Else_EventKind:
      OK_Alert("\"Else\"-events cannot be moved.");
      return;
    case Repeat_EventKind:
      OK_Alert("\"Repeat\"-events cannot be moved.");
      return;
    case EndIf_EventKind:
      OK_Alert("\"IfEnd\"-events cannot be moved.");
      return;
    case EndRepeat_EventKind:
      OK_Alert("\"RepeatEnd\"-events cannot be moved.");
      return;
    default:
      break;
  }
  const int32_t n = EventCount();
  const int32_t b = CurrentEvent_ProtBase + 1;
  int32_t t = Number_Alert("Position to which to move:", b);
  if (t > n) t = n + 1;
  if (t < 1 || t == b || (b == n && t >= n)) return;
  if (event->kind == Sweep_EventKind) {
    // The END_REPEAT of the Sweep's own loop stands on the Sweep's level:
    // passing it leaves the loop as much as passing an outer one.
    if (t > b) {
      for (int32_t i = b + 1; i <= t && i <= n; ++i) {
        ProtocolEvent* e = EventAt(i - 1);
        if (e->kind == EndRepeat_EventKind && e->level <= event->level) {
          OK_Alert("\"Sweep\"-Event cannot be moved out of its REPEAT loop.");
          return;
        }
      }
    } else {
      for (int32_t i = b - 1; i >= t; --i) {
        ProtocolEvent* e = EventAt(i - 1);
        if (e->kind == Repeat_EventKind && e->level < event->level) {
          OK_Alert("\"Sweep\"-events cannot be moved out of its REPEAT loop.");
          return;
        }
      }
    }
  }
  const int32_t slot = t == n + 1 ? n + 1 : (t > b ? t + 1 : t);
  auto* moved = static_cast<ProtocolEvent*>(Insert_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, slot));
  if (!moved) {
    WriteAlertLine_TermIO("Error creating new event.");
    return;
  }
  *moved = *event;
  void* old = event;
  Delete_Tree(ProtocolTree_ProtBase, old);
  const int32_t index = GetEntry_Tree(moved) - 1;
  int32_t level = 0;
  for (int32_t i = index - 1; i >= 0; --i) {
    ProtocolEvent* p = EventAt(i);
    if (p->kind == Comment_EventKind || p->kind == GotoMark_EventKind) continue;
    level = p->level;
    if (p->kind == If_EventKind || p->kind == Repeat_EventKind) {
      ++level;
    } else if (p->kind == EndIf_EventKind || p->kind == EndRepeat_EventKind) {
      --level;
    }
    break;
  }
  moved->level = NonNegative(level);
  Event_ProtBase = moved;
  CurrentEvent_ProtBase = index;
  GetMaxEvents_ProtProcs();
  UpdateEvents_ProtHooks(true);
}

void DoSkip_ProtProcs() {
  ProtocolEvent* event = EventAt(CurrentEvent_ProtBase);
  if (!event) return;
  if (event->kind == Sweep_EventKind) {
    event->skip = false;
    UpdateEvents_ProtHooks(true);
    return;
  }
  const bool opener = event->kind == If_EventKind || event->kind == Repeat_EventKind;
  const bool branch = event->kind == Elsif_EventKind || event->kind == Else_EventKind;
  if (!opener && !branch) return;
  // The enclosing level L: the opener's own, a branch's minus one.
  const int32_t level = opener ? event->level : event->level - 1;
  const int32_t n = EventCount();
  for (int32_t i = CurrentEvent_ProtBase + 1; i < n; ++i) {
    ProtocolEvent* e = EventAt(i);
    if (IsComment(e)) continue;
    if (e->level <= level) break;
    if (branch && e->level == level + 1 &&
        (e->kind == Elsif_EventKind || e->kind == Else_EventKind || e->kind == EndIf_EventKind)) {
      break;
    }
    e->skip = On_ProtBase(event->skip);
  }
  UpdateEvents_ProtHooks(true);
}

// ---- stepping ---------------------------------------------------------------------------------

void RepeatScroll_122(const char* item, int32_t start, int32_t step) {
  const double rate = Settings_Setup.ScrollRate > 0.0 ? Settings_Setup.ScrollRate : 0.1;
  for (;;) {
    const RealTimeSeconds noted = GetTime_RealTime();
    DoScroll_ProtProcs(start + step);
    // Go on from where the clamp left it: a held button stops at the end.
    start = CurrentEvent_ProtBase;
    InvertItem_ProtHooks(item);
    bool released = false;
    for (;;) {
      Poll_ModDialogLoop();
      if (!ButtonDown_ProtHooks()) {
        released = true;
        break;
      }
      if (Passed_ClockGuard(GetTime_RealTime(), noted, rate)) break;
    }
    if (released) break;
  }
  RedrawItem_ProtHooks(item);
}

void DoUp_ProtProcs() { RepeatScroll_122("Up", CurrentEvent_ProtBase, 1); }
void DoDown_ProtProcs() { RepeatScroll_122("Down", CurrentEvent_ProtBase, -1); }
void DoUpPage_ProtProcs() { DoScroll_ProtProcs(CurrentEvent_ProtBase + EventsInList_ProtBase - 1); }
void DoDownPage_ProtProcs() { DoScroll_ProtProcs(CurrentEvent_ProtBase - EventsInList_ProtBase + 1); }
void DoHome_ProtProcs() { DoScroll_ProtProcs(0); }
void DoEnd_ProtProcs() { DoScroll_ProtProcs(LastEvent_ProtBase); }
