#include "amplifier/VexaNInit.h"

#include <string>

#include "amplifier/VxNInit.h"
#include "amplifier/VxNScaleFiles.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"

namespace {

int32_t FileError() {
  const int32_t e = GetError_IOFiles();
  return e != 0 ? e : -36;
}

}  // namespace

int32_t LoadFile_VexaNInit(StrOut name, uint8_t*& address, int32_t& length) {
  address = FileBuffer_VxNInit;
  length = 0;
  IOHandle file;
  if (!Open_IOBytes(name, nullptr, IORead, file)) return FileError();
  char message[512] = "";
  int32_t result = 0;
  int32_t size = 0;
  if (!GetLength_IOBytes(file, size)) {
    result = FileError();
    Assign_Strings(message, StrIn::C("Loading "));
  } else if (size > kFileBufferSize_VxNInit) {
    result = 16;
    Assign_Strings(message, StrIn::C("This is not a SCALE file (file too long): "));
  } else if (size > 0) {
    int32_t count = size;
    if (!Read_IOBytes(file, count, FileBuffer_VxNInit) || count != size) {
      result = FileError();
      Assign_Strings(message, StrIn::C("Reading "));
    }
  }
  Close_IOBytes(file);
  if (result == 0) {
    length = size > 0 ? size : 0;
    char full[256] = "";
    ExtendFileName_IOBase(name, full);
    Assign_Strings(name, full);
    return 0;
  }
  Concat_Strings(message, name);
  Beep_Alert();
  IOError_Alert(message);
  return result;
}

int32_t LoadScaleFile_VexaNInit(StrOut name, uint8_t*& address, int32_t& length, bool locate) {
  if (locate) {
    char prompt[300] = "Find \"";
    char bare[256] = "";
    DefaultScaleName_VxNInit(bare, false);
    Concat_Strings(prompt, bare);
    Concat_Strings(prompt, StrIn::C("\" to load:"));
    char path[256] = "";
    ExtendFileName_IOBase(name, path);
    if (!Select_FileSelect(path, StrIn::C(ScaleSearch_VxNScaleFiles), 1, prompt)) {
      address = nullptr;
      length = 0;
      return 3;
    }
    Assign_Strings(name, path);
  }
  return LoadFile_VexaNInit(name, address, length);
}

int32_t LoadCFastFile_VexaNInit(StrOut name, uint8_t*& address, int32_t& length, bool) {
  return LoadFile_VexaNInit(name, address, length);
}

void SetVexaScreenPath_VexaNInit() {
  std::string folder = DefaultDir_IOBase;
  if (folder.size() < 2) return;
  folder.pop_back();  // the closing separator
  const size_t cut = folder.rfind('/');
  if (cut == std::string::npos) return;
  folder.resize(cut + 1);
  folder += "VexaScreen/";
  SetDirectory_IOBase(StrIn::C(folder.c_str()));
}
