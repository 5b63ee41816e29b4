// The "Trace Properties" window on the headless screen: its rows and
// columns, the items editing the slot settings, Extend, Repaint and Done.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datafile/TraceProperty.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/TraceList.h"
#include "tracewin/TracePropertyWindow.h"

namespace {

// Counters and a log record the calls that the window makes through its services.
int repaints = 0;
void CountRepaint(bool) { ++repaints; }
int scopeCalls = 0;
void ScopeToFront() { ++scopeCalls; }
std::vector<int32_t> switched;
void Switch(int32_t entry) { switched.push_back(entry); }

class TracePropertyWindowTest : public OpenDialogFixture {
 protected:
  // Settings and services are saved before being changed and restored in TearDown. DrawKind and
  // TBufScale start at zero, four traces are shown, and the services are replaced with the
  // recorders.
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_TracePropertyWindow();
    InitModule_StimBase();
    saved = Settings_Setup;
    std::memset(Settings_Setup.DrawKind, 0, sizeof Settings_Setup.DrawKind);
    std::memset(Settings_Setup.TBufScale, 0, sizeof Settings_Setup.TBufScale);
    Settings_Setup.ShownTraces = 4;
    savedServices = Services_TraceProperty;
    Services_TraceProperty.repaint = CountRepaint;
    Services_TraceProperty.oscilloscopeToFront = ScopeToFront;
    Services_TraceProperty.listSwitch = Switch;
    repaints = 0;
    scopeCalls = 0;
    switched.clear();
    ClearAppeared_PModal();
  }
  void TearDown() override {
    // The window is shut down before the services and settings it uses are restored.
    Shutdown_TraceProperty();
    Services_TraceProperty = savedServices;
    Settings_Setup = saved;
    OpenDialogFixture::TearDown();
  }

  // Builds and shows the window.
  DialogRecord* Open() {
    // Dialog_TraceProperty may return null, in which case nothing is shown or pumped.
    Initialize_TraceProperty();
    DialogRecord* d = Dialog_TraceProperty();
    if (d) {
      Show_TraceProperty();
      Pump(d);
    }
    return d;
  }

  // Lets the dialog take the events waiting for it.
  static void Pump(DialogRecord* d) {
    // The loop stops once both the terminal and the platform queue are empty. While the platform
    // queue still holds events that the terminal has not yet turned into one, it keeps going. The
    // limit of 40 bounds the wait.
    for (int n = 0; n < 40; ++n) {
      uint8_t kind = 0, character = 0, modifiers = 0;
      if (!NextEvent_ANSITerm(d->terminal, kind, character, modifiers)) {
        if (QueueLength_PEvents() == 0) break;
        continue;
      }
      Process_ModDialog(d, kind, character, modifiers, nullptr);
    }
  }

  // Item rectangles are relative to the window's content, so the content rectangle's corner is
  // added. An item spanning 40..56 vertically in content starting at 100 is clicked at 148.
  static PPoint Centre(DialogRecord* d, int32_t i) {
    const DialogRect& r = d->items[i]->rect;
    PRect c = GetContentRect_PScreen(d->systemWindow);
    return PPoint{c.left + (r.left + r.right) / 2, c.top + (r.top + r.bottom) / 2};
  }
  static void Click(DialogRecord* d, int32_t i) {
    PostClick_PEvents(Centre(d, i));
    Pump(d);
  }
  // A list entry (0-based) chosen as the popup chooses it.
  static void Choose(DialogRecord* d, int32_t i, uint8_t entry) {
    *static_cast<uint8_t*>(d->items[i]->value) = entry;
    Execute_ModDialog(d, i);
  }
  // Entry numbers j start at 1: entry 1 of the marker list is No Marker.
  static std::string ListText(DialogRecord* d, int32_t i, int32_t j) {
    char text[80] = "";
    GetListText_ModDialogUt(*d, i, j, text);
    return text;
  }

