#include "records/OnlineTree.h"

// The sizes hold from the program's first line: a tree defined before this
// module's start (a reader of a data file in another process) must get
// records as large as the conversion from the file fills.
int32_t RamSizes_OnlineTree[kLevels_OnlineTree] = {sizeof(OnlineRoot), sizeof(OnlineMethod), sizeof(OnlineFunction)};

void InitModule_OnlineTree() {
  RamSizes_OnlineTree[0] = sizeof(OnlineRoot);
  RamSizes_OnlineTree[1] = sizeof(OnlineMethod);
  RamSizes_OnlineTree[2] = sizeof(OnlineFunction);
}
