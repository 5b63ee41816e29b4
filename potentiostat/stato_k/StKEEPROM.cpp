#include "potentiostat/stato_k/StKEEPROM.h"

void InitModule_StKEEPROM() {}

bool ReadVersion_StKEEPROM(StrOut version) {
  Clear_Strings(version);
  return false;
}
