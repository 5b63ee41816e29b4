/*
 * Builds every alert and small edit dialog of the program from numbered layouts, which
 * InitModule_Alert defines once, and runs each box modally through the platform's modal layer.
 * Message boxes fill the ^0..^3 parameters and return the item pressed, and the public functions
 * map that item to their answers. The string dialogs share DoEditStrings_18 and
 * DoEditBigString_19. These copy the program's paste buffer into the text-edit scrap before the
 * box opens and back after it closes. The edit functions loop, showing the box again with a marked
 * prompt until the entry fits the caller's string; Shutdown_Alert gives back the OK-alert hook
 * that InitModule_Alert took over.
 */
#include "dialogs/Alert.h"

#include <algorithm>
#include <string>

#include "core/HookDefaults.h"
#include "core/Decode.h"
#include "core/Encode.h"
#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/OSLayer.h"
#include "dialogs/DialogUtils.h"
#include "dialogs/ModSound.h"
#include "platform/PModal.h"
#include "window/Mouse.h"

bool Cancelled_Alert = false;
char LF_Alert[4];
char TAB_Alert[4];

namespace {

bool initialized = false;
AlertTextProc replacedOKAlert = nullptr;  // put back when the module shuts down

// ---- the layouts ---------------------------------------------------------------
//
//  131  OK_Alert, IOError_Alert   1 OK; 2 the message (^0)
//  132  YesNo_Alert, No default   1 No, 2 Yes; 3 the message
//  133  YesNo_Alert, Yes default  1 Yes, 2 No; 3 the message
//  134  YesNoCancel, default 1    1 Yes, 2 Cancel, 3 No; 4 the message
//  135  YesNoCancel, default 3    1 No, 2 Cancel, 3 Yes; 4 the message
//  136  YesNoCancel, otherwise    1 Cancel, 2 No, 3 Yes; 4 the message
//  137  Choice_Alert              1 the icon; 2, 3, 4 the buttons; 5 the message
//  150  one string                1 OK, 2 Cancel, 3 the prompt, 4 the field
//  153  two strings               as 150; 6 the second prompt, 7 the second field
//  160  Big_Alert                 1 OK; 2..5 the four texts ^0..^3
//  2000 long string               1 OK, 2 Cancel, 3 Revert, 5 the prompt, 6 the field

constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 20;

// Rectangles are given as left, top, right and bottom in pixels; an item's number is its position
// in the layout's item list, counted from 1.
PDialogItemSpec Spec(int16_t type, int32_t l, int32_t t, int32_t r, int32_t b, const char* text, bool enabled) {
  PDialogItemSpec s;
  s.type = type;
  s.rect = MakeRect_PTypes(l, t, r, b);
  s.text = text;
  s.enabled = enabled;
  return s;
}
PDialogItemSpec Static(int32_t l, int32_t t, int32_t r, int32_t b, const char* text) {
  return Spec(StaticText_PModal, l, t, r, b, text, false);
}
// The buttons of the choice alert take their titles from the caller (up to
// 16 characters, such as "Save and Restart"): they are wider.
constexpr int32_t kChoiceButtonWidth = 120;

// A button in the row at the bottom: place 0 is the rightmost.
PDialogItemSpec Button(const PDialogLayout& d, int32_t place, const char* title, int32_t width = kButtonWidth) {
  // Example: in the 440-wide alert, an 80-wide button at place 1 ends at 440 − 20 − 94 = 326 and
  // starts at 246. Each place leaves a 14-pixel gap, and the row ends 16 pixels above the bottom
  // edge.
  int32_t right = d.width - 20 - place * (width + 14);
  return Spec(Button_PModal, right - width, d.height - 16 - kButtonHeight, right, d.height - 16, title, true);
}
PDialogItemSpec Edit(int32_t l, int32_t t, int32_t r, int32_t b, int32_t capacity, bool multiLine) {
  PDialogItemSpec s = Spec(EditText_PModal, l, t, r, b, "", true);
  s.capacity = capacity;
  s.multiLine = multiLine;
  return s;
}
// Fills a place in the item list so that later items keep the numbers the dialog code uses: item 5
// of layout 153 and item 4 of layout 2000.
PDialogItemSpec Unused() {
  PDialogItemSpec s = Spec(StaticText_PModal, 0, 0, 0, 0, "", false);
  s.visible = false;
  return s;
}

PDialogLayout Layout(int16_t id, const char* name, int32_t width, int32_t height) {
  PDialogLayout d;
  d.id = id;
  d.name = name;
  d.width = width;
  d.height = height;
  return d;
}

// A message alert: the buttons (item 1 rightmost and default), then the message.
void MessageAlert(int16_t id, std::initializer_list<const char*> buttons, int16_t cancelItem) {
  // Items are numbered in push order, so item 1 takes place 0, the rightmost. The message static
  // comes last and shows ^0, which ParamText_PModal supplies.
  PDialogLayout d = Layout(id, "Alert", 440, 160);
  int32_t place = 0;
  for (const char* b : buttons) d.items.push_back(Button(d, place++, b));
  d.items.push_back(Static(24, 18, d.width - 24, d.height - 48, "^0"));
  d.defaultItem = 1;
  d.cancelItem = cancelItem;
  SetDialogLayout_PModal(d);
}

void DefineLayouts() {
  MessageAlert(131, {"OK"}, 0);
  MessageAlert(132, {"No", "Yes"}, 0);
  MessageAlert(133, {"Yes", "No"}, 0);
  // Cancel is item 2 in layouts 134 and 135 and item 1 in 136; the OK and yes/no alerts pass 0 for
  // the cancel item.
  MessageAlert(134, {"Yes", "Cancel", "No"}, 2);
  MessageAlert(135, {"No", "Cancel", "Yes"}, 2);
  MessageAlert(136, {"Cancel", "No", "Yes"}, 1);

  PDialogLayout c = Layout(137, "Choice", 440, 160);
  PDialogItemSpec icon = Spec(UserItem_PModal, 20, 18, 52, 50, "", false);
  // Titles 1, 2 and 3 go to items 2, 3 and 4 from left to right, since item 2 takes place 2. The
  // message static has no ^0 because Choice_Alert sets its text directly.
  c.items = {icon, Button(c, 2, "", kChoiceButtonWidth), Button(c, 1, "", kChoiceButtonWidth),
             Button(c, 0, "", kChoiceButtonWidth), Static(68, 18, c.width - 24, c.height - 48, "")};
  SetDialogLayout_PModal(c);

  PDialogLayout s = Layout(150, "String", 440, 130);
  s.items = {Button(s, 0, "OK"), Button(s, 1, "Cancel"), Static(24, 14, s.width - 24, 46, ""),
             Edit(27, 58, s.width - 27, 74, 255, false)};
  SetDialogLayout_PModal(s);

  PDialogLayout s2 = Layout(153, "Strings", 440, 190);
  s2.items = {Button(s2, 0, "OK"),
              Button(s2, 1, "Cancel"),
              Static(24, 14, s2.width - 24, 46, ""),
              Edit(27, 58, s2.width - 27, 74, 255, false),
              Unused(),
              Static(24, 86, s2.width - 24, 118, ""),
              Edit(27, 128, s2.width - 27, 144, 255, false)};
  SetDialogLayout_PModal(s2);

  PDialogLayout b = Layout(160, "Big Alert", 480, 400);
  b.items = {Button(b, 0, "OK"), Static(24, 16, b.width - 24, 96, "^0"), Static(24, 104, b.width - 24, 184, "^1"),
             Static(24, 192, b.width - 24, 272, "^2"), Static(24, 280, b.width - 24, 360, "^3")};
  b.defaultItem = 1;
  SetDialogLayout_PModal(b);

  PDialogLayout g = Layout(2000, "Long String", 520, 380);
  // Revert takes place 3, leaving place 2 empty next to Cancel. The multi-line field ends 58
  // pixels above the bottom, at 322, above the button row.
  g.items = {Button(g, 0, "OK"),    Button(g, 1, "Cancel"), Button(g, 3, "Revert"),
             Unused(),              Static(24, 14, g.width - 24, 46, ""),
             Edit(27, 58, g.width - 27, g.height - 58, 1023, true)};
  SetDialogLayout_PModal(g);
}

// ---- small helpers ----------------------------------------------------------------

// A text of at most 255 characters (at most high bound + 1).
std::string Text255(StrIn s) {
  // The length is cut to 255 and never falls below 0, so the copy holds at most the first 255
  // characters.
  int32_t n = std::min<int32_t>(Length_Strings(s), 255);
  return std::string(s.s, size_t(std::max<int32_t>(n, 0)));
}

// The cursor is the arrow while a box is up and is set back afterwards.
struct ArrowCursor {
  // The member initialiser runs before the constructor body, so the current shape is saved before
  // the arrow replaces it.
  CursorShape saved = GetCursorShape_Mouse();
  ArrowCursor() { SetArrowCursor_Mouse(); }
  ~ArrowCursor() { SetCursorShape_Mouse(saved); }
};

void ProgramBeep() { Sys_Beep(1); }

void OKHook(const char* text) { OK_Alert(StrIn::C(text)); }

int16_t MessageBox(int16_t layout, StrIn message) {
  ArrowCursor cursor;
  // Only ^0 carries text; ^1..^3 are passed empty.
  ParamText_PModal(Text255(message), "", "", "");
  return Alert_PModal(layout, nullptr);
}

// The string dialogs of layouts 150 and 153.
bool DoEditStrings_18(StrIn prompt1, StrOut text1, StrIn prompt2, StrOut text2, bool twoFields, bool editable,
                      int16_t layout) {
  Cancelled_Alert = false;
  ArrowCursor cursor;
  // Copies the first line of the program's paste buffer into the text-edit scrap so that a paste
  // in a field can use it. FromTextEditScrap_DialogUtils carries the scrap back once the box is
  // gone.
  ToTextEditScrap_DialogUtils();
  PDialog* d = NewDialog_PModal(layout);
  if (!d) return false;
  SetItemText_DialogUtils(d, 3, prompt1);
  SetItemText_DialogUtils(d, 4, text1);
  // Makes OK the default item and item 2, Cancel, the cancel item.
  SetItemProc_DialogUtils(d, 1, OutlineButtonUPP_DialogUtils);
  // Selecting the whole entry lets typing replace it.
  if (editable) SelectItemText_PModal(d, 4, 0, 32767);
  if (twoFields) {
    SetItemText_DialogUtils(d, 6, prompt2);
    SetItemText_DialogUtils(d, 7, text2);
  }
  ShowDialog_PModal(d);
  int16_t hit;
  // Clicks on the prompts or fields keep the box open; only OK, Cancel or 0 end it.
  do {
    hit = ModalDialog_PModal(d, FilterUPP_DialogUtils);
  } while (hit != 1 && hit != 2 && hit != 0);  // 0: left unanswered, as Cancel
  bool ok = hit == 1;
  // Cancel and 0 set Cancelled_Alert and leave the caller's strings untouched. A read-only box
  // returns TRUE for OK without reading anything back.
  if (!ok) {
    Cancelled_Alert = true;
  } else if (editable) {
    GetItemText_DialogUtils(d, 4, text1);
    if (twoFields) GetItemText_DialogUtils(d, 7, text2);
  }
  HideDialog_PModal(d);
  DisposeDialog_PModal(d);
  FromTextEditScrap_DialogUtils();
  return ok;
}

// The long-string dialog of layout 2000.
bool DoEditBigString_19(StrIn prompt, StrIn revert, StrOut text, bool returnEnds, bool editable) {
  Cancelled_Alert = false;
  ToTextEditScrap_DialogUtils();
  PDialog* d = NewDialog_PModal(2000);
  // Gives the scrap back even when no dialog could be made.
  if (!d) {
    FromTextEditScrap_DialogUtils();
    return false;
  }
  // Without returnEnds, Return is not taken as OK and reaches the multi-line field.
  FilterProc_PModal filter = returnEnds ? FilterUPP_DialogUtils : FilterNoCRUPP_DialogUtils;
  if (returnEnds) SetItemProc_DialogUtils(d, 1, OutlineButtonUPP_DialogUtils);
  SetItemText_DialogUtils(d, 5, prompt);
  SetItemText_PModal(d, 6, std::string(text.s, size_t(Length_Strings(text))));
  if (editable) SelectItemText_PModal(d, 6, 0, 32767);
  ShowDialog_PModal(d);
  bool result = false;
  for (;;) {
    int16_t hit = ModalDialog_PModal(d, filter);
    if (hit == 0) {  // left unanswered: as Cancel
      Cancelled_Alert = true;
      break;
    }
    // Revert puts the saved text back, selects it and keeps the box open. In a read-only box hit 3
    // matches no branch, and the loop waits again.
    if (hit == 3 && editable) {
      SetItemText_PModal(d, 6, std::string(revert.s, size_t(Length_Strings(revert))));
      SelectItemText_PModal(d, 6, 0, 32767);
    } else if (hit == 2) {
      Cancelled_Alert = true;
      break;
    } else if (hit == 1) {
      // A read-only box ends on OK but returns FALSE, so nothing is stored.
      if (editable) {
        std::string t = GetItemText_PModal(d, 6);
        Assign_Strings(text, StrIn(t.c_str(), int32_t(t.size())));
        result = true;
      }
      break;
    }
  }
  HideDialog_PModal(d);
  DisposeDialog_PModal(d);
  FromTextEditScrap_DialogUtils();
  return result;
}

void MarkTruncated(StrOut promptCopy, StrIn prompt) {
  Assign_Strings(promptCopy, "Truncated: ");
  Concat_Strings(promptCopy, prompt);
}

// Reads the entry of a number dialog as a real; FALSE when it is no number.
bool EditReal(StrIn prompt, char (&text)[41], double& value) {
  char none[2] = "";
  if (!DoEditStrings_18(prompt, text, "", none, false, true, 150)) return false;
  double v = 0.0;
  // Only a result of -1 counts as a number; any other result leaves value unchanged and returns
  // FALSE.
  if (Engineering_Encode(text, v) != -1) return false;
  value = v;
  return true;
}

}  // namespace

