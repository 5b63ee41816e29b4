// The editor's channel rows: which channel is current, paging the rows,
// making a channel by giving an empty row an output or an input, deleting
// one by switching both sides off, outputs and inputs with their conflicts,
// and loading the rows' lists from the channels.
#include <algorithm>
#include <cstring>
#include <string>

#include "acquisition/CheckStim.h"
#include "core/Tree.h"
#include "datafile/StimHooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "pgf_editor/PgfProcs.h"
#include "pgf_editor/PgfProcsLocal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

using namespace pgf_procs_local;


// Both CreateChannel and SetOrCreateChannel refuse to go past this count.
constexpr int32_t kMaxChannels = 32;

// Channel numbers are 1-based. Numbers outside 1..Count give nullptr rather than touching the
// tree.
StimChannel* ChannelOf(Stimulation* s, int32_t n) {
  return s && n >= 1 && n <= Count(s) ? static_cast<StimChannel*>(Get_Tree(s, n)) : nullptr;
}

// The setters below act only in selection mode 3. The checks file defines its own Committed with a
// different test.
bool Committed() { return GetSelectionMode_ModDialog() == 3; }

// Puts the list back to its previous value after a refusal, but only while the dialog is open.
void Restore() {
  if (D().open) RestoreLastValue_ModDialog(&D());
}

// Reads the byte a list item's value points to. It is 0 when the item or its value is missing.
uint8_t ListValue(int32_t item) {
  DialogItem* it = Item(item);
  return it && it->value ? *static_cast<uint8_t*>(it->value) : 0;
}

// Lock-in trace kinds by their place in the input list.
constexpr uint8_t kLockInKinds[14] = {7, 11, 4, 5, 10, 12, 13, 14, 1, 2, 3, 6, 8, 9};

// Each channel row spans 14 items starting at 221. Example: item 237 with offset 3 gives
// (237-221)/14 = 1, so channel 4.
void GetChnParams(int32_t item, int32_t& number, Stimulation*& sequence, StimChannel*& channel) {
  sequence = GetCurrentSequence_PgfDialog();
  number = (item - 221) / 14 + ChnScrollOffset_PgfBase;
  channel = ChannelOf(sequence, number);
}

// At 32 channels it alerts and returns true, so the caller stops.
bool TooManyChannels(int32_t count) {
  if (count < kMaxChannels) return false;
  OK_Alert(StrIn::C(("Cannot create more than " + std::to_string(kMaxChannels) + " channels!").c_str()));
  return true;
}

StimChannel* CreateChannel(Stimulation* s) {
  // The first channel comes from the tree with default contents. Later channels are copies of the
  // last one, appended at Count+1, with their inputs and outputs reset as below.
  if (Count(s) == 0) {
    auto* c = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, s));
    if (!c) {
      OK_Alert("Creating the first channel failed");
      Restore();
      return nullptr;
    }
    FillDefaultChannel_PgfPool(c);
    return c;
  }
  if (TooManyChannels(Count(s))) return nullptr;
  StimChannel* last = ChannelOf(s, Count(s));
  if (!last) {
    OK_Alert("Last channel is NIL");
    return nullptr;
  }
  const int32_t position = Count(s) + 1;
  if (!Copy_Tree(PgfPoolTree_PgfBase, last, s, position)) {
    OK_Alert("Copying channel failed");
    return nullptr;
  }
  StimChannel* c = ChannelOf(s, position);
  if (!c) {
    OK_Alert("New channel is NIL");
    return nullptr;
  }
  Assign_Strings(c->AdcUnit, "V");
  c->AdcMode = 1;
  c->AdcChannel = 0;
  Assign_Strings(c->DacUnit, "V");
  c->DacMode = 0;
  c->DacChannel = 0;
  c->DigitalBit = 0;
  c->ZeroSegment = 0;
  c->StimFlags = 0;
  c->LeakStore = 0;
  c->LeakOn = false;
  c->BuildInstruction[0] = 0;
  // Only the second channel gets the setup's voltage input and a link to channel 1.
  if (position == 2) {
    c->AdcChannel = Settings_Setup.VoltageIn;
    c->LinkChannel = 1;
  }
  return c;
}

