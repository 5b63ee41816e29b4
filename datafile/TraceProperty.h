// The per-slot display settings that the "Trace Properties" window edits
// and that loading and drawing read: the "DrawKind" word of each display
// slot (1..32 traces, 33..36 trace buffers) and the "TBufScale" tie of each
// trace buffer to a trace's Y scaling. The window itself lives in the
// folder above (tracewin/TracePropertyWindow); here are the lookups and the
// edits of the settings that its items and buttons perform.
#pragma once
#include <cstdint>

// "DrawKind" bits.
constexpr uint16_t ShowBit_TraceProperty = 1u << 0;
constexpr uint16_t VectorBit_TraceProperty = 1u << 2;
constexpr uint16_t CenterBit_TraceProperty = 1u << 3;
constexpr uint16_t MarkerBits_TraceProperty = 0x3F0;  // bits 4..9, at most one set
constexpr uint16_t RefCorrBit_TraceProperty = 1u << 10;
constexpr int32_t TBufferShift_TraceProperty = 11;     // bits 11..13
constexpr uint16_t TBufferBits_TraceProperty = 7u << 11;

constexpr int32_t kLastSlot_TraceProperty = 36;

void InitModule_TraceProperty();

// Bits 11..13 of the slot's "DrawKind" (0..7; 1..4 name a trace buffer);
// 0 for a slot outside 0..36.
int32_t TBufferCorrIndex_TraceProperty(int32_t slot);
// Each buffer i tied to trace slot j (its "TBufScale" j in 1..32) takes
// slot j's six Y-scaling values into slot 33 + i; "DigBandwidth" stays. A
// tie beyond the shown traces counts as separate scaling.
void SyncTBufScale_TraceProperty();

// Item edits of one slot (1..36; others are ignored).
void SetFlag_TraceProperty(int32_t slot, uint16_t bit, bool on);
// Marker entry 0 "No Marker", 1..6 "Marker Point" .. "Marker Square".
void SetMarker_TraceProperty(int32_t slot, int32_t entry);
int32_t GetMarker_TraceProperty(int32_t slot);
// Buffer entry 0 "No TBuffer Corr.", 1..4 "TBuffer<k> Corr.".
void SetTBuffer_TraceProperty(int32_t slot, int32_t entry);

// The Extend buttons: copy slot 1's setting. Show, Vectors and Marker reach
// slots 2..36, Center, Ref. Series Corr. and TBuffer slots 2.."ShownTraces".
enum ExtendKind_TraceProperty : int32_t {
  ExtendShow_TraceProperty = 0,
  ExtendVector_TraceProperty,
  ExtendMarker_TraceProperty,
  ExtendCenter_TraceProperty,
  ExtendRefCorr_TraceProperty,
  ExtendTBuffer_TraceProperty,
};
void Extend_TraceProperty(ExtendKind_TraceProperty kind);

// The settings part of a repaint: the Y-scaling ties, "Vectors" for every
// slot shown with nothing to draw, and the first shown slot of the program
// state (0 when none).
void RepaintSettings_TraceProperty();

// Shown trace rows (1..32) from "ShownTraces".
int32_t ShownTraces_TraceProperty();
