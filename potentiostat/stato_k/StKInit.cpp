#include "potentiostat/stato_k/StKInit.h"

bool ScaleFromDisk_StKInit = false;
