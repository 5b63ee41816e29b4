/*
 * Keeps the calibration-expiry switches and turns a calibration date into an age in days from the
 * real-time clock, judged against the expiry period.
 */
#include "daq/GLP.h"

#include "core/RealTime.h"

bool Check_GLP = false;
bool Enforce_GLP = false;
double CalibExpiry_GLP = 366.0;

bool CheckExpiration_GLP(StrOut date, double& age) {
  age = 0.0;
  // Without a date buffer, age stays 0 and the result is true only when no period is set.
  if (date.s == nullptr || date.high < 0) return CalibExpiry_GLP <= 0.0;
  const int32_t length = Length_Strings(date);
  if (length > 0 && (length < 7 || date.s[2] != '-' || date.s[6] != '-')) date.s[0] = 0;
  age = (GetTime_RealTime() - FromDate_RealTime(date)) / 86400.0;
  // With a period of 366, an age of 400.2 gives false; a negative age, from a future date, gives
  // true.
  return !(CalibExpiry_GLP > 0.0 && age >= CalibExpiry_GLP);
}

void InitModule_GLP() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  InitModule_RealTime();
  Check_GLP = false;
  Enforce_GLP = false;
  CalibExpiry_GLP = 366.0;
}