  ProgramSettings saved{};
  TracePropertyServices savedServices{};
};

// Items are numbered per column with slot s at base + s - 1: Show 9, Vectors 45, Marker 81,
// RefCorr 117, Center 149, TBuffer 181, TBufScale 213 for the four buffers, and names from 217.
// Slots 33..36 are buffers 1..4.
TEST_F(TracePropertyWindowTest, RowsAndColumnsFollowTheShownTraces) {
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->items[0]->text, "Trace Properties");  // the title
  EXPECT_STREQ(d->name, "TrProperties");
  EXPECT_STREQ(d->idName, "T");
  EXPECT_EQ(d->itemCount, 254);

  // Four trace rows (a list shows its chosen entry) at 40, 58, 76, 94, then the buffers at 112 .. 166.
  struct Place {
    int32_t item;
    ItemKind kind;
    const char* name;
    const char* text;
    int left, bottom, width, height;
  };
  // Rows sit 18 apart with bottoms 40, 58, 76, 94 for the four shown traces. Buffer 1 (slot 33)
  // follows at 112 and buffer 4 (slot 36) at 166.
  const Place places[] = {
      {3, Button_ItemKind, "ExtendShow", "Extend", 77, 21, 56, 14},
      {7, Button_ItemKind, "ExtendRefCorr", "Extend", 320, 21, 56, 14},
      {8, Button_ItemKind, "ExtendTBuffer", "Extend", 490, 21, 56, 14},
      {9, CheckBox_ItemKind, "Show1", "Show", 75, 40, 64, 16},
      {9 + 32, CheckBox_ItemKind, "Show33", "Show", 75, 112, 64, 16},
      {45 + 3, CheckBox_ItemKind, "Vector4", "Vectors", 140, 94, 64, 16},
      {81 + 35, List_ItemKind, "Marker36", "No Marker", 206, 166, 104, 16},
      {117 + 1, CheckBox_ItemKind, "RefCorr2", "Ref. Series Corr.", 319, 58, 104, 16},
      {149 + 2, CheckBox_ItemKind, "Center3", "Center", 423, 76, 64, 16},
      {181, List_ItemKind, "TBuffer1", "No TBuffer Corr.", 489, 40, 104, 16},
      {213 + 1, List_ItemKind, "TBufScale2", "Use Separate Scaling", 321, 130, 120, 16},
      {217 + 1, Text_ItemKind, "Trace2", "Trace 2", 9, 58, 64, 16},
      {252, Text_ItemKind, "Buffer4", "Buffer 4", 9, 166, 64, 16},
      {253, Text_ItemKind, "CopyToAll", "Copy 1. to all", 9, 22, 68, 14},
      {2, Button_ItemKind, "Repaint", "Repaint", 524, 166, 68, 16},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    const DialogItem& it = *d->items[p.item];
    EXPECT_TRUE(it.defined);
    EXPECT_EQ(it.kind, p.kind);
    EXPECT_STREQ(it.itemName, p.name);
    EXPECT_STREQ(it.text, p.text);
    EXPECT_EQ(it.rect.left, p.left);
    EXPECT_EQ(it.rect.bottom, p.bottom);
    EXPECT_EQ(it.rect.right - it.rect.left, p.width);
    EXPECT_EQ(it.rect.bottom - it.rect.top, p.height);
  }
  // Done sits below Repaint and answers Return.
  EXPECT_EQ(d->items[1]->rect.left, 524);
  EXPECT_GT(d->items[1]->rect.top, d->items[2]->rect.bottom);
  EXPECT_EQ(d->items[1]->keyChar, 13);

  // Hidden traces get no items; the window-switch list waits out of sight.
  for (int32_t slot = 5; slot <= 32; ++slot) {
    EXPECT_FALSE(IsVisible_ModDialog(d, 9 + slot - 1)) << slot;
    EXPECT_FALSE(IsVisible_ModDialog(d, 181 + slot - 1)) << slot;
  }
  EXPECT_FALSE(IsVisible_ModDialog(d, 254));
  DoBroadcast_ModDialog(5);
  EXPECT_TRUE(IsVisible_ModDialog(d, 254));
  DoBroadcast_ModDialog(6);
  EXPECT_FALSE(IsVisible_ModDialog(d, 254));

  // The lists' entries.
  EXPECT_EQ(ListText(d, 81, 1), "No Marker");
  EXPECT_EQ(ListText(d, 81, 5), "Marker Diamond");
  EXPECT_EQ(ListText(d, 81, 7), "Marker Square");
  EXPECT_EQ(ListText(d, 181, 1), "No TBuffer Corr.");
  EXPECT_EQ(ListText(d, 181, 5), "TBuffer4 Corr.");
  EXPECT_EQ(ListText(d, 213, 1), "Use Separate Scaling");
  EXPECT_EQ(ListText(d, 213, 3), "Use Trace2 Scaling");
  // Five entries: separate scaling plus one entry per shown trace.
  EXPECT_EQ(d->items[213]->part.list.count, 5);
}

