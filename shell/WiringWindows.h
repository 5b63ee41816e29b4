// The links between the windows once they are all part of the program: the
// Configuration window's neighbours, the pulse generator editor's picture
// output, grid and trace checks, the data file's Notebook, the
// oscilloscope's questions, and the colours, dialog font and Edit menu of
// the windows that build themselves below the shell.
#pragma once

// Installs the links; run once the modules have started (their starts put
// their own least forms back).
void Install_WiringWindows();
