// How a running calibration or self test of the amplifier talks to the
// user between its steps: the queries of the test-control flags, pause
// points, and, while no test window is open, single keys typed into the
// Notebook ("Q" aborts, "S" stops, any other key continues).
#pragma once

void InitModule_VxNTestGraphics();
// TRUE while the control dialog (the test window) is open.
bool DialogOpen_VxNTestGraphics();

bool DoAbort_VxNTestGraphics();
bool DoStop_VxNTestGraphics();
bool DoContinue_VxNTestGraphics();
bool GeneratorOn_VxNTestGraphics();
// TRUE once per press of Repeat (the flag is consumed).
bool DoRepeat_VxNTestGraphics();

// Show or hide the Repeat, Stop, Continue and Generator controls of the
// open control dialog; nothing while it is closed.
void Activate_VxNTestGraphics(bool repeat, bool stop, bool cont, bool generator, bool generatorValue);
// Waits for the user's action in the open control dialog; returns at once
// while it is closed.
void WaitForInput_VxNTestGraphics();
// TRUE when the run is to be aborted. Without the test window it never
// blocks: it takes at most one key typed into the Notebook.
bool Abort_VxNTestGraphics(bool wait);
// A pause point while Pausing_TestBase is on.
void Wait_VxNTestGraphics();
