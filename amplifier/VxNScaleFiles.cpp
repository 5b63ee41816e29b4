/*
 * Moves the scale record and the C-fast table between memory and byte images at fixed offsets
 * through the Bytes field processors. Before each run, InitProcs_Bytes points the processors at an
 * image with a mode (copy, swap or pack); after it, they are set back to nullptr with copy mode,
 * so one routine serves both reading and writing. Readers check the single-block header, copy the
 * data into a zeroed buffer of full size and process that copy. Writers pack into the shared
 * TempBuffer_SingleBlockFile and hand back a pointer into it.
 */
#include "amplifier/VxNScaleFiles.h"

#include <cstring>
#include <string>
#include <vector>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "core/Bytes.h"
#include "core/RealTime.h"
#include "daq/SingleBlockFile.h"

char ScaleSearch_VxNScaleFiles[16] = "SC*.VX?";
char CFastSearch_VxNScaleFiles[16] = "CF*.VX?";

namespace {

// One add table takes 208 bytes: count and index, 32 codes at 4, DacMax and DacMin at 68 and 72,
// and 32 four-byte offsets at 76. LastDac sits at 204 and LastCode at 206, so CSlowLin at 250 ends
// where GSeriesLin starts at 458.
void Add(int32_t o, AddLinType& t) {
  ProcessCard16_Bytes(o, t.Count);
  ProcessCard16_Bytes(o + 2, t.Index);
  ProcessPoly16_Bytes(o + 4, t.Codes, 32);
  ProcessSToLReal_Bytes(o + 68, t.DacMax);
  ProcessSToLReal_Bytes(o + 72, t.DacMin);
  ProcessSToLReals_Bytes(o + 76, t.Offsets, 32);
  ProcessCard16_Bytes(o + 204, t.LastDac);
  ProcessSet16_Bytes(o + 206, t.LastCode);
}

// A multiply table takes 112 bytes with 16 codes and 16 four-byte factors. The tables at 458, 986,
// 1098 and 1210 each end where the next field starts.
void Mul(int32_t o, MulLinType& t) {
  ProcessCard16_Bytes(o, t.Count);
  ProcessCard16_Bytes(o + 2, t.Index);
  ProcessPoly16_Bytes(o + 4, t.Codes, 16);
  ProcessSToLReal_Bytes(o + 36, t.DacMax);
  ProcessSToLReal_Bytes(o + 40, t.DacMin);
  ProcessSToLReals_Bytes(o + 44, t.Factors, 16);
  ProcessCard16_Bytes(o + 108, t.LastDac);
  ProcessSet16_Bytes(o + 110, t.LastCode);
}

// Each range takes 24 bytes with the gain at 20, so the three ranges fill bytes 0 to 71.
void Range(int32_t o, RangeVars_VxNScale& r) {
  ProcessSet16_Bytes(o, r.TRangeSwitches);
  ProcessSet16_Bytes(o + 2, r.ProbeResistor);
  ProcessWord16_Bytes(o + 4, r.ProbeOffsetDac);
  ProcessWord16_Bytes(o + 6, r.TFastDac0);
  ProcessWord16_Bytes(o + 8, r.TFastDac1);
  ProcessWord16_Bytes(o + 10, r.TSlowDac2);
  ProcessWord16_Bytes(o + 12, r.TSlowDac3);
  ProcessSet16_Bytes(o + 14, r.HFCompSwitches);
  ProcessWord16_Bytes(o + 16, r.HFCompDac);
  ProcessWord16_Bytes(o + 18, r.GainTrimDac);
  ProcessSToLReal_Bytes(o + 20, r.RangeGain);
}

// Takes 10 bytes: the flag, then two reals at 2 and 6.
void F2(int32_t o, F2VarType& f) {
  ProcessBool_Bytes(o, f.HighQ);
  ProcessSToLReal_Bytes(o + 2, f.Stage1Factor);
  ProcessSToLReal_Bytes(o + 6, f.Stage2Factor);
}

// Header-check results 2 to 5 become error numbers 16, 17, 30 and 31. Any other non-zero result
// becomes 33.
uint8_t MapHeaderResult(uint8_t result) {
  switch (result) {
    case 2: return 16;
    case 3: return 17;
    case 4: return 30;
    case 5: return 31;
    default: return 33;
  }
}

}  // namespace

