/*
 * Shows one OK-only alert with the fixed not-available text.
 */
#include "dialogs/Unavailable.h"

#include "dialogs/Alert.h"

const char* const kText_Unavailable = "This function is not available in this version of the program.";

void Show_Unavailable() { OK_Alert(StrIn::C(kText_Unavailable)); }
