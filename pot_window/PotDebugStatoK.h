// The Stato K service block of the "Potentiostat" window (items 154..249,
// built only in the service mode for kinds 3 and 4): every trim DAC of the
// live scale record, the multiplexer paths, the register image by address
// or name, the head EEPROM, the automatic offset, gain, CMR and zero
// adjustments, the hardware tests and the scale and state files. The item
// names are also the vocabulary of the calibration scripts (PotCalib).
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

constexpr int32_t kFirstItem_PotDebugStatoK = 154;
constexpr int32_t kLastItem_PotDebugStatoK = 249;

extern char TextWriteBuffer_PotDebugStatoK[256];
extern char EEPROMStr_PotDebugStatoK[256];
extern int32_t AutoOffsetAdc_PotDebugStatoK, AutoGainAdc_PotDebugStatoK, AutoCMRAdc_PotDebugStatoK;
extern int32_t AutoCMRDac1_PotDebugStatoK, AutoCMRDac2_PotDebugStatoK;
// TRUE while a calibration run executes: no alerts of the tests and of
// Read EEPROM, no per-step lines of the adjustments.
extern bool Calibrating_PotDebugStatoK;
// Set by every service procedure that fails; cleared at start and by the
// calibration run before each script.
extern bool CalibError_PotDebugStatoK;

void FillItemFields_PotDebugStatoK();
void SetHighColors_PotDebugStatoK();
void FillDragFields_PotDebugStatoK();
void CreateMenuLists_PotDebugStatoK();
void FillProcs_PotDebugStatoK();
void Update_PotDebugStatoK();
void AutoZero_PotDebugStatoK();
void CalibrateStatoK_PotDebugStatoK();
void PeriodicTask_PotDebugStatoK();
void Shutdown_PotDebugStatoK();
void InitModule_PotDebugStatoK();
void GetDialogPtrs_PotDebugStatoK(DialogRecord*& dialog, DialogItem**& items, int32_t& first, int32_t& last);
// Fills the Stato K slots of the service forwarding (PotDebug).
void Install_PotDebugStatoK();

// The service actions and adjustments, one per item (also reached by
// scripts through the items).
void ReadEEPROM_PotDebugStatoK();
void WriteEEPROM_PotDebugStatoK();
bool InputSerialNumber_PotDebugStatoK(char* serial, int32_t serialHigh, char& version);
void TestExtPreAmpActive_PotDebugStatoK();
void SetExtPreAmpActive_PotDebugStatoK();
void HVTest_PotDebugStatoK();
void NoiseTest_PotDebugStatoK();
void ShowVolt_PotDebugStatoK(StrIn text, double volts);
void SetSwitchAddress_PotDebugStatoK();
void SendSwitch_PotDebugStatoK();
void SetSwitchAddressByName_PotDebugStatoK();
bool FindIC_PotDebugStatoK(StrIn name);
void CopyScaleFile_PotDebugStatoK();
void LoadScaleFile_PotDebugStatoK();
void SaveScaleFile_PotDebugStatoK();
void LoadStateFile_PotDebugStatoK();
void SaveStateFile_PotDebugStatoK();
void SetCellDelay_PotDebugStatoK();
void NotebookWrite_PotDebugStatoK();
void DoAutoOffset_PotDebugStatoK();
void DoAutoGain_PotDebugStatoK();
void DoAutoCMR_PotDebugStatoK();
// Amplitude finder and gain measurement: the gain of da -> ad over 10.
// Gives up after 20 measurements or at deadline (seconds of
// GetTime_RealTime); timedOut then tells.
double AutoGain_PotDebugStatoK(int32_t da, int32_t ad, double x0, double deadline, bool& timedOut);

// The interface state and the measurements the adjustments use; the
// defaults are the interface's and those of StatoMeasure.
struct MeasureProcs_PotDebugStatoK {
  uint8_t (*status)();
  double (*gain)(int32_t dacChannel, int32_t adcChannel, double amplitude);
  double (*cmr)(int32_t dacCount, int32_t dac1, int32_t dac2, int32_t adcChannel, double amplitude);
  bool (*adjustOffset)(uint16_t& dacValue, int32_t adcChannel, void (*apply)(), int32_t upperLimit, bool invert);
};
extern MeasureProcs_PotDebugStatoK Measure_PotDebugStatoK;
extern const MeasureProcs_PotDebugStatoK DefaultMeasure_PotDebugStatoK;

// Internals shared by the block's sources.
DialogItem& Item_PotDebugStatoK(int32_t i);
bool Defined_PotDebugStatoK(int32_t i);
void RedrawItem_PotDebugStatoK(int32_t i);
void RedrawWindow_PotDebugStatoK();
