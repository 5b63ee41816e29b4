/*
 * Converts the amplifier state records of two kinds, K and P, between memory and their file forms,
 * each record opening with an eight-byte magic. Reading and writing share one field list per kind,
 * built on common fields, after InitProcs_Bytes has set the byte processors on the buffer in pack,
 * copy or swap mode. A state block holds two records, the first giving where the second starts;
 * after reading, model codes are mapped and model names and bandwidths derived, partly through
 * hooks installed from outside. The block converters for larger records end by setting the
 * processors back on that record.
 */
#include "records/StatoStateFile.h"

#include <algorithm>
#include <cstring>

#include "core/Bytes.h"
#include "state/Setup.h"

// Each hook stays null until installed; every call below tests it first, and a missing hook leaves
// its field as read or zero.
VersionToNameProc KVersionToName_StatoStateFile = nullptr;
KVoltageBandwidthProc KVoltageBandwidth_StatoStateFile = nullptr;
VersionToStateFieldsProc KVersionToStateFields_StatoStateFile = nullptr;
VersionToNameProc PVersionToName_StatoStateFile = nullptr;
PFilterToBandwidthProc PFilterToBandwidth_StatoStateFile = nullptr;

namespace {

constexpr uint8_t kStatoPAmplifierKind = 1;  // "StatoP1_USB"
// In this K version byte 106 holds the memory model code itself.
constexpr int32_t kOldVersion = 812;

// File code -> memory model code.
constexpr StatoModelCode kFromFile[8] = {0, 2, 3, 4, 5, 6, 1, 7};

void ClearState(StatoState& s) { std::memset(&s, 0, sizeof s); }

// The fields both forms share. The model code and the offset of the second
// record pass through locals; reading starts from a cleared record.
void CommonFields(StatoState& s, uint8_t& fileModel, int16_t& secondOffset) {
  ProcessPoly8_Bytes(0, s.Magic, 8);
  ProcessInt32_Bytes(8, s.Version);
  ProcessLReal_Bytes(12, s.EInitial);
  ProcessLReal_Bytes(20, s.IInitial);
  ProcessLReal_Bytes(28, s.IRCompensation);
  ProcessLReal_Bytes(36, s.CurrentBandwidth);
  ProcessLReal_Bytes(44, s.ElectrodeArea);
  ProcessLReal_Bytes(52, s.PH);
  ProcessBool_Bytes(68, s.LittleEndian);
  ProcessBool_Bytes(72, s.Reserved1);
  ProcessBool_Bytes(75, s.IRCompensationOn);
  ProcessBool_Bytes(76, s.Overload);
  ProcessByte_Bytes(83, s.CellMode);
  ProcessByte_Bytes(84, s.AmplMode);
  ProcessByte_Bytes(85, s.ElectrodeMode);
  ProcessBool_Bytes(91, s.RelativeMode);
  ProcessByte_Bytes(92, s.EzeroMode);
  ProcessByte_Bytes(93, s.RefElectrodeIndex);
  ProcessChar_Bytes(96, s.BoardVersion);
  ProcessByte_Bytes(97, s.ActiveChannel);
  ProcessBool_Bytes(98, s.DualChannel);
  ProcessBool_Bytes(102, s.MeasureOnModeSwitch);
  ProcessByte_Bytes(103, s.InterfaceKind);
  ProcessBool_Bytes(105, s.BoosterActive);
  // The model code goes through a local because file and memory number the models differently.
  ProcessByte_Bytes(106, fileModel);
  ProcessBool_Bytes(107, s.Remote);
  ProcessByte_Bytes(109, s.BoosterPresent);
  ProcessByte_Bytes(110, s.ChannelIndex);
  ProcessByte_Bytes(111, s.CalibrationState);
  ProcessPoly8_Bytes(112, s.SerialNumber, 8);
  ProcessLReal_Bytes(120, s.CurrentGain);
  // The form has no place of its own for the open-circuit potential: 128
  // holds the anodic charge, as in every stored file.
  ProcessLReal_Bytes(128, s.AnodicCharge);
  ProcessLReal_Bytes(136, s.CathodicCharge);
  ProcessLReal_Bytes(144, s.EZero);
  ProcessInt16_Bytes(152, s.StimDac);
  ProcessInt16_Bytes(154, s.VmonAdc);
  ProcessInt16_Bytes(156, s.ImonAdc);
  ProcessInt16_Bytes(158, s.MuxAdc);
  // The offset of the second record from the start of this one; 0 in the single-record form.
  ProcessInt16_Bytes(160, secondOffset);
  ProcessInt16_Bytes(166, s.TestDac);
}

void KFields(StatoState& s, uint8_t& fileModel, int16_t& secondOffset) {
  CommonFields(s, fileModel, secondOffset);
  // Only the K part is processed here, so after reading the P part stays zero.
  StatoKPart& k = s.K;
  ProcessBool_Bytes(69, k.TestIntegrator);
  ProcessBool_Bytes(70, k.VoltageNotchFilter);
  ProcessBool_Bytes(71, k.CurrentNotchFilter);
  ProcessBool_Bytes(73, k.PreAmplifierPresent);
  ProcessBool_Bytes(74, k.PreAmplifierOn);
  ProcessByte_Bytes(77, k.CurrentRange);
  ProcessByte_Bytes(78, k.CurrF1Bandwidth);
  ProcessByte_Bytes(79, k.ControlBandwidth);
  ProcessByte_Bytes(80, k.VoltageFilter);
  ProcessByte_Bytes(81, k.StimFilter);
  ProcessByte_Bytes(82, k.ExternalInput);
  ProcessByte_Bytes(86, k.DiskMuxChannel);
  ProcessByte_Bytes(87, k.F2Input);
  ProcessBool_Bytes(88, k.RingMuxPathOn);
  ProcessByte_Bytes(89, k.CurrentFilterResponse);
  ProcessChar_Bytes(94, k.Reserved2);
  ProcessChar_Bytes(95, k.Reserved3);
  ProcessByte_Bytes(99, k.RingMuxChannel);
  ProcessSet16_Bytes(100, k.HardwareOptions);
  ProcessByte_Bytes(162, k.VoltageRange);
  ProcessByte_Bytes(164, k.LastFilterResponse);
  ProcessByte_Bytes(165, k.EEPROMVersion);
}

void PFields(StatoState& s, uint8_t& fileModel, int16_t& secondOffset) {
  CommonFields(s, fileModel, secondOffset);
  StatoPPart& p = s.P;
  ProcessByte_Bytes(69, p.ActiveBoard);
  ProcessByte_Bytes(70, p.CurrentOutputGain);
  ProcessBool_Bytes(71, p.RefToWE);
  ProcessByte_Bytes(77, p.VoltageOutputGain);
  ProcessByte_Bytes(78, p.StimInScale);
  ProcessByte_Bytes(79, p.MuxOutPath);
  ProcessByte_Bytes(80, p.TestDacPath);
  ProcessByte_Bytes(81, p.ModelCell);
  ProcessByte_Bytes(82, p.ControlBandwidth);
  ProcessByte_Bytes(86, p.CurrentFilter);
  ProcessByte_Bytes(87, p.VoltageFilter);
  ProcessByte_Bytes(88, p.StimFilter);
  ProcessByte_Bytes(89, p.CurrentRange);
  ProcessByte_Bytes(90, p.RangeIndex);
  ProcessByte_Bytes(94, p.Feedback);
  ProcessByte_Bytes(95, p.MuxChannel);
  ProcessBool_Bytes(99, p.VoltageSubtractOn);
  ProcessSet16_Bytes(100, p.HardwareOptions);
  ProcessBool_Bytes(104, p.CurrentSubtractOn);
  ProcessBool_Bytes(108, p.AmplifierBoard);
  ProcessBool_Bytes(162, p.RefToGround);
  ProcessBool_Bytes(163, p.MuxX100);
  ProcessBool_Bytes(164, p.StimToCE);
  ProcessBool_Bytes(165, p.SubtractionActive);
  // From byte 168 on the P form uses places the K form leaves alone.
  ProcessLReal_Bytes(168, p.ClampGain);
  ProcessLReal_Bytes(176, p.SubtractionInEffect);
  // Stimulus filter and voltage bandwidth are on file only in the P form, as 32-bit floats.
  ProcessSToLReal_Bytes(184, s.StimulusFilter);
  ProcessSToLReal_Bytes(188, s.VoltageBandwidth);
}

void WriteOne(bool statoP, const StatoState& state, uint8_t* image, int16_t secondOffset) {
  const int32_t size = statoP ? kStateFileSizeP_StatoStateFile : kStateFileSizeK_StatoStateFile;
  // Clears the record's bytes so places neither part writes are zero.
  std::memset(image, 0, size);
  StatoState s = state;  // the processors take non-const fields
  // A model code missing from the table is stored as 0.
  uint8_t fileModel = ModelCodeToFile_StatoStateFile(s.ModelCode);
  InitProcs_Bytes(image, PackMode_Bytes);
  if (statoP)
    PFields(s, fileModel, secondOffset);
  else
    KFields(s, fileModel, secondOffset);
}

// Reads one record into s; returns the offset of the second record.
int16_t ReadOne(bool statoP, const uint8_t* image, StatoState& s, bool swap) {
  // Clearing first leaves the other kind's part, and any field no hook sets, at zero.
  ClearState(s);
  uint8_t fileModel = 0;
  int16_t secondOffset = 0;
  InitProcs_Bytes(const_cast<uint8_t*>(image), swap ? SwapMode_Bytes : CopyMode_Bytes);
  if (statoP) {
    PFields(s, fileModel, secondOffset);
    s.ModelCode = FileToModelCode_StatoStateFile(fileModel);
    // The model name comes from the board version through the hook.
    if (PVersionToName_StatoStateFile) PVersionToName_StatoStateFile(s.BoardVersion, StrOut(s.ModelName, sizeof s.ModelName - 1));
    // A bandwidth under 1.0, such as 0, is taken from the voltage filter instead.
    if (s.VoltageBandwidth < 1.0 && PFilterToBandwidth_StatoStateFile)
      s.VoltageBandwidth = PFilterToBandwidth_StatoStateFile(s.P.VoltageFilter);
  } else {
    KFields(s, fileModel, secondOffset);
    // In version 812 byte 106 is the memory code itself, 0 standing for StatoK; for StatoK or a
    // nonzero board version the hook then adjusts the state.
    if (s.Version == kOldVersion) {
      s.ModelCode = fileModel == 0 ? StatoK_StatoModelCode : fileModel;
      if ((s.ModelCode == StatoK_StatoModelCode || s.BoardVersion != 0) && KVersionToStateFields_StatoStateFile)
        KVersionToStateFields_StatoStateFile(s);
    } else {
      s.ModelCode = FileToModelCode_StatoStateFile(fileModel);
    }
    if (KVersionToName_StatoStateFile) KVersionToName_StatoStateFile(s.BoardVersion, StrOut(s.ModelName, sizeof s.ModelName - 1));
    // The K form stores no voltage bandwidth, so it is derived from the voltage filter and the
    // pre-amplifier switch.
    if (KVoltageBandwidth_StatoStateFile)
      s.VoltageBandwidth = KVoltageBandwidth_StatoStateFile(s.K.VoltageFilter, s.K.PreAmplifierOn);
  }
  return secondOffset;
}

void Write(bool statoP, const StatoState* states, uint8_t* image, bool both) {
  const int16_t size = statoP ? kStateFileSizeP_StatoStateFile : kStateFileSizeK_StatoStateFile;
  // Example: in the two-record form both records store the record size, so the second starts right
  // after the first; a single record stores 0.
  const int16_t offset = both ? size : 0;
  WriteOne(statoP, states[0], image, offset);
  if (both) WriteOne(statoP, states[1], image + size, offset);
}

void Read(bool statoP, const uint8_t* image, StatoState* states, bool swap, bool both) {
  const int32_t size = statoP ? kStateFileSizeP_StatoStateFile : kStateFileSizeK_StatoStateFile;
  // The offset comes from the first record as read, so an image storing 0 never fills states[1].
  const int16_t offset = ReadOne(statoP, image, states[0], swap);
  // The second record must lie inside the two-record form; an offset that
  // points anywhere else leaves the second state as it was.
  if (both && offset > 0 && offset <= size) ReadOne(statoP, image + offset, states[1], swap);
}

}  // namespace

