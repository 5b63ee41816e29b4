// The calibration-expiry switches of single-block files and calibration
// records: checking of their checksums, enforcing of the expiry, the expiry
// period in days, and the rule that decides whether a calibration date has
// expired.
#pragma once

#include "core/Strings.h"

extern bool Check_GLP;
extern bool Enforce_GLP;
extern double CalibExpiry_GLP;  // days, 366 by default; 0 or less: no period

// The age in days of the calibration date "dd-Mon-yyyy" (a text whose
// third or seventh character is not "-" is made empty first; an empty or
// unreadable date counts from 1 January 1990). FALSE once a period is set
// and the age has reached it; a future date has not expired.
bool CheckExpiration_GLP(StrOut date, double& age);

void InitModule_GLP();
