// Value and SetDAC execution, time texts and refused macro texts.
#include <cmath>
#include <cstring>

#include "ProtFixture.h"
#include "platform/PModal.h"
#include "protocols/ProtMacros.h"
#include "state/Setup.h"

namespace {

double dacOut[4] = {};
bool dacSet = false;
double Dac(int32_t ch, bool) { return dacOut[ch & 3]; }
void SetDac(int32_t ch, double v, bool) {
  dacOut[ch & 3] = v;
  dacSet = true;
}

class ProtMacrosTest : public ProtFixture {
 protected:
  void SetUp() override {
    ProtFixture::SetUp();
    InitModule_ProtMacros();
    std::memcpy(savedValues, Settings_Setup.Value, sizeof savedValues);
    savedUser = Settings_Setup.UserParam[0].Value;
    DacOutput_ProtMacros = Dac;
    SetDac_ProtMacros = SetDac;
    std::memset(dacOut, 0, sizeof dacOut);
    dacSet = false;
  }
  void TearDown() override {
    std::memcpy(Settings_Setup.Value, savedValues, sizeof savedValues);
    Settings_Setup.UserParam[0].Value = savedUser;
    DacOutput_ProtMacros = savedDac;
    SetDac_ProtMacros = savedSet;
    ProtFixture::TearDown();
  }
  double savedValues[kValues_Setup] = {};
  double savedUser = 0;
  double (*savedDac)(int32_t, bool) = DacOutput_ProtMacros;
  void (*savedSet)(int32_t, double, bool) = SetDac_ProtMacros;
};

TEST_F(ProtMacrosTest, TimeTexts) {
  const struct {
    const char* text;
    bool ok;
    double seconds;
  } cases[] = {{"12:34:56", true, 45296}, {"12:34:56.789", true, 45296.789}, {"12:34:5", false, 0},
               {" 2:34:56", false, 0}, {"", false, 0}};
  for (const auto& c : cases) {
    double s = -1;
    EXPECT_EQ(TimeToValue_ProtMacros(StrIn::C(c.text), 0, s), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(s, c.seconds, 1e-9) << c.text;
    }
  }
}

TEST_F(ProtMacrosTest, ValueOperations) {
  const struct {
    double start;
    uint8_t operation;
    double operand;
    double result;
  } cases[] = {{7, 5, 3, 1},      {7, 5, 0.5, 0},   {-7, 5, 3, -1},  {7, 5, 0, 0},  {7, 5, 1e300, 0},
               {2, 0, 5, 5},      {2, 1, 5, 7},     {2, 2, 5, -3},   {2, 3, 5, 10}, {2, 4, 4, 0.5},
               {2, 6, 9, 2}};
  for (const auto& c : cases) {
    ValueParams p{};
    p.target = 11;
    p.operation = c.operation;
    p.operand = c.operand;
    Settings_Setup.Value[0] = c.start;
    EXPECT_TRUE(ExecuteValueEvent_ProtMacros(p));
    EXPECT_EQ(Settings_Setup.Value[0], c.result) << int(c.operation) << " " << c.operand;
  }
  ValueParams div{};
  div.target = 0;
  div.operation = 4;
  Settings_Setup.UserParam[0].Value = 1;
  EXPECT_TRUE(ExecuteValueEvent_ProtMacros(div));
  EXPECT_TRUE(std::isinf(Settings_Setup.UserParam[0].Value));

  ValueParams bad{};
  bad.target = 10;
  Notebook();
  EXPECT_FALSE(ExecuteValueEvent_ProtMacros(bad));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Failed - SET Value: illegal target index."});
}

TEST_F(ProtMacrosTest, SetDacStartsFromThePresentOutputAndRefusesNaN) {
  SetDacParams p{};
  p.dacChannel = 1;
  p.operation = 0;
  p.operand = 0.5;
  EXPECT_TRUE(ExecuteSetDacEvent_ProtMacros(p));
  p.operation = 1;
  p.operand = 0.25;
  EXPECT_TRUE(ExecuteSetDacEvent_ProtMacros(p));
  EXPECT_EQ(dacOut[1], 0.75);
  dacSet = false;
  p.operation = 2;
  p.operand = NAN;
  Notebook();
  EXPECT_FALSE(ExecuteSetDacEvent_ProtMacros(p));
  EXPECT_FALSE(dacSet);
  EXPECT_EQ(dacOut[1], 0.75);
  EXPECT_EQ(Notebook(), std::vector<std::string>{"SetDAC: value is not a number."});
}

TEST_F(ProtMacrosTest, OperandChecksOnEachKindsOwnFields) {
  char message[128] = "";
  ValueParams v{};
  v.operation = 19;  // MUL protocol value
  v.operandIndex = 40;
  EXPECT_TRUE(CheckGetValue_ProtMacros(v, message));
  EXPECT_EQ(v.operandIndex, 0);
  SetDacParams d{};
  d.operation = 22;  // DEC analysis function
  d.operandIndex = 20;
  EXPECT_TRUE(CheckGetValue_ProtMacros(d, message));
  EXPECT_EQ(d.operandIndex, 15);
  d.operation = 25;
  std::strcpy(d.operandText, "nosuchname*2");
  EXPECT_FALSE(CheckGetValue_ProtMacros(d, message));
  EXPECT_STRNE(message, "");
  std::strcpy(d.operandText, "2*3");
  EXPECT_TRUE(CheckGetValue_ProtMacros(d, message));
}

TEST_F(ProtMacrosTest, InputChoiceSetsTheButtonNumber) {
  ValueParams p{};
  p.target = 12;
  p.operation = 28;
  std::strcpy(p.operandText, "2|Continue?|Yes|No|Stop");
  QueueButton_PModal("Stop");
  EXPECT_TRUE(ExecuteValueEvent_ProtMacros(p));
  EXPECT_EQ(Settings_Setup.Value[1], 3.0);
  EXPECT_EQ(p.target, 12);
}

bool CellText(StrIn ref, StrOut text, StrOut) {
  Assign_Strings(text, StrIn::C(std::string(ref.s, size_t(Length_Strings(ref))) == " Ctrl.Cell" ? "C7" : "?"));
  return true;
}

TEST_F(ProtMacrosTest, CommentTakesTheItemText) {
  char out[81] = "";
  InterpretAndAssignComment_ProtMacros("Cell [ICON Ctrl.Cell] ok", out);
  EXPECT_STREQ(out, "Cell [ICON Ctrl.Cell] ok");  // no item reader yet
  EXPECT_EQ(Notebook(), std::vector<std::string>{" ## Error: source item not found ## "});
  auto saved = ItemText_ProtMacros;
  ItemText_ProtMacros = CellText;
  InterpretAndAssignComment_ProtMacros("Cell [icon Ctrl.Cell] ok", out);
  EXPECT_STREQ(out, "Cell C7 ok");
  ItemText_ProtMacros = saved;
  std::strcpy(out, "kept");
  InterpretAndAssignComment_ProtMacros("", out);
  EXPECT_STREQ(out, "kept");
}

TEST_F(ProtMacrosTest, RefusedCommandText) {
  Notebook();
  EXPECT_FALSE(ExecuteMacroText_ProtMacros("Beep 3"));
  EXPECT_EQ(Notebook(), std::vector<std::string>{" ## Error in Command text: Beep 3 ## "});
}

}  // namespace