void ProcessScaleRecord_VxNScaleFiles(VxNScaleRecord& r, bool reading, bool withDate) {
  // Up to byte 1321 the fields follow the record order. Fields at 1322 and above are out of record
  // order, so an image of 1322 or 1370 bytes holds only the earlier ones.
  ProcessPoly8_Bytes(1418, r.Label, 16);
  // Both file readers here pass false, because a file's date comes from its header.
  if (withDate) ProcessPoly8_Bytes(1398, r.CalibrationDate, 16);
  for (int32_t i = 0; i < 3; ++i) Range(i * 24, r.Ranges[i]);
  ProcessSToLReals_Bytes(72, r.InjectionCap, 4);
  ProcessSToLReals_Bytes(88, r.CSlowFullScale, 4);
  ProcessSToLReals_Bytes(104, r.CCRangeStimScale, 2);
  F2(112, r.F2Var[0]);
  F2(122, r.F2Var[1]);
  ProcessSToLReals_Bytes(132, r.CFastTauSteps, 16);
  ProcessSToLReal_Bytes(196, r.CFastScale);
  ProcessSToLReal_Bytes(200, r.CSlowScale);
  ProcessSToLReal_Bytes(204, r.GSeriesScale);
  ProcessSToLReal_Bytes(208, r.RsCompScale);
  ProcessSToLReal_Bytes(212, r.RsFractionScale);
  ProcessSToLReal_Bytes(216, r.GLeakScale);
  ProcessSToLReal_Bytes(220, r.StimScaleGain);
  ProcessSToLReal_Bytes(224, r.StimScaleZero);
  ProcessSToLReal_Bytes(228, r.VpOffsetScale);
  ProcessSToLReal_Bytes(232, r.VpOffsetZero);
  ProcessSToLReal_Bytes(236, r.StimDacFactor);
  ProcessCard16_Bytes(240, r.F2OffsetDac[0]);
  ProcessCard16_Bytes(1414, r.F2OffsetDac[1]);
  ProcessSToLReal_Bytes(242, r.MuxZero);
  ProcessSToLReal_Bytes(246, r.MuxPathGain);
  Add(250, r.CSlowLin);
  Mul(458, r.GSeriesLin);
  Add(570, r.CFast1Lin);
  Add(778, r.CFast2Lin);
  Mul(986, r.RsLin);
  Mul(1098, r.GLeakLin);
  Mul(1210, r.SpareLin);
  ProcessInt16_Bytes(1322, r.VCStimOffset);
  ProcessInt16_Bytes(1324, r.CCStimOffset[0]);
  ProcessInt16_Bytes(1326, r.CCStimOffset[1]);
  ProcessInt16_Bytes(1356, r.CCStimOffset[2]);
  ProcessInt16_Bytes(1416, r.CCStimOffset[3]);
  ProcessInt16_Bytes(1328, r.MuxAdcOffset);
  ProcessChar_Bytes(1330, r.BoardVersion);
  ProcessByte_Bytes(1331, r.CalibADBoard);
  // Six bytes of the serial are stored; the last two array bytes are zeroed below.
  ProcessPoly8_Bytes(1332, r.SerialNumber, 6);
  ProcessSToLReals_Bytes(1338, r.GainFactor, 3);
  ProcessWord16_Bytes(1350, r.CCOffsetDac[0]);
  ProcessWord16_Bytes(1352, r.CCOffsetDac[1]);
  ProcessWord16_Bytes(1354, r.CCOffsetDac[2]);
  ProcessWord16_Bytes(1392, r.CCOffsetDac[3]);
  ProcessSToLReals_Bytes(1358, r.RangeVpOffset, 3);
  ProcessSToLReals_Bytes(1374, r.MeasuredF1Bandwidth, 4);
  ProcessByte_Bytes(1390, r.Filter2Version);
  ProcessBool_Bytes(1391, r.VrefX2Calibrated);
  // VmonGain at 1370 lies just past a 1370-byte image. Such an image reads it as zero, and the
  // repair below sets 0.01.
  ProcessSToLReal_Bytes(1370, r.VmonGain);
  ProcessSToLReal_Bytes(1394, r.VmonOffset);
  ProcessInt16_Bytes(1434, r.RefGainTrimDac);
  // Only reading repairs, so zeros from a short image become the same values LoadDefaults_VxNScale
  // uses: gain 0.01 and offset DACs 2048.
  if (reading) {
    if (r.VmonGain == 0.0 || r.VmonGain == 1.0) r.VmonGain = 0.01;
    if (r.CCOffsetDac[1] == 0 && r.CCOffsetDac[2] == 0) r.CCOffsetDac[1] = r.CCOffsetDac[2] = 2048;
    if (r.CCOffsetDac[3] == 0) r.CCOffsetDac[3] = 2048;
  }
  // Texts end inside their arrays whatever the image held.
  r.Label[15] = 0;
  r.CalibrationDate[15] = 0;
  r.SerialNumber[6] = 0;
  r.SerialNumber[7] = 0;
}

