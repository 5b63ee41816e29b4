// The macro hooks of the dialog core: a recorded item value, menu command
// or unprocessed key is played back into a dialog, and an item's last value
// is restored.
#include <algorithm>
#include <cstring>
#include <string>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogParts.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"

using namespace moddialog;

namespace {

// Moves the pending relative flag into WasRelativeChange_ModDialogTools and clears
// RelativeChange_ModDialogTools. ApplyValue reads relativity from the Was flag, so a relative
// change raised while one record plays governs the value of the next record played.
void HandOnRelative() {
  WasRelativeChange_ModDialogTools = RelativeChange_ModDialogTools;
  RelativeChange_ModDialogTools = false;
}

// Plays a menu record. The record's text names the menu, and menus 2 through kMenus_ModMenus are
// searched for the first whose name equals it, ignoring case. Empty text, or no match, does
// nothing. Only the first match acts, and menus without a name are skipped.
void PlayMenu(const MacroItem& r, bool execute) {
  if (r.text[0] == 0) return;
  std::string wanted = Str(StrIn(r.text));
  for (int32_t m = 2; m <= kMenus_ModMenus; ++m) {
    char name[82];
    GetMenuName_ModMenus(m, name);
    if (name[0] == 0 || !EqualNoCase(wanted, name)) continue;
    // A key record assigns the menu's command key: value.longInt is passed as the first argument
    // and keyChar as the key. Otherwise the menu procedure runs with value.longInt, but only when
    // execute is set.
    if (r.keySet) {
      SetCommandKey_ModMenus(m, r.value.longInt, char(r.keyChar));
    } else if (execute) {
      ExecuteMenuProc_ModMenus(m, r.value.longInt);
    }
    return;
  }
}

// Sets the variable of item i from the record's value (absolute, or added
// while the change is relative). FALSE when the record cannot apply.
bool ApplyValue(DialogRecord* d, int32_t i, const MacroItem& r) {
  DialogItem& it = *d->items[i];
  // Relativity comes from the flag that HandOnRelative handed on, not from the current
  // RelativeChange flag.
  const bool relative = WasRelativeChange_ModDialogTools;
  const MacroValue& v = r.value;
  // Every case reads and writes the variable through memcpy, so no alignment of it.value for the
  // value's type is assumed.
  void* x = it.value;
  switch (it.valueType) {
    case LongReal_ValueType: {
      double a;
      std::memcpy(&a, x, sizeof a);
      a = relative ? a + v.longReal : v.longReal;
      std::memcpy(x, &a, sizeof a);
      break;
    }
    case Real_ValueType: {
      float a;
      std::memcpy(&a, x, sizeof a);
      a = relative ? a + v.real : v.real;
      std::memcpy(x, &a, sizeof a);
      break;
    }
    case LongInt_ValueType: {
      int32_t a;
      std::memcpy(&a, x, sizeof a);
      // The relative sum is taken in unsigned arithmetic so that it wraps instead of overflowing.
      // For example, 2147483647 plus a step of 1 becomes -2147483648.
      a = relative ? int32_t(uint32_t(a) + uint32_t(v.longInt)) : v.longInt;
      std::memcpy(x, &a, sizeof a);
      break;
    }
    case ShortInt_ValueType: {
      int16_t a;
      std::memcpy(&a, x, sizeof a);
      // The same wrap-around sum at 16 bits, with the step taken from words[0].
      a = relative ? int16_t(uint16_t(a) + uint16_t(v.words[0])) : v.words[0];
      std::memcpy(x, &a, sizeof a);
      break;
    }
    case Set16_ValueType: {
      uint16_t set;
      std::memcpy(&set, x, sizeof set);
      // words[0] is the bit step and words[2] the box. A positive step sets that bit and a
      // negative one clears bit -step. For example, 3 sets 0x0008 and -3 clears it. An absolute
      // record replaces the whole set with words[0].
      int32_t bit = v.words[0];
      int32_t box = v.words[2];
      if (relative) {
        // A step whose box lies outside the 16 bits (a recording of "no
        // change") names no bit: it must not touch bit 0.
        if (box < 0 || box > 15 || bit < -15 || bit > 15) return false;
        if (bit >= 0) {
          set = uint16_t(set | (1u << bit));
        } else {
          set = uint16_t(set & ~(1u << -bit));
        }
      } else {
        set = uint16_t(v.words[0]);
      }
      std::memcpy(x, &set, sizeof set);
      // For a multi-check item, the box is remembered as the last toggled one, in both the
      // absolute and the relative case.
      if (it.kind == MultiCheck_ItemKind) it.part.check.lastToggled = int16_t(box);
      break;
    }
    case Boolean_ValueType:
      *static_cast<uint8_t*>(x) = (v.boolean != RelativeChange_ModDialogTools) ? 1 : 0;
      break;
    case Byte_ValueType: {
      auto* byte = static_cast<uint8_t*>(x);
      int32_t step = v.words[0];
      // For a list, words[0] is the index, or the step when relative, and words[1] holds the check
      // bits. Entries are numbered from 1, so index n is entry n+1 for ItemEnabled_ModDialogUt.
      if (it.kind == List_ItemKind) {
        int32_t count = it.part.list.count;
        uint16_t* checks = it.part.list.checkSet;
        if (relative) {
          // The new index is clamped to 0..count-1, and a disabled landing entry is passed once in
          // the step's direction. For example, with index 2, step +1, count 5 and entry 4
          // disabled, n goes to 3 and then 4, and entry 5 is checked. With count 0, n ends at -1
          // and nothing changes.
          int32_t n = *byte + step;
          if (n <= 0) n = 0;
          if (n >= count) n = count - 1;
          if (step > 0 && n + 1 < count && !ItemEnabled_ModDialogUt(*d, i, n + 1)) ++n;
          if (step < 0 && n > 0 && !ItemEnabled_ModDialogUt(*d, i, n + 1)) --n;
          if (n < 0 || !ItemEnabled_ModDialogUt(*d, i, n + 1)) break;
          *byte = uint8_t(n);
          // A relative record adds its check bits to the set, while an absolute one replaces the
          // set. An absolute index is taken only when its entry is enabled.
          if (checks) *checks = uint16_t(*checks | uint16_t(v.words[1]));
        } else if (ItemEnabled_ModDialogUt(*d, i, step + 1)) {
          *byte = uint8_t(step);
          if (checks) *checks = uint16_t(v.words[1]);
        }
      } else if (relative) {
        // Relative bytes saturate at 0..255, so 250 plus 10 gives 255. Absolute bytes keep only
        // the low 8 bits of the step.
        int32_t sum = *byte + step;
        *byte = uint8_t(std::clamp<int32_t>(sum, 0, 255));
      } else {
        *byte = uint8_t(step & 0xFF);
      }
      break;
    }
    case String_ValueType: {
      // Copies at most it.length characters, and never past the record's text, stopping at a NUL.
      // It then writes a terminator at text[n], so the variable needs it.length+1 bytes. A
      // negative length gives an empty string.
      int32_t capacity = std::max<int32_t>(it.length, 0);
      auto* text = static_cast<char*>(x);
      int32_t n = 0;
      while (n < capacity && n < int32_t(sizeof r.text) && r.text[n] != 0) {
        text[n] = r.text[n];
        ++n;
      }
      text[n] = 0;
      break;
    }
    default:
      // Any other value type leaves the variable untouched and makes PlayItem run only the
      // after-audit.
      return false;
  }
  return true;
}

// A key record changes the item's command key and no value. The first key goes through
// SetCommandKey_ModDialogUt. A second key is kept only by list items. Its character is uppercased
// when the item takes any modifier, because CommandCharMatches_52 compares Upper(character)
// against it.
void PlayItem(DialogRecord* d, int32_t i, const MacroItem& r, bool execute) {
  DialogItem* it = d->items[i];
  if (r.keySet) {
    if (!r.secondKey) {
      SetCommandKey_ModDialogUt(*d, i, r.keyKind, r.keyChar, r.modifiers, r.anyModifiers, r.forward);
    } else if (it->kind == List_ItemKind) {
      bool upper = it->anyModifier && r.keyKind == Character_KeyKind;
      it->part.list.key2Kind = r.keyKind;
      it->part.list.key2Char = upper ? Upper(r.keyChar) : r.keyChar;
    }
    return;
  }
  // When the item cannot execute, a help procedure takes it, or the before-audit refuses, nothing
  // changes and no after-audit runs. From here on, every path ends with
  // AuditAfterProc_ModDialogTools.
  if (!Executable(*it) || SafeHelpProc_ModDialogTools(d->helpProc, i) || !AuditBeforeProc_ModDialogTools(d, i)) {
    return;
  }
  // The item is fetched again through CurrentItem after the audit, and a missing variable or an
  // inapplicable record ends the playback.
  if (!(it = CurrentItem(i)) || !it->value || !ApplyValue(d, i, r)) {
    AuditAfterProc_ModDialogTools(d, i);
    return;
  }
  CheckOneValue_ModDialogUt(*d, i);
  if (!execute) HandOnRelative();
  // These globals make the played record look like the acting input to GetActiveItem_ModDialog and
  // GetActiveKey_ModDialog while the item executes. Item, key and mode are cleared at the end, but
  // the character and modifiers are left as they are.
  ActiveItem_ModDialogTools = i;
  ActiveKey_ModDialogTools = r.keyKind;
  ActiveChar_ModDialogTools = r.keyChar;
  ActiveModifiers_ModDialogTools = r.modifiers;
  ActiveSelectionMode_ModDialogTools = 3;
  // Execution happens only when the macro module allows it. A visible button or switch is shown
  // inverted while its procedure runs.
  if (execute && DoExecute(d, i)) {
    if ((it->kind == Button_ItemKind || it->kind == Switch_ItemKind) && IsVisible_ModDialog(d, i)) {
      SetInverted_56(i, true);
    }
    SafeExecution_ModDialogTools(i, it->executeProc);
  }
  // While the dialog is still open, the highlight is cleared and the value redrawn, which also
  // takes back the inversion set above.
  if (d->open && (it = CurrentItem(i))) {
    it->highlighted = false;
    DoUpdateItemValue_54(i, true);
  }
  AuditAfterProc_ModDialogTools(d, i);
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = 0;
}

}  // namespace

