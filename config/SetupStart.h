// The settings at start-up and at the end: reading the configuration file
// before any window exists, repairing what is missing or out of range, and
// applying the settings in the steps of the initialisation chain (scratch
// memory of the acquisition, the default template pool, the Notebook and
// list settings, the welcome text); the limits of the sample and stimulus
// points, the sound output, the equations file of the calculator, and the
// scratch memory freed at shutdown. The defaults themselves are set by
// InitModule_SetupProcs (state/SetupProcs.h).
#pragma once
#include <cstdint>

// TRUE once Initialize_SetupProcs has applied the loaded settings.
extern bool ConfigLoaded_2;
// TRUE from loading a file with a negative FileVersion until the settings
// are activated: the template pool then loads without questions.
extern bool RelativePaths_3;
// The configuration file was found and read without error.
extern bool SettingsValid_SetupProcs;
// The configuration file that was there at start-up but refused (empty:
// none); a store that would replace it keeps it under a backup name first.
extern char RefusedFile_SetupProcs[256];

// Reads the configuration file and repairs the values. startDialog: the
// start dialog must run. FALSE: the program must end.
bool LoadSettings_SetupProcs(bool& startDialog);
// First step of the initialisation chain; FALSE stops the chain.
bool Initialize_SetupProcs();
bool LoadDefPool_SetupProcs();
void ActivateSettings_SetupProcs();
void Welcome_SetupProcs();
// Brings MaxStimTraces, NextMaxSamplePoints and NextMaxStimPoints into
// their limits; with showAlert the last correction is shown.
void CheckMaxStimAndSampePoints_SetupProcs(bool showAlert);
void OpenSound_SetupProcs();
bool ShowSound_SetupProcs();
// Makes the scratch heap ("ScratchHeap.VR": the display's trace buffers,
// the trace buffers and the stimulus buffers come from it) and the scratch
// vector in it, sized by NextMaxSamplePoints and NextMaxStimPoints, as the
// start does. FALSE, with an alert, when either could not be had.
bool AllocateScratch_SetupProcs();
// Frees the scratch heap.
void Shutdown_SetupProcs();

// The calculator's equations file (EquationsFile) and its buffer.
bool LoadEquations_SetupProcs();
bool SaveEquations_SetupProcs();
void CloseEquations_SetupProcs();

void InitModule_SetupStart();
