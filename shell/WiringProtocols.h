// What the protocols, the formulas and the trace buffers reach in the
// windows and subsystems above them once the program is whole: the
// potentiostat's protocol event and parameters, the analysis results, the
// dialog items, the Oscilloscope's trace names and held samples, the
// window switch, the equation editor, the Control window's sequence row,
// Average field and trigger flag, the gap-free recording, the data tree's
// selection, and the protocol editor's sequence list and record button.
#pragma once

// Installs them; the initialisation chain calls it once every module of
// the second list has started.
void Install_WiringProtocols();