void Beep_Alert() {
  Off_ModSound();
  Sys_Beep(1);
}

void Bell_Alert(double, int32_t count) {
  Off_ModSound();
  // A count of 0 or below still beeps once.
  for (int32_t k = 0; k < std::max<int32_t>(count, 1); ++k) Sys_Beep(1);
}

void OK_Alert(StrIn message) { MessageBox(131, message); }

bool YesNo_Alert(StrIn message, bool yesIsDefault) {
  int16_t item = MessageBox(yesIsDefault ? 133 : 132, message);
  // Yes is item 1 of layout 133 and item 2 of layout 132.
  return yesIsDefault ? item == 1 : item == 2;
}

int16_t YesNoCancel_Alert(StrIn message, int32_t defaultAnswer) {
  // Any default other than 1 or 3, for example 2 or an unknown number, uses layout 136 with Cancel
  // as its item 1.
  int16_t layout = defaultAnswer == 1 ? 134 : defaultAnswer == 3 ? 135 : 136;
  int16_t item = MessageBox(layout, message);
  // An item outside 1..3, such as 0 when no box came up, answers Cancel.
  if (item < 1 || item > 3) return 2;  // no box: nothing is done
  if (layout == 134) return item;
  // Layout 135 shows No, Cancel, Yes; 4 − item maps item 1 to 3 (No), item 2 to 2 and item 3 to 1
  // (Yes).
  if (layout == 135) return int16_t(4 - item);
  // Layout 136 shows Cancel, No, Yes; item % 3 + 1 maps 1 to 2 (Cancel), 2 to 3 (No) and 3 to 1
  // (Yes).
  return int16_t(item % 3 + 1);
}

