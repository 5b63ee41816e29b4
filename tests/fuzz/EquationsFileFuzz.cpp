// libFuzzer target for the equations file: each input is loaded as the
// settings' equations file as the program loads it, then the first named
// equations in it are looked up with their parameter lines and evaluated
// (an equation may name others). Built and run by `make fuzz`.
#include <cctype>
#include <string>

#include "config/SetupStart.h"
#include "numerics/Parser.h"
#include "state/Setup.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_Parser();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Equations.txt");
  Assign_Strings(Settings_Setup.EquationsFile, StrIn::C(path.c_str()));
  if (LoadEquations_SetupProcs()) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t looked = 0;
    for (size_t at = text.find('@'); at != std::string::npos && looked < 8; at = text.find('@', at + 1)) {
      size_t end = at + 1;
      while (end < text.size() && end - at < NameLength_Parser &&
             std::isalnum(static_cast<unsigned char>(text[end])))
        ++end;
      const std::string name = text.substr(at, end - at);
      char formula[EquationLength_Parser + 1] = "";
      char params[EquationLength_Parser + 1] = "";
      char error[256] = "";
      ++looked;
      if (FindEquationAndParams_Parser(StrIn::C(name.c_str()), formula, params) <= 0) continue;
      double result = 0.0;
      int32_t position = 0;
      StringToReal_Parser(StrIn::C(formula), result, error, position, EmptyExtensionProc_Parser, nullptr);
      StringToReal_Parser(StrIn::C(name.c_str()), result, error, position, EmptyExtensionProc_Parser, nullptr);
    }
  }
  CloseEquations_SetupProcs();
  fuzz_driver::Forget();
  return 0;
}
