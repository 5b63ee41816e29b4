// Storing the settings: the live state of the program collected into the
// record, the header marked, on request everything or the window positions
// put back to their defaults, and the record written into the
// configuration file. A store is refused while the configuration is
// locked. The file is written beside the old one and takes its place only
// when complete; a configuration file that was refused at start-up is kept
// under the first free backup name (".s00" to ".s99") before the first
// store replaces it.
#pragma once

// Prepares the record and writes the configuration file; TRUE when the
// file was written.
bool StoreSettings_SetupProcs(bool defaults, bool defaultWindows);
// Prepares the record for writing.
void UpdateSettings_SetupProcs(bool defaults);
// Collects the live state of the program into the record.
void CopyToSettings_SetupProcs();
// The frame window rectangle of FrameWDescr to zeros.
void ResetFrame_40();

void InitModule_SetupStore();