int16_t Choice_Alert(StrIn message, StrIn title1, StrIn title2, StrIn title3, int32_t defaultButton) {
  StrIn titles[3] = {title1, title2, title3};
  bool visible[3];
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    visible[k] = Length_Strings(titles[k]) > 0;
    any = any || visible[k];
  }
  // A box without a button could never be answered.
  if (!any) return 0;
  // A default counts only when it is 1..3 and its button shows; otherwise no button is outlined
  // and an item hit of 1 answers nothing.
  bool validDefault = defaultButton >= 1 && defaultButton <= 3 && visible[defaultButton - 1];
  ArrowCursor cursor;
  PDialog* d = NewDialog_PModal(137);
  if (!d) return 0;
  SetItemText_DialogUtils(d, 5, message);
  for (int k = 0; k < 3; ++k) {
    SetItemText_DialogUtils(d, int16_t(k + 2), titles[k]);
    ShowControl_DialogUtils(d, int16_t(k + 2), visible[k]);
  }
  // Button k is item k + 1, so default 2 outlines item 3.
  if (validDefault) SetItemProc_DialogUtils(d, int16_t(defaultButton + 1), OutlineButtonUPP_DialogUtils);
  ShowDialog_PModal(d);
  int16_t answer = 0;
  for (;;) {
    int16_t hit = ModalDialog_PModal(d, nullptr);
    if (hit == 0) break;  // left unanswered: no button, as when no box could be shown
    // Items 2..4 map back to answers 1..3. A hit on a hidden button leaves answer at 0, and the
    // loop waits for another.
    if (hit >= 2 && hit <= 4 && visible[hit - 2]) answer = int16_t(hit - 1);
    if (hit == 1 && validDefault) answer = 1;
    if (answer != 0) break;
  }
  HideDialog_PModal(d);
  DisposeDialog_PModal(d);
  return answer;
}

