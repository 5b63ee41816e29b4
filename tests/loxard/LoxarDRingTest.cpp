// The shared rings: the server's unit buffer and the client's ring access
// over one descriptor, without units.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "loxard/LoxarDUnitBuffer.h"
#include "loxard/LoxarDUnitBufferClient.h"
#include "loxard/LoxarDUtility.h"

namespace {

// One unit's areas laid out as a session does, N data samples.
struct Ring {
  explicit Ring(int32_t n) : bytes(LoxarD_UNIT_DESCRIPTOR_SIZE + 4 * n + 8704, 0xEE) {
    int32_t at = LoxarD_UNIT_DESCRIPTOR_SIZE;
    int32_t command = at + 2 * n + 4096;
    server.SetupOffsets(0, at, n, 2048, command, 512, command + 512, n);
    server.SetupPointers(bytes.data());
    client.Setup(server.GetDescriptor(), bytes.data());
  }
  LoxarDUnitDescriptor* D() { return server.GetDescriptor(); }
  std::vector<uint8_t> bytes;
  LoxarDUnitBuffer server;
  LoxarDUnitBufferClient client;
};

TEST(LoxarDRingTest, InterleavingHelpersStepThroughOneSlot) {
  int16_t frames[12] = {};
  const int16_t source[4] = {1, 2, 3, 4};
  LoxarDUtility_InterleavedWrite(4, source, frames + 1, 3);
  LoxarDUtility_InterleavedFill(4, 9, frames + 2, 3);
  EXPECT_EQ((std::vector<int16_t>{0, 1, 9, 0, 2, 9, 0, 3, 9, 0, 4, 9}), std::vector<int16_t>(frames, frames + 12));
  int16_t back[4] = {};
  LoxarDUtility_InterleavedRead(4, frames + 1, back, 3);
  EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4}), std::vector<int16_t>(back, back + 4));
}

TEST(LoxarDRingTest, AcquisitionSetupSizesBothRings) {
  struct Case {
    int32_t inputs, outputs;
    int32_t input_frames, guard, output_frames;
  };
  const Case cases[] = {
      {3, 2, 87380, 683, 131072},  // 87381 rounded down to a multiple of 4
      {16, 1, 16384, 129, 262144},
      {0, 2, 0, 0, 131072},
      {1, 0, 262144, 2049, 0},
  };
  Ring ring(262144);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs * 100 + c.outputs);
    ring.D()->status = 15;
    ring.D()->input_overflow_detected = 1;
    ring.D()->input_write_position = 77;
    ring.server.SetupAcquisition(c.inputs, c.outputs);
    EXPECT_EQ(c.input_frames, ring.D()->input_buffer_frames);
    EXPECT_EQ(c.guard, ring.D()->input_guard_frames);
    EXPECT_EQ(c.output_frames, ring.D()->output_buffer_frames);
    EXPECT_EQ(0, ring.D()->status);
    EXPECT_FALSE(ring.server.IsInputOverflowDetected());
    EXPECT_EQ(0, ring.D()->input_write_position);
  }
  // The layout sits in descriptor bytes 52 to 79.
  const int32_t* fields = reinterpret_cast<const int32_t*>(ring.bytes.data() + 52);
  EXPECT_EQ(336, fields[0]);
  EXPECT_EQ(262144, fields[1]);
  EXPECT_EQ(2048, fields[2]);
  EXPECT_EQ(336 + 524288 + 4096, fields[3]);
  EXPECT_EQ(512, fields[4]);
  EXPECT_EQ(336 + 524288 + 4608, fields[5]);
}

TEST(LoxarDRingTest, ServerInputRoomKeepsTheGuardAndSplitsAtTheRingEnd) {
  struct Case {
    int32_t w, r, maximum;
    int32_t room;
    bool wrap;
    int32_t to_fill;
  };
  Ring ring(400);  // 1 slot: K = 400, G = 2049
  ring.server.SetupAcquisition(1, 1);
  ASSERT_EQ(400, ring.D()->input_buffer_frames);
  const Case cases[] = {
      {0, 0, 1000, 396, false, 396},  // empty: K - 1 rounded down to 4
      {0, 10, 1000, 0, false, 0},     // the client 10 ahead: the guard leaves nothing
      {300, 40, 1000, 100, true, 100},  // to the ring end, more at its start
      {300, 40, 50, 48, false, 48},   // the maximum fits: no wrap
      {300, 0, 1000, 96, false, 96},  // the client at 0: one frame stays free
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w * 1000 + c.r);
    ring.D()->input_write_position = c.w;
    ring.D()->input_read_position = c.r;
    int32_t frames = -1;
    bool wrap = !c.wrap;
    int16_t* at = ring.server.DataInputGetAvailable(c.maximum, &frames, &wrap);
    EXPECT_EQ(c.to_fill, frames);
    EXPECT_EQ(c.wrap, wrap);
    EXPECT_EQ(ring.server.DataInputGetBuffer() + c.w, at);
  }
  ring.D()->input_write_position = 300;
  ring.server.DataInputWrite(100);
  EXPECT_EQ(0, ring.D()->input_write_position);  // K - w frames land on 0, not K
}

