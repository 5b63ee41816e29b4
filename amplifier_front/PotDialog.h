// The potentiostat window's reset; so far its start-up half: the holding
// value cleared and the interface and head checked again.
#pragma once

// refresh FALSE: the check of program start ("Exit" in its alerts); TRUE:
// a later reset ("Cancel"). TRUE when the potentiostat may be used.
bool ResetAmplifier_PotDialog(bool refresh);
void InitModule_PotDialog();
