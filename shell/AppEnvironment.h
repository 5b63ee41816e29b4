// Joins the program run of the core (environment, logo, console shell) to
// the layers above it: the graphics, menus, cursors, sound, printing and
// file selection that the start-up and shutdown call, the Notebook window
// and its terminal that the console shell creates, the console's event
// reading for the about box, and the other way round the high-level
// events of the terminal's event reading and the logo services of the
// event loop. The core cannot call up into those layers; this module
// installs them into its procedure variables.
#pragma once

// Installs everything (once); called by the executable before the program
// starts.
void InitModule_AppEnvironment();
