// Writes the configuration that `make run` starts with into the folder
// given (see WriteRunConfiguration_AmplifierStep); exit code 1 when it
// could not be written.
#include <cstdio>

#include "platform/PBackend.h"
#include "shell/AmplifierStep.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <run folder>\n", argv[0]);
    return 2;
  }
  Start_PBackend(Headless_PBackend, 640, 480);
  const bool ok = WriteRunConfiguration_AmplifierStep(StrIn::C(argv[1]));
  Shutdown_PBackend();
  if (!ok) std::fprintf(stderr, "The run configuration could not be written into %s.\n", argv[1]);
  return ok ? 0 : 1;
}
