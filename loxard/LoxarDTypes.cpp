/*
 * Reports a failed caller precondition on standard error, flushes it, and aborts the process.
 */
#include "loxard/LoxarDTypes.h"

#include <cstdio>
#include <cstdlib>

void PreconditionFailed_LoxarD(const char* function, const char* file, int line, const char* expression) {
  std::fprintf(stderr, "LoxarD: %s (%s, line %d): failed %s\n", function, file, line, expression);
  std::fflush(stderr);
  std::abort();
}