// Passes straight to StoreItemValue_ModDialogTools. ExecuteItem_71 calls it with d->lastValue
// before each execution, and RestoreLastValue_ModDialog plays that value back.
void StoreItemValue_ModDialog(DialogRecord* d, int32_t i, MacroItem& record, bool relative) {
  StoreItemValue_ModDialogTools(d, i, record, relative);
}

// The record's item selects the action: -2 is a menu, -1 an unprocessed key, and 1..itemCount an
// item. Any other number plays nothing but still hands the relative flag on. A missing or closed
// dialog returns before that hand-on.
void PlaybackItem_ModDialog(DialogRecord* d, const MacroItem& recordIn, bool execute) {
  DialogState state;
  if (!d || !d->open) return;
  // A menu selection needs no window of the dialog that carries it.
  if (recordIn.item == -2) {
    const MacroItem record = recordIn;
    PlayMenu(record, execute);
    HandOnRelative();
    return;
  }
  // When no state can be taken, the function returns without ResetState_ModDialogTools. When the
  // state has no port, it is reset and nothing plays.
  if (!GetState_ModDialogTools(state, d)) return;
  if (!state.portSet) {
    ResetState_ModDialogTools(state);
    return;
  }
  // The record may be the dialog's own last value, which execution rewrites.
  const MacroItem record = recordIn;
  // An unprocessed key reaches the dialog's keyUnprocessedProc only when executing, passed as
  // local copies of the record's key, character and modifiers.
  if (record.item == -1) {
    if (execute) {
      uint8_t kind = record.keyKind, character = record.keyChar, modifiers = record.modifiers;
      d->keyUnprocessedProc(kind, character, modifiers);
    }
  } else if (record.item >= 1 && record.item <= d->itemCount && d->items && d->items[record.item]) {
    PlayItem(d, record.item, record, execute);
  }
  HandOnRelative();
  ResetState_ModDialogTools(state);
}

// Plays records 0 through high in order, each executed. The first record whose item is 0 ends the
// run, so a list may be shorter than high+1. With no records, or a negative high, nothing plays.
void Playback_ModDialog(DialogRecord* d, const MacroItem* records, int32_t high) {
  if (!records) return;
  for (int32_t k = 0; k <= high; ++k) {
    if (records[k].item == 0) break;
    PlaybackItem_ModDialog(d, records[k], true);
  }
}

// Sets ConversionOK_ModDialogTools even when there is no dialog. It then replays the copied last
// value without execution, which restores the item's variable and display but does not run its
// procedure.
void RestoreLastValue_ModDialog(DialogRecord* d) {
  ConversionOK_ModDialogTools = true;
  if (!d) return;
  MacroItem last = d->lastValue;
  PlaybackItem_ModDialog(d, last, false);
}