bool EditString_Alert(StrIn prompt, StrOut text) {
  // The limit is the target's high bound, at most 256; work holds 256 characters and the
  // terminating 0.
  int32_t limit = std::min<int32_t>(text.high, 256);
  char promptCopy[129];
  char work[257];
  char none[2] = "";
  Assign_Strings(promptCopy, prompt);
  Assign_Strings(work, text);
  for (;;) {
    // Cuts an overlong text before it is shown. Example: high bound 19 and 25 characters typed;
    // the box comes back showing the first 19, with "Truncated: " before the prompt.
    if (limit >= 0 && Length_Strings(work) > limit) work[limit] = 0;
    if (!DoEditStrings_18(promptCopy, work, "", none, false, true, 150)) return false;
    if (Length_Strings(work) <= limit) {
      Assign_Strings(text, work);
      return true;
    }
    // The mark is always built from the original prompt, so "Truncated: " never appears twice in
    // later rounds.
    MarkTruncated(promptCopy, prompt);
  }
}

bool Edit2Strings_Alert(StrIn prompt1, StrOut text1, StrIn prompt2, StrOut text2) {
  int32_t limit1 = std::min<int32_t>(text1.high, 256);
  int32_t limit2 = std::min<int32_t>(text2.high, 256);
  char prompt1Copy[129];
  char prompt2Copy[129];
  char work1[257];
  char work2[257];
  Assign_Strings(prompt1Copy, prompt1);
  Assign_Strings(prompt2Copy, prompt2);
  Assign_Strings(work1, text1);
  Assign_Strings(work2, text2);
  for (;;) {
    if (limit1 >= 0 && Length_Strings(work1) > limit1) work1[limit1] = 0;
    if (limit2 >= 0 && Length_Strings(work2) > limit2) work2[limit2] = 0;
    if (!DoEditStrings_18(prompt1Copy, work1, prompt2Copy, work2, true, true, 153)) return false;
    bool long1 = Length_Strings(work1) > limit1;
    bool long2 = Length_Strings(work2) > limit2;
    if (!long1 && !long2) {
      Assign_Strings(text1, work1);
      Assign_Strings(text2, work2);
      return true;
    }
    // Each prompt is marked or reset on its own, so a field that now fits loses its mark while the
    // other keeps it.
    if (long1) {
      MarkTruncated(prompt1Copy, prompt1);
    } else {
      Assign_Strings(prompt1Copy, prompt1);
    }
    if (long2) {
      MarkTruncated(prompt2Copy, prompt2);
    } else {
      Assign_Strings(prompt2Copy, prompt2);
    }
  }
}

