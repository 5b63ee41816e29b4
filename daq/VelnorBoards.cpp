#include "daq/VelnorBoards.h"

void FlushCache_VelnorBoards() {}
void ClearCache_VelnorBoards() {}
