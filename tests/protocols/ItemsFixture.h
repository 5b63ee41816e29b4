// A test dialog "Test" whose items stand for the kinds and value types a
// macro item reference can name, a menu reference "@ Menu Item", and a
// recording macro player: what the protocol's item access and macro
// playback reach until the macro language exists.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/ModDialogUt.h"
#include "protocols/ProtMacros.h"

namespace items_test {

// Item numbers of the test dialog.
enum : int32_t {
  kReal = 1,    // 64-bit real, display factor 1000
  kFloat,       // 32-bit real
  kLong,        // 32-bit integer
  kShort,       // 16-bit integer
  kSet,         // set of 16 bits
  kBool,        // boolean
  kByte,        // byte
  kString,      // string edit field
  kButton,      // a button: no value
  kSecret,      // an edit field that hides its text
  kCount = kSecret
};

inline const char* const kNames[kCount + 1] = {"",      "Real",  "Float",  "Long",   "Short", "Set",
                                               "Bool",  "Byte",  "String", "Button", "Secret"};

struct Dialog {
  DialogRecord record{};
  DialogItem items[kCount + 1]{};
  DialogItem* vector[kCount + 1]{};
  double real = 0.05;
  float single = 1.5f;
  int32_t longInt = -12;
  int16_t shortInt = 300;
  uint16_t set = 0x8001;
  bool boolean = true;
  uint8_t byte = 200;
  char string[33] = "12:34:56";
  char secret[33] = "pass";

  Dialog() {
    std::memcpy(record.tag, "DIAL\0\0\0\0", 8);
    record.open = true;
    record.itemCount = kCount;
    record.items = vector;
    void* values[kCount + 1] = {nullptr, &real, &single, &longInt, &shortInt, &set,
                                &boolean, &byte, string, nullptr, secret};
    const ValueType types[kCount + 1] = {0, LongReal_ValueType, Real_ValueType, LongInt_ValueType,
                                         ShortInt_ValueType, Set16_ValueType, Boolean_ValueType, Byte_ValueType,
                                         String_ValueType, 0, String_ValueType};
    for (int32_t i = 1; i <= kCount; ++i) {
      DialogItem& it = items[i];
      it.defined = true;
      it.kind = FramedNumber_ItemKind;
      it.valueType = types[i];
      it.value = values[i];
      it.scale = 1.0;
      it.length = 32;
      std::strcpy(it.text, "shown");
      vector[i] = &it;
    }
    items[kReal].scale = 1000.0;
    items[kString].kind = EditText_ItemKind;
    items[kButton].kind = Button_ItemKind;
    items[kSecret].kind = EditText_ItemKind;
    items[kSecret].secret = true;
  }
};

inline Dialog* dialog = nullptr;

// "Test.<name>" names an item of the test dialog; "@ Menu Item" a menu
// item; anything else nothing. Leading blanks are skipped.
inline bool Resolve(StrIn reference, ItemReference_ProtMacros& ref) {
  std::string r(reference.s);
  r.erase(0, r.find_first_not_of(' ') == std::string::npos ? r.size() : r.find_first_not_of(' '));
  if (r == "@ Menu Item") {
    ref.isMenu = true;
    ref.menu = 1;
    ref.item = 1;
    return true;
  }
  if (!dialog || r.rfind("Test.", 0) != 0) return false;
  for (int32_t i = 1; i <= kCount; ++i) {
    if (r.substr(5) == kNames[i]) {
      ref.dialog = &dialog->record;
      ref.item = i;
      return true;
    }
  }
  return false;
}

// The player records every text it is given; it refuses texts starting
// with "bad" and reports the playback's result as `result`.
inline std::vector<std::string> played;
inline bool playing = false;
inline bool result = true;
inline int32_t waits = 0;
inline bool flagWhilePlaying = false;
inline bool Play(StrIn text) {
  if (std::strncmp(text.s, "bad", 3) == 0) return false;
  played.emplace_back(text.s);
  return true;
}
inline bool Wait() {
  ++waits;
  return result;
}
inline bool Playing() { return playing; }

// Installs the test dialog, the resolver and the player; restores the
// defaults when it goes.
struct Installed {
  Dialog d;
  bool (*savedResolve)(StrIn, ItemReference_ProtMacros&) = GetDialogItem_ProtMacros;
  bool (*savedPlay)(StrIn) = PlayMacro_ProtMacros;
  bool (*savedWait)() = WaitForMacro_ProtMacros;
  bool (*savedPlaying)() = PlaybackActive_ProtMacros;
  Installed() {
    dialog = &d;
    played.clear();
    playing = false;
    result = true;
    waits = 0;
    GetDialogItem_ProtMacros = Resolve;
    PlayMacro_ProtMacros = Play;
    WaitForMacro_ProtMacros = Wait;
    PlaybackActive_ProtMacros = Playing;
  }
  ~Installed() {
    dialog = nullptr;
    GetDialogItem_ProtMacros = savedResolve;
    PlayMacro_ProtMacros = savedPlay;
    WaitForMacro_ProtMacros = savedWait;
    PlaybackActive_ProtMacros = savedPlaying;
  }
};

}  // namespace items_test