bool ShowString_Alert(StrIn prompt, StrIn text) {
  char work[257];
  char none[2] = "";
  Assign_Strings(work, text);
  // With editable FALSE the entry is neither selected nor read back; work only supplies the text
  // shown.
  return DoEditStrings_18(prompt, work, "", none, false, false, 150);
}

bool Show2Strings_Alert(StrIn prompt1, StrIn text1, StrIn prompt2, StrIn text2) {
  char work1[257];
  char work2[257];
  Assign_Strings(work1, text1);
  Assign_Strings(work2, text2);
  return DoEditStrings_18(prompt1, work1, prompt2, work2, true, false, 153);
}

int32_t Number_Alert(StrIn prompt, int32_t value) {
  char text[41] = "";
  char none[2] = "";
  Integer_Decode(value, text, 0);
  if (!DoEditStrings_18(prompt, text, "", none, false, true, 150)) return value;
  int32_t v = 0;
  // A Cancel, or an entry for which Integer_Encode returns anything but -1, gives back value
  // unchanged.
  if (Integer_Encode(text, v) != -1) return value;
  return v;
}

double Real_Alert(StrIn prompt, double value) {
  char text[41] = "";
  Scientific_Decode(value, text, 14);
  double v = value;
  return EditReal(prompt, text, v) ? v : value;
}

