// The "Open StatoL Serial Port" window: one pop-up list of the serial
// devices the system reports ("Off" first), Done and Cancel. It runs
// modally and stores the choice as the potentiostat's device name
// ("Pot_SerialPortName"), from which the Stato L driver opens its port.
#pragma once

struct DialogRecord;

// Runs the window with the configured device (or "Off") preselected; TRUE
// when the user confirmed (Done, Return or the close box).
bool GetPort_CommPort();
void InitModule_CommPort();
void Shutdown_CommPort();
// The window's record, for tests.
DialogRecord* Dialog_CommPort();
