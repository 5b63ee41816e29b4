// The calibration-expiry switches of single-block files: checking of their
// checksums, enforcing of the expiry, and the expiry period in days.
#pragma once

extern bool Check_GLP;
extern bool Enforce_GLP;
extern double CalibExpiry_GLP;  // days, 366 by default

void InitModule_GLP();
