#include "records/OnlineTree.h"

int32_t RamSizes_OnlineTree[kLevels_OnlineTree] = {0, 0, 0};

void InitModule_OnlineTree() {
  RamSizes_OnlineTree[0] = sizeof(OnlineRoot);
  RamSizes_OnlineTree[1] = sizeof(OnlineMethod);
  RamSizes_OnlineTree[2] = sizeof(OnlineFunction);
}
