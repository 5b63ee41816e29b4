// Protocol, sequence and target commands: the target path and its errors,
// labels and comments by level, the sequence pool's lists and deletion, the
// busy check, the version, the pulse mode words, the user's lock-out and
// the notice of a selected target.
#include "batch/QZCommIO.h"
#include "dialogs/ModMenus.h"
#include "tests/batch/CommProcsFixture.h"

namespace {

using CommProcsTest = CommProcsFixture;

// No file is open yet, so each target command answers with its own reply word "invalid (no file)"
// instead of an error line, whatever path it carries.
TEST_F(CommProcsTest, TargetsWithoutAFile) {
  EXPECT_EQ(Do("GetTarget"), "Reply_GetTarget  invalid (no file)");
  EXPECT_EQ(Do("GetChildren 1,1,1,1,2"), "Reply_GetChildren  invalid (no file)");
  EXPECT_EQ(Do("GetLabel 1,1,1,1,0"), "Reply_GetLabel  invalid (no file)");
}

// A path is four positions (group, series, sweep, trace) and then a level from 0 (root) to 4
// (trace). GetChildren counts the children at that level: the root has 1 group, series 1,2 has 2
// sweeps, sweep 1,2,2 has 2 traces, and a trace has 0.
TEST_F(CommProcsTest, TargetPathsAndTheirErrors) {
  OpenFile();
  struct Case {
    const char* line;
    std::string reply;
  };
  // A position at or above the level that is 0, negative or past the last child gives error_range,
  // as does level 5. 2147483648 does not fit in 32 bits and is a syntax error, as is a path of
  // three numbers. GetComment at level 3 is out of range because sweeps take no comment here.
  const Case cases[] = {
      {"GetChildren 1,1,1,1,0", "Reply_GetChildren  1"},
      {"GetChildren 1,2,1,1,2", "Reply_GetChildren  2"},
      {"GetChildren 1,2,2,1,3", "Reply_GetChildren  2"},
      {"GetChildren 1,2,2,2,4", "Reply_GetChildren  0"},
      // Positions below the level only have to be numbers from 1.
      {"GetChildren 1,9,9,9,1", "Reply_GetChildren  2"},
      {"GetChildren 1,2,2,3,4", Error("range", "GetChildren ")},
      {"GetChildren 1,3,1,1,2", Error("range", "GetChildren ")},
      {"GetChildren 0,1,1,1,1", Error("range", "GetChildren ")},
      {"GetChildren -1,1,1,1,1", Error("range", "GetChildren ")},
      {"GetChildren 2147483648,1,1,1,1", Error("syntax", "GetChildren ")},
      {"GetChildren 1,1,1,1,5", Error("range", "GetChildren ")},
      {"GetChildren 1,1,1", Error("syntax", "GetChildren ")},
      {"GetComment 1,2,1,1,3", Error("range", "GetComment ")},
  };
  // The streamed line names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(Do(c.line), c.reply) << c.line;
}

// SetLabel and SetComment write the same text field at levels 0, 1 and 2, so the root text is also
// its comment. Record({...}) reads the record back to check where the text landed.
TEST_F(CommProcsTest, LabelsAndCommentsByLevel) {
  OpenFile();
  // Level 0 keeps its text in the root text, levels 1..4 in their label.
  EXPECT_EQ(Do("SetLabel 1,1,1,1,0 \"the root\""), "Reply_SetLabel  Done");
  EXPECT_EQ(Do("GetLabel 1,1,1,1,0"), "Reply_GetLabel  \"the root\"");
  EXPECT_EQ(Do("GetComment 1,1,1,1,0"), "Reply_GetComment  \"the root\"");
  EXPECT_EQ(Do("SetLabel 1,2,2,2,4 \"trace two\""), "Reply_SetLabel  Done");
  // Record({1, 2, 2, 2}) is group 1, series 2, sweep 2, trace 2, the path just set.
  EXPECT_EQ(std::string(static_cast<TraceRecord*>(Record({1, 2, 2, 2}))->TraceLabel), "trace two");
  // A label is cut to its field of 32 characters, never past it.
  const std::string longLabel(40, 'x');
  EXPECT_EQ(Do("SetLabel 1,2,1,1,2 " + longLabel), "Reply_SetLabel  Done");
  // Of the 40 characters sent unquoted, 31 come back.
  EXPECT_EQ(Do("GetLabel 1,2,1,1,2"), "Reply_GetLabel  \"" + std::string(31, 'x') + "\"");
  EXPECT_EQ(Do("SetComment 1,2,1,1,2 \"series two\""), "Reply_SetComment  Done");
  EXPECT_EQ(std::string(static_cast<SeriesRecord*>(Record({1, 2}))->SeriesComment), "series two");
  EXPECT_EQ(Do("SetComment 1,1,1,1,1 \"group one\""), "Reply_SetComment  Done");
  EXPECT_EQ(std::string(static_cast<GroupRecord*>(Record({1}))->GroupText), "group one");
  // Level 3 is a sweep, and a sweep has no comment.
  EXPECT_EQ(Do("SetComment 1,2,1,1,3 x"), Error("range", "SetComment "));
  // Texts longer than 400 characters are refused whole.
  EXPECT_EQ(Do("SetLabel 1,1,1,1,0 " + std::string(401, 'y')), Error("syntax", "SetLabel "));
  // The refused 401-character text left the earlier root text in place.
  EXPECT_EQ(Do("GetLabel 1,1,1,1,0"), "Reply_GetLabel  \"the root\"");
  // A label command with no text is a syntax error, not an empty label.
  EXPECT_EQ(Do("SetLabel 1,1,1,1,0"), Error("syntax", "SetLabel "));
}

TEST_F(CommProcsTest, SelectionAndItsNotice) {
  OpenFile();
  int32_t shown = 0;
  // The lambda captures nothing, so it reaches the local count through this static pointer.
  static int32_t* counter;
  counter = &shown;
  Services_QZCommProcs.showSelection = [](bool) {
    ++*counter;
    return true;
  };
  // The two words after the path are the select and show flags. Only show TRUE calls
  // showSelection.
  EXPECT_EQ(Do("SetTarget 1,2,2,1,3 FALSE FALSE"), "Reply_SetTarget  Done");
  EXPECT_EQ(shown, 0) << "show FALSE only selects";
  // The flags ignore case.
  EXPECT_EQ(Do("SetTarget 1,2,2,1,3 true FALSE"), "Reply_SetTarget  Done");
  EXPECT_EQ(shown, 1);
  // Both flags are required.
  EXPECT_EQ(Do("SetTarget 1,2,2,1,3 TRUE"), Error("syntax", "SetTarget "));
  Services_QZCommProcs.showSelection = [](bool) { return false; };
  // When showSelection returns false the reply is "failed", not an error line.
  EXPECT_EQ(Do("SetTarget 1,2,2,1,3 TRUE TRUE"), "Reply_SetTarget  failed");
  // The selection as the Replay window leaves it, as target text.
  TreeSelection& s = CurrTree_TreeTools.Selection;
  // Level 3 leaves Trace unset, so GetTarget reports the trace position as 0.
  s = TreeSelection{};
  s.Root = CurrTree_TreeTools.PulsedRoot;
  s.Group = static_cast<GroupRecord*>(Record({1}));
  s.Series = static_cast<SeriesRecord*>(Record({1, 2}));
  s.Sweep = static_cast<SweepRecord*>(Record({1, 2, 2}));
  s.Level = 3;
  EXPECT_EQ(Do("GetTarget"), "Reply_GetTarget  1,2,2,0,3");
  // The notice goes out only with "BatchCommSync".
  Settings_Setup.BatchCommSync = false;
  NotifyExternal_QZCommProcs();
  EXPECT_EQ(PendingCount_BatchComm(0), 0);
  Settings_Setup.BatchCommSync = true;
  NotifyExternal_QZCommProcs();
  EXPECT_EQ(PendingCount_BatchComm(0), 1);
  // The queued notice is delivered among the lines sent in answer to a Heartbeat.
  const std::vector<std::string> lines = Ask(sig += 2, {"Heartbeat"});
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TargetSelected  1,2,2,0,3"), lines.end());
}

// The fixture's pool holds sequences A and B.
TEST_F(CommProcsTest, SequencePoolListsAndDeletion) {
  EXPECT_EQ(Do("ListSequences"), "Reply_ListSequences  \"A\",\"B\"");
  EXPECT_EQ(Do("DeleteSequence C"), "Reply_DeleteSequence  not_found");
  EXPECT_EQ(Do("DeleteSequence \"\""), Error("syntax", "DeleteSequence "));
  // Lower-case "a" deleted A, so only B remains.
  EXPECT_EQ(Do("DeleteSequence a"), "Reply_DeleteSequence  Done") << "names ignore case";
  // B is now the only sequence, so it is refused with last_entry and kept.
  EXPECT_EQ(Do("DeleteSequence B"), "Reply_DeleteSequence  last_entry");
  EXPECT_EQ(SequenceNames(), std::vector<std::string>{"B"});
  // Only the reply prefix is checked, since the list depends on the protocol file.
  EXPECT_EQ(Do("ListProtocols").rfind("Reply_ListProtocols  ", 0), 0u);
  EXPECT_EQ(Do("SelectSequence Nowhere"), "Reply_SelectSequence  not_found");
}

// Acquiring is answered with status_acquiring and a running protocol with status_executing, and
// neither starts anything.
TEST_F(CommProcsTest, BusyCommandsStartNothing) {
  State_StimBase.Acquiring = true;
  EXPECT_EQ(Do("ExecuteProtocol Anything"), "Reply_ExecuteProtocol  status_acquiring");
  EXPECT_EQ(Do("DeleteSequence A"), "Reply_DeleteSequence  status_acquiring");
  State_StimBase.Acquiring = false;
  State_StimBase.ProtocolRunning = true;
  EXPECT_EQ(Do("ExecuteSequence A"), "Reply_ExecuteSequence  status_executing");
  EXPECT_EQ(Do("HardwareAccess CLOSE"), "Reply_HardwareAccess  status_executing");
  State_StimBase.ProtocolRunning = false;
  // The DeleteSequence A sent while acquiring removed nothing.
  EXPECT_EQ(SequenceNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Do("ExecuteProtocol Nowhere"), "Reply_ExecuteProtocol  not_found");
  // The access word ignores case. CLOSE clears HardwareAccessAllowed, and an unknown word gives
  // not_found rather than a syntax error.
  EXPECT_EQ(Do("HardwareAccess close"), "Reply_HardwareAccess  Done");
  EXPECT_FALSE(State_StimBase.HardwareAccessAllowed);
  EXPECT_EQ(Do("HardwareAccess AJAR"), "Reply_HardwareAccess  not_found");
  EXPECT_EQ(Do("HardwareAccess OPEN"), "Reply_HardwareAccess  Done");
  EXPECT_TRUE(State_StimBase.HardwareAccessAllowed);
}

TEST_F(CommProcsTest, VersionAndPulseModes) {
  // The version answer carries no "Reply_" although the link polls.
  EXPECT_EQ(Do("GetVersion").rfind("Version ", 0), 0u);
  // Each of the six modes is accepted, whatever its case.
  for (const char* mode : {"NOPULSE", "single", "DOUBLE", "RAMP", "SERIES", "NOISE"})
    EXPECT_EQ(Do(std::string("SetPulseMode ") + mode), "Reply_SetPulseMode  Done") << mode;
  EXPECT_EQ(Do("SetPulseMode TRIPLE"), Error("syntax", "SetPulseMode "));
}

TEST_F(CommProcsTest, UserActionsLockedOutAndBackTwice) {
  State_StimBase.UserActionsDisabled = false;
  // The lock-out commands send no reply text.
  EXPECT_EQ(Do("DisableUserActions"), "");
  EXPECT_TRUE(State_StimBase.UserActionsDisabled);
  // The lock-out also makes the setup read-only.
  EXPECT_TRUE(State_StimBase.SetupReadOnly);
  // The second lock-out must not save the disabled state over the first.
  EXPECT_EQ(Do("DisableUserActions"), "");
  EXPECT_EQ(Do("EnableUserActions"), "");
  EXPECT_FALSE(State_StimBase.UserActionsDisabled);
  // The test's own DisableAll_ModMenus call is read back to see the menus' state, then undone with
  // ReEnableAll_ModMenus so later steps start from enabled menus.
  uint8_t state = 0;
  DisableAll_ModMenus(state, false, false);
  EXPECT_EQ(state, 0) << "the menus are enabled again";
  ReEnableAll_ModMenus(state, false);
  // A second EnableUserActions while already enabled answers the same and changes nothing.
  EXPECT_EQ(Do("EnableUserActions"), "");
  EXPECT_FALSE(State_StimBase.UserActionsDisabled);
}

}  // namespace
