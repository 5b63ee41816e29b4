// The event actions the runner hands on: display settings, pool
// parameters, WriteValue lines, string operands of IF, refused commands.
#include <cstring>

#include "ItemsFixture.h"
#include "ProtFixture.h"
#include "core/Decode.h"
#include "display/Display.h"
#include "pgf_editor/PgfBase.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRunHooks.h"
#include "protocols/ProtRunProcs.h"
#include "serial_io/SerialDialog.h"
#include "state/Setup.h"

namespace {

// Capture what the WriteValue action hands to the batch sender. Send and Polling replace the
// module's hooks only in the WriteValue test.
int32_t sentConnection = -1;
std::string sentLine;
void Send(int32_t connection, StrIn line) {
  sentConnection = connection;
  sentLine = line.s;
}
bool Polling() { return true; }

class ProtRunProcsTest : public ProtFixture {
 protected:
  // Saves each global the tests change so that TearDown can put it back.
  void SetUp() override {
    ProtFixture::SetUp();
    InitModule_ProtRunProcs();
    saved = Settings_Setup;
    savedRoot = PgfPoolRoot_PgfBase;
    savedInput = LastInput_SerialDialog[0];
    Calls_ProtHooks.clear();
  }
  void TearDown() override {
    // The hook pointers restored here were read by the member initialisers when the fixture was
    // built, before any test replaced them.
    Settings_Setup = saved;
    PgfPoolRoot_PgfBase = savedRoot;
    LastInput_SerialDialog[0] = savedInput;
    SendToBatch_ProtRunProcs = savedSend;
    BatchPollingSender_ProtRunProcs = savedPolling;
    ProtFixture::TearDown();
  }
  // Runs one event as the runner does; the error text in errorText.
  bool Run(ProtocolEvent* e) { return Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, e, "", false, errorText); }

  ProgramSettings saved{};
  StimRoot* savedRoot = nullptr;
  char savedInput = 0;
  void (*savedSend)(int32_t, StrIn) = SendToBatch_ProtRunProcs;
  bool (*savedPolling)() = BatchPollingSender_ProtRunProcs;
  char errorText[256] = "";
};

TEST_F(ProtRunProcsTest, SetOsciShowsTheSlotsOfTheTraceSet) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, SetOsci_EventKind);
  auto& p = Params_ProtBase<SetOsciParams>(e);
  // Every slot starts drawn. After the event, only the slots named in traceSet keep bit 0.
  for (int32_t s = 0; s < kSlots_Setup; ++s) Settings_Setup.DrawKind[s] = 1;
  Settings_Setup.DrawKind[33] = 0;
  p.setTraces = true;
  p.traceSet[0] = 0;
  p.traceSet[1] = 4;  // bit 2 of the second word: slot 19
  // An overlaySweeps of 2 clears both overlay settings, as checked below.
  p.overlaySweeps = 2;
  Settings_Setup.OverlaySweeps = true;
  Settings_Setup.OverlayAll = true;
  EXPECT_TRUE(Run(e));
  // Slots 1 to 32 are covered by the two words of traceSet. Only slot 19 stays drawn, and it also
  // becomes the first shown slot.
  for (int32_t s = 1; s <= 32; ++s) EXPECT_EQ(Settings_Setup.DrawKind[s] & 1, s == 19 ? 1 : 0) << s;
  EXPECT_EQ(Settings_Setup.DrawKind[34], 1);  // trace buffers untouched
  EXPECT_EQ(State_Display.firstShownSlot, 19);
  EXPECT_FALSE(Settings_Setup.OverlaySweeps);
  EXPECT_FALSE(Settings_Setup.OverlayAll);
}

