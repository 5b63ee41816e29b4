// The potentiostat's section of the configuration (the "Pot_" keys), its
// application to the live state and its copy back, and the checks that
// decide whether the interface and the head answer: the Loxar D device
// number, the check for life with its choices, the firmware check and the
// loading of a scale file. Also starts and stops the potentiostat modules.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The keys in the order they are read and written.
constexpr int32_t kKeyCount_PotInit = 29;
extern const char* const Keys_PotInit[kKeyCount_PotInit];

void SetInitSettings_PotInit();
// Reads (FALSE) or writes (TRUE) the keys through the open settings text
// file; FALSE when the text file reports an error.
bool ProcessSettings_PotInit(bool write);
void VerifySettings_PotInit();
void CopySettings_PotInit();

// The interface and head check of a reset; atStart during program start.
bool InitInterface_PotInit(bool atStart);
bool InitializeAndCheckForLife_PotInit(uint8_t board, bool full, bool atStart);
// The Loxar D device-number check: TRUE when there is nothing to check or
// the configured unit was selected; notFound when that unit is absent.
bool CheckDeviceNumber_14(uint8_t board, StrOut message, bool& notFound);
// The scale-file loader handed to the Stato K check: 0, 3 (no file found
// with locate), 11 (wrong length) or the file system's code.
int16_t LoadScaleFile_13(StrOut name, uint8_t*& buffer, int32_t& length, bool locate);
int16_t LoadFile_12(StrIn name, uint8_t*& buffer, int32_t& length);
bool CheckFirmware_15();
// Nobody answers the checks' alerts in a headless run that scripts no
// answers, and the modal layer's automatic answer would leave the start-up.
// Such a run answers for itself: the check is repeated once (repeat; none
// for an alert without it), then it goes on with button 2 (goOn), and
// after that it leaves with button 1. unanswered counts the passes of one
// check. Nothing when answers are scripted or a display shows the alert.
void AnswerForNobody_PotInit(int32_t& unanswered, StrIn repeat, StrIn goOn, StrIn leave);
void FinishInitialization_PotInit(bool assign, char version);
bool CheckADBoard_PotInit();

void InitAllModules_PotInit();
void ShutdownHardware_PotInit();
// The service window's module start and its shutdown (the window's layer
// installs them; default nothing).
extern void (*InitServiceModules_PotInit)();
extern void (*ShutdownService_PotInit)();
// A running microscope scan stops when the potentiostat hardware shuts
// down; the microscope installs it (default nothing).
extern void (*StopSECM_PotInit)();
void Shutdown_PotInit();
void InitModule_PotInit();
