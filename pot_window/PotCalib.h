// The scripted calibration run of a Stato K: the cable question, the
// instrument's script from the "Calib" folder of the common path, the
// scripts of external pre-amplifiers, the calibration date and the offer to
// save the scale record. The steps themselves are the script's macro lines,
// which execute the service block's items by name.
#pragma once
#include "core/IOBase.h"
#include "core/Strings.h"

// Executes one macro line of a script; FALSE when it failed. Default: the
// macro player (ExecuteString_MacrosTools).
extern bool (*ExecuteString_PotCalib)(StrIn line);
// Opens a macro file and checks its head line; longNames tells whether the
// lines use long window names. Default: LoadMacroHeader_MacrosTools.
extern bool (*LoadMacroHeader_PotCalib)(StrIn name, IOHandle& file, bool& longNames);

bool StatoK_PotCalib(bool& calibError, bool& calibrating);
// TRUE when every line of the script ran.
bool RunScript_PotCalib(StrIn name);
// Reads line 2 of an open script: "CALIB-SKRIPT" and version 2.
bool ReadCalibrationVersion_PotCalib(StrIn name, IOHandle& file);
// The script of an external pre-amplifier: 9th and 8th characters from
// the end "E" and "X"; with a ring channel the 5th from the end is
// channel ('D' or 'R', 0 for none).
void PreAmplifierScriptName_PotCalib(StrIn name, char channel, StrOut result);
