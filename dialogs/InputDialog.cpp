/*
 * Shows one to four numeric fields in a modal dialog and copies values to and from the caller's
 * variables through untyped pointers, with a type code per field. InitModule_InputDialog defines
 * four layouts, one per field count. Execute_10 makes the dialog for a count on first use and
 * keeps it in one of the four pointers, hiding it rather than disposing it afterwards. Each call
 * fills the fields from the variables and saves their bytes. It then loops on the modal event
 * until OK stores every field, or until Cancel writes the saved bytes back.
 */
#include "dialogs/InputDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/Decode.h"
#include "core/Encode.h"
#include "dialogs/Alert.h"
#include "dialogs/DialogUtils.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "window/Mouse.h"

// Reached by field count through DialogFor; nullptr until the first call with that count, and made
// again when the kept pointer no longer is a dialog.
PDialog* OptionsDPtr1_4 = nullptr;
PDialog* OptionsDPtr2_5 = nullptr;
PDialog* OptionsDPtr3_6 = nullptr;
PDialog* OptionsDPtr4_7 = nullptr;

namespace {

bool initialized = false;

// The layout id is this plus the field count: one field gives 2010, four give 2013.
constexpr int16_t kFirstLayout = 2009;  // + the number of fields
// Item numbers of the edit fields, fixed by the order DefineLayouts adds items: OK 1, Cancel 2,
// title 3, hidden 4, then label and field pairs from 5.
constexpr int16_t kField[4] = {6, 8, 10, 12};
// The fourth label has no ^ placeholder, so Execute_10 sets its text on item 11 directly.
constexpr int16_t kLabel4 = 11;
// The largest finite 32-bit float; StoreField rejects any real of greater magnitude for a
// Real_InputDialog variable.
constexpr double kLargestReal32 = 3.402823466385288e38;

// Layouts 2010..2013: 1 OK (default), 2 Cancel, 3 the title (^0), then per
// value a label and its field: 5/6 (^1), 7/8 (^2), 9/10 (^3), 11/12.
void DefineLayouts() {
  for (int32_t n = 1; n <= 4; ++n) {
    PDialogLayout d;
    d.id = int16_t(kFirstLayout + n);
    d.name = "Input";
    d.width = 400;
    // Height grows by 32 per field: n = 1 gives 136 and n = 4 gives 232, with the buttons 36 above
    // the bottom (100 and 196).
    d.height = 104 + 32 * n;
    auto item = [](int16_t type, int32_t l, int32_t t, int32_t r, int32_t b, const char* text, bool enabled) {
      PDialogItemSpec s;
      s.type = type;
      s.rect = MakeRect_PTypes(l, t, r, b);
      s.text = text;
      s.enabled = enabled;
      return s;
    };
    int32_t by = d.height - 36;
    d.items.push_back(item(Button_PModal, d.width - 100, by, d.width - 20, by + 20, "OK", true));
    d.items.push_back(item(Button_PModal, d.width - 194, by, d.width - 114, by + 20, "Cancel", true));
    d.items.push_back(item(StaticText_PModal, 20, 14, d.width - 20, 46, "^0", false));
    // The invisible item 4 keeps the pairs at 5/6, 7/8, 9/10 and 11/12, the numbers kField and
    // kLabel4 rely on.
    PDialogItemSpec unused = item(StaticText_PModal, 0, 0, 0, 0, "", false);
    unused.visible = false;
    d.items.push_back(unused);
    const char* labels[4] = {"^1", "^2", "^3", ""};
    for (int32_t k = 0; k < n; ++k) {
      // Rows are 32 apart from 56, so the second field (k = 1) spans 90..106.
      int32_t top = 56 + 32 * k;
      d.items.push_back(item(StaticText_PModal, 20, top + 2, 210, top + 20, labels[k], false));
      PDialogItemSpec field = item(EditText_PModal, 223, top + 2, d.width - 23, top + 18, "", true);
      // Forty characters, matching the 41-byte text buffers of FillField and StoreField.
      field.capacity = 40;
      d.items.push_back(field);
    }
    SetDialogLayout_PModal(d);
  }
}

// Returns a reference so that Execute_10 can store a newly made dialog in it; any count other than
// 1..3 maps to the four-field dialog.
PDialog*& DialogFor(int32_t n) {
  switch (n) {
    case 1: return OptionsDPtr1_4;
    case 2: return OptionsDPtr2_5;
    case 3: return OptionsDPtr3_6;
    default: return OptionsDPtr4_7;
  }
}

// Bytes saved and restored per type; an unknown type gives 0, so nothing of its variable is
// copied.
size_t SizeOf(uint8_t type) {
  switch (type) {
    case ShortInt_InputDialog: return 2;
    case LongInt_InputDialog:
    case Real_InputDialog: return 4;
    case LongReal_InputDialog: return 8;
    default: return 0;
  }
}

// Writes the variable's value into the field as text; memcpy reads the bytes without assuming the
// pointer's alignment, and an unknown type leaves the field empty.
void FillField(PDialog* d, int16_t item, const void* value, uint8_t type) {
  char text[41] = "";
  switch (type) {
    case ShortInt_InputDialog: {
      int16_t v;
      std::memcpy(&v, value, 2);
      Integer_Decode(v, text, 0);
      break;
    }
    case LongInt_InputDialog: {
      int32_t v;
      std::memcpy(&v, value, 4);
      Integer_Decode(v, text, 0);
      break;
    }
    case Real_InputDialog: {
      float v;
      std::memcpy(&v, value, 4);
      Engineering_Decode(v, text, 10);
      break;
    }
    case LongReal_InputDialog: {
      double v;
      std::memcpy(&v, value, 8);
      Engineering_Decode(v, text, 10);
      break;
    }
    default: break;
  }
  SetItemText_DialogUtils(d, item, text);
}

// Reads a field into its variable; FALSE when the text is no number, the
// number does not fit the type, or the type is unknown.
bool StoreField(PDialog* d, int16_t item, void* value, uint8_t type) {
  char text[41];
  GetItemText_DialogUtils(d, item, text);
  if (type == ShortInt_InputDialog || type == LongInt_InputDialog) {
    int32_t v = 0;
    // Any result other than -1 counts as failure, and the variable is left as it was.
    if (Integer_Encode(text, v) != -1) return false;
    if (type == LongInt_InputDialog) {
      std::memcpy(value, &v, 4);
      return true;
    }
    // A 16-bit variable takes only -32768..32767: 40000 is rejected rather than wrapped.
    if (v < -32768 || v > 32767) return false;
    int16_t s = int16_t(v);
    std::memcpy(value, &s, 2);
    return true;
  }
  if (type == Real_InputDialog || type == LongReal_InputDialog) {
    double v = 0.0;
    if (Engineering_Encode(text, v) != -1) return false;
    if (type == LongReal_InputDialog) {
      std::memcpy(value, &v, 8);
      return true;
    }
    // Written as a negation so that a NaN, whose comparisons are false, is rejected along with
    // 1e39.
    if (!(std::fabs(v) <= kLargestReal32)) return false;
    float f = float(v);
    std::memcpy(value, &f, 4);
    return true;
  }
  return false;
}

bool Execute_10(StrIn title, StrIn* labels, int32_t n, void** values, const uint8_t* types) {
  // Zero or negative counts show nothing; counts above 4 use only the first four values.
  if (n <= 0) return false;
  n = std::min<int32_t>(n, 4);
  for (int32_t k = 0; k < n; ++k)
    if (!values[k]) return false;
  // Each text is cut to at most 255 characters before it fills a ^ placeholder.
  auto text255 = [](StrIn s) {
    return std::string(s.s, size_t(std::clamp<int32_t>(Length_Strings(s), 0, 255)));
  };
  ParamText_PModal(text255(title), text255(labels[0]), n > 1 ? text255(labels[1]) : "",
                   n > 2 ? text255(labels[2]) : "");
  PPort* savedPort = GetPort_PDraw();
  PWindow* savedFront = FrontWindow_PScreen();
  CursorShape savedCursor = GetCursorShape_Mouse();
  uint8_t saved[4][8] = {};
  // A snapshot of each variable's bytes, up to 8, which Cancel writes back.
  for (int32_t k = 0; k < n; ++k) std::memcpy(saved[k], values[k], SizeOf(types[k]));
  PDialog*& kept = DialogFor(n);
  // A dialog whose window went with a screen set up anew is made again.
  if (kept && !IsDialog_PModal(kept)) DisposeDialog_PModal(kept);
  if (!kept) kept = NewDialog_PModal(int16_t(kFirstLayout + n));
  PDialog* d = kept;
  // Nothing else has been changed yet, so only the port is restored.
  if (!d) {
    SetPort_PDraw(savedPort);
    return false;
  }
  SetItemProc_DialogUtils(d, 1, OutlineButtonUPP_DialogUtils);
  for (int32_t k = 0; k < n; ++k) FillField(d, kField[k], values[k], types[k]);
  if (n == 4) SetItemText_DialogUtils(d, kLabel4, labels[3]);
  // Selects the whole first field so that typing replaces its value.
  SelectItemText_PModal(d, kField[0], 0, 32767);
  ScrapExchange_DialogUtils scrap;  // Ctrl+C and Ctrl+V in the fields reach the program's clipboard
  ShowDialog_PModal(d);
  SetArrowCursor_Mouse();
  bool result = false;
  for (;;) {
    int16_t hit = ModalDialog_PModal(d, FilterUPP_DialogUtils);
    if (hit == 2 || hit == 0) {  // Cancel, or left unanswered
      for (int32_t k = 0; k < n; ++k) std::memcpy(values[k], saved[k], SizeOf(types[k]));
      break;
    }
    // Clicks on fields, labels or other items keep the dialog open.
    if (hit != 1) continue;
    int32_t failed = -1;
    // Stops at the first field that cannot be stored; the fields before it are already written,
    // and a later Cancel restores them from the snapshot.
    for (int32_t k = 0; k < n && failed < 0; ++k)
      if (!StoreField(d, kField[k], values[k], types[k])) failed = k;
    if (failed < 0) {
      result = true;
      break;
    }
    // Clears every selection, then selects only the failing field before the beep.
    for (int32_t k = 0; k < n; ++k) SelectItemText_PModal(d, kField[k], 0, 0);
    SelectItemText_PModal(d, kField[failed], 0, 32767);
    Beep_Alert();
  }
  // Hidden, not disposed, so the next call with the same count reuses it.
  HideDialog_PModal(d);
  SetPort_PDraw(savedPort);
  // The earlier front window is selected again only if it is still a window.
  if (savedFront && IsWindow_PScreen(savedFront)) SelectWindow_PScreen(savedFront);
  SetCursorShape_Mouse(savedCursor);
  return result;
}

}  // namespace

