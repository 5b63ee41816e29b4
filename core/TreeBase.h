// Brings up the modules a tree client needs: the buffer heap, the file
// operations and the trees themselves.
#pragma once

void InitModule_TreeBase();
