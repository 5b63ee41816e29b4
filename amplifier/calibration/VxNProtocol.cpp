#include "amplifier/calibration/VxNProtocol.h"

#include <cstring>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNTypes.h"

void FillInfo_VxNProtocol(VxNResults& r) {
  std::memcpy(r.Title, Title_VxNBase, sizeof r.Title);
  r.Title[sizeof r.Title - 1] = 0;
  std::memcpy(r.Serial, SerialNumber_VxNBase, sizeof r.Serial);
  r.Serial[sizeof r.Serial - 1] = 0;
  r.Board = ActiveBoard_VxNBase + 1;
  r.AmplKind = AmplKind_VxNBase;
  r.BoardVersion = BoardVersion_VxNBase;
  r.Selector = State_VxNTypes.Selector;
  r.MultiBoard = GetActiveVxNBoards_VxNPanel() > 1;
  r.Quadro = IsQuadro_VxNPanel();
  r.Tested = false;
}
