// The potentiostat front end in the initialisation chain: its modules
// started, the chain's hardware step, the logo's amplifier name and the
// periodic task taken over from the defaults, and the start-up selection's
// "Continue" given the chain.
#pragma once

void Install_AmplifierStep();
