// What the acquisition engine, the I/O controls and the Control window
// reach of the windows and the potentiostat front end above them once all
// of them are part of the program: the Control window's Break, its
// waiting-for-trigger mark and its Resume button (the trigger of a
// simulated interface), the digital output through the potentiostat, and
// the potentiostat's shutdown when the interface cannot be taken back.
#pragma once

// Called once by the start's second module list, after the modules whose
// starts put their least forms in.
void Install_WiringAcquisition();
