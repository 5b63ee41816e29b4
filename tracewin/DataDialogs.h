// The data-file layer asks its questions, lets the user choose files and
// beeps through procedure variables (datafile/DataHooks.h) because it lies
// below the dialogs. This puts the real ones there: the program's file
// chooser, its yes/no and three-button alerts and its beep. The program
// installs them at its module start; a test of a layer above the data file
// installs them the same way and answers the dialogs from the headless
// back end's scripted queue.
#pragma once

void Install_DataDialogs();
