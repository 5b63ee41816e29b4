// Device and unit sessions against simulated units: the buffer layout,
// pulses, starting, stopping and polling.
#include "loxard/LoxarDDeviceSession.h"

#include "DriverFixture.h"
#include "core/ClockGuards.h"
#include "loxard/LoxarDDevice.h"
#include "loxard/LoxarDDeviceManager.h"
#include "loxard/LoxarDUnit.h"

namespace {

// Eight-entry channel lists for SetupAcquisition. Only the first element is set (1 or 2) and the
// rest are zero-initialized, so each list selects one entry; kNone is all zeros.
const int32_t kAdc0[8] = {1}, kAdc1[8] = {2}, kNone[8] = {};
const int32_t kDac0[8] = {1}, kDac1[8] = {2};

// Drives a LoxarDDeviceManager owned by the fixture rather than by the service. `sims` keeps the
// simulated units in mount order, so sims[i] is unit i of the single device.
class LoxarDSessionTest : public DriverFixture {
 protected:
  // Mounts `count` units of one device and opens a session on it.
  LoxarDDeviceSession* OpenDevice(int32_t count, int32_t buffer_samples = 0) {
    // Every unit gets device serial "S", index i and count `count`, so the scan below finds
    // exactly one device.
    for (int32_t i = 0; i < count; ++i) sims.push_back(Mount(std::to_string(i), UnitOf("S", i, count)));
    manager.ScanForDevices();
    EXPECT_EQ(1, manager.GetDeviceCount());
    EXPECT_EQ(0, manager.SessionOpen(0));
    LoxarDDeviceSession* s = manager.GetSession(0);
    // The session buffers are sized when the session opens. A `buffer_samples` of 0 leaves the
    // size to the FIFO depths; a larger request changes it, as the next test shows.
    EXPECT_EQ(0, s->Open(buffer_samples));
    return s;
  }
  std::vector<SimLoxarDUnit*> sims;
  LoxarDDeviceManager manager;
};

TEST_F(LoxarDSessionTest, BufferLayoutOfTwoUnits) {
  LoxarDDeviceSession* s = OpenDevice(2);
  // The total works out as 672 + 2 × 1057280 = 2115232. Unit 1's descriptor sits at 336, and its
  // input data starts 1057280 bytes after unit 0's at 672, so each unit's region spans 1057280
  // bytes.
  EXPECT_EQ(2115232, s->GetBufferSize());
  const LoxarDUnitBuffer* u0 = s->GetUnitSession(0)->GetUnitBuffer();
  EXPECT_EQ(672, u0->input_buffer_data_offset);
  EXPECT_EQ(529056, u0->output_buffer_command_offset);
  // The output data starts 512 bytes after the output command offset (529568 - 529056).
  EXPECT_EQ(529568, u0->output_buffer_data_offset);
  EXPECT_EQ(336, s->GetUnitSession(1)->GetUnitBuffer()->unit_descriptor_offset);
  EXPECT_EQ(672 + 1057280, s->GetUnitSession(1)->GetUnitBuffer()->input_buffer_data_offset);
  // A larger buffer request wins over the FIFO depths.
  manager.Discard();
  EXPECT_EQ(0, manager.GetDeviceCount());
}

TEST_F(LoxarDSessionTest, BufferRequestLargerThanTheFIFOsAndBeyondTheOffsets) {
  LoxarDDeviceSession* s = OpenDevice(1, 300000);
  // With one unit, the size is 336 + 4 × 300000 + 8704 = 1209040 bytes.
  EXPECT_EQ(336 + 4 * 300000 + 8704, s->GetBufferSize());
  // A second session object on the same device, opened directly rather than through the manager.
  LoxarDDeviceSession big(manager.GetDevice(0));
  EXPECT_EQ(LoxarDStatus_BufferAllocation, big.Open(600000000));  // 2.4 GB does not fit 32-bit offsets
}

TEST(LoxarDSessionBlockTest, TransferBlockIsWholeMultiplesOfFourFrames) {
  struct Case {
    int32_t slots, bytes;
  };
  for (const Case& c : {Case{3, 16368}, Case{16, 16384}, Case{1, 16384}, Case{5, 16360}}) {
    SCOPED_TRACE(c.slots);
    // The argument is 2 × slots. Each expected value is the largest multiple of 8 × slots that
    // does not exceed 16384: 3 slots give 24 × 682 = 16368, 5 slots give 40 × 409 = 16360, and 1
    // and 16 slots divide 16384 exactly.
    EXPECT_EQ(c.bytes, TransferBlock_LoxarDUnitSession(2 * c.slots));
  }
}

TEST_F(LoxarDSessionTest, PulseReadsTheDelayedFramesAndRefusesMoreThanTheRing) {
  LoxarDDeviceSession* s = OpenDevice(1);
  LoxarDUnitSession* u = s->GetUnitSession(0);
  ASSERT_EQ(0, u->SetupAcquisition(1, kAdc0, kNone, kDac0, kNone, 1, 0));
  const LoxarDUnitDescriptor* d = u->GetUnitBuffer()->GetDescriptor();
  sims[0]->SetTracing(true);
  // A pulse of 5000 frames reads 5001: the write position ends at 5001, and the traced read asks
  // for 5001 × 2 bytes.
  EXPECT_EQ(0, u->Pulse(100, 5000));
  EXPECT_EQ(5001, d->input_write_position);
  auto settings = At(sims[0]->TakeTrace(), 0x200000);
  ASSERT_EQ(1u, settings.size());
  EXPECT_EQ(5001u * 2, Le32(settings[0].bytes, 0));  // read bytes of 5001 one-sample frames

  // The whole ring plus the delay would run past the input padding.
  int32_t k = d->input_buffer_frames;
  // Asking for k - 1 frames makes k frames land in a ring of k, so the write position wraps to
  // exactly 0. The set-up is repeated after the refused pulse before the next one.
  EXPECT_EQ(LoxarDStatus_PulseReadCount, u->Pulse(0, k));
  EXPECT_EQ(0, u->SetupAcquisition(1, kAdc0, kNone, kDac0, kNone, 1, 0));
  EXPECT_EQ(0, u->Pulse(0, k - 1));
  EXPECT_EQ(0, d->input_write_position);  // k frames land on 0

  // A pulse without input frames leaves the input ring alone.
  ASSERT_EQ(0, u->SetupAcquisition(1, kNone, kNone, kDac0, kDac1, 1, 0));
  // Both outputs are selected and no inputs, so a pulse of 64 output frames leaves the input write
  // position at 0.
  EXPECT_EQ(0, u->Pulse(64, 0));
  EXPECT_EQ(0, d->input_write_position);
}

TEST_F(LoxarDSessionTest, StartFailureStopsTheUnitsAlreadyStarted) {
  LoxarDDeviceSession* s = OpenDevice(3);
  for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(0, s->GetUnitSession(i)->SetupAcquisition(1, kAdc0, kNone, kNone, kNone, 1, 0));
  ASSERT_EQ(0, s->ContinuousArm());
  for (SimLoxarDUnit* sim : sims) sim->SetTracing(true);
  // The fault hits unit 1's first write at that address. The traces show that only unit 2 recorded
  // writes there (1, then 2) and unit 0 recorded none, so the start went from the highest index
  // down and stopped the unit it had already started.
  sims[1]->InjectFault({true, 0xA00000, SimLoxarDFaultKind::IOError, 1});
  EXPECT_EQ(LoxarDStatus_FileIO, s->ContinuousStart());
  auto control = [](SimLoxarDUnit* sim) {
    std::vector<int> ops;
    for (const auto& a : At(sim->TakeTrace(), 0xA00000))
      if (a.write) ops.push_back(a.bytes[0]);
    return ops;
  };
  EXPECT_EQ((std::vector<int>{1, 2}), control(sims[2]));  // started, then stopped
  EXPECT_EQ((std::vector<int>{}), control(sims[1]));
  EXPECT_EQ((std::vector<int>{}), control(sims[0]));
}

TEST_F(LoxarDSessionTest, DevicePollPollsEveryUnitAndReturnsTheFirstFailure) {
  LoxarDDeviceSession* s = OpenDevice(3);
  for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(0, s->GetUnitSession(i)->SetupAcquisition(1, kAdc0, kNone, kNone, kNone, 1, 0));
  for (SimLoxarDUnit* sim : sims) sim->SetTracing(true);
  // Unit 0 fails with an I/O error and unit 1 with a short read, but unit 2 is still read once.
  // The poll returns unit 0's code, and each descriptor keeps its own status.
  sims[0]->InjectFault({false, 0xA00000, SimLoxarDFaultKind::IOError, 1});
  sims[1]->InjectFault({false, 0xA00000, SimLoxarDFaultKind::Short, 1});
  EXPECT_EQ(LoxarDStatus_FileIO, s->ContinuousPoll());
  EXPECT_EQ(1u, At(sims[2]->TakeTrace(), 0xA00000).size());
  EXPECT_EQ(LoxarDStatus_FileIO, s->GetUnitSession(0)->GetUnitBuffer()->GetDescriptor()->status);
  EXPECT_EQ(LoxarDStatus_ReadIncomplete, s->GetUnitSession(1)->GetUnitBuffer()->GetDescriptor()->status);
  EXPECT_EQ(0, s->GetUnitSession(2)->GetUnitBuffer()->GetDescriptor()->status);
}

TEST_F(LoxarDSessionTest, PollCountsPendingFramesLessTheDelayAndFetchesThem) {
  FakeClock clock(100.0, 1e9);
  LoxarDDeviceSession* s = OpenDevice(1);
  LoxarDUnitSession* u = s->GetUnitSession(0);
  ASSERT_EQ(0, u->SetupAcquisition(1, kAdc0, kAdc1, kDac0, kNone, 1, 0));  // 2 inputs, 1 output
  ASSERT_EQ(0, s->ContinuousArm());
  // Before the start, 262143 output frames are allowed; after 1000 frames with nothing written the
  // allowance drops to 0.
  EXPECT_EQ(262143, u->output_frames_allowed);  // one less than the output FIFO's frames
  ASSERT_EQ(0, s->ContinuousStart());
  // 1000 frames of 5 us take 0.005 s; the extra nanosecond carries the clock just past the
  // boundary of the 1000th frame.
  AdvanceFakeClock(0.005 + 1e-9);  // 1000 frames of 5 us
  int32_t clipping = -1;
  EXPECT_EQ(0, u->ContinuousStatus(-1, &clipping));
  EXPECT_EQ(1000u, u->sequence_count);
  // 999 pending is 1000 counted less the one-frame delay. The fetch below takes 996, the largest
  // multiple of four not above 999, in line with the four-frame transfer blocks tested above.
  EXPECT_EQ(999, u->input_frames_pending);
  EXPECT_EQ(0, clipping);
  EXPECT_TRUE(u->GetUnitBuffer()->IsOutputUnderflowDetected());  // nothing was sent
  EXPECT_EQ(0, u->output_frames_allowed);
  EXPECT_EQ(0, u->ContinuousInput());
  EXPECT_EQ(996u, u->input_frames_received);
  EXPECT_EQ(996, u->GetUnitBuffer()->GetDescriptor()->input_write_position);
  s->ContinuousStop();
}

}  // namespace
