// libFuzzer target for the calibration images of the heads' EEPROMs: the
// first byte of each input chooses the Stato P's 1024-byte scale image, the
// Stato K's scale area (behind its 64-byte header) or the Vexa/N's scale
// area (behind its 32-byte header), the rest is the image (padded with
// zeros). Each is decoded in the host's and in the other byte order as the
// heads' readers decode it once the image is read from the EEPROM and its
// identification and checksum passed; those checks are left out, so that
// every image reaches the decoders. Built and run by `make fuzz`.
#include <cstring>
#include <vector>

#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "core/Bytes.h"
#include "potentiostat/stato_k/StKEEPROM.h"
#include "potentiostat/stato_k/StKFiles.h"
#include "potentiostat/stato_k/StKScale.h"
#include "potentiostat/stato_p/StPScale.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const uint8_t head = data[0] % 3;
  const int32_t area = head == 0 ? kImageSize_StPScale
                                 : head == 1 ? kScaleAreaSize_StKEEPROM : ScaleAreaSize_VxNEEPROM;
  std::vector<uint8_t> image(static_cast<size_t>(area), 0);
  std::memcpy(image.data(), data + 1, std::min(size - 1, image.size()));
  for (bool swap : {false, true}) {
    std::vector<uint8_t> work = image;
    switch (head) {
      case 0: {
        StatoPScale record;
        std::memset(&record, 0, sizeof record);
        InitProcs_Bytes(work.data(), swap ? SwapMode_Bytes : CopyMode_Bytes);
        ProcessScaleRecord_StPScale(record, work.data(), false);
        break;
      }
      case 1: {
        StatoKScale record = Scales_StKScale[0];
        FileToScale_StKFiles(work.data() + kScaleHeaderSize_StKEEPROM,
                             kScaleAreaSize_StKEEPROM - kScaleHeaderSize_StKEEPROM, record, swap);
        break;
      }
      default: {
        const VxNScaleRecord saved = Scale_VxNScale;
        Scale_VxNScale = VxNScaleRecord{};
        InitProcs_Bytes(work.data() + 32, swap ? SwapMode_Bytes : CopyMode_Bytes);
        ProcessScaleRecord_VxNScaleFiles(Scale_VxNScale, true, true);
        Scale_VxNScale = saved;
        break;
      }
    }
    InitProcs_Bytes(nullptr, CopyMode_Bytes);
  }
  return 0;
}
