// The head's side of the digital lines: what the simulated interface
// delivers to it (installed as the interface's digital observer).
#pragma once
#include <cstdint>

void DigitalOut_HeadApi(int32_t port, uint16_t value);
