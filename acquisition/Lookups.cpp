#include "acquisition/Lookups.h"

namespace {

bool initialized = false;

}  // namespace

void InitModule_Lookups() {
  if (initialized) return;
  initialized = true;
}

bool Value_Lookups(const LookupTable& table, double x, double& value) {
  if (!table.Loaded || table.LastIndex < 0 || table.LastIndex > kEntries_Lookups - 2) return false;
  for (int32_t i = 0; i <= table.LastIndex; ++i) {
    if (x > table.Entries[i].Threshold) {
      value = table.Entries[i].TableValue;
      return true;
    }
  }
  value = table.Entries[table.LastIndex + 1].TableValue;
  return true;
}
