// What the check for life and the loading of scale files share.
// Used by the VxNInit*.cpp sources only.
#pragma once
#include <cstdint>

#include "amplifier/VxNInit.h"

namespace vxn_init {

// One run of the check or of the loading: its message, first and last
// error and the loaders.
struct Check {
  StrOut message;
  int32_t& firstError;
  int32_t& lastError;
  bool loadScaleFiles;
  LoadFileProc_VxNInit loadScale;
  LoadFileProc_VxNInit loadCFast;
};

// The scale and C-fast data of the live board and position: from the
// amplifier EEPROM when it is the read target, else from the files.
void DoLoadScaleFiles(Check& c);

}  // namespace vxn_init
