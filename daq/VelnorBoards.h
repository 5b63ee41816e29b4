// The amplifier command cache. Not built yet: nothing is ever cached, so
// flushing and clearing have nothing to do.
#pragma once

void FlushCache_VelnorBoards();
void ClearCache_VelnorBoards();
