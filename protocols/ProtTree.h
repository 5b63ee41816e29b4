// The protocol tree's memory record sizes and its version.
#pragma once
#include <cstdint>

// 10, 48, 304: root, protocol, event.
extern int32_t RamSizes_ProtTree[3];
// 10 when the program runs with combined menu and item names
// ("CombinedNames.On"), else 9; fixed when the module initialises. New roots
// and every protocol file read take it over.
extern int32_t VersionNumber_ProtTree;

void InitModule_ProtTree();
