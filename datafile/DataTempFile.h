// The temporary data file (".tmp"): the samples of traces computed while the
// data file is open read-only. It lies beside the data file (or in the
// "TempPath" folder, or in "CommonPath" when the data file's volume cannot
// be written), lives while the data file is open and is deleted when it
// closes. Its handle and name are CurrTree_TreeTools.TempDataFile and
// TempFilePath; it has no header, File Offsets count from its start.
//
// The file is always one this run created: when a file of the wanted name
// exists already (left by another run, or belonging to someone else), a free
// name beside it is taken ("Exp1_1.tmp", "Exp1_2.tmp", ...), so nothing that
// was there is appended to or deleted.
#pragma once
#include <cstdint>

#include "core/Strings.h"

void InitModule_DataTempFile();

// TRUE with inTemporaryFile FALSE while the data file is open for writing;
// otherwise TRUE with inTemporaryFile TRUE when the temporary file is open or
// can be opened now, FALSE when it cannot.
bool UseIt_DataTempFile(bool& inTemporaryFile);
// Creates the temporary file for the data file of that name; TRUE when open.
bool Open_DataTempFile(StrIn dataFileName);
// The temporary file's length, where the next samples go; -1 when unknown.
int32_t GetWritePos_DataTempFile();
// Closes and deletes the temporary file when it is open.
void CloseAndDelete_DataTempFile();

