// Cyclic voltammetry: the check of the event's parameters, the enabling of
// the pane's items and the total-duration text.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"
#include "protocols/ProtMethodParams.h"

// Corrects p in place; the scan-rate alert goes through the core's OK alert.
void CheckParams_CV_Method(CVParams& p);
// Enables the CV items of dialog (numbered from base for editor number 337).
void EnableItems_CV_Method(DialogRecord& dialog, int32_t base, const CVParams& p);
// The total duration as a time text, "--:--:--" when it is 0 or less.
void GetTotLength_CV_Method(const CVParams& p, StrOut text);

// Item procedures on the current event (the editor's dialog at base 337).
void CheckInput_CV_Method();
void UpdateTotLength_CV_Method();