bool FileToScale_VxNScaleFiles(const uint8_t* fileImage, int32_t fileLength, VxNScaleRecord& record,
                               int32_t recordSize, StrIn expectedSerial, char expectedLetter, StrOut serialOut,
                               char& letterOut) {
  // recordSize is the caller's record size. Anything smaller than this record is refused with
  // error 15 before the image is looked at.
  if (recordSize < static_cast<int32_t>(sizeof(VxNScaleRecord))) {
    Error_VxNError = 15;
    return false;
  }
  // A missing image, or one of 281 bytes or less, is refused with error 16 before the header is
  // checked.
  if (fileImage == nullptr || fileLength <= 281) {
    Error_VxNError = 16;
    return false;
  }
  // The record is cleared now and again on each later failure, because the header check writes the
  // date into it. A caller never gets a partly filled record after false.
  record = VxNScaleRecord{};
  int32_t dataOffset = 0, dataLength = 0, version = 0;
  bool swapped = false;
  const uint8_t result = CheckHeader_SingleBlockFile(fileImage, fileLength, StrIn::C("VXAN-Scale"),
                                                     record.CalibrationDate, dataOffset, dataLength, version, swapped);
  record.CalibrationDate[15] = 0;
  if (result != 0) {
    record = VxNScaleRecord{};
    Error_VxNError = MapHeaderResult(result);
    return false;
  }
  // Only data of 2048, 1370 or 1322 bytes is accepted; any other length is error 16.
  if (dataLength != 2048 && dataLength != 1370 && dataLength != 1322) {
    record = VxNScaleRecord{};
    Error_VxNError = 16;
    return false;
  }
  // An older, shorter image: the fields it lacks read as zeros.
  std::vector<uint8_t> data(ImageSize_VxNScaleFiles, 0);
  std::memcpy(data.data(), fileImage + dataOffset, static_cast<size_t>(dataLength));
  // Letter and serial are read raw from the copy before processing, since single bytes need no
  // swap.
  letterOut = static_cast<char>(data[1330]);
  char serial[8] = {};
  std::memcpy(serial, &data[1332], 6);
  Assign_Strings(serialOut, StrIn::C(serial));
  // These checks run only when an expected serial is given. An image with a serial must match it
  // (error 9); one without a serial must carry the expected letter instead (error 10).
  if (Length_Strings(expectedSerial) > 0) {
    // The expected text is copied with its length into a terminated string so strcmp can compare
    // it.
    if (serial[0] != 0 && std::strcmp(serial, std::string(expectedSerial.s, Length_Strings(expectedSerial)).c_str()) != 0) {
      record = VxNScaleRecord{};
      Error_VxNError = 9;
      return false;
    }
    if (serial[0] == 0 && letterOut != expectedLetter) {
      record = VxNScaleRecord{};
      Error_VxNError = 10;
      return false;
    }
  }
  // The header's date is set aside and restored after processing, so the record ends with the
  // header's date.
  char date[16];
  std::memcpy(date, record.CalibrationDate, sizeof date);
  // A swapped header makes the processors swap multi-byte fields while copying.
  InitProcs_Bytes(data.data(), swapped ? SwapMode_Bytes : CopyMode_Bytes);
  ProcessScaleRecord_VxNScaleFiles(record, true, false);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  std::memcpy(record.CalibrationDate, date, sizeof date);
  // A 1322-byte image has no gain factors (they start at 1338), so all three read zero and become
  // 1.0.
  for (double& g : record.GainFactor)
    if (g == 0.0) g = 1.0;
  return true;
}