void SetOrCreateChannel(int32_t& number, Stimulation* s, StimChannel*& channel, bool& created, bool create,
                        bool inputOff) {
  // The replay view never grows a sequence. A number past the end then falls back to the last
  // channel.
  if (State_StimBase.ShowingReplaySeq) create = false;
  created = false;
  const int32_t count = Count(s);
  // On any refusal or failure it restores the list and returns before channel and the row globals
  // are touched.
  if (number > count) {
    if (create) {
      if (count >= kMaxChannels) {
        WriteAlertLine_TermIO(StrIn::C(("Number of channels is limited to " + std::to_string(kMaxChannels)).c_str()));
        Restore();
        return;
      }
      if (State_StimBase.PgfReadOnly) {
        WriteAlertLine_TermIO("Cannot modify a read-only pgf-template.");
        Restore();
        return;
      }
      if (TooManyChannels(count)) {
        Restore();
        return;
      }
      StimChannel* c = CreateChannel(s);
      if (!c) {
        OK_Alert("Create channel failed");
        Restore();
        return;
      }
      created = true;
      // A row made from the output list starts with its input off.
      if (inputOff) c->AdcMode = 0;
      number = count + 1;
    } else {
      number = count;
    }
  }
  if (number < 1) number = 1;
  channel = ChannelOf(s, number);
  ActiveChnIndex_PgfBase = number;
  // The visible window holds four rows. A channel at or before the window's start moves the window
  // back, and it is kept from going below 0.
  if (number <= ChnScrollOffset_PgfBase) {
    ChnScrollOffset_PgfBase = number - 2;
    if (ChnScrollOffset_PgfBase <= 0) {
      ChnScrollOffset_PgfBase = 0;
      ActiveChnIndex_PgfBase = 1;
    }
  }
  if (ActiveChnIndex_PgfBase > ChnScrollOffset_PgfBase + 4) ChnScrollOffset_PgfBase = ActiveChnIndex_PgfBase - 4;
}

// Makes an existing channel current without creating one. A number past the end selects the last
// channel.
void MakeCurrent(Stimulation* s, int32_t number) {
  StimChannel* c = nullptr;
  bool created = false;
  SetOrCreateChannel(number, s, c, created, false, false);
}

bool DeletedChannel(StimChannel*& channel) {
  void* parent = channel ? GetParent_Tree(channel) : nullptr;
  // A sequence keeps at least one channel. After a deletion the caller's pointer is set to
  // nullptr, so it cannot be used on freed data.
  if (Count(parent) > 1) {
    void* record = channel;
    Delete_Tree(PgfPoolTree_PgfBase, record);
    channel = nullptr;
    return true;
  }
  OK_Alert("Cannot delete the last channel of a sequence !");
  return false;
}

void CheckActiveChannel() {
  // Walks the active index back past rows whose channel is missing or has both output and input
  // off, stopping at 1.
  if (Dragging()) return;
  Stimulation* s = GetCurrentSequence_PgfDialog();
  while (ActiveChnIndex_PgfBase > 1) {
    StimChannel* c = ChannelOf(s, ActiveChnIndex_PgfBase);
    if (c && (c->DacMode != 0 || c->AdcMode != 0)) break;
    --ActiveChnIndex_PgfBase;
  }
}

// Creates the channel of an empty row, or tells whether the row's channel is
// to be deleted (both of its lists "off").
bool CheckIfChnOn(int32_t& item, int32_t& rowBase, Stimulation*& s, StimChannel*& channel, int32_t& number,
                  bool& created, bool fromInput) {
  item = GetActiveItem_ModDialog(&D());
  // When no item is active, the last selected one stands in.
  if (item == 0) item = LastSelectedItem_ModDialog;
  GetChnParams(item, number, s, channel);
  rowBase = 221 + 14 * (number - ChnScrollOffset_PgfBase);
  created = false;
  if (!s) return false;
  if (!channel) {
    // An empty row is filled by creating a channel, and the row is never reported for deletion in
    // that call.
    SetOrCreateChannel(number, s, channel, created, true, !fromInput);
    return false;
  }
  // Column 1 index 9 is output off and column 2 index 17 is input off, as DoUpdateDac and
  // DoUpdateAdc write them. Both off asks for deletion, which channel 1 refuses.
  if (ListValue(rowBase + 2) == 17 && ListValue(rowBase + 1) == 9) {
    if (number == 1) {
      OK_Alert("You cannot delete the first channel");
      Restore();
      LastSelectedItem_ModDialog = rowBase;
      return false;
    }
    return true;
  }
  return false;
}

