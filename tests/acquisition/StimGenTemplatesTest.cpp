/*
 * Builds whole stimulus templates with Stimulus_StimGen on the Tanq-A setup of StimCheckFixture
 * and reads back the arrays it fills per DA channel: main, leak and alternate leak pulses in DAC
 * units, holding units and last amplitudes. SetUp gives the generator a scratch heap from which
 * its stimulus buffers are allocated, sets 3200 units per volt on every DA and a limit of 100000
 * stimulus points. TearDown shuts the generator down before it deletes that heap. Other tests
 * reach the sequence-reuse checks, the tell-tale files, amplifier scaling and the hardware-leak
 * buffer through the same module state.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/Digitizer.h"
#include "acquisition/StimGenPrivate.h"
#include "core/Buffer.h"
#include "tests/acquisition/StimCheckFixture.h"

class StimGenTemplatesTest : public StimCheckFixture {
 protected:
  void SetUp() override {
    StimCheckFixture::SetUp();
    InitModule_StimGen();
    InitTemplates_StimGen();
    ResetHooks_StimGen();
    // Digital words start from DigitalOutState, so it is saved and zeroed for predictable words.
    savedDigital = DigitalOutState;
    heap = Create_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    State_StimBase.ScratchHeap = heap;
    State_StimBase.MaxStimPoints = 100000;
    // At 3200 units per volt, -0.07 V becomes -224 units.
    for (double& u : DacUnitsPerVolt_TanqBase) u = 3200.0;
    DigitalOutState = 0;
  }
  void TearDown() override {
    // The stimulus buffers live in the heap, so the generator lets go of them first.
    Shutdown_StimGen();
    Delete_Buffer(heap);
    DigitalOutState = savedDigital;
    ResetHooks_StimGen();
    StimCheckFixture::TearDown();
  }

  bool Build(Stimulation* s, int32_t n, int32_t modeSwitch = 0) {
    return Stimulus_StimGen(s, n, mainPoints, leakPoints, 0, modeSwitch, false);
  }

  std::vector<int16_t> Values(const int16_t* t, int32_t from, int32_t count) {
    return std::vector<int16_t>(t + from, t + from + count);
  }

  BufferHandle heap = nullptr;
  int16_t savedDigital = 0;
  int32_t mainPoints = 0, leakPoints = 0;
};

TEST_F(StimGenTemplatesTest, SweepsOutsideTheSeriesBuildNothing) {
  // The series has three sweeps, so 0 and 4 lie outside; each fails with one line and leaves
  // MainPulse_StimGen[0] empty, as a null sequence fails too.
  Stimulation* s = Simple({1e-3}, 1e-4, 3);
  for (int32_t n : {0, 4}) {
    EXPECT_FALSE(Build(s, n));
    const std::vector<std::string> lines = Notebook();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("StimGen.Stimulus: illegal parameters."), std::string::npos);
    EXPECT_EQ(MainPulse_StimGen[0], nullptr);
  }
  EXPECT_FALSE(Stimulus_StimGen(nullptr, 1, mainPoints, leakPoints, 0, 0, false));
}

TEST_F(StimGenTemplatesTest, ATooLongTemplateNamesItsPartsInKilosamples) {
  Stimulation* s = Simple({2.0, 13.0}, 1e-4);
  // 2 s and 13 s at 0.1 ms are 20000 and 130000 points; with 8 after-points the main template
  // needs 150008 and the leak template, which leaves out the conditioning segment, 130008, both
  // beyond the 100000 allocated.
  SegmentOf(ChannelOf(s, 1), 1)->StoreKind = 0;  // 20000 conditioning points
  // The alert waits for a button; queuing OK answers it.
  QueueButton_PModal("OK");
  EXPECT_FALSE(Build(s, 1));
  EXPECT_EQ(mainPoints, 150008);
  EXPECT_EQ(leakPoints, 130008);
  const std::vector<std::string> shown = Alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::string("Stim. template too long:") + LF_Alert + "   required:  131 + 20 = 150ksamples" +
                          LF_Alert + "   allocated: 100ksamples");
}

TEST_F(StimGenTemplatesTest, AnalogMainLeakAndAlternateTemplates) {
  // Holding -0.07 V; a step to -0.01 V; leaks of size -0.25 around -0.12 V.
  IO_Digitizer.Dac[0].Holding = -0.07;
  Stimulation* s = Simple({1e-3, 1e-3, 1e-3}, 1e-4);
  StimChannel* c = ChannelOf(s, 1);
  c->Holding = -0.07;
  for (int32_t i = 1; i <= 3; ++i) SegmentOf(c, i)->VoltageSource = 1;
  SegmentOf(c, 2)->VoltageSource = 0;
  SegmentOf(c, 2)->Voltage = -0.01;
  s->NumberOfLeaks = 1;
  c->LeakOn = true;
  c->LeakSize = -0.25;
  c->LeakHold = -0.12;
  c->LeakAlternate = true;
  // Three 1 ms segments give 30 points plus 8 after-points. The main pulse is -224 around the step
  // -0.01 × 3200 = -32. The leak step is the main step above the holding, +0.06, times -0.25,
  // added to LeakHold: -0.135 gives -432; the alternate leak flips the sign, -0.105 gives -336.
  ASSERT_TRUE(Build(s, 1));
  EXPECT_EQ(mainPoints, 38);
  EXPECT_EQ(leakPoints, 38);
  EXPECT_EQ(c->TemplatePoints, 38);
  EXPECT_DOUBLE_EQ(StimHolding_StimGen[0], -0.07);
  const int16_t* main = MainPulse_StimGen[0];
  EXPECT_EQ(Values(main, 0, 2), (std::vector<int16_t>{-224, -224}));
  EXPECT_EQ(Values(main, 10, 10), std::vector<int16_t>(10, -32));
  EXPECT_EQ(Values(main, 20, 18), std::vector<int16_t>(18, -224));
  EXPECT_EQ(HoldDacUnits_StimGen[0], -224);
  EXPECT_EQ(Values(LeakPulse_StimGen[0], 9, 2), (std::vector<int16_t>{-384, -432}));
  EXPECT_EQ(Values(LeakPulse_StimGen[0], 20, 18), std::vector<int16_t>(18, -384));
  EXPECT_EQ(Values(AltLPulse_StimGen[0], 9, 2), (std::vector<int16_t>{-384, -336}));
  EXPECT_EQ(LeakHoldDacUnits_StimGen[0], -384);
  EXPECT_DOUBLE_EQ(LastAmplitudes_StimGen[0], -0.07);
  EXPECT_TRUE(c->DependsOnHolding);
}

TEST_F(StimGenTemplatesTest, LeakTemplatesLeaveOutConditioningAndChannelsWithoutLeaksHold) {
  Stimulation* s = Simple({1e-3, 1e-3}, 1e-4);
  StimChannel* c = ChannelOf(s, 1);
  SegmentOf(c, 1)->StoreKind = 0;
  SegmentOf(c, 1)->Voltage = 1.0;
  SegmentOf(c, 2)->Voltage = 0.5;
  c->LeakOn = true;
  c->LeakSize = 1.0;
  StimChannel* quiet = Chan(s);
  quiet->DacChannel = 1;
  quiet->OwnTime = true;
  Seg(quiet, 0.25, 2e-3);
  IO_Digitizer.Dac[1].Holding = 0.125;
  s->NumberOfLeaks = 2;
  // 20 main points plus 8; the leak drops the 10 conditioning points. DA 1 has no leak, so its
  // leak template holds its DA holding, 0.125 × 3200 = 400, and its alternate is the same buffer.
  ASSERT_TRUE(Build(s, 1));
  EXPECT_EQ(mainPoints, 28);
  EXPECT_EQ(leakPoints, 18);
  EXPECT_EQ(Values(LeakPulse_StimGen[0], 0, 10), std::vector<int16_t>(10, 1600));
  EXPECT_EQ(Values(LeakPulse_StimGen[0], 10, 8), std::vector<int16_t>(8, 0));
  EXPECT_EQ(Values(LeakPulse_StimGen[1], 0, 18), std::vector<int16_t>(18, 400));
  EXPECT_EQ(LeakPulse_StimGen[1], AltLPulse_StimGen[1]);
}

TEST_F(StimGenTemplatesTest, DigitalBitsShareOneWordAndKeepTheOtherBits) {
  DigitalOutState = 0x0101;
  Stimulation* s = Simple({1e-3, 1e-3}, 1e-4);
  StimChannel* one = Chan(s);
  one->DacMode = 3;
  one->DigitalBit = 1;
  Seg(one, 1.0, 1e-3);
  Seg(one, 0.0, 1e-3);
  StimChannel* eight = Chan(s);
  eight->DacMode = 3;
  eight->DigitalBit = 8;
  Seg(eight, 0.0, 1e-3);
  Seg(eight, -1.0, 1e-3);
  // Both bits share the word in slot 8, starting from 0x0101: setting bit 1 gives 0x0103, clearing
  // bits 1 and 8 gives 0x0001, and the after-points return to 0x0101. The last segment word 0x0001
  // is also the holding value.
  ASSERT_TRUE(Build(s, 1));
  const int16_t* w = MainPulse_StimGen[8];
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Values(w, 0, 10), std::vector<int16_t>(10, 0x0103));
  EXPECT_EQ(Values(w, 10, 10), std::vector<int16_t>(10, 0x0001));
  EXPECT_EQ(Values(w, 20, 8), std::vector<int16_t>(8, 0x0101));
  EXPECT_EQ(LastAmplitudes_StimGen[8], 0x0001);
  EXPECT_EQ(HoldDacUnits_StimGen[8], 0x0001);
}

TEST_F(StimGenTemplatesTest, ModeSwitchOnADigitalWordIsNotSupported) {
  Stimulation* s = Simple({1e-3, 1e-3}, 1e-4);
  StimChannel* word = Chan(s);
  word->DacMode = 2;
  Seg(word, 3.0, 1e-3);
  Seg(word, 0.0, 1e-3);
  QueueButton_PModal("OK");
  EXPECT_FALSE(Build(s, 1, 2));
  const std::vector<std::string> shown = Alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "VC-Switch not supported in Galvora.");
}

TEST_F(StimGenTemplatesTest, ValuesThatAreNoNumbersPutOutTheHolding) {
  IO_Digitizer.Dac[0].Holding = 0.5;
  Stimulation* s = Simple({1e-3, 1e-3}, 1e-4);
  StimChannel* c = ChannelOf(s, 1);
  // NaN puts out the holding, 0.5 × 3200 = 1600; 1e12 is clipped to 32767.
  SegmentOf(c, 1)->Voltage = std::nan("");
  SegmentOf(c, 2)->Voltage = 1e12;
  ASSERT_TRUE(Build(s, 1));
  EXPECT_EQ(Values(MainPulse_StimGen[0], 0, 10), std::vector<int16_t>(10, 1600));
  EXPECT_EQ(Values(MainPulse_StimGen[0], 10, 10), std::vector<int16_t>(10, 32767));
}

TEST_F(StimGenTemplatesTest, HoldingDependenceOfTemplates) {
  struct Case {
    uint16_t flags;
    uint8_t firstClass;
    bool depends;
  };
  // Holding dependence comes from flag bit 1 or from a first segment of class 1, a ramp that
  // starts from the running value, which begins at the holding.
  for (const Case& k : {Case{0, 0, false}, Case{1u << 1, 0, true}, Case{0, 1, true}}) {
    Stimulation* s = Simple({1e-3, 1e-3}, 1e-4);
    StimChannel* c = ChannelOf(s, 1);
    c->StimFlags = k.flags;
    SegmentOf(c, 1)->SegmentClass = k.firstClass;
    ASSERT_TRUE(Build(s, 1));
    EXPECT_EQ(c->DependsOnHolding, k.depends);
  }
}

TEST_F(StimGenTemplatesTest, PoolParametersAreFrozenForTheSeriesAndTemplatesReused) {
  // Static so a lambda without captures can set it.
  static int32_t redrawn = -1;
  UpdateParamField_StimCheckHooks = [](int32_t i) { redrawn = i; };
  Pool()->ParamValues[0][2] = 5.0;
  Stimulation* s = Simple({1e-3, 1e-3}, 1e-4, 3);
  ComputeStimFixed_CheckStim(s);
  // ComputeStimFixed_CheckStim and Build freeze the pool value 5.0; sweep 2 can reuse the
  // templates until the pool value changes.
  ASSERT_TRUE(Build(s, 1));
  EXPECT_TRUE(ValidSeq_StimGen(s, 2));
  Pool()->ParamValues[0][2] = 7.0;
  EXPECT_FALSE(ValidSeq_StimGen(s, 2));
  // Building sweep 2 puts the frozen 5.0 back and redraws field 2 through the hook.
  ASSERT_TRUE(Build(s, 2));
  EXPECT_EQ(Pool()->ParamValues[0][2], 5.0);
  EXPECT_EQ(redrawn, 2);
  EXPECT_TRUE(ValidSeq_StimGen(s, 3));
  // Sweep 4 lies outside the series; clearing IsFixed stops reuse for sweep 3 but not for sweep 2,
  // just built, and InvalidateSeq_StimGen stops it for all.
  EXPECT_FALSE(ValidSeq_StimGen(s, 4));
  ChannelOf(s, 1)->IsFixed = false;
  EXPECT_FALSE(ValidSeq_StimGen(s, 3));
  EXPECT_TRUE(ValidSeq_StimGen(s, 2));
  InvalidateSeq_StimGen();
  EXPECT_FALSE(ValidSeq_StimGen(s, 2));
}

TEST_F(StimGenTemplatesTest, MissingMemoryAndTooManyOutputsFailWithoutWriting) {
  Stimulation* s = Simple({1e-3}, 1e-4);
  Shutdown_StimGen();
  // With the buffers freed and no heap, the next build cannot allocate.
  State_StimBase.ScratchHeap = nullptr;
  QueueButton_PModal("OK");
  EXPECT_FALSE(Build(s, 1));
  std::vector<std::string> shown = Alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Stimulus buffers could not be allocated."), std::string::npos);

  State_StimBase.ScratchHeap = heap;
  // Only two traces are allowed while DA 0, 1 and 2 are used.
  State_StimBase.MaxStimTraces = 2;
  for (int16_t d : {1, 2}) {
    StimChannel* c = Chan(s);
    c->DacChannel = d;
    Seg(c, 0.0, 1e-3);
  }
  QueueButton_PModal("OK");
  EXPECT_FALSE(Build(s, 1));
  shown = Alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Too many DAC channels:"), std::string::npos);
}

TEST_F(StimGenTemplatesTest, TellTaleFilesSetImmediateLimitAndAfterPoints) {
  EnterTemp();
  temp_folder::Put(P("AfterStimPoints.On"), "40\n");
  temp_folder::Put(P("ADWait.On"), "0.15\n");
  InitTemplates_StimGen();
  // The tell-tale files change both settings; removing them restores 8 after-points and a zero
  // immediate limit.
  EXPECT_EQ(AfterStimPoints_StimGen, 16);
  EXPECT_DOUBLE_EQ(ImmediateLimit_StimGen, 0.15);
  // 0.1 lies below the 0.15 limit and 0.18 above it; with the second argument true, 0.3 under a
  // limit of 1.0 still gives false.
  EXPECT_TRUE(ImmediateMode_StimGen(0.1, false));
  EXPECT_FALSE(ImmediateMode_StimGen(0.18, false));
  ImmediateLimit_StimGen = 1.0;
  EXPECT_FALSE(ImmediateMode_StimGen(0.3, true));
  std::remove(P("AfterStimPoints.On").c_str());
  std::remove(P("ADWait.On").c_str());
  InitTemplates_StimGen();
  EXPECT_EQ(AfterStimPoints_StimGen, 8);
  EXPECT_EQ(ImmediateLimit_StimGen, 0.0);
}

TEST_F(StimGenTemplatesTest, AStimulusDacOfTheAmplifierTakesItsFactorAndHolding) {
  // The hook claims DA 0 with 1600 units per volt and an offset of 10.
  AmplStimFactor_StimCheckHooks = [](int32_t d, double& units, double& offset) {
    units = 1600.0;
    offset = 10.0;
    return d == 0;
  };
  IO_Digitizer.Dac[0].AmplHolding = 0.2;
  IO_Digitizer.Dac[0].Holding = 0.7;
  Stimulation* s = Simple({1e-3}, 1e-4);
  StimChannel* c = ChannelOf(s, 1);
  c->StimFlags = 1;
  SegmentOf(c, 1)->Voltage = 0.5;
  // StimFlags 1 takes the amplifier's holding 0.2 over the DA's 0.7 and its 1600 units: 0.5 × 1600
  // + 10 = 810 and 0.2 × 1600 + 10 = 330.
  EXPECT_DOUBLE_EQ(PresentHolding_StimGen(s, c, 1), 0.2);
  EXPECT_DOUBLE_EQ(c->DacUnitsPerVolt, 1600.0);
  ASSERT_TRUE(Build(s, 1));
  EXPECT_EQ(MainPulse_StimGen[0][0], 810);
  EXPECT_EQ(HoldDacUnits_StimGen[0], 330);
  // Without the stimulus scale the DA channel's own holding and scale hold.
  c->StimFlags = 0;
  EXPECT_DOUBLE_EQ(PresentHolding_StimGen(s, c, 1), 0.7);
  ASSERT_TRUE(Build(s, 1));
  EXPECT_EQ(MainPulse_StimGen[0][0], 1600);

  int16_t* hard = GetHardLeakBuffer_StimGen();
  ASSERT_NE(hard, nullptr);
  hard[State_StimBase.MaxStimPoints + 15] = 1;  // as large as a template buffer
  // A second call hands back the same buffer.
  EXPECT_EQ(GetHardLeakBuffer_StimGen(), hard);
}

// The hardware-leak buffer comes from the scratch heap, which hands back
// blocks that held other data: a new buffer holds nothing a leak sweep did
// not write.
TEST_F(StimGenTemplatesTest, ANewHardwareLeakBufferStartsEmpty) {
  State_StimBase.MaxStimPoints = 1000;
  // Each round fills a freed heap block of the buffer's size with 0x3F bytes; the hardware-leak
  // buffer handed out next must read zero in every 16-bit element.
  const int32_t bytes = (State_StimBase.MaxStimPoints + 16) * 4;
  for (int round = 0; round < 2; ++round) {
    void* stale = nullptr;
    Allocate_Buffer(heap, bytes, stale);
    ASSERT_NE(stale, nullptr);
    std::memset(stale, 0x3F, static_cast<size_t>(bytes));
    Deallocate_Buffer(heap, bytes, stale);
    const int16_t* hard = GetHardLeakBuffer_StimGen();
    ASSERT_NE(hard, nullptr);
    for (int32_t k = 0; k < bytes / 2; ++k) ASSERT_EQ(hard[k], 0) << round << " " << k;
    // Larger templates renew the buffer.
    State_StimBase.MaxStimPoints = 3000;
  }
}