TEST_F(TracePropertyWindowTest, ExtendShowWithSlotOneClearHidesEveryTraceAndBuffer) {
  // Every slot, buffers included, starts shown and drawn with vectors.
  for (int32_t slot = 1; slot <= 36; ++slot) {
    Settings_Setup.DrawKind[slot] = ShowBit_TraceProperty | VectorBit_TraceProperty;
  }
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ItemValueAsReal_ModDialogUt(*d->items[9]), 1.0);

  Click(d, 9);  // slot 1's "Show" box
  EXPECT_EQ(Settings_Setup.DrawKind[1], VectorBit_TraceProperty);
  EXPECT_TRUE(Modified_TraceProperty());
  EXPECT_EQ(Settings_Setup.DrawKind[2] & ShowBit_TraceProperty, ShowBit_TraceProperty);

  // ExtendShow copies slot 1's now-cleared show bit to all 36 slots and leaves the vector bits
  // alone.
  Click(d, 3);  // "ExtendShow"
  for (int32_t slot = 1; slot <= 36; ++slot) {
    EXPECT_EQ(Settings_Setup.DrawKind[slot], VectorBit_TraceProperty) << slot;
  }
  // The boxes show it, the buffers' included.
  EXPECT_EQ(ItemValueAsReal_ModDialogUt(*d->items[9 + 1]), 0.0);
  EXPECT_EQ(ItemValueAsReal_ModDialogUt(*d->items[9 + 35]), 0.0);

  // Done repaints: nothing is shown, so no first shown slot.
  State_StimBase.FirstSelectedSlot = 7;
  Click(d, 1);
  EXPECT_EQ(State_StimBase.FirstSelectedSlot, 0);
  EXPECT_EQ(repaints, 1);
  EXPECT_FALSE(d->visible);
}

