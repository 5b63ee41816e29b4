#include "amplifier/VxNPanel.h"

#include "amplifier/VxNBase.h"

bool HasRefGainTrim_VxNPanel() { return BoardVersion_VxNBase == 'Y'; }