void ScaleToFile_VxNScaleFiles(VxNScaleRecord& record, uint8_t*& image, int32_t& length) {
  // The record passed in takes the board's serial number, but only its first six bytes reach the
  // image.
  std::memset(record.SerialNumber, 0, sizeof record.SerialNumber);
  std::memcpy(record.SerialNumber, SerialNumber_VxNBase, 7);
  uint8_t* buffer = TempBuffer_SingleBlockFile;
  // The whole file is zeroed first, so bytes the record does not cover stay zero.
  std::memset(buffer, 0, ScaleFileSize_VxNScaleFiles);
  // Record offsets count from the data after the header.
  InitProcs_Bytes(buffer + HeaderSize_SingleBlockFile, PackMode_Bytes);
  ProcessScaleRecord_VxNScaleFiles(record, false, false);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  // The header describes 2048 bytes of data in a 2330-byte file. The image returned points into
  // the shared buffer.
  MakeHeader_SingleBlockFile(StrIn::C("VXAN-Scale"), buffer, ImageSize_VxNScaleFiles, ScaleFileSize_VxNScaleFiles, 0);
  image = buffer;
  length = ScaleFileSize_VxNScaleFiles;
}

void ProcessCFastRecord_VxNScaleFiles(int32_t offset, float* table) {
  ProcessPoly32_Bytes(offset, table, CFastValues_VxNScaleFiles);
}

bool FileToCFast_VxNScaleFiles(const uint8_t* fileImage, int32_t fileLength, float* table, int32_t tableSize) {
  // A table smaller than the C-fast data is refused with error 15 before the image is looked at.
  if (tableSize < CFastDataSize_VxNScaleFiles) {
    Error_VxNError = 15;
    return false;
  }
  if (fileImage == nullptr || fileLength <= 281) {
    Error_VxNError = 16;
    return false;
  }
  // The table is cleared before the header check, so it is zero after any later failure.
  std::memset(table, 0, CFastDataSize_VxNScaleFiles);
  int32_t dataOffset = 0, dataLength = 0, version = 0;
  bool swapped = false;
  char date[16] = {};
  const uint8_t result = CheckHeader_SingleBlockFile(fileImage, fileLength, StrIn::C("VXAN-CFast"), date, dataOffset,
                                                     dataLength, version, swapped);
  if (result != 0) {
    Error_VxNError = MapHeaderResult(result);
    return false;
  }
  // Shorter data is accepted; data longer than the table is refused with error 16.
  if (dataLength > CFastDataSize_VxNScaleFiles) {
    Error_VxNError = 16;
    return false;
  }
  // Values beyond the stored data read as zeros.
  std::vector<uint8_t> data(CFastDataSize_VxNScaleFiles, 0);
  std::memcpy(data.data(), fileImage + dataOffset, static_cast<size_t>(dataLength));
  InitProcs_Bytes(data.data(), swapped ? SwapMode_Bytes : CopyMode_Bytes);
  ProcessCFastRecord_VxNScaleFiles(0, table);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  return true;
}

void CFastToFile_VxNScaleFiles(float* table, uint8_t*& image, int32_t& length) {
  uint8_t* buffer = TempBuffer_SingleBlockFile;
  std::memset(buffer, 0, CFastFileSize_VxNScaleFiles);
  InitProcs_Bytes(buffer, PackMode_Bytes);
  // The processors start at the buffer and the offset skips the header. The values land after the
  // header, as the scale writer achieves by moving the buffer start instead.
  ProcessCFastRecord_VxNScaleFiles(HeaderSize_SingleBlockFile, table);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  MakeHeader_SingleBlockFile(StrIn::C("VXAN-CFast"), buffer, CFastDataSize_VxNScaleFiles, CFastFileSize_VxNScaleFiles,
                             0);
  image = buffer;
  length = CFastFileSize_VxNScaleFiles;
}