uint8_t ModelCodeToFile_StatoStateFile(StatoModelCode code) {
  // The search starts at 1, so code 0 and any code not in the table give file code 0; e.g. code 1
  // gives 6.
  for (uint8_t f = 1; f < 8; ++f)
    if (kFromFile[f] == code) return f;
  return 0;
}

StatoModelCode FileToModelCode_StatoStateFile(uint8_t fileCode) {
  // File codes of 8 and above read as model code 0.
  return fileCode < 8 ? kFromFile[fileCode] : 0;
}

bool IsStatoPStateFile_StatoStateFile(const uint8_t* image) {
  // The seven letters and their NUL make the eight bytes compared.
  return image != nullptr && std::memcmp(image, "SPSTATE", 8) == 0;
}

void StateToFileK_StatoStateFile(const StatoState* states, uint8_t* image, bool both) {
  Write(false, states, image, both);
}

void FileToStateK_StatoStateFile(const uint8_t* image, StatoState* states, bool swap, bool both) {
  Read(false, image, states, swap, both);
}

void StateToFileP_StatoStateFile(const StatoState* states, uint8_t* image, bool both) {
  Write(true, states, image, both);
}

void FileToStateP_StatoStateFile(const uint8_t* image, StatoState* states, bool swap, bool both) {
  Read(true, image, states, swap, both);
}

