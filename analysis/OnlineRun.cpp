#include "analysis/OnlineRun.h"

bool UseYSegment_OnlineRun(const OnlineFunction& f) {
  switch (f.Kind) {
    case 4: case 5: case 6: case 26: case 54: return false;
    default: return true;
  }
}
