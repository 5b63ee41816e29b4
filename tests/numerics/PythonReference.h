// Independent numeric references from /usr/bin/python3 with numpy/scipy.
// Data go both ways as raw little-endian float64 files in a temp folder;
// a test skips when the interpreter or a module is absent.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

namespace python_reference {

inline bool Available(const std::string& modules) {
#ifdef GALVORA_PYTHON
  if (!std::filesystem::exists(GALVORA_PYTHON)) return false;
  const std::string cmd = std::string(GALVORA_PYTHON) + " -c 'import " + modules +
                          "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
#else
  (void)modules;
  return false;
#endif
}

// A fresh folder for one test's exchange files, removed with the object.
struct Exchange {
  std::filesystem::path dir;
  Exchange() {
    static int serial = 0;
    dir = std::filesystem::temp_directory_path() /
          ("galvora_numref_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    std::filesystem::create_directories(dir);
  }
  ~Exchange() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  void Write(const std::string& name, const std::vector<double>& v) const {
    std::ofstream f(Path(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()),
            static_cast<std::streamsize>(v.size() * sizeof(double)));
  }

  std::vector<double> Read(const std::string& name) const {
    std::ifstream f(Path(name), std::ios::binary | std::ios::ate);
    if (!f) return {};
    const auto bytes = static_cast<size_t>(f.tellg());
    std::vector<double> v(bytes / sizeof(double));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(bytes));
    return v;
  }

  // Runs the script with the exchange folder as working directory; the
  // script reads and writes its files by name. TRUE on exit status 0.
  bool Run(const std::string& script) const {
    const std::string file = Path("script.py");
    {
      std::ofstream f(file);
      f << "import numpy as np\n" << script << "\n";
    }
#ifdef GALVORA_PYTHON
    const std::string cmd = "cd '" + dir.string() + "' && " + GALVORA_PYTHON + " '" + file + "'";
    return std::system(cmd.c_str()) == 0;
#else
    return false;
#endif
  }
};

}  // namespace python_reference