bool FileToState_Amplifier(const uint8_t* bytes, int32_t length, StatoState states[2], bool swap) {
  // Only a block of exactly the two-record size is read.
  if (bytes == nullptr || states == nullptr || length != kAmplStateBlockSize_StatoStateFile) return false;
  const bool statoP = IsStatoPStateFile_StatoStateFile(bytes);
  // A block with neither magic is refused and states is left unchanged.
  if (!statoP && std::memcmp(bytes, "SKSTATE", 8) != 0) return false;
  Read(statoP, bytes, states, swap, true);
  return true;
}

bool StateToFile_Amplifier(const StatoState states[2], uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || states == nullptr || length < kAmplStateBlockSize_StatoStateFile) return false;
  std::memset(bytes, 0, kAmplStateBlockSize_StatoStateFile);
  // The form follows the active amplifier of the settings, not the states: the P form for the P
  // amplifier, otherwise the K form.
  Write(Settings_Setup.ActiveAmpl == kStatoPAmplifierKind, states, bytes, true);
  return true;
}

void ProcessAmplState_StatoStateFile(StatoState states[2], uint8_t* fileRecord, int32_t offset, bool swap,
                                     bool toFile) {
  uint8_t* block = fileRecord + offset;
  if (toFile) {
    StateToFile_Amplifier(states, block, kAmplStateBlockSize_StatoStateFile);
  } else if (!FileToState_Amplifier(block, kAmplStateBlockSize_StatoStateFile, states, swap)) {
    // A refused block leaves both states cleared.
    ClearState(states[0]);
    ClearState(states[1]);
  }
  // Sets the processors back on the whole record in this call's direction, so the enclosing
  // converter can go on.
  InitProcs_Bytes(fileRecord, toFile ? PackMode_Bytes : (swap ? SwapMode_Bytes : CopyMode_Bytes));
}

