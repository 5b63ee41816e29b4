/*
 * Converts the scan record between memory and its 96-byte file form, copied or byte-swapped when
 * read and packed when written. Both directions run one field list after InitProcs_Bytes has set
 * the byte processors on a buffer in one mode, so one set of offsets serves reading and writing.
 * The scan mode picks which further fields take part. ProcessScan_SECMFiles converts the block
 * inside a larger record and then sets the processors back on that record.
 */
#include "records/SECMFiles.h"

#include <cstring>

#include "core/Bytes.h"

namespace {

// One list for both directions. The mode fields come after the common ones,
// so where two fields share a byte the mode's field is written last and
// wins; reading gives both the file's value.
void ProcessScanRecord(SECMScanRecord& r) {
  ProcessPoly8_Bytes(0, r.Tag, 4);
  // The mode must be processed before the switch: reading tests the value just taken from byte 5,
  // and writing uses the caller's mode.
  ProcessByte_Bytes(5, r.ScanMode);
  ProcessByte_Bytes(7, r.OperationMode);
  ProcessByte_Bytes(4, r.ScanAlternate);
  // Byte 6 is filled here first, so in modes 7, 8, 15 and 16 the regulation input written in the
  // switch replaces it.
  ProcessByte_Bytes(6, r.ScanAxis);
  ProcessCard16_Bytes(72, r.MatrixXIndex);
  ProcessCard16_Bytes(74, r.MatrixYIndex);
  ProcessSToLReal_Bytes(8, r.XOrigin);
  ProcessSToLReal_Bytes(12, r.YOrigin);
  ProcessSToLReal_Bytes(16, r.ZOrigin);
  ProcessSToLReal_Bytes(60, r.XStart);
  ProcessSToLReal_Bytes(64, r.YStart);
  ProcessSToLReal_Bytes(68, r.ZStart);
  ProcessSToLReal_Bytes(28, r.ScanSpeed);
  ProcessSToLReal_Bytes(32, r.CDAmplitude);
  ProcessSToLReal_Bytes(36, r.CDFrequency);
  // Modes 0, 9 to 12 and any above 17 carry only the common fields; their other fields read back
  // as zero.
  switch (r.ScanMode) {
    case 1:
      ProcessSToLReal_Bytes(40, r.StopLevel);
      break;
    case 2:
      ProcessSToLReal_Bytes(20, r.XSlope);
      ProcessSToLReal_Bytes(76, r.XIncrement);
      break;
    case 3:
    case 4:
      ProcessSToLReal_Bytes(20, r.XSlope);
      ProcessSToLReal_Bytes(24, r.YSlope);
      ProcessSToLReal_Bytes(40, r.LineWait);
      ProcessSToLReal_Bytes(76, r.XIncrement);
      ProcessSToLReal_Bytes(44, r.YIncrement);
      break;
    case 5:
    case 14:
      ProcessSToLReal_Bytes(20, r.XSlope);
      ProcessSToLReal_Bytes(24, r.YSlope);
      ProcessSToLReal_Bytes(76, r.XIncrement);
      ProcessSToLReal_Bytes(44, r.YIncrement);
      break;
    case 6:
      ProcessSToLReal_Bytes(20, r.XSlope);
      ProcessSToLReal_Bytes(24, r.YSlope);
      // Bytes 32 and 36 already hold amplitude and frequency; in mode 6 these values replace them
      // on file.
      ProcessSToLReal_Bytes(32, r.HPGLScaling);
      ProcessSToLReal_Bytes(36, r.MinIncrement);
      break;
    case 13:
      ProcessSToLReal_Bytes(20, r.XSlope);
      ProcessSToLReal_Bytes(24, r.YSlope);
      ProcessSToLReal_Bytes(40, r.LineWait);
      ProcessSToLReal_Bytes(44, r.YIncrement);
      ProcessSToLReal_Bytes(76, r.XIncrement);
      break;
    case 7:
    case 8:
    case 15:
    case 16:
      ProcessByte_Bytes(6, r.RegulationInput);
      ProcessSToLReal_Bytes(20, r.CDDistance);
      ProcessSToLReal_Bytes(24, r.CDSlopeDistance);
      ProcessSToLReal_Bytes(40, r.BreakAfterDelta);
      ProcessSToLReal_Bytes(76, r.XIncrement);
      ProcessSToLReal_Bytes(44, r.YIncrement);
      ProcessSToLReal_Bytes(48, r.PullUpDistance);
      ProcessSToLReal_Bytes(52, r.PiezoStepSize);
      ProcessSToLReal_Bytes(56, r.MeasureInterval);
      // Only modes 7 and 8 use byte 80; in 15 and 16 it stays zero on file and in memory.
      if (r.ScanMode == 7 || r.ScanMode == 8) ProcessByte_Bytes(80, r.CollisionPrevention);
      break;
    case 17:
      ProcessSToLReal_Bytes(20, r.XSlope);
      ProcessSToLReal_Bytes(24, r.YSlope);
      ProcessSToLReal_Bytes(40, r.TrackSetPoint);
      ProcessSToLReal_Bytes(76, r.XIncrement);
      ProcessSToLReal_Bytes(44, r.YIncrement);
      ProcessSToLReal_Bytes(48, r.TrackSlope);
      ProcessSToLReal_Bytes(52, r.TrackKp);
      break;
    default:
      break;
  }
}

}  // namespace

void FileToScan_SECMFiles(const uint8_t* buffer, SECMScanRecord& record, bool swap) {
  // Clearing first makes every field that the file's scan mode does not carry read as zero.
  std::memset(&record, 0, sizeof record);
  InitProcs_Bytes(const_cast<uint8_t*>(buffer), swap ? SwapMode_Bytes : CopyMode_Bytes);
  ProcessScanRecord(record);
}

void ScanToFile_SECMFiles(const SECMScanRecord& record, uint8_t* buffer) {
  // Places the record's mode does not write stay zero, e.g. byte 80 outside modes 7 and 8.
  std::memset(buffer, 0, kScanFileSize_SECMFiles);
  SECMScanRecord r = record;
  InitProcs_Bytes(buffer, PackMode_Bytes);
  ProcessScanRecord(r);
}

void ProcessScan_SECMFiles(SECMScanRecord& record, uint8_t* fileRecord, int32_t offset, bool swap, bool toFile) {
  if (toFile)
    ScanToFile_SECMFiles(record, fileRecord + offset);
  else
    FileToScan_SECMFiles(fileRecord + offset, record, swap);
  // Sets the processors back on fileRecord in this call's direction, so the enclosing converter
  // can go on with offsets of the whole record.
  InitProcs_Bytes(fileRecord, toFile ? PackMode_Bytes : (swap ? SwapMode_Bytes : CopyMode_Bytes));
}

void ResetScanRecord_SECMFiles(SECMScanRecord& record) {
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.Tag, "SCM", 4);
  record.ScanAxis = 1;
  record.RegulationInput = 4;
}

uint16_t MatrixXIndex_SECMFiles(int32_t xSamples, int32_t point, bool reversed) {
  // Example: 10 samples, point 2 on a reversed line gives 10 - 2 - 1 = 7; a result below zero,
  // e.g. point 12, gives 0.
  const int32_t index = reversed ? xSamples - point - 1 : point;
  return static_cast<uint16_t>(index < 0 ? 0 : index);
}
