/*
 * Reads and edits the per-slot DrawKind words and the trace-buffer scaling ties held in
 * Settings_Setup. Each single-slot edit first checks the slot with ValidSlot and then replaces
 * only its own bit field, leaving the other bits of the word as they were. The Extend buttons
 * spread slot 1's field to later slots through CopyBits. RepaintSettings_TraceProperty first
 * copies tied Y scaling into the buffer slots, then patches slots that are shown with nothing to
 * draw, and finally publishes the first shown slot to State_StimBase.
 */
#include "datafile/TraceProperty.h"

#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Slot of trace buffer 0; buffer i lives in slot 33 + i.
constexpr int32_t kBufferSlot = 33;

bool ValidSlot(int32_t slot) { return slot >= 1 && slot <= kLastSlot_TraceProperty; }

// Replaces only the masked bits of slot `to` with those of slot `from`; the slots are not checked,
// so callers pass 1..36.
void CopyBits(int32_t from, int32_t to, uint16_t mask) {
  uint16_t& w = Settings_Setup.DrawKind[to];
  w = static_cast<uint16_t>((w & ~mask) | (Settings_Setup.DrawKind[from] & mask));
}

}  // namespace

// The static flag makes repeat calls return at once, so the modules this one reads are set up only
// once.
void InitModule_TraceProperty() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Setup();
  InitModule_StimBase();
}

int32_t ShownTraces_TraceProperty() {
  const int32_t n = Settings_Setup.ShownTraces;
  // Clamps to 1..32, e.g. 0 gives 1 and 40 gives 32.
  return n < 1 ? 1 : n > 32 ? 32 : n;
}

int32_t TBufferCorrIndex_TraceProperty(int32_t slot) {
  if (slot < 0 || slot > kLastSlot_TraceProperty) return 0;
  return (Settings_Setup.DrawKind[slot] >> TBufferShift_TraceProperty) & 7;
}

void SyncTBufScale_TraceProperty() {
  ProgramSettings& s = Settings_Setup;
  const int32_t shown = ShownTraces_TraceProperty();
  for (int32_t i = 0; i < kTraceBuffers_Setup; ++i) {
    const int32_t j = s.TBufScale[i];
    // Example: with 4 shown traces, TBufScale 2 copies slot 2's scaling into the buffer's slot,
    // while 0 or 5 leaves the buffer's own values.
    if (j < 1 || j > shown) continue;  // own scaling
    const int32_t b = kBufferSlot + i;
    s.FixedYmin[b] = s.FixedYmin[j];
    s.FixedYmax[b] = s.FixedYmax[j];
    s.DispGain[b] = s.DispGain[j];
    s.DispOffset[b] = s.DispOffset[j];
    s.AutoGain[b] = s.AutoGain[j];
    s.AutoOffset[b] = s.AutoOffset[j];
  }
}

void SetFlag_TraceProperty(int32_t slot, uint16_t bit, bool on) {
  if (!ValidSlot(slot)) return;
  uint16_t& w = Settings_Setup.DrawKind[slot];
  w = static_cast<uint16_t>(on ? (w | bit) : (w & ~bit));
}

void SetMarker_TraceProperty(int32_t slot, int32_t entry) {
  if (!ValidSlot(slot)) return;
  uint16_t& w = Settings_Setup.DrawKind[slot];
  w = static_cast<uint16_t>(w & ~MarkerBits_TraceProperty);
  // Entry 1 sets bit 4 and entry 6 sets bit 9, so any other entry, 0 included, leaves the slot
  // with no marker.
  if (entry >= 1 && entry <= 6) w = static_cast<uint16_t>(w | (1u << (3 + entry)));
}

int32_t GetMarker_TraceProperty(int32_t slot) {
  if (!ValidSlot(slot)) return 0;
  const uint16_t w = Settings_Setup.DrawKind[slot];
  for (int32_t m = 1; m <= 6; ++m)
    if (w & (1u << (3 + m))) return m;
  return 0;
}

void SetTBuffer_TraceProperty(int32_t slot, int32_t entry) {
  if (!ValidSlot(slot) || entry < 0 || entry > kTraceBuffers_Setup) return;
  uint16_t& w = Settings_Setup.DrawKind[slot];
  w = static_cast<uint16_t>((w & ~TBufferBits_TraceProperty) |
                            (entry << TBufferShift_TraceProperty));
}

void Extend_TraceProperty(ExtendKind_TraceProperty kind) {
  uint16_t mask = 0;
  int32_t last = kLastSlot_TraceProperty;
  switch (kind) {
    case ExtendShow_TraceProperty: mask = ShowBit_TraceProperty; break;
    case ExtendVector_TraceProperty: mask = VectorBit_TraceProperty; break;
    case ExtendMarker_TraceProperty: mask = MarkerBits_TraceProperty; break;
    // These three fields reach only the shown trace rows; the other kinds reach every slot up to
    // 36, the buffer slots included.
    case ExtendCenter_TraceProperty: mask = CenterBit_TraceProperty; last = ShownTraces_TraceProperty(); break;
    case ExtendRefCorr_TraceProperty: mask = RefCorrBit_TraceProperty; last = ShownTraces_TraceProperty(); break;
    case ExtendTBuffer_TraceProperty: mask = TBufferBits_TraceProperty; last = ShownTraces_TraceProperty(); break;
  }
  // Slot 1 is the source, so it is left unchanged.
  for (int32_t slot = 2; slot <= last; ++slot) CopyBits(1, slot, mask);
}

void RepaintSettings_TraceProperty() {
  SyncTBufScale_TraceProperty();
  ProgramSettings& s = Settings_Setup;
  int32_t first = 0;
  for (int32_t slot = 1; slot <= kLastSlot_TraceProperty; ++slot) {
    // The low ten bits equal to ShowBit alone means shown with no vector, center or marker bit,
    // e.g. 0x0001 becomes 0x0005; bits 10 and up do not affect this test.
    if ((s.DrawKind[slot] & 0x3FF) == ShowBit_TraceProperty)
      s.DrawKind[slot] = static_cast<uint16_t>(s.DrawKind[slot] | VectorBit_TraceProperty);
    // Tested after the patch; the first slot with ShowBit wins and later slots do not replace it.
    if (first == 0 && (s.DrawKind[slot] & ShowBit_TraceProperty)) first = slot;
  }
  State_StimBase.FirstSelectedSlot = first;
}
