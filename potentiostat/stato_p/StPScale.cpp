/*
 * Keeps the live calibration record and one stored copy per channel, fills a record with default
 * factors, and converts a record to and from its 1024-byte image. A defaults load keeps the serial
 * number and board letter, so a reset does not lose the head's identity; the module start empties
 * those two first and then copies the live record into both stored ones.
 * ProcessScaleRecord_StPScale walks every field at a fixed offset through the Bytes field
 * processors, one code path for both directions, and then sums the image.
 */
#include "potentiostat/stato_p/StPScale.h"

#include <bit>
#include <cstring>

#include "core/Bytes.h"
#include "numerics/VectorInt.h"

// The record the scale arithmetic and the editor work on; Scales_StPScale holds the stored copies,
// index 0 for the first channel and 1 for the second.
StatoPScale Scale_StPScale;
StatoPScale Scales_StPScale[2];

bool HostByteOrder_StPScale() { return std::endian::native == std::endian::little; }

// Zeroing the whole record first leaves every field not named below at 0, including the
// calibration date, the checksum and all offsets.
void Defaults_StPScale(StatoPScale& r) {
  char serial[8];
  std::memcpy(serial, r.SerialNumber, sizeof serial);
  const char board = r.BoardVersion;
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.Signature, "SPSCALE", 8);
  std::memcpy(r.SerialNumber, serial, sizeof serial);
  r.BoardVersion = board;
  r.Version = 910;
  r.ByteOrder = HostByteOrder_StPScale();
  r.InterfaceType = 3;
  r.MuxGainFactor = 1;
  r.MuxX100GainFactor = 100;
  r.InitDacPotFactor = 0.9765625;
  r.InitDacGalFactor = 0.9765625;
  r.InitSubtrDacFactor[0] = r.InitSubtrDacFactor[1] = 0.9765625;
  r.StimFilterFactor = 1;
  for (double& f : r.StimScaleFactor) f = 1;
  r.IRCompGainSlope = 1;
  r.ClampGainPerUnit = 0.0625;
  for (int i = 0; i < 3; ++i) r.CoAmpOffsetDacPot[i] = r.CoAmpOffsetDacGal[i] = r.WorkElectrOffsetDac[i] = 2047;
  for (double& f : r.CurrentOutFactor) f = 1;
  for (uint16_t& d : r.CurrentOffsetDac) d = 2047;
  for (double& f : r.VoltageOutFactor) f = 1;
  for (uint16_t& d : r.VoltageOffsetDac) d = 2047;
  // Feedback factors per feedback-resistor index, the same for both modes: SubtrDacFactor[m][f]
  // takes kFeedback[f].
  constexpr double kFeedback[3] = {50, 5000, 500000};
  for (int m = 0; m < 2; ++m)
    for (int f = 0; f < 3; ++f) r.SubtrDacFactor[m][f] = kFeedback[f];
  r.CMR1Dac = r.CMR2Dac = r.MeasuredVoltOffDac = r.OCPOffsetDac = 2047;
}

void LoadDefaults_StPScale() { Defaults_StPScale(Scale_StPScale); }

void InitModule_StPScale() {
  std::memset(Scale_StPScale.SerialNumber, 0, sizeof Scale_StPScale.SerialNumber);
  Scale_StPScale.BoardVersion = 0;
  LoadDefaults_StPScale();
  Scales_StPScale[0] = Scale_StPScale;
  Scales_StPScale[1] = Scale_StPScale;
}

// Reading takes the stored checksum out of bytes 32..35 first, because the memset below clears
// those bytes. Writing sets ByteOrder to the host's order before packing, so the flag in the image
// matches the bytes that follow it.
uint32_t ProcessScaleRecord_StPScale(StatoPScale& r, uint8_t* image, bool writing) {
  if (writing)
    r.ByteOrder = HostByteOrder_StPScale();
  else
    ProcessCard32_Bytes(32, r.Checksum);
  ProcessPoly8_Bytes(0, r.Signature, 8);
  ProcessPoly8_Bytes(8, r.CalibrationDate, 16);
  ProcessPoly8_Bytes(24, r.SerialNumber, 8);
  ProcessBool_Bytes(36, r.ByteOrder);
  ProcessByte_Bytes(37, r.InterfaceType);
  ProcessChar_Bytes(38, r.BoardVersion);
  ProcessLReal_Bytes(40, r.MuxGainFactor);
  ProcessLReal_Bytes(48, r.MuxGainOffset);
  ProcessLReal_Bytes(56, r.MuxX100GainFactor);
  ProcessLReal_Bytes(64, r.MuxX100GainOffset);
  ProcessLReal_Bytes(72, r.StimFilterFactor);
  ProcessLReal_Bytes(80, r.StimFilterOffset);
  ProcessPoly64_Bytes(88, r.StimScaleFactor, 4);
  ProcessPoly64_Bytes(120, r.StimScaleOffset, 4);
  ProcessLReal_Bytes(152, r.IRCompGainSlope);
  ProcessLReal_Bytes(160, r.IRCompGainOffset);
  ProcessLReal_Bytes(168, r.IRCompFixOffset);
  ProcessLReal_Bytes(176, r.ClampGainPerUnit);
  ProcessLReal_Bytes(184, r.ClampOffsetPerUnit);
  ProcessLReal_Bytes(192, r.ClampIntercept);
  ProcessLReal_Bytes(200, r.CoAmpOffsetPerUnit);
  ProcessPoly64_Bytes(208, r.CurrentOutFactor, 12);
  ProcessPoly64_Bytes(304, r.CurrentOutOffset, 12);
  ProcessPoly64_Bytes(400, r.VoltageOutFactor, 4);
  ProcessPoly64_Bytes(432, r.VoltageOutOffset, 4);
  ProcessPoly16_Bytes(464, r.CoAmpOffsetDacPot, 3);
  ProcessPoly16_Bytes(470, r.CoAmpOffsetDacGal, 3);
  ProcessPoly16_Bytes(476, r.WorkElectrOffsetDac, 3);
  ProcessPoly16_Bytes(482, r.CurrentOffsetDac, 12);
  ProcessPoly16_Bytes(506, r.VoltageOffsetDac, 4);
  ProcessCard16_Bytes(514, r.CMR1Dac);
  ProcessCard16_Bytes(516, r.CMR2Dac);
  ProcessCard16_Bytes(518, r.MeasuredVoltOffDac);
  ProcessLReal_Bytes(520, r.InitDacPotFactor);
  ProcessLReal_Bytes(528, r.InitDacGalFactor);
  ProcessLReal_Bytes(536, r.InitDacOffset);
  ProcessPoly64_Bytes(544, &r.SubtrDacFactor[0][0], 6);
  ProcessLReal_Bytes(592, r.SubtrDacOffset);
  ProcessLReal_Bytes(600, r.InitSubtrDacFactor[0]);
  ProcessLReal_Bytes(608, r.InitSubtrDacFactor[1]);
  ProcessCard16_Bytes(616, r.OCPOffsetDac);
  // The sum leaves out the checksum's own bytes, so it does not depend on
  // the byte order the image was written in.
  std::memset(image + 32, 0, 4);
  // The sum runs over all 1024 bytes with 32..35 zeroed, so reading and writing sum the same
  // bytes.
  const uint32_t sum = static_cast<uint32_t>(Checksum8_VectorInt(image, kImageSize_StPScale));
  if (writing) {
    r.Checksum = sum;
    // The sum goes into the image by memcpy in host order rather than through the field
    // processors.
    std::memcpy(image + 32, &sum, 4);
  }
  return sum;
}
