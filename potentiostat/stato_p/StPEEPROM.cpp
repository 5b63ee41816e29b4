#include "potentiostat/stato_p/StPEEPROM.h"

#include <cstring>

#include "core/Bytes.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "daq/GLP.h"
#include "daq/VelnorEEPROM.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/StatoTypes.h"

namespace {

uint8_t image_[kImageSize_StPScale];

// Clock bit 9, data-in bit 8, data-out on the head's status line.
constexpr int32_t kLineSet = 1;
// An erased or never-written image has this where the byte-order flag sits.
constexpr uint8_t kEmptyMark = 173;

bool ReadImage(StrOut errorText) {
  char text[256] = {};
  if (ReadPagesFromEEPROM_VelnorEEPROM(kFirstPage_StPEEPROM, image_, kImageSize_StPScale, EEPROMSelect_StPSet,
                                       kLineSet, State_StatoTypes.CommandIn, State_StatoTypes.CommandOut, text))
    return true;
  Assign_Strings(errorText, "Scale: ");
  Concat_Strings(errorText, text);
  return false;
}

void Fail(StrOut errorText, StrIn reason) {
  Assign_Strings(errorText, "StatoP1: Reading Scale from EEPROM failed, ");
  Concat_Strings(errorText, reason);
}

}  // namespace

bool (*ExpiredHook_StPEEPROM)(const char* calibrationDate) = nullptr;

bool WriteScale_StPEEPROM(StatoPScale& scale, StrOut errorText) {
  std::memset(image_, 0, sizeof image_);
  InitProcs_Bytes(image_, PackMode_Bytes);
  ProcessScaleRecord_StPScale(scale, image_, true);
  return WritePagesToEEPROM_VelnorEEPROM(kFirstPage_StPEEPROM, image_, kImageSize_StPScale, EEPROMSelect_StPSet,
                                         kLineSet, State_StatoTypes.CommandIn, State_StatoTypes.CommandOut,
                                         errorText);
}

bool ReadScale_StPEEPROM(StatoPScale& scale, StrOut errorText) {
  Clear_Strings(errorText);
  if (!ReadImage(errorText)) return false;
  if (image_[36] == kEmptyMark) {
    Fail(errorText, "is empty");
    return false;
  }
  const bool same = (image_[36] != 0) == HostByteOrder_StPScale();
  StatoPScale local;
  std::memset(&local, 0, sizeof local);
  InitProcs_Bytes(image_, same ? CopyMode_Bytes : SwapMode_Bytes);
  const uint32_t sum = ProcessScaleRecord_StPScale(local, image_, false);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  if (sum != local.Checksum) {
    Fail(errorText, "CRC error");
    return false;
  }
  if (std::memcmp(local.Signature, "SPSCALE", 8) != 0) {
    Fail(errorText, "not a scale record.");
    return false;
  }
  if (Enforce_GLP && ExpiredHook_StPEEPROM && ExpiredHook_StPEEPROM(local.CalibrationDate)) {
    Assign_Strings(errorText, "StatoP1: Calibration expired");
    return false;
  }
  scale = local;
  return true;
}



bool DumpScale_StPEEPROM(StrIn fileName, StrOut errorText) {
  Clear_Strings(errorText);
  if (!ReadImage(errorText)) return false;
  int32_t count = kImageSize_StPScale;
  if (SaveFile_IOBytes(fileName, nullptr, count, image_)) return true;
  char text[256] = {};
  Message_IOFiles(Result_IOBase, text);
  Assign_Strings(errorText, "Scale: ");
  Concat_Strings(errorText, text);
  return false;
}
