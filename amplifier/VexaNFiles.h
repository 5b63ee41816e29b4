// Loading and saving the scale record and the C-fast table of the live
// board, in the amplifier EEPROM or in files, without and with questions.
// Each answers TRUE on success.
#pragma once

bool LoadScaleFile_VexaNFiles();
bool LoadCFastFile_VexaNFiles();
bool SaveScaleFile_VexaNFiles();
bool SaveCFastFile_VexaNFiles();
bool AskAndLoadScaleFile_VexaNFiles();
bool AskAndSaveScaleFile_VexaNFiles();
bool AskAndLoadCFastFile_VexaNFiles();
bool AskAndSaveCFastFile_VexaNFiles();
