/*
 * Maps a LockInParams block onto its file slot: seven doubles at 8-byte steps from the block
 * start, then two flags and two mode bytes at offsets 64 to 67. ConvertParams_LockIn picks pack,
 * swap or copy mode before that same walk.
 */
#include "records/LockIn.h"

#include "core/Bytes.h"

void ProcessParams_LockIn(LockInParams& block, int32_t fileOffset) {
  const int32_t o = fileOffset;
  ProcessLReal_Bytes(o + 0, block.MeasuredPhase);
  ProcessLReal_Bytes(o + 8, block.MeasuredAttenuation);
  ProcessLReal_Bytes(o + 16, block.PLPhase);
  ProcessLReal_Bytes(o + 24, block.PLFactorA);
  ProcessLReal_Bytes(o + 32, block.PLFactorB);
  ProcessLReal_Bytes(o + 40, block.TotalPhaseShift);
  ProcessLReal_Bytes(o + 48, block.TotalAttenuation);
  ProcessBool_Bytes(o + 64, block.MeasuredValid);
  ProcessBool_Bytes(o + 65, block.PLValid);
  ProcessByte_Bytes(o + 66, block.LockInMode);
  ProcessByte_Bytes(o + 67, block.CalibrationMode);
}

void ConvertParams_LockIn(LockInParams& block, uint8_t* fileRecord, int32_t offset, bool swap, bool toFile) {
  InitProcs_Bytes(fileRecord, toFile ? PackMode_Bytes : (swap ? SwapMode_Bytes : CopyMode_Bytes));
  ProcessParams_LockIn(block, offset);
}

void InitSeriesParams_LockIn(LockInParams& block) {
  // Value-initialising zeroes every field, so only the attenuation needs setting.
  block = LockInParams{};
  block.TotalAttenuation = 1.0;
}
