// The lock-in parameter block stored with every amplifier state of the
// amplifier tree and with every series of the data tree: which calibration,
// which corrections and which mode produced the lock-in traces of that
// series, so that a later offline computation can use the same values.
//
// File slot: 96 bytes, of which this block writes 68 (bytes 56..63 and
// 68..95 belong to the record that holds the slot and stay as the record's
// converter found them). It lies at offset 16 of the amplifier-tree state
// record and at offset 376 of the series record.
#pragma once
#include <cstdint>

constexpr int32_t kParamsSlotSize_LockIn = 96;
constexpr int32_t kParamsUsedSize_LockIn = 68;
constexpr int32_t kAmplStateParamsOffset_LockIn = 16;
constexpr int32_t kSeriesParamsOffset_LockIn = 376;

struct LockInParams {
  double MeasuredPhase;        // degrees, of the measured calibration in use (0 none)
  double MeasuredAttenuation;  // of the measured calibration in use (0 none)
  double PLPhase;              // degrees (0 when not piecewise linear)
  double PLFactorA;
  double PLFactorB;
  double TotalPhaseShift;      // phase correction applied
  double TotalAttenuation;     // attenuation applied (1.0 in a new series)
  bool MeasuredValid;
  bool PLValid;
  uint8_t LockInMode;          // "LockIn_LMode"
  uint8_t CalibrationMode;     // "LockIn_Calibration"
};

// Converts one block between memory and its place in the record being
// converted: the byte-order field processors are already set on that record
// (pack to write; copy or swap to read), and the block starts at
// fileOffset in it.
void ProcessParams_LockIn(LockInParams& block, int32_t fileOffset);

// Block converter for record converters: the block at fileRecord + offset,
// written (toFile) or read (swapped when swap). Sets the processors on
// fileRecord in the mode that (swap, toFile) name, so it may be called
// inside a record's field list or on its own.
void ConvertParams_LockIn(LockInParams& block, uint8_t* fileRecord, int32_t offset, bool swap, bool toFile);

// The block of a new series: total attenuation 1.0, everything else 0.
void InitSeriesParams_LockIn(LockInParams& block);