double Fixed_Alert(StrIn prompt, double value, int32_t decimals) {
  char text[41] = "";
  Fixed_Decode(value, text, 16, decimals);
  double v = value;
  return EditReal(prompt, text, v) ? v : value;
}

void IOError_Alert(StrIn text) {
  Beep_Alert();
  char message[81];
  Message_IOFiles(GetError_IOFiles(), message);
  char shown[129];
  Assign_Strings(shown, text);
  Concat_Strings(shown, ": ");
  Concat_Strings(shown, message);
  OK_Alert(shown);
}

void Big_Alert(StrIn text1, StrIn text2, StrIn text3, StrIn text4) {
  ArrowCursor cursor;
  ParamText_PModal(Text255(text1), Text255(text2), Text255(text3), Text255(text4));
  Alert_PModal(160, nullptr);
}

bool EditBigString_Alert(StrIn prompt, StrOut text, bool returnEnds) {
  ArrowCursor cursor;
  // At most 1023 characters, the field's capacity in layout 2000. revert keeps the text as given,
  // so Revert restores the starting text and not a cut entry from an earlier round.
  int32_t limit = std::min<int32_t>(text.high, 1023);
  char promptCopy[129];
  char work[1024];
  char revert[1024];
  Assign_Strings(promptCopy, prompt);
  Assign_Strings(work, text);
  Assign_Strings(revert, text);
  for (;;) {
    if (limit >= 0 && Length_Strings(work) > limit) work[limit] = 0;
    if (!DoEditBigString_19(promptCopy, revert, work, returnEnds, true)) return false;
    if (Length_Strings(work) <= limit) {
      Assign_Strings(text, work);
      return true;
    }
    MarkTruncated(promptCopy, prompt);
  }
}

void ShowBigString_Alert(StrIn prompt, StrIn text) {
  ArrowCursor cursor;
  char work[1024];
  Assign_Strings(work, text);
  // work serves as both the revert text and the shown text. With editable FALSE nothing is read
  // back, Revert does nothing, and the result is ignored.
  DoEditBigString_19(prompt, work, work, false, false);
}

void InitModule_Alert() {
  // A second call does nothing until Shutdown_Alert clears the flag.
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Decode();
  InitModule_Encode();
  InitModule_IOFiles();
  InitModule_Hooks();
  InitModule_ModSound();
  InitModule_Mouse();
  InitModule_DialogUtils();
  LF_Alert[0] = 13;
  LF_Alert[1] = 0;
  Assign_Strings(TAB_Alert, "   ");
  Cancelled_Alert = false;
  DefineLayouts();
  // The modal layer beeps through the program's beep.
  Beep_PModal = ProgramBeep;
  // Our own alert, still installed from an earlier start, is not what the
  // end gives back.
  replacedOKAlert = OKAlert_Hooks == OKHook ? CoreOKAlert_Hooks : OKAlert_Hooks;
  OKAlert_Hooks = OKHook;
}

void Shutdown_Alert() {
  if (!initialized) return;
  initialized = false;
  // The hook is given back only while it still holds OKHook, so a hook installed after ours stays
  // in place.
  if (OKAlert_Hooks == OKHook) OKAlert_Hooks = replacedOKAlert;
}