TEST_F(TracePropertyWindowTest, ABufferTiedToTraceTwoTakesItsScalingButKeepsItsBandwidth) {
  ProgramSettings& s = Settings_Setup;
  // Slot 2 gets distinct scaling values and slot 33, buffer 1, gets zeros with a different
  // bandwidth, so a copy shows which fields move.
  s.FixedYmin[2] = -3.0, s.FixedYmax[2] = 4.0, s.DispGain[2] = 5.0;
  s.DispOffset[2] = 6.0, s.AutoGain[2] = 7.0, s.AutoOffset[2] = 8.0, s.DigBandwidth[2] = 1000.0;
  s.FixedYmin[33] = s.FixedYmax[33] = s.DispGain[33] = 0.0;
  s.DispOffset[33] = s.AutoGain[33] = s.AutoOffset[33] = 0.0;
  s.DigBandwidth[33] = 250.0;
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);

  // Entry 2 (0-based) is Use Trace2 Scaling, stored as trace number 2 in TBufScale[0].
  Choose(d, 213, 2);  // buffer 1: "Use Trace2 Scaling"
  EXPECT_EQ(s.TBufScale[0], 2);
  EXPECT_TRUE(Modified_TraceProperty());
  EXPECT_EQ(s.DispGain[33], 0.0);  // nothing before the repaint

  // Repaint copies slot 2's limits, gains and offsets into slot 33 but keeps its bandwidth of 250.
  // It clears the modified flag, and unlike Done it leaves the window visible.
  Click(d, 2);  // "Repaint"
  EXPECT_EQ(s.FixedYmin[33], -3.0);
  EXPECT_EQ(s.FixedYmax[33], 4.0);
  EXPECT_EQ(s.DispGain[33], 5.0);
  EXPECT_EQ(s.DispOffset[33], 6.0);
  EXPECT_EQ(s.AutoGain[33], 7.0);
  EXPECT_EQ(s.AutoOffset[33], 8.0);
  EXPECT_EQ(s.DigBandwidth[33], 250.0);
  EXPECT_FALSE(Modified_TraceProperty());
  EXPECT_EQ(repaints, 1);
  EXPECT_TRUE(d->visible);
}

TEST_F(TracePropertyWindowTest, ItemsEditTheirSlotsBitsAndRepaintKeepsShownTracesVisible) {
  // Bit 15 is set to show that the item edits below keep bits they do not own.
  Settings_Setup.DrawKind[3] = ShowBit_TraceProperty | VectorBit_TraceProperty | (1u << 15);
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);

  // The second choice replaces the first marker rather than adding to it: entry 4 (Diamond) leaves
  // only 1 << 7 in the marker bits.
  Choose(d, 81 + 2, 2);  // slot 3 "Marker Plus"
  Choose(d, 81 + 2, 4);  // then "Marker Diamond"
  EXPECT_EQ(Settings_Setup.DrawKind[3] & MarkerBits_TraceProperty, 1u << 7);
  // Entry 3 stores 3 in the bits from 11 upward, and TBufferCorrIndex reads it back as 3.
  Choose(d, 181 + 2, 3);  // "TBuffer3 Corr."
  EXPECT_EQ(TBufferCorrIndex_TraceProperty(3), 3);
  Click(d, 117 + 2);  // "Ref. Series Corr."
  Click(d, 149 + 2);  // "Center"
  EXPECT_EQ(Settings_Setup.DrawKind[3], ShowBit_TraceProperty | VectorBit_TraceProperty | (1u << 15) | (1u << 7) |
                                            (3u << 11) | RefCorrBit_TraceProperty | CenterBit_TraceProperty);

  // "ExtendCenter" reaches the shown traces only.
  Click(d, 149);  // slot 1 centred
  Click(d, 6);
  for (int32_t slot = 2; slot <= 4; ++slot) EXPECT_NE(Settings_Setup.DrawKind[slot] & CenterBit_TraceProperty, 0);
  EXPECT_EQ(Settings_Setup.DrawKind[5] & CenterBit_TraceProperty, 0);

  // A shown trace drawn with neither lines nor markers gets lines back.
  Settings_Setup.DrawKind[4] = ShowBit_TraceProperty;
  Settings_Setup.DrawKind[1] = 0;
  Click(d, 2);
  EXPECT_EQ(Settings_Setup.DrawKind[4], ShowBit_TraceProperty | VectorBit_TraceProperty);
  EXPECT_EQ(State_StimBase.FirstSelectedSlot, 3);
}

