// The stored scan record ("SCM") of a series recorded while the microscope
// is active: scan mode, start position, axes, slopes, speed, increments,
// matrix position and the constant-distance and tracking parameters, with
// its 96-byte form inside the series record of the data file (at 1312).
//
// In memory the reals are 64-bit; on file every real is a 32-bit float in
// the data file's byte order, so values come back rounded to single
// precision. Some bytes of the file form are shared by two fields,
// depending on the scan mode: the constant-distance modes (7, 8, 15, 16)
// keep the regulation input in the scan-axis byte and the constant distance
// and slope distance in the slope words; the template scan (6) keeps its
// HP-GL scaling and minimal increment in the amplitude and frequency
// words. Reading gives both fields of a shared place its value.
#pragma once
#include <cstdint>

constexpr int32_t kScanFileSize_SECMFiles = 96;
constexpr int32_t kSeriesScanOffset_SECMFiles = 1312;

struct SECMScanRecord {
  char Tag[4];                  // "SCM"; a record without it is no scan record
  uint8_t ScanMode;             // 0 unknown/none, 1..17
  uint8_t ScanAxis;             // 0 time, 1 X, 2 Y, 3 Z, 4 piezo, 5 SF frequency
  uint8_t ScanAlternate;        // meander lines
  uint8_t OperationMode;        // constant-distance operation mode
  double XOrigin, YOrigin, ZOrigin;  // m
  double XStart, YStart, ZStart;     // m
  double XSlope, YSlope;
  double ScanSpeed;             // m/s
  double StopLevel;             // tip down
  double LineWait;              // s
  double HPGLScaling;           // template scan
  double MinIncrement;          // template scan, m
  double CDAmplitude;
  double CDFrequency;
  double BreakAfterDelta;
  double YIncrement;            // m
  double XIncrement;            // m
  double PullUpDistance;
  double PiezoStepSize;
  double MeasureInterval;
  double CDDistance;
  double CDSlopeDistance;
  uint16_t MatrixXIndex;        // counted in the positive X direction
  uint16_t MatrixYIndex;
  uint8_t RegulationInput;      // constant-distance regulation input (4 after a reset)
  uint8_t CollisionPrevention;
  double TrackSetPoint;
  double TrackSlope;
  double TrackKp;
};

// Reads the 96 bytes at buffer (swapped when swap) into a cleared record.
void FileToScan_SECMFiles(const uint8_t* buffer, SECMScanRecord& record, bool swap);
// Clears the 96 bytes at buffer and writes the record into them.
void ScanToFile_SECMFiles(const SECMScanRecord& record, uint8_t* buffer);

// Block converter for record converters: the 96-byte form at
// fileRecord + offset. Afterwards the processors are set again on
// fileRecord in the mode that (swap, toFile) name.
void ProcessScan_SECMFiles(SECMScanRecord& record, uint8_t* fileRecord, int32_t offset, bool swap, bool toFile);

// The record after a scan stops: every field 0, the tag "SCM", scan axis 1
// and regulation input 4.
void ResetScanRecord_SECMFiles(SECMScanRecord& record);

// The matrix X index of a point: counted in the positive X direction, so a
// point reached on a reversed line is xSamples - point - 1.
uint16_t MatrixXIndex_SECMFiles(int32_t xSamples, int32_t point, bool reversed);
