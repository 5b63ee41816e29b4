// Draw procedures of some editor items that show a text of their own: a
// duration in days, hours and minutes or as a clock time, the stimulus-to-DA
// set in words, the sample rate beside the sample interval and the filter
// bandwidth beside the filter factor. Each rebuilds the item's text and
// draws it through the dialog framework.
#pragma once
#include <cstdint>

#include "core/Strings.h"

void InitModule_PgfIcons();

// Item draw procedures of the editor's item index.
void DrawTime_PgfIcons(int32_t index);
void DrawStimToDacID_PgfIcons(int32_t index);
void DrawSampleInterval_PgfIcons(int32_t index);
void DrawFilterFactor_PgfIcons(int32_t index);

// Appends ", " when text is not empty.
void AppendComma(StrOut text);
