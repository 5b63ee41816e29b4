// The last error code of the amplifier layer (25 "range error", ...).
#pragma once
#include <cstdint>

extern uint8_t Error_VxNError;

void InitModule_VxNError();
