// The amplifier's serial EEPROM: version string (page 0 of the large
// EEPROM or the string of the small one) and, per board of the rack, a
// scale area and a C-fast area, each behind a 32-byte header with its
// identification, byte sum and the writer's byte order.
#pragma once
#include <cstdint>
#include <vector>

#include "measure/CFastTable.h"

constexpr int32_t ScaleAreaSize_VxNEEPROM = 4096;
constexpr int32_t CFastAreaSize_VxNEEPROM = 10240;

struct EEPROMArea_StatoPHeadApi;

// The live C-fast table.
extern CFastTable CFastTable_VxNAuto;
extern bool CFastFileLoaded_VxNInit;

int32_t ScalePage_VxNEEPROM(int32_t board, bool vrefX2);
int32_t CFastPage_VxNEEPROM(int32_t board);

bool ReadVersion_VxNEEPROM(char* text, int32_t high, bool flag);
bool WriteVersion_VxNEEPROM(const char* text, int32_t high, bool large);
bool ReadScale_VxNEEPROM(char* errorText, int32_t high);
bool WriteScale_VxNEEPROM(char* errorText, int32_t high);
bool ReadCFast_VxNEEPROM(char* errorText, int32_t high);
bool WriteCFast_VxNEEPROM(char* errorText, int32_t high);
bool IsWriteTarget_VxNEEPROM();
bool IsReadTarget_VxNEEPROM();

// The C-fast table of a board of nominal parts: per block, the kernels of
// the compensations' modelled responses (C-fast 1 through 0.5 us, C-fast 2
// through each of its 16 time constants, filter 1's first-order corner,
// the converter's mean over each sample interval), as the table's
// generation computes them from measured ones. 2307 values.
void NominalCFastTable_VxNEEPROM(float* table);
// The areas a rack's first board leaves the factory with, as this layer
// reads them: the scale record of its nominal gains (for both reference
// settings) under the board's serial number and letter, and the nominal
// C-fast table. The live scale record and C-fast table stay as they were.
void FactoryAreas_VxNEEPROM(const char* serial, char letter, std::vector<EEPROMArea_StatoPHeadApi>& areas);