TEST_F(ProtRunProcsTest, SetPgfOperationsAndDivisionByZero) {
  // Static so that the pool root global points at storage that outlives each loop pass. It is
  // reset to empty for this test.
  static StimRoot root;
  root = StimRoot{};
  PgfPoolRoot_PgfBase = &root;
  Settings_Setup.Value[3] = 0.0;
  // Worked cases on ParamValues[0][2]. Operation 0 sets 5; 1 gives 1 + 5 = 6; 2 gives 1 - 5 = -4;
  // 3 gives 2 * 5 = 10; 4 gives 2 / 4 = 0.5. Dividing by 0 and operation 9 leave 0, and operation
  // 10 leaves the start value 2.
  const struct {
    uint8_t operation;
    double value;
    double start;
    double result;
  } cases[] = {{0, 5, 1, 5}, {1, 5, 1, 6}, {2, 5, 1, -4}, {3, 5, 2, 10}, {4, 4, 2, 0.5},
               {4, 0, 2, 0}, {9, 7, 2, 0}, {10, 7, 2, 2}};
  for (const auto& c : cases) {
    ProtocolEvent* e = AddEvent(Protocol_ProtBase, SetPgf_EventKind);
    auto& p = Params_ProtBase<SetPgfParams>(e);
    p.paramIndex = 2;
    p.valueIndex = 3;
    p.operation = c.operation;
    p.value = c.value;
    root.ParamValues[0][2] = c.start;
    EXPECT_TRUE(Run(e));
    EXPECT_EQ(root.ParamValues[0][2], c.result) << int(c.operation) << " " << c.value;
  }
}

TEST_F(ProtRunProcsTest, WriteValueChoosesTheConnectionAndWritesTheLine) {
  SendToBatch_ProtRunProcs = Send;
  BatchPollingSender_ProtRunProcs = Polling;
  items_test::Installed in;
  // With ScientUnits off, the value goes out in engineering form with 8 digits. The expected line
  // is therefore built with Engineering_Decode on 0.05, the value the installed Test.Real item
  // gives.
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.ScientUnits = false;
  Settings_Setup.NotebookDigits = 8;
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, WriteValue_EventKind);
  auto& p = Params_ProtBase<WriteValueParams>(e);
  std::memset(&p, 0, sizeof p);
  std::strcpy(p.prefix, "&2 Result: ");
  std::strcpy(p.itemName, "Test.Real");
  p.toBatch = p.toNotebook = p.lineFeed = true;
  EXPECT_TRUE(Run(e));
  // The leading "&2 " of the prefix does not appear in the sent line, and the connection is 1.
  EXPECT_EQ(sentConnection, 1);
  char number[64] = "";
  Engineering_Decode(0.05, StrOut(number), 8);
  EXPECT_EQ(sentLine, std::string("Result: ") + number);
  EXPECT_EQ(Notebook(), std::vector<std::string>{sentLine});
}

TEST_F(ProtRunProcsTest, SerialOperandReportsTheTestBeforeInversion) {
  Settings_Setup.SerialWrite = true;
  std::strcpy(LastInput_SerialDialog, "OK 12");
  // Empty text tests that the input is not empty; other text tests containment. A second argument
  // of 1 inverts the result, while the notebook line still states the test before inversion.
  EXPECT_TRUE(IfSerialEvent_ProtRunProcs(StrIn::C(""), 0));
  EXPECT_FALSE(IfSerialEvent_ProtRunProcs(StrIn::C("ERR"), 0));
  EXPECT_TRUE(IfSerialEvent_ProtRunProcs(StrIn::C("ERR"), 1));
  // With the input emptied, the not-empty test fails and the line reads "empty.".
  LastInput_SerialDialog[0] = 0;
  EXPECT_FALSE(IfSerialEvent_ProtRunProcs(StrIn::C(""), 0));
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Serial-Event: not empty \"OK 12\".",
                                                  "Serial-Event: \"OK 12\" contains not \"ERR\".",
                                                  "Serial-Event: \"OK 12\" contains not \"ERR\".",
                                                  "Serial-Event: empty."}));
}

TEST_F(ProtRunProcsTest, SerialEventWithThePortClosed) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, Serial_EventKind);
  std::strcpy(Params_ProtBase<SerialEventParams>(e).serialText, "*IDN?");
  // The event still succeeds with the port closed; only a notebook line reports it.
  EXPECT_TRUE(Run(e));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Serial Port not open."});
}

TEST_F(ProtRunProcsTest, RefusedCommandAndKindsWithoutAction) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, Command_EventKind);
  std::strcpy(Params_ProtBase<CommandParams>(e).commandText, "Beep");
  // A refused macro fails the event, and the error text names the protocol and the command text.
  EXPECT_FALSE(Run(e));
  EXPECT_STREQ(errorText, "Error in protocol \"Test\" - macro: \"Beep\".");
  // A Wait has no non-blocking action, so running it as one fails.
  EXPECT_FALSE(Run(AddEvent(Protocol_ProtBase, Wait_EventKind)));
}

}  // namespace
