/*
 * Lends blocks from one heap, made on first use, and keeps each block's pointer, size and
 * last-lent trace in three arrays indexed by block minus 1. Get_TempBuffer grows blocks as the
 * maximum sample points rise and records the holder. Clear_TempBuffer frees the blocks but keeps
 * the heap, and Shutdown_TempBuffer deletes the heap outright.
 */
#include "datafile/TempBuffer.h"

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "datafile/Pulsed.h"
#include "state/StimBase.h"

namespace {

BufferHandle gHeap = nullptr;
void* gBlocks[kBlocks_TempBuffer] = {};
int32_t gBlockBytes[kBlocks_TempBuffer] = {};
const TraceRecord* gHolders[kBlocks_TempBuffer] = {};

void ForgetAll() {
  for (int32_t i = 0; i < kBlocks_TempBuffer; ++i) {
    gBlocks[i] = nullptr;
    gBlockBytes[i] = 0;
    gHolders[i] = nullptr;
  }
}

}  // namespace

void InitModule_TempBuffer() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Buffer();
  InitModule_Hooks();
  gHeap = nullptr;
  ForgetAll();
}

bool Get_TempBuffer(const TraceRecord* trace, int32_t block, float*& data, int32_t& bytes,
                    bool& held) {
  data = nullptr;
  held = false;
  const int32_t maxPoints = State_StimBase.MaxSamplePoints;
  // The maximum is read on each call: 10000 points give 40000 bytes, and a maximum of 0 or less
  // gives 0.
  bytes = maxPoints > 0 ? maxPoints * 4 : 0;
  if (trace && trace->DataPoints > maxPoints) {
    WriteAlertLine_Hooks("Number of data cannot be > Max. Sample Points!");
    return false;
  }
  int32_t index = block - 1;
  if (block < 1 || block > kBlocks_TempBuffer) {
    index = 0;
    gHolders[0] = nullptr;
  }
  if (!gHeap) {
    gHeap = Create_Buffer("TempDataBuffer", RecordHeap_Buffer);
    if (!gHeap) {
      WriteAlertLine_Hooks("Error: temp. data buffer could not be created.");
      return false;
    }
  }
  // A block made for a smaller maximum is made anew.
  if (gBlocks[index] && gBlockBytes[index] < bytes) {
    Deallocate_Buffer(gHeap, gBlockBytes[index], gBlocks[index]);
    gBlockBytes[index] = 0;
    gHolders[index] = nullptr;
  }
  if (!gBlocks[index]) {
    // With bytes 0 nothing is allocated, which takes the failure path below.
    if (bytes > 0) Allocate_Buffer(gHeap, bytes, gBlocks[index]);
    if (!gBlocks[index]) {
      WriteAlertLine_Hooks("Error: temp. data buffer could not be allocated.");
      Delete_Buffer(gHeap);
      gHeap = nullptr;
      ForgetAll();
      return false;
    }
    gBlockBytes[index] = bytes;
    gHolders[index] = nullptr;
  }
  // The holder is compared before the new one is stored, so a nil trace is never held.
  held = trace != nullptr && gHolders[index] == trace;
  gHolders[index] = trace;
  data = static_cast<float*>(gBlocks[index]);
  return true;
}

void Clear_TempBuffer() {
  for (int32_t i = 0; i < kBlocks_TempBuffer; ++i) {
    if (gHeap && gBlocks[i]) Deallocate_Buffer(gHeap, gBlockBytes[i], gBlocks[i]);
  }
  ForgetAll();
}

void Shutdown_TempBuffer() {
  // Blocks are not deallocated one by one; only the heap is deleted.
  if (gHeap) Delete_Buffer(gHeap);
  gHeap = nullptr;
  ForgetAll();
}
