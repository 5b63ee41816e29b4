/*
 * Holds an ordered list of noted names, which InitModule_SECMLeast empties.
 */
#include "secm/control/SECMLeast.h"

#include "dialogs/ModDialogTools.h"
#include "secm/instrument/SECMHooks.h"
#include "window/TermIO.h"

std::vector<std::string> Noted_SECMLeast;

void InitModule_SECMLeast() { Noted_SECMLeast.clear(); }
