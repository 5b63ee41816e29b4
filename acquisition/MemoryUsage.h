// The memory the acquisition needs for the configured maximum sample
// points (S, "NextMaxSamplePoints"), stimulus points (P,
// "NextMaxStimPoints") and stimulus traces (T, "MaxStimTraces"):
// 24,000,000 bytes of program plus P x F + S x G, with the bytes per
// stimulus point F = 2 + 12 T + 88 (+ 8 when 2 S <= P) and per sample
// point G = 436 (+ 16 when 2 S > P). Also the state of the buffer heap and
// the common alert of allocations that fail.
#pragma once

#include "core/Strings.h"

void InitModule_MemoryUsage();

// Writes the estimate with its factors and the heap's size and free space
// to the Notebook as a table.
void WriteUsage_MemoryUsage();
// Writes "Allocate Memory:" <total> "B  -  Free:" <free> "B  ".
void WriteAlloc_MemoryUsage();
// The estimate in bytes, computed at start-up; shows nothing.
double CheckAtStart_MemoryUsage();
// Beeps and shows text, an empty line and the insufficient-memory notice
// in an alert whose only button is "OK".
void ErrorAlert_MemoryUsage(StrIn text);