void DeleteRowChannel(Stimulation* s, StimChannel*& channel, int32_t number) {
  if (DeletedChannel(channel)) {
    // When the active channel was at or past the removed one, the channel before the removed one
    // becomes current.
    if (ActiveChnIndex_PgfBase >= number) MakeCurrent(s, number - 1);
  } else {
    OK_Alert("Deleting the channel failed");
  }
}

bool DacNotUsed(Stimulation* s, StimChannel* channel, uint8_t kind, int32_t dac, int32_t bit, bool alerts) {
  // Kind 0 (off) never conflicts. A whole digital port clashes with any single bit, any digital
  // use clashes with a whole port, and two analog outputs clash on the same DA number.
  if (kind == 0) return true;
  for (int32_t n = 1; n <= Count(s); ++n) {
    StimChannel* other = ChannelOf(s, n);
    if (other == channel) continue;
    std::string text;
    if (other->DacMode == 3 && kind == 2) {
      text = "Cannot use all digital ports: Dig-" + std::to_string(other->DigitalBit) + " is already used!";
    } else if (other->DacMode == 2 && (kind == 2 || kind == 3)) {
      text = "Digital port is already used.";
    } else if (other->DacMode == 1 && kind == 1 && other->DacChannel == dac) {
      text = "DA-" + std::to_string(dac) + " is already used!";
    }
    if (!text.empty()) {
      if (alerts) OK_Alert(StrIn::C(text.c_str()));
      return false;
    }
  }
  (void)bit;
  return true;
}

void CheckSampleInterval(Stimulation* s, bool redraw) {
  const double before = s->SampleInterval;
  CorrectSampleInterval_CheckStim(s);
  // The field is redrawn only when the correction changed the value.
  if (redraw && s->SampleInterval != before && Item(kSampleInt_PgfFill) && D().open) {
    UpdateItem_ModDialog(&D(), kSampleInt_PgfFill);
  }
}

uint8_t CorrectForLockInItems(int32_t value) {
  // Lists of programs of kind above 1 lack six entries, so indices past them shift down by 6.
  // Example: PhotoIndex 1 gives 64, which becomes 58.
  return uint8_t(ProgramKind_StimBase > 1 ? value - 6 : value);
}

void DoUpdateDac(int32_t row) {
  if (Dragging()) return;
  int32_t number = 0;
  Stimulation* s = nullptr;
  StimChannel* c = nullptr;
  // Item 222 + 14*row lies in column 1 of the row, so GetChnParams resolves the row's channel.
  GetChnParams(222 + 14 * row, number, s, c);
  DialogItem* it = Item(221 + 14 * row + 1);
  if (!c || !it || !it->value) return;
  uint8_t v = 0;
  // This is the inverse of SetDac_PgfProcs: off 9, port 11, bit b at 13+b, DA 0..7 at its own
  // number, and any other DA at 30.
  switch (c->DacMode) {
    case 0: v = 9; break;
    case 2: v = 11; break;
    case 3: v = uint8_t(std::clamp<int32_t>(c->DigitalBit, 0, 15) + 13); break;
    default: v = uint8_t(c->DacChannel >= 0 && c->DacChannel < 8 ? c->DacChannel : 30); break;
  }
  *static_cast<uint8_t*>(it->value) = v;
}

