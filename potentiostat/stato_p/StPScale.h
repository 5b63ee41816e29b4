// The calibration record of one Stato P channel: factors, offsets and DAC
// values measured by the calibration and applied by the scale arithmetic.
// The live record belongs to the active channel; one stored record per
// channel is kept beside it and exchanged with it on a channel switch.
#pragma once
#include <cstdint>

struct StatoPScale {
  char Signature[8];        // "SPSCALE"
  char CalibrationDate[16];
  char SerialNumber[8];
  int32_t Version;          // 910 in the default record, 0 once calibrated; not stored
  uint32_t Checksum;
  bool ByteOrder;           // TRUE: the image was written little-endian
  uint8_t InterfaceType;
  char BoardVersion;
  double MuxGainFactor;
  double MuxGainOffset;
  double MuxX100GainFactor;
  double MuxX100GainOffset;
  double InitDacPotFactor;
  double InitDacGalFactor;
  double InitDacOffset;
  double InitSubtrDacFactor[2];  // [0] potentiostatic, [1] galvanostatic
  double StimFilterFactor;
  double StimFilterOffset;
  double StimScaleFactor[4];
  double StimScaleOffset[4];
  double IRCompGainSlope;
  double IRCompGainOffset;
  double IRCompFixOffset;
  double ClampGainPerUnit;
  double ClampOffsetPerUnit;
  double ClampIntercept;
  double CoAmpOffsetPerUnit;
  uint16_t CoAmpOffsetDacPot[3];
  uint16_t CoAmpOffsetDacGal[3];
  uint16_t WorkElectrOffsetDac[3];
  double CurrentOutFactor[12];
  double CurrentOutOffset[12];
  uint16_t CurrentOffsetDac[12];
  double VoltageOutFactor[4];
  double VoltageOutOffset[4];
  uint16_t VoltageOffsetDac[4];
  double SubtrDacFactor[2][3];  // [mode][feedback resistor]
  double SubtrDacOffset;
  uint16_t CMR1Dac;
  uint16_t CMR2Dac;
  uint16_t MeasuredVoltOffDac;
  uint16_t OCPOffsetDac;
};

constexpr int32_t kImageSize_StPScale = 1024;

extern StatoPScale Scale_StPScale;
extern StatoPScale Scales_StPScale[2];

// TRUE on a little-endian host: the ByteOrder flag this host writes.
bool HostByteOrder_StPScale();
// The default record into r, keeping its SerialNumber and BoardVersion.
void Defaults_StPScale(StatoPScale& r);
// The live record to the defaults, keeping its serial number and board letter.
void LoadDefaults_StPScale();
// Empties serial number and board letter, loads the defaults and copies the
// live record into both stored ones.
void InitModule_StPScale();

// Converts between record and 1024-byte image at offset 0 of the field
// processors' buffer (set by the caller: pack mode for writing, copy or swap
// mode for reading). Returns the byte sum of the image, bytes 32..35 taken as
// 0; when writing it is also put into record.Checksum and the image.
uint32_t ProcessScaleRecord_StPScale(StatoPScale& record, uint8_t* image, bool writing);