bool FileV8ToStateV9_Amplifier(const uint8_t* bytes, int32_t length, StatoState& state, bool swap) {
  if (bytes == nullptr || length < kV8BlockSize_StatoStateFile) return false;
  uint8_t image[kStateFileSizeK_StatoStateFile] = {};
  // Copies at most one K record; a shorter block leaves the rest of the image zero, so fields past
  // its end read as 0.
  std::memcpy(image, bytes, size_t(std::min(length, kStateFileSizeK_StatoStateFile)));
  StatoState states[2] = {};
  // A single record; its offset field is not used.
  FileToStateK_StatoStateFile(image, states, swap, false);
  state = states[0];
  return true;
}

bool StateV9ToFileV8_Amplifier(const StatoState& state, uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length < kStateFileSizeK_StatoStateFile) return false;
  StateToFileK_StatoStateFile(&state, bytes, false);
  return true;
}

void FileV8ToStateV9_StatoStateFile(const uint8_t* fileRecord, int32_t offset, StatoState& state,
                                    bool swap) {
  FileV8ToStateV9_Amplifier(fileRecord + offset, kV8BlockSize_StatoStateFile, state, swap);
  // Leaves the processors on fileRecord in this call's read mode.
  InitProcs_Bytes(const_cast<uint8_t*>(fileRecord), swap ? SwapMode_Bytes : CopyMode_Bytes);
}

void StateV9ToFileV8_StatoStateFile(const StatoState& state, uint8_t* fileRecord, int32_t offset) {
  // The series' own fields follow the 104 bytes: the whole record goes
  // through a scratch image and only its head into the series.
  uint8_t image[kStateFileSizeK_StatoStateFile];
  StateV9ToFileV8_Amplifier(state, image, kStateFileSizeK_StatoStateFile);
  std::memcpy(fileRecord + offset, image, kV8BlockSize_StatoStateFile);
  // Leaves the processors packing into fileRecord for the enclosing converter.
  InitProcs_Bytes(fileRecord, PackMode_Bytes);
}