void DoUpdateAdc(int32_t row) {
  if (Dragging()) return;
  int32_t number = 0;
  Stimulation* s = nullptr;
  StimChannel* c = nullptr;
  GetChnParams(223 + 14 * row, number, s, c);
  DialogItem* it = Item(221 + 14 * row + 2);
  if (!c || !it || !it->value) return;
  int32_t v = 0;
  // Photo indices 1..5 and 11..15 both map to list entries 64..68.
  if (c->PhotoIndex >= 1 && c->PhotoIndex <= 5) {
    v = CorrectForLockInItems(c->PhotoIndex + 63);
  } else if (c->PhotoIndex >= 11 && c->PhotoIndex <= 15) {
    v = CorrectForLockInItems(c->PhotoIndex + 53);
  } else {
    switch (c->AdcMode) {
      case 0: v = 17; break;
      case 1: v = c->AdcChannel; break;
      case 2: v = 21; break;
      case 3: v = c->AdcChannel + 23; break;
      case 4:
        if (IsChirpChannel_StimHooks(c)) {
          v = c->AdcChannel + 19;
        } else if (IsLockInChannel_StimHooks(c)) {
          int32_t position = 0;
          // The entry is the place of the trace kind in kLockInKinds, or 0 when it is not found.
          // The shorter list keeps only the first eight places.
          for (int32_t p = 0; p < 14; ++p) {
            if (kLockInKinds[p] == c->AdcChannel) position = p;
          }
          if (ProgramKind_StimBase > 1 && position > 7) position = 0;
          v = 49 + position;
        } else {
          v = 19;
        }
        break;
      default: v = 0; break;
    }
  }
  *static_cast<uint8_t*>(it->value) = uint8_t(std::clamp<int32_t>(v, 0, 255));
}

void TryScrollChn(int32_t kind) {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s) return;
  // The channel row has 4 buttons and pages by 3. Outside the replay view one spare row is left
  // for creating a channel.
  DoScroll_PgfProcs(ActiveChnIndex_PgfBase, ChnScrollOffset_PgfBase, Count(s), 4, 3,
                    !State_StimBase.ShowingReplaySeq, kind);
  MakeCurrent(s, ActiveChnIndex_PgfBase + ChnScrollOffset_PgfBase);
}

// The integer item 216 is bound to. It holds the active channel index.
int32_t channelField = 1;

}  // namespace

void DoSetPoolChn_PgfProcs() {
  int32_t item = GetActiveItem_ModDialog(&D());
  int32_t number = 0;
  Stimulation* s = nullptr;
  StimChannel* c = nullptr;
  GetChnParams(item, number, s, c);
  if (!s) return;
  bool created = false;
  // A click on a row only selects it and never creates a channel.
  SetOrCreateChannel(number, s, c, created, false, true);
}

void DoSetChn_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  DialogItem* it = Item(216);
  if (!s || !it || !it->value) return;
  int32_t& value = *static_cast<int32_t*>(it->value);
  // While dragging, the typed number is only clamped to the channel count.
  if (Dragging()) {
    value = std::min(value, Count(s));
    return;
  }
  // A number past the last channel scrolls to the end rather than creating a channel.
  if (value > Count(s)) {
    TryScrollChn(3);
  } else {
    MakeCurrent(s, value);
  }
}

void UpdateActiveChannel_PgfProcs() {
  DialogItem* it = Item(216);
  if (!it || Dragging()) return;
  // The item is rebound to channelField only when it points elsewhere, and its procedures are
  // kept.
  if (it->value != &channelField) FillProcField_ModDialogUt(D(), 216, &channelField, it->executeProc, it->updateProc);
  channelField = ActiveChnIndex_PgfBase;
}

void DoPageUpChnScroll_PgfProcs() { TryScrollChn(2); }
void DoUpChnScroll_PgfProcs() { TryScrollChn(0); }
void DoDownChnScroll_PgfProcs() { TryScrollChn(1); }
void DoPageDownChnScroll_PgfProcs() { TryScrollChn(3); }

