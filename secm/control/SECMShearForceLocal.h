// What the sources of SECMShearForce share: the window's item helpers
// (each does nothing while the window is not open) and its refreshes.
#pragma once
#include <cstdint>

#include "secm/control/SECMShearForce.h"

namespace shear_force {

bool Open();
bool Defined(int32_t i);
// A list selection is still in progress.
bool Selecting();
void Label(int32_t i, const char* text);
void Unit(int32_t i, const char* unit);
void Limits(int32_t i, double minimum, double maximum, double step);
void Scale(int32_t i, double scale);
// The item's value forced into its range.
void Clamp(int32_t i);
void Enable(int32_t i, bool on);
void Show(int32_t i, bool on);
void Redraw(int32_t i);
void RedrawAll();
void ActivatePane(int32_t tab);

void ShowApproachParams(bool on);
void ShowZTrackParameters(bool on);
void ShowAdvancedParameters(bool on);
void ShowSicmSource(bool on);

void UpdateItemsAfterInputChange();
void UpdateTrackItems();
void UpdateCDParamItems();
void UpdateSpeedInfo();
void UpdateRadiobuttons();

// Half the Z piezo travel in metres, held finite.
double HalfZMetres();

}  // namespace shear_force
