/*
 * Helpers the editor's item procedures share: a one-time module start, the arithmetic of a
 * scrolling row of pool buttons, trimming blanks from a typed name, and name lookups over the
 * children of PgfPoolRoot_PgfBase. CheckScrollOffset_PgfProcs keeps the sequence row's page
 * (SeqScrollOffset_PgfBase) and button (ActiveSeqIndex_PgfBase) in step with a pool entry, and it
 * resets the channel row's globals when the button changes. The file also decodes a stored
 * increment mode and gives the leave-editor verdict.
 */
#include "pgf_editor/PgfProcs.h"

#include <algorithm>

#include "core/Tree.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "state/StimBase.h"

namespace {
bool initialized = false;
}

void InitModule_PgfProcs() {
  // Later calls return at once, so the string module is started only once.
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
}

void DoScroll_PgfProcs(int32_t& active, int32_t& offset, int32_t entries, int32_t buttons,
                       int32_t page, bool spare, int32_t mode) {
  // 64-bit sums: a button index may come in as the largest integer (the
  // "no such entry" request of the new-entry path).
  int64_t k = int64_t(active) + offset;
  int64_t off = offset;
  const int64_t n = entries < 1 ? 1 : entries;
  const int64_t b = buttons < 1 ? 1 : buttons;
  // A page never moves by more than the entry count, so one page covers at most the whole list.
  const int64_t c = std::min<int64_t>(page, n);
  switch (mode) {
    case 0:
      off -= c;
      break;
    case 1:
      off += c;
      break;
    case 2:
      off = 0;
      k = 1;
      break;
    case 3:
      off = n;
      k = n;
      break;
    default:
      break;
  }
  // With offset 2, a page back of 3 gives -1, which becomes 0 and keeps the same entry current;
  // going two or more before the start jumps to entry 1.
  if (off < -1) {
    off = 0;
    k = 1;
  } else if (off == -1) {
    off = 0;
  } else {
    // Example: with 10 entries and 6 buttons the limit is 4, or 5 with spare, so one empty button
    // follows entry 10. With fewer entries than buttons the offset is 0.
    const int64_t limit = spare ? n - std::min(n, b - 1) : n - b;
    if (limit <= 0 || limit < off) off = std::max<int64_t>(limit, 0);
  }
  offset = int32_t(off);
  // Example: active 3 and offset 4 give entry 7. A page forward of 6 over 10 entries with spare
  // caps the offset at 5, so active becomes 2.
  active = int32_t(std::clamp<int64_t>(k - off, 1, b));
}

void TrimName_PgfProcs(StrOut name) {
  int32_t length = Length_Strings(name);
  int32_t first = 0;
  while (first < length && name.s[first] == ' ') ++first;
  int32_t last = length;
  while (last > first && name.s[last - 1] == ' ') --last;
  int32_t count = last - first;
  for (int32_t i = 0; i < count; ++i) name.s[i] = name.s[first + i];
  // The zero is written only when index count is inside the buffer, so a name that fills the
  // buffer stays unterminated.
  if (count <= name.high) name.s[count] = 0;
}

Stimulation* FindSequence_PgfProcs(StrIn name) {
  if (!PgfPoolRoot_PgfBase) return nullptr;
  const int32_t n = Entries_Tree(PgfPoolRoot_PgfBase);
  for (int32_t i = 1; i <= n; ++i) {
    auto* s = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, i));
    if (s && Equal_Strings(s->EntryName, name)) return s;
  }
  return nullptr;
}

Stimulation* DoFindSequence(StrIn name, Stimulation* except) {
  if (!PgfPoolRoot_PgfBase) return nullptr;
  const int32_t n = Entries_Tree(PgfPoolRoot_PgfBase);
  for (int32_t i = 1; i <= n; ++i) {
    auto* s = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, i));
    if (s && s != except && Equal_Strings(s->EntryName, name)) return s;
  }
  return nullptr;
}

void CheckScrollOffset_PgfProcs(int32_t n) {
  if (n < 1) return;
  const int32_t before = ActiveSeqIndex_PgfBase;
  // The page is moved only when n is off the six visible buttons. Example: n 8 with offset 0 gives
  // offset 6 and button 2.
  if (n <= SeqScrollOffset_PgfBase || n > SeqScrollOffset_PgfBase + 6) SeqScrollOffset_PgfBase = (n - 1) / 6 * 6;
  ActiveSeqIndex_PgfBase = n - SeqScrollOffset_PgfBase;
  // A different button means a different sequence, so the channel row starts again at its first
  // channel.
  if (ActiveSeqIndex_PgfBase != before) {
    ActiveChnIndex_PgfBase = 1;
    ChnScrollOffset_PgfBase = 0;
  }
}

void IncModeToChar_PgfProcs(uint8_t mode, uint8_t& direction, uint16_t& factors) {
  // Modes 5 to 9 repeat directions 0 to 4 with the factor mark set. For example, mode 7 gives
  // direction 2 and factors 2.
  if (mode <= 4) {
    direction = mode;
    factors = 1;
  } else if (mode <= 9) {
    direction = uint8_t(mode - 5);
    factors = 2;
  } else if (mode == 10) {
    direction = 5;
    factors = 1;
  } else if (mode == 11) {
    direction = 5;
    factors = 2;
  } else {
    direction = 0;
    factors = 1;
  }
}

bool AllowToSwitch_PgfProcs() {
  // The replay view, control states above 4 and a closed dialog need no check. Otherwise the
  // verdict comes from SequenceWithoutErrors.
  if (State_StimBase.ShowingReplaySeq || State_StimBase.ControlStatus > 4 || !Dialog_PgfDialog.active) return true;
  char message[256] = "";
  return SequenceWithoutErrors(message);
}
