// The file, EEPROM and register services behind the Stato P service block
// of the Potentiostat window: range and protocol file names, the head's
// version text with the serial-number dialogue, the calibration record in
// the EEPROM and its editor, and register access by address or IC name
// with the clipping of each register kind.
//
// The questions go through Ask_StPService, whose defaults are the dialogs'
// alerts; the window above installs the refresh of the potentiostat menu's
// information and of the window (both do nothing by default).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/Strings.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPTypes.h"

struct AskProcs_StPService {
  std::function<void(const std::string&)> ok;
  // 1..3 for the button pressed (titles empty hide a button).
  std::function<int16_t(const std::string&, const std::string&, const std::string&, const std::string&, int32_t)>
      choice;
  std::function<bool(const std::string&, std::string&)> editString;
  std::function<bool(const std::string&, std::string&, const std::string&, std::string&)> edit2Strings;
  std::function<double(const std::string&, double)> real;
  std::function<int32_t(const std::string&, int32_t)> number;
  std::function<void()> beep;
  std::function<void()> updateInfo;    // the potentiostat menu's information
  std::function<void()> resetDialog;   // the service block redrawn from the state
};
extern AskProcs_StPService Ask_StPService;

// Head EEPROM version text: serial number and board letter.
extern char EEPROMStr_StPService[128];
// TRUE once a ranges file was read; a failed read clears it.
extern bool ProtocolLoaded_StPService;

void InitModule_StPService();

// --- files ---------------------------------------------------------------------
// prefix + "1.0" with every "." made "x", then ".STP".
std::string MakeRangesName_StPService(const std::string& prefix);
bool DoReadRange_StPService();
// "Protocol", "_serial" and "-1"/"-2" on a two-channel head, ".txt".
std::string DefaultProtocolName_StPService();
void DoWriteProtocol_StPService(const std::string& name, int32_t mode);

// --- version text and calibration record ----------------------------------------------
// The serial-number and board-version dialogue; serial and version change
// in place; FALSE after Cancel.
bool InputSerialNumber_StPService(std::string& serial, char& version);
void ReadEEPROM_StPService();
void WriteEEPROM_StPService();
void ReadScale_StPService();
bool DoWriteScale_StPService(std::string& error);
void WriteScale_StPService();

// --- scale editor ---------------------------------------------------------------
// Entry texts of the editing list: 27 entries, 32 with the CMR block.
int32_t ScaleEntries_StPService(bool withCMR, const char** texts, int32_t high);
struct ScaleField_StPService {
  double* real = nullptr;
  uint16_t* word = nullptr;
};
// The field of the live record that entry k reaches with the present state.
ScaleField_StPService ScaleValue_StPService(int32_t entry, bool withCMR);
void ProcessValue_StPService(int32_t entry, bool edit, bool withCMR);
// A completed choice of entry k of the list.
void CallScaleEdit_StPService(int32_t entry, bool withCMR);

// --- register access ---------------------------------------------------------------
// The largest value a register of this kind takes.
uint16_t Largest_StPService(StatoPIcKind kind);
// The IC name of an address with its blanks removed.
std::string BareICName_StPService(uint16_t address);
// The first address whose bare name equals entry (case ignored), -1 when none.
int32_t FindIC_StPService(const std::string& entry);
// The address of entry, retrying with "a" appended unless the entry ends in
// "a" or "b"; -1 after the "Not found: " alert.
int32_t SearchIC_StPService(const std::string& entry);
// A change of the register value: clipped to the kind; while dragging
// (completed FALSE) only the image takes it, else it is sent. Answers the
// value kept.
uint32_t SendSwitch_StPService(uint16_t address, uint32_t value, bool completed);
