// The mouse wheel over the modal dialogs (platform/PModal.h): a turn at a
// global point (PostWheel_PEvents) over a dialog's list scrolls the list by
// kWheelRows_PModal rows a step (steps > 0 towards its first row). TRUE
// when the point lies in a dialog, which then takes the turn whether a list
// scrolled or not. The layer that installs Wheel_PEvents asks it first.
#pragma once
#include <cstdint>

#include "platform/PTypes.h"

constexpr int32_t kWheelRows_PModal = 3;
bool WheelList_PModal(PPoint where, int32_t steps);