TEST_F(TracePropertyWindowTest, EscapeClosingAndTheSwitchListRepaintOnlyWhenModified) {
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);

  // Escape, which no item takes, reaches the window as an unprocessed key
  // (the event loop hands it on): hidden, the Oscilloscope forward, no
  // repaint while nothing changed.
  ASSERT_FALSE(Process_ModDialog(d, Character_KeyKind, 27, 0, nullptr));
  // The key kind is changed to Consumed in place, which is how the handler reports taking the key.
  uint8_t kind = Character_KeyKind, character = 27, modifiers = 0;
  d->keyUnprocessedProc(kind, character, modifiers);
  EXPECT_EQ(kind, Consumed_KeyKind);
  EXPECT_FALSE(d->visible);
  EXPECT_EQ(scopeCalls, 1);
  EXPECT_EQ(repaints, 0);

  // Closing after a change repaints and hides; the window stays open.
  Show_TraceProperty();
  Pump(d);
  Click(d, 45);  // slot 1 "Vectors"
  // Closing with a pending change repaints once and hides, but the dialog record survives.
  EXPECT_TRUE(Close_ModDialog(d));
  EXPECT_EQ(repaints, 1);
  EXPECT_FALSE(d->visible);
  EXPECT_EQ(Dialog_TraceProperty(), d);

  // The window-switch list repaints a pending change before it switches.
  Show_TraceProperty();
  Pump(d);
  Click(d, 46);  // slot 2 "Vectors"
  // The switch list repaints the pending Vectors change, passes entry 3 to the switch service and
  // leaves nothing modified.
  Choose(d, 254, 3);
  EXPECT_EQ(switched, (std::vector<int32_t>{3}));
  EXPECT_EQ(repaints, 2);
  EXPECT_FALSE(Modified_TraceProperty());
}

TEST_F(TracePropertyWindowTest, ShowingAWindowThatIsNotThereAlerts) {
  // Show before Initialize only raises an alert.
  Show_TraceProperty();
  ASSERT_EQ(Appeared_PModal().size(), 1u);
  EXPECT_EQ(Appeared_PModal()[0].texts[0], "Trace properties dialog not initialized!");
}

TEST_F(TracePropertyWindowTest, TraceListsNameTheShownTracesThenTheBuffers) {
  // Menu indices 0..3 name the four shown traces, 4 is the separator (never prefixed), 5..8 are
  // buffers, 9 is empty and negatives are undefined. Names stop at 32 characters: a 28-character
  // prefix leaves room for Buff.
  struct Case {
    int32_t index;
    const char* prefix;
    const char* name;
  };
  const Case cases[] = {{0, "", "Trace 1"}, {3, "", "Trace 4"}, {4, "", "-"},        {5, "", "Buffer 1"},
                        {8, "", "Buffer 4"}, {9, "", ""},       {-1, "", "undefined"}, {1, "Use ", "Use Trace 2"},
                        {4, "P:", "-"},      {5, "P:", "P:Buffer 1"}, {-3, "P:", "P:undefined"}, {8, "P:", "P:Buffer 4"},
                        {5, "0123456789012345678901234567", "0123456789012345678901234567Buff"}};
  for (const Case& c : cases) {
    char name[80] = "?";
    TraceMenuIndex_to_Name_DialogUt(c.index, StrIn::C(c.prefix), name);
    EXPECT_STREQ(name, c.name) << c.index;
  }

  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  // Appended to a list that has entries already.
  AppendTraceMenuList_TraceBuffer(*d, 181, false, "");
  EXPECT_EQ(d->items[181]->part.list.count, 5 + 4);
  EXPECT_EQ(ListText(d, 181, 6), "Trace 1");
  AppendTraceMenuList_TraceBuffer(*d, 181, true, "");
  EXPECT_EQ(d->items[181]->part.list.count, 9 + 9);
  EXPECT_EQ(ListText(d, 181, 14), "-");
  EXPECT_EQ(ListText(d, 181, 18), "Buffer 4");
  // Not a list: nothing.
  AppendTraceMenuList_TraceBuffer(*d, 9, true, "");
  AppendTraceMenuList_TraceBuffer(*d, 999, true, "");
}

}  // namespace
