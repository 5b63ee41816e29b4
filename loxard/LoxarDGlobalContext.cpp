#include "loxard/LoxarDGlobalContext.h"

LoxarDGlobalContext::LoxarDGlobalContext() : logging(false) {}

LoxarDGlobalContext::~LoxarDGlobalContext() = default;

void LoxarDGlobalContext::EnableLogging() {
  if (data_logger.IsOpen()) logging = true;
}

void LoxarDGlobalContext::DisableLogging() { logging = false; }

// A log closed while logging was on stops logging rather than writing into
// a closed file.
bool LoxarDGlobalContext::IsLogging() const { return logging && data_logger.IsOpen(); }
