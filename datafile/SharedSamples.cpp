/*
 * Keeps one lent block and a list of buffers noted in it, each with the record whose samples it
 * holds now. Lend and Forget empty the list. Hold adds a buffer or renews one with the same start.
 * Holds and HeldFor find a pointer by address range.
 */
#include "datafile/SharedSamples.h"

#include <functional>
#include <vector>

#include "datafile/Pulsed.h"

namespace {

struct Held {
  const float* begin;
  const float* end;
  const TraceRecord* trace;  // compared, never read: it may be freed by now
};

std::vector<Held>& Buffers() {
  static std::vector<Held> held;
  return held;
}

// The lent block, held by no record.
Held& Block() {
  static Held block{nullptr, nullptr, nullptr};
  return block;
}

// The range is half-open. A Held whose pointers are both null contains nothing.
bool Inside(const float* p, const Held& h) {
  // std::less gives a total order on pointers of different arrays.
  return !std::less<const float*>()(p, h.begin) && std::less<const float*>()(p, h.end);
}

}  // namespace

void Lend_SharedSamples(const void* block, int64_t bytes) {
  Buffers().clear();
  const float* begin = static_cast<const float*>(block);
  Block() = {begin, block && bytes > 0 ? begin + bytes / int64_t(sizeof(float)) : begin, nullptr};
}

void Hold_SharedSamples(const float* data, int32_t bytes, const TraceRecord* trace) {
  if (!data || bytes <= 0) return;
  const float* end = data + bytes / static_cast<int32_t>(sizeof(float));
  for (Held& h : Buffers()) {
    // A buffer is matched by its start only, so noting it again replaces its end and its record.
    if (h.begin == data) {
      h.end = end;
      h.trace = trace;
      return;
    }
  }
  Buffers().push_back({data, end, trace});
}

bool Holds_SharedSamples(const TraceRecord* trace) {
  if (!trace || !trace->TraceData) return true;
  for (const Held& h : Buffers())
    if (Inside(trace->TraceData, h)) return h.trace == trace;
  // A pointer in no noted buffer counts as held unless it lies in the lent block.
  return !Inside(trace->TraceData, Block());
}

bool HeldFor_SharedSamples(const float* data, int32_t points, const TraceRecord* trace) {
  if (!trace || !data || points < 0) return false;
  for (const Held& h : Buffers())
    if (Inside(data, h)) return h.trace == trace && points <= h.end - data;
  return false;
}

void Forget_SharedSamples() {
  Buffers().clear();
  Block() = {nullptr, nullptr, nullptr};
}
