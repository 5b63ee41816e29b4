#include "secm/scan/SECMAmpl.h"

#include "amplifier_front/PotDialog.h"
#include "dialogs/Alert.h"
#include "records/StatoTypes.h"

bool CheckAmplifierMode_SECMAmpl() {
  const StatoState& s = State_StatoTypes;
  if (s.CellMode == 0) return true;
  const int16_t answer = Choice_Alert(StrIn::C("Potentiostat is not in Cell mode. Switch to Cell mode?"),
                                      StrIn::C("Cell Mode"), StrIn::C("No Change"), StrIn::C("Abort"), 1);
  if (answer == 3) return false;
  if (answer == 1) SetAmplCellMode_PotDialog(0, s.AmplMode);
  return true;
}
