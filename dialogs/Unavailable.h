// The one answer of every menu item and window whose subsystem is not part
// of this program: an alert that says the function is not available, so that
// no choice passes without a word. Menu defaults, window-switch entries of
// absent windows and the like all call Show_Unavailable.
#pragma once

// The alert's text.
extern const char* const kText_Unavailable;

// Shows the alert (OK only).
void Show_Unavailable();
