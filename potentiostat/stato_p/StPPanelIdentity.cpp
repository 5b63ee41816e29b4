/*
 * Finds the board letter and serial number of the head and spreads them over the live record, both
 * stored records and the three calibration records. ReadSerialString reads and checks the identity
 * and writes the serial number everywhere. It then calls AssignVersion, which derives each
 * record's fields from the letter.
 */
#include <cstring>

#include "core/TellTaleFile.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPPanel.h"

namespace {

// The head's reading failure text is not shown: a failed read counts as a
// rejected version.
bool HeadVersion(StrOut text) {
  char errorText[256] = {};
  return ReadVersion_StPEEPROM(text, errorText);
}

}  // namespace

// Replaceable hook. When it is null, only the tell-tale file is tried.
ReadVersionProc_StPPanel ReadVersion_StPPanel = HeadVersion;

void AssignVersion_StPPanel(char letter) {
  StatoState& live = State_StatoTypes;
  live.BoardVersion = letter;
  VersionToStateFields_StPPanel(live);
  for (int32_t c = 0; c < 2; ++c) {
    StatoState& s = States_StatoTypes[c];
    s.ActiveChannel = static_cast<uint8_t>(c);
    s.BoardVersion = live.BoardVersion;
    std::memcpy(s.SerialNumber, live.SerialNumber, sizeof s.SerialNumber);
    s.ModelCode = live.ModelCode;
    s.InterfaceKind = live.InterfaceKind;
    // Only channel 1's stored record keeps the booster; channel 2's gets none.
    s.BoosterPresent = c == 0 ? live.BoosterPresent : 0;
    s.BoosterActive = c == 0 ? live.BoosterActive : false;
    VersionToStateFields_StPPanel(s);
  }
  Scale_StPScale.BoardVersion = letter;
  Scales_StPScale[0].BoardVersion = letter;
  Scales_StPScale[1].BoardVersion = letter;
}

bool ReadSerialString_StPPanel() {
  // The head EEPROM is read through board 1.
  const bool channel2 = State_StatoTypes.ActiveChannel == 1;
  if (channel2) SetActiveAmpl_StPPanel(0);
  // Seventeen bytes with the reader limited to 16 keep a terminator. If A is a known letter, the
  // text "123456A" gives serial "123456" and letter A. A failed read sets no error and leaves
  // letter B.
  char text[17] = {};
  bool read = FirstLine_TellTaleFile("StatoPVersion.On", text);
  if (!read && ReadVersion_StPPanel != nullptr) read = ReadVersion_StPPanel(StrOut(text, 16));
  char letter = 'B';
  // Eight zero bytes, so an accepted six-character serial stays terminated and a rejected one is
  // empty.
  char serial[8] = {};
  bool accepted = false;
  if (read) {
    if (std::strlen(text) != 7)
      Error_StatoTypes = 6;
    else if (!KnownVersion_StPPanel(text[6]))
      Error_StatoTypes = 10;
    else
      accepted = true;
  }
  if (accepted) {
    letter = text[6];
    std::memcpy(serial, text, 6);
  }
  std::memcpy(State_StatoTypes.SerialNumber, serial, 8);
  std::memcpy(States_StatoTypes[0].SerialNumber, serial, 8);
  std::memcpy(States_StatoTypes[1].SerialNumber, serial, 8);
  std::memcpy(Scale_StPScale.SerialNumber, serial, 8);
  std::memcpy(Scales_StPScale[0].SerialNumber, serial, 8);
  std::memcpy(Scales_StPScale[1].SerialNumber, serial, 8);
  AssignVersion_StPPanel(letter);
  if (channel2) SetActiveAmpl_StPPanel(1);
  return accepted;
}
