#include "protocols/ProtFile.h"

#include "dialogs/Alert.h"
#include "protocols/ProtBase.h"

namespace {
bool initialized = false;
const char kRefusal[] = "Protocols cannot not be stored as TREE files ....";
}  // namespace

int32_t FileSizes_ProtFile[3] = {0, 0, 0};

void InitModule_ProtFile() {
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
  InitModule_Alert();
  FileSizes_ProtFile[0] = int32_t(sizeof(ProtocolRoot));
  FileSizes_ProtFile[1] = int32_t(sizeof(ProtocolRecord));
  FileSizes_ProtFile[2] = int32_t(sizeof(ProtocolEvent));
}

bool FileToRam_ProtFile(void*, int32_t, int32_t, bool) {
  OK_Alert(kRefusal);
  return false;
}

bool RamToFile_ProtFile(void*, int32_t, void*&) {
  OK_Alert(kRefusal);
  return false;
}

void RecordInit_ProtFile(void*, int32_t) {}
