// Tell-tale switch files: files whose mere presence in the program's folder
// (the file layer's default directory) switches a behaviour on or off, and
// whose first line may carry a value. Names end in ".On" or ".Off" by
// convention ("WriteLog.on" for the log). Every file found is announced in
// the Notebook as a highlighted line:
//   TellTaleFile: "name"            (Exists_TellTaleFile)
//   TellTaleFile: "name", "line"    (FirstLine_TellTaleFile)
// cut at 255 characters.
#pragma once
#include "core/Strings.h"

void InitModule_TellTaleFile();

// TRUE when a file of that name exists; then announces it.
bool Exists_TellTaleFile(StrIn name);
// Reads the first line of the file into text (at most its high bound
// characters; empty when the file cannot be opened). TRUE when the file
// was opened (also when it is empty); then announces it with the line.
bool FirstLine_TellTaleFile(StrIn name, StrOut text);
// The number at the start of the first line (characters may follow it);
// 0.0 when the file is missing or the line holds no number.
double Number_TellTaleFile(StrIn name);