bool One_InputDialog(StrIn title, StrIn label1, void* value1, uint8_t type1) {
  // The unused slots are padding; Execute_10 reads only the first n entries.
  StrIn labels[4] = {label1, "", "", ""};
  void* values[4] = {value1, nullptr, nullptr, nullptr};
  uint8_t types[4] = {type1, 0, 0, 0};
  return Execute_10(title, labels, 1, values, types);
}

bool Two_InputDialog(StrIn title, StrIn label1, void* value1, uint8_t type1, StrIn label2, void* value2,
                     uint8_t type2) {
  StrIn labels[4] = {label1, label2, "", ""};
  void* values[4] = {value1, value2, nullptr, nullptr};
  uint8_t types[4] = {type1, type2, 0, 0};
  return Execute_10(title, labels, 2, values, types);
}

bool Three_InputDialog(StrIn title, StrIn label1, void* value1, uint8_t type1, StrIn label2, void* value2,
                       uint8_t type2, StrIn label3, void* value3, uint8_t type3) {
  StrIn labels[4] = {label1, label2, label3, ""};
  void* values[4] = {value1, value2, value3, nullptr};
  uint8_t types[4] = {type1, type2, type3, 0};
  return Execute_10(title, labels, 3, values, types);
}

bool Four_InputDialog(StrIn title, StrIn label1, void* value1, uint8_t type1, StrIn label2, void* value2,
                      uint8_t type2, StrIn label3, void* value3, uint8_t type3, StrIn label4, void* value4,
                      uint8_t type4) {
  StrIn labels[4] = {label1, label2, label3, label4};
  void* values[4] = {value1, value2, value3, value4};
  uint8_t types[4] = {type1, type2, type3, type4};
  return Execute_10(title, labels, 4, values, types);
}

void InitModule_InputDialog() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Decode();
  InitModule_Encode();
  InitModule_Alert();
  InitModule_DialogUtils();
  InitModule_Mouse();
  // Forgets any kept dialogs without disposing them; the initialized flag limits the layout
  // definitions to the first call.
  OptionsDPtr1_4 = nullptr;
  OptionsDPtr2_5 = nullptr;
  OptionsDPtr3_6 = nullptr;
  OptionsDPtr4_7 = nullptr;
  DefineLayouts();
}
