// The amplifier front end: the one module through which the rest of the
// program reaches the potentiostat. Amplifier kinds and their names, the
// start, stop and switch of the potentiostat, the periodic task, the
// settings operations and the answers that other editions' callers expect.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The configured amplifier kind ("ActiveAmpl"): 1 Stato P, 3 Stato K USB,
// 4 Stato K, 5 Stato L remote, 6 Stato L local, 7 Stato C5, 8 Stato C4,
// 9 telegraphing, 0, 2 and 10 none.
using AmplifierKind = uint8_t;
// The amplifier family: 0 on the command port, 1 on a serial line, 4 none.
using AmplKind = uint8_t;

extern bool EnableTanq_Amplifier;

// Start, stop and switching.
void InitModules_Amplifier();
void SetInterface_Amplifier();
bool InitializeHardware_Amplifier(bool restart, bool updateMenu);
void ShutdownHardware_Amplifier();
bool CheckADBoard_Amplifier();
void ChangeAmplifier_Amplifier(AmplifierKind kind);
void ActiveAmplToAmplKind_Amplifier();
AmplKind FamilyOf_Amplifier(AmplifierKind kind);
void InstallMenu_Amplifier();
void Shutdown_Amplifier();
void PeriodicTask_Amplifier();
// The chain's hardware step: TRUE when the start-up may go on.
bool ChainHardwareStep_Amplifier(bool withHardware);
// The configured amplifier's name for the start-up logo.
void ConfiguredName_Amplifier(StrOut name);

// Names and list indices.
void ToAmplifierName_Amplifier(AmplifierKind kind, char letter, StrOut name);
void ToInterfaceName_Amplifier(uint8_t board, StrOut name);
uint8_t AmplifierToChar_Amplifier();
void CharToAmplifier_Amplifier(uint8_t index, AmplifierKind& kind, char& letter);

// Older files: amplifier channel 0 becomes 1, 1 becomes 2, higher stay.
uint8_t MapTrace_Amplifier(uint8_t channel);
bool UseStateTree_Amplifier();

// Settings.
bool ProcessSettings_Amplifier(bool write);
void SetSettings_Amplifier();
void SetInitSettings_Amplifier();
void GetSettings_Amplifier();

// Fixed answers of this edition.
bool DebugOn_Amplifier();
bool AllowCCMode_Amplifier();
bool InvertCurrent_Amplifier();
bool CheckTestTrigMode_Amplifier();
void TestPulse_Amplifier();
void StopTestPulse_Amplifier();
void Flush_Amplifier();
bool MakeVCModeSwitchTemplate_Amplifier(StrOut message);
bool MakeCCModeSwitchTemplate_Amplifier(StrOut message);

void InitModule_Amplifier();
