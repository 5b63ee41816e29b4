/*
 * Records the in-memory sizes of the protocol tree's root, protocol and event records, and picks
 * the tree version from the combined-names setting, once, after ProtBase is initialised.
 */
#include "protocols/ProtTree.h"

#include "core/MacEnv.h"
#include "protocols/ProtBase.h"

namespace {
bool initialized = false;
}

int32_t RamSizes_ProtTree[3] = {0, 0, 0};
int32_t VersionNumber_ProtTree = 9;

void InitModule_ProtTree() {
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
  RamSizes_ProtTree[0] = int32_t(sizeof(ProtocolRoot));
  RamSizes_ProtTree[1] = int32_t(sizeof(ProtocolRecord));
  RamSizes_ProtTree[2] = int32_t(sizeof(ProtocolEvent));
  VersionNumber_ProtTree = CombinedNames_MacEnv ? 10 : 9;
}