TEST(LoxarDRingTest, ClientWriteWrapsAndServerSendsInPieces) {
  Ring ring(200);
  ring.server.SetupAcquisition(1, 2);  // K = 100 output frames of 2 slots
  ASSERT_EQ(100, ring.client.GetOutputBufferFrames());
  EXPECT_EQ(99, ring.client.DataOutputGetWriteAvailable());  // empty ring: K - 1 free
  ring.D()->output_read_position = 10;
  ring.D()->output_write_position = 9;
  EXPECT_EQ(0, ring.client.DataOutputGetWriteAvailable());

  ring.D()->output_read_position = 88;
  ring.D()->output_write_position = 90;
  std::vector<int16_t> a(25), b(25);
  std::iota(a.begin(), a.end(), 1000);
  std::iota(b.begin(), b.end(), 2000);
  int16_t* data[2] = {a.data(), b.data()};
  EXPECT_EQ(15, ring.client.DataOutputWrite(25, data));
  const int16_t* out = ring.server.output_data;
  EXPECT_EQ(1000, out[2 * 90]);
  EXPECT_EQ(2009, out[2 * 99 + 1]);
  EXPECT_EQ(1010, out[0]);  // the 11th frame at ring frame 0
  EXPECT_EQ(2024, out[2 * 14 + 1]);

  // The server sends 88..99 (12 frames, a multiple of 4) and says more wait.
  int16_t* at = nullptr;
  bool wrap = false;
  EXPECT_EQ(12, ring.server.DataOutputGetFramesAvailable(&at, &wrap));
  EXPECT_TRUE(wrap);
  EXPECT_EQ(out + 2 * 88, at);
  ring.server.DataOutputRead(12);
  EXPECT_EQ(0, ring.D()->output_read_position);
  EXPECT_EQ(12, ring.server.DataOutputGetFramesAvailable(&at, &wrap));  // 15 rounded down
  EXPECT_FALSE(wrap);

  ring.D()->output_write_position = 90;
  ring.D()->output_read_position = 0;
  int16_t* ten[2] = {a.data(), b.data()};
  EXPECT_EQ(0, ring.client.DataOutputWrite(10, ten));  // exactly to the end lands on 0
}

TEST(LoxarDRingTest, ClientReadsInputAcrossTheRingEndSkippingAsynchronousSlots) {
  Ring ring(300);
  ring.server.SetupAcquisition(3, 1);  // K = 100 input frames of 3 slots
  ASSERT_EQ(100, ring.client.GetInputBufferFrames());
  int16_t* in = ring.server.DataInputGetBuffer();
  for (int32_t i = 0; i < 300; ++i) in[i] = static_cast<int16_t>(i);
  ring.D()->input_read_position = 95;
  ring.D()->input_write_position = 5;
  EXPECT_EQ(10, ring.client.DataInputGetReadAvailable());
  ring.client.AsynchronousInputSet(1, true);
  std::vector<int16_t> s0(10), s2(10);
  int16_t* data[3] = {s0.data(), nullptr, s2.data()};
  EXPECT_EQ(5, ring.client.DataInputRead(10, data));
  EXPECT_EQ((std::vector<int16_t>{285, 288, 291, 294, 297, 0, 3, 6, 9, 12}), s0);
  EXPECT_EQ(2, s2[5]);

  // The asynchronous slot reads by its own position.
  int32_t frames = 0;
  EXPECT_EQ(5, ring.client.AsynchronousInputGetAvailable(1, &frames));
  std::vector<int16_t> s1(5);
  EXPECT_EQ(5, ring.client.AsynchronousInputRead(1, 5, s1.data()));
  EXPECT_EQ((std::vector<int16_t>{1, 4, 7, 10, 13}), s1);
}

TEST(LoxarDRingTest, AsynchronousOutputSlotWrapsAndIsFilledWithItsValue) {
  Ring ring(200);
  ring.server.SetupAcquisition(1, 2);  // K = 100
  ring.client.AsynchronousOutputSet(1, true, 77);
  ring.D()->output_slots[1].position = 90;
  ring.D()->output_read_position = 50;
  int32_t frames = 0;
  EXPECT_EQ(59, ring.client.AsynchronousOutputGetAvailable(1, &frames));
  std::vector<int16_t> v(30);
  std::iota(v.begin(), v.end(), 1);
  EXPECT_EQ(20, ring.client.AsynchronousOutputWrite(1, 30, v.data()));
  const int16_t* out = ring.server.output_data;
  EXPECT_EQ(1, out[2 * 90 + 1]);
  EXPECT_EQ(10, out[2 * 99 + 1]);
  EXPECT_EQ(11, out[1]);
  EXPECT_EQ(30, out[2 * 19 + 1]);

  // The server fills the slot with its value up to `maximum` ahead of the
  // read position: the slot is 10 frames ahead, so 40 frames from 20 on.
  ring.D()->output_read_position = 10;
  ring.server.AsynchronousOutputFill(50);
  EXPECT_EQ(60, ring.D()->output_slots[1].position);
  EXPECT_EQ(77, out[2 * 20 + 1]);
  EXPECT_EQ(77, out[2 * 59 + 1]);
  EXPECT_NE(77, out[2 * 60 + 1]);
}

TEST(LoxarDRingDeathTest, SlotPointersMustMatchTheSlotKinds) {
  Ring ring(200);
  ring.server.SetupAcquisition(1, 2);
  int16_t x[4] = {};
  ring.client.AsynchronousOutputSet(0, true, 0);
  int16_t* wrong_async[2] = {x, x};
  EXPECT_DEATH(ring.client.DataOutputWrite(4, wrong_async), "slot_data == nullptr");
  int16_t* wrong_plain[2] = {nullptr, nullptr};
  EXPECT_DEATH(ring.client.DataOutputWrite(4, wrong_plain), "slot_data != nullptr");
  EXPECT_DEATH(ring.server.SetupAcquisition(17, 1), "input_active_slot_count");
  EXPECT_DEATH(ring.server.SetupAcquisition(0, 0), "input_active_slot_count > 0");
}

}  // namespace
