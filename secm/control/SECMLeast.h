// What the microscope's control notes of the windows it could not bring
// to the front (they are not open).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/SECMFiles.h"

struct DialogRecord;

// The calls of absent windows and parts, by their names, in order.
extern std::vector<std::string> Noted_SECMLeast;
void InitModule_SECMLeast();