void SetDac_PgfProcs() {
  if (!Committed()) return;
  int32_t item = 0, rowBase = 0, number = 0;
  Stimulation* s = nullptr;
  StimChannel* c = nullptr;
  bool created = false;
  // When this call created the row's channel, c points to the new channel, so the chosen output
  // applies to it at once.
  const bool remove = CheckIfChnOn(item, rowBase, s, c, number, created, false);
  if (!s) return;
  if (remove) {
    DeleteRowChannel(s, c, number);
  } else if (c) {
    const uint8_t v = ListValue(item);
    uint8_t kind = 1;
    int32_t dac = v, bit = 0;
    // This decodes the list: 9 off, 11 whole digital port, 13..28 bits 0..15, 30 DA 10, and any
    // other index the DA of that number.
    if (v == 9) {
      kind = 0;
      dac = 0;
    } else if (v == 11) {
      kind = 2;
      dac = 0;
    } else if (v >= 13 && v <= 28) {
      kind = 3;
      dac = 0;
      bit = v - 13;
    } else if (v == 30) {
      dac = 10;
    }
    if (DacNotUsed(s, c, kind, dac, bit, true)) {
      c->DacMode = kind;
      c->DacChannel = int16_t(dac);
      c->DigitalBit = int16_t(bit);
    } else {
      // On a conflict the channel is left unchanged and the row's list is reloaded from it.
      DoUpdateDac(number - ChnScrollOffset_PgfBase);
    }
  }
  CheckSampleInterval(s, true);
  CheckActiveChannel();
  if (Item(222) && D().open) UpdateItem_ModDialog(&D(), 222);
}

void SetAdc_PgfProcs() {
  if (!Committed()) return;
  int32_t active = GetActiveItem_ModDialog(&D());
  int32_t v = ListValue(active);
  // Lists of programs of kind above 1 lack six entries, so indices from 57 are moved up into the
  // full numbering used below.
  if (ProgramKind_StimBase > 1 && v >= 57) v += 6;
  const ProgramSettings& set = Settings_Setup;
  // Spectroscopy, lock-in and photometry entries are refused unless the configuration enables
  // them. The list is then restored.
  if (v >= 40 && v <= 47 && !set.SpectroscopyOn) {
    OK_Alert("\"Spectroscopy\" is not active in the Configuration!");
    Restore();
    return;
  }
  if (v >= 49 && v <= 62 && !set.LockInOn) {
    OK_Alert("\"LockIn\" is not active in the Configuration!");
    Restore();
    return;
  }
  if (v >= 64 && v <= 68 && set.PhotoKind <= 0 && set.ImagingKind <= 0) {
    OK_Alert("No Photometry/Imaging device has been specified in the Configuration!");
    Restore();
    return;
  }
  int32_t item = 0, rowBase = 0, number = 0;
  Stimulation* s = nullptr;
  StimChannel* c = nullptr;
  bool created = false;
  bool remove = CheckIfChnOn(item, rowBase, s, c, number, created, true);
  if (!s) return;
  if (c && !remove) {
    const uint8_t oldKind = c->AdcMode;
    const int16_t oldChannel = c->AdcChannel;
    bool photo = false;
    // Indices up to 16 are plain inputs capped at 15. The values 17, 19 and 21 are off and the two
    // special modes. 40..47 and 49..62 are mode 4 kinds, 64..68 are photo channels, and anything
    // else is mode 3 at index - 23.
    if (v <= 16) {
      c->AdcMode = 1;
      c->AdcChannel = int16_t(std::min(v, 15));
    } else if (v == 17) {
      c->AdcMode = 0;
      c->AdcChannel = 0;
      c->CompMode = 0;
      c->LeakStore = 0;
      c->LeakOn = false;
    } else if (v == 19) {
      c->AdcMode = 4;
      c->AdcChannel = 0;
      c->CompMode = 1;
      c->CompSkip = 0;
      c->CompOffset = 0;
      c->LeakStore = 0;
    } else if (v == 21) {
      c->AdcMode = 2;
      c->AdcChannel = 0;
      c->CompMode = 0;
      c->LeakStore = 0;
    } else if (v >= 40 && v <= 47) {
      c->AdcMode = 4;
      c->AdcChannel = int16_t(v - 19);
      c->CompMode = 1;
      c->LeakStore = 0;
      c->BuildInstruction[0] = 0;
    } else if (v >= 49 && v <= 62) {
      c->AdcMode = 4;
      c->AdcChannel = kLockInKinds[v - 49];
      c->CompMode = 1;
      c->LeakStore = 0;
      c->BuildInstruction[0] = 0;
    } else if (v >= 64 && v <= 68) {
      // The hook decides on the photo channel. photo is true only when PhotoIndex ends equal to
      // the chosen one.
      if (!SetPhotoChannel_PgfHooks(s, c, v - 63, CheckingEnabled_PgfBase)) {
        Restore();
        return;
      }
      photo = c->PhotoIndex == v - 63;
    } else {
      c->AdcMode = 3;
      c->AdcChannel = int16_t(std::clamp(v - 23, 0, 15));
      c->CompMode = 0;
      c->LeakStore = 0;
    }
    // Leaving a photo channel clears its photo state. Compensation stays on only for mode 4.
    if (!photo && c->PhotoIndex > 0) {
      c->PhotoIndex = 0;
      c->CompFactor = 1;
      c->CompSkip = 0;
      c->CompOffset = 0;
      c->BuildInstruction[0] = 0;
      c->CompMode = c->AdcMode == 4 ? 1 : 0;
    }
    // The link is kept within 1..Count.
    if (c->LinkChannel <= 0) c->LinkChannel = 1;
    if (c->LinkChannel > Count(s)) c->LinkChannel = Count(s);
    if (c->AdcMode == 2 || c->AdcMode == 3) {
      c->AdcUnit[0] = 0;
    } else if (c->AdcMode == 1) {
      char entry[80] = "";
      // A plain input takes its unit from the first letter of the list text: 'I' gives A and 'V'
      // gives V.
      if (Item(active)) GetListText_ModDialogUt(D(), active, ListValue(active) + 1, entry);
      if (entry[0] == 'I') Assign_Strings(c->AdcUnit, "A");
      else if (entry[0] == 'V') Assign_Strings(c->AdcUnit, "V");
    }
    // ZeroSegment is cleared when the input kind changes, or when a non-plain input changes its
    // channel.
    if (c->AdcMode != oldKind || (c->AdcChannel != oldChannel && c->AdcMode != 1)) c->ZeroSegment = 0;
  }
  // Deletion runs after the edits, which were skipped for a row being removed.
  if (remove) DeleteRowChannel(s, c, number);
  CheckSampleInterval(s, true);
  CheckActiveChannel();
  if (Item(223) && D().open) UpdateItem_ModDialog(&D(), 223);
}

void UpdateDac1_PgfProcs() { DoUpdateDac(1); }
void UpdateDac2_PgfProcs() { DoUpdateDac(2); }
void UpdateDac3_PgfProcs() { DoUpdateDac(3); }
void UpdateDac4_PgfProcs() { DoUpdateDac(4); }
void UpdateAdc1_PgfProcs() { DoUpdateAdc(1); }
void UpdateAdc2_PgfProcs() { DoUpdateAdc(2); }
void UpdateAdc3_PgfProcs() { DoUpdateAdc(3); }
void UpdateAdc4_PgfProcs() { DoUpdateAdc(4); }

void SetRelevantDac_PgfProcs(int32_t item) {
  // Items 221..293 cover the channel rows. Columns 2, 4, 7, 8 and 9 point to the linked channel,
  // and columns 1, 10, 12 and 13 to the row's own.
  if (Dragging() || item < 221 || item > 293) return;
  int32_t number = 0;
  Stimulation* s = nullptr;
  StimChannel* c = nullptr;
  GetChnParams(item, number, s, c);
  if (!s || !c) return;
  const int32_t column = item - 221 - 14 * (number - ChnScrollOffset_PgfBase);
  if (column > 13) return;
  int32_t target = 0;
  if (column == 2 || column == 4 || column == 7 || column == 8 || column == 9) {
    c->LinkChannel = std::clamp(c->LinkChannel, 1, Count(s));
    target = c->LinkChannel;
  } else if (column == 1 || column == 10 || column == 12 || column == 13) {
    target = number;
  } else {
    return;
  }
  const int32_t current = ActiveChnIndex_PgfBase + ChnScrollOffset_PgfBase;
  // The current channel moves only to a valid target fewer than four channels away.
  if (target == current || target <= 0 || target > Count(s) || std::abs(target - current) >= 4) return;
  MakeCurrent(s, target);
}
