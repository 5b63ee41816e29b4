// Sequences whose sweep count is damaged or extreme: the decoder's walks
// over the sweeps end, stay fast, and give the values they gave before for
// series of up to 10,000 sweeps.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/datafile/StimDecodeFixture.h"
#include "tests/Slowdown.h"

namespace {

// Channels that carry their last segment's value over to the next sweep,
// each in another way.
enum class Carry {
  Absolute,   // a last segment of its own value, stepped each sweep
  Relative,   // a relative channel: every sweep adds to the carried value
  Holding,    // the last segment outputs the holding: nothing changes
  Inactive,   // absolute, but the channel sits out some sweeps
  FirstOnly,  // the last segment belongs to sweep 1 only; the one before alternates
};

// Sweep counts at the edges: negative and zero, 1 and 2, around 2048 and 10,000, and the two
// largest int32 values.
constexpr int32_t kCounts[] = {-1, 0, 1, 2, 2047, 2048, 2049, 10000, 10001, 2147483646, 2147483647};

// The holdings the decoder gave before its walks were bounded (kind, sweep
// count, sweep, holding), and the voltage ranges (kind, count, min, max):
// series of up to 10,000 sweeps keep them to the bit.
struct Pinned {
  // The Carry value as an int, in enum order: 0 for Absolute through 4 for FirstOnly.
  int kind;
  int32_t count;
  // The sweep number, including 0, -1 and one past the count.
  int32_t sweep;
  double holding;
};
// Compared with EXPECT_EQ, so bit for bit. Each entry must be matched by a kind and count in the
// loops, since the test counts the matches. Counts above 10,000 have no entries and are only
// checked for finiteness.
const Pinned kHoldings[] = {
    {0, -1, 1, -0x1.1eb851eb851ecp-4},
    {0, -1, 2, 0x1.999999999999ap-5},
    {0, -1, 0, -0x1.1eb851eb851ecp-4},
    {0, -1, -1, -0x1.1eb851eb851ecp-4},
    {0, 0, 1, -0x1.1eb851eb851ecp-4},
    {0, 0, 2, 0x1.999999999999ap-5},
    {0, 0, 0, -0x1.1eb851eb851ecp-4},
    {0, 1, 1, -0x1.1eb851eb851ecp-4},
    {0, 1, 2, 0x1.999999999999ap-5},
    {0, 1, 0, -0x1.1eb851eb851ecp-4},
    {0, 2, 1, -0x1.1eb851eb851ecp-4},
    {0, 2, 2, 0x1.999999999999ap-5},
    {0, 2, 3, 0x1.a1cac083126eap-5},
    {0, 2047, 1, -0x1.1eb851eb851ecp-4},
    {0, 2047, 2, 0x1.999999999999ap-5},
    {0, 2047, 1023, 0x1.122d0e560418ap+0},
    {0, 2047, 2047, 0x1.0c28f5c28f5c2p+1},
    {0, 2047, 2048, 0x1.0c49ba5e353f8p+1},
    {0, 2048, 1, -0x1.1eb851eb851ecp-4},
    {0, 2048, 2, 0x1.999999999999ap-5},
    {0, 2048, 1024, 0x1.126e978d4fdf4p+0},
    {0, 2048, 2048, 0x1.0c49ba5e353f8p+1},
    {0, 2048, 2049, 0x1.0c6a7ef9db22dp+1},
    {0, 2049, 1, -0x1.1eb851eb851ecp-4},
    {0, 2049, 2, 0x1.999999999999ap-5},
    {0, 2049, 1024, 0x1.126e978d4fdf4p+0},
    {0, 2049, 2049, 0x1.0c6a7ef9db22dp+1},
    {0, 2049, 2050, 0x1.0c8b439581062p+1},
    {0, 10000, 1, -0x1.1eb851eb851ecp-4},
    {0, 10000, 2, 0x1.999999999999ap-5},
    {0, 10000, 5000, 0x1.43126e978d4fep+2},
    {0, 10000, 10000, 0x1.4189374bc6a7fp+3},
    {0, 10000, 10001, 0x1.41916872b020dp+3},
    {1, -1, 1, -0x1.1eb851eb851ecp-4},
    {1, -1, 2, -0x1.eb851eb851eb9p-5},
    {1, -1, 0, -0x1.1eb851eb851ecp-4},
    {1, -1, -1, -0x1.1eb851eb851ecp-4},
    {1, 0, 1, -0x1.1eb851eb851ecp-4},
    {1, 0, 2, -0x1.eb851eb851eb9p-5},
    {1, 0, 0, -0x1.1eb851eb851ecp-4},
    {1, 1, 1, -0x1.1eb851eb851ecp-4},
    {1, 1, 2, -0x1.eb851eb851eb9p-5},
    {1, 1, 0, -0x1.1eb851eb851ecp-4},
    {1, 2, 1, -0x1.1eb851eb851ecp-4},
    {1, 2, 2, -0x1.eb851eb851eb9p-5},
    {1, 2, 3, -0x1.98c7e28240b78p-5},
    {1, 2047, 1, -0x1.1eb851eb851ecp-4},
    {1, 2047, 2, -0x1.eb851eb851eb9p-5},
    {1, 2047, 1023, 0x1.f295b573eab06p+5},
    {1, 2047, 2047, 0x1.cb2fdf3b6453bp+7},
    {1, 2047, 2048, 0x1.cb9dbf487fc52p+7},
    {1, 2048, 1, -0x1.1eb851eb851ecp-4},
    {1, 2048, 2, -0x1.eb851eb851eb9p-5},
    {1, 2048, 1024, 0x1.f37b7e90ff942p+5},
    {1, 2048, 2048, 0x1.cb9dbf487fc52p+7},
    {1, 2048, 2049, 0x1.cc0bac710cac2p+7},
    {1, 2049, 1, -0x1.1eb851eb851ecp-4},
    {1, 2049, 2, -0x1.eb851eb851eb9p-5},
    {1, 2049, 1024, 0x1.f37b7e90ff942p+5},
    {1, 2049, 2049, 0x1.cc0bac710cac2p+7},
    {1, 2049, 2050, 0x1.cc79a6b50b08bp+7},
    {1, 10000, 1, -0x1.1eb851eb851ecp-4},
    {1, 10000, 2, -0x1.eb851eb851eb9p-5},
    {1, 10000, 5000, 0x1.44cae2eb1c3afp+10},
    {1, 10000, 10000, 0x1.3ea6b8bac7454p+12},
    {1, 10000, 10001, 0x1.3eb6e147ae48fp+12},
    {2, -1, 1, -0x1.1eb851eb851ecp-4},
    {2, -1, 2, -0x1.1eb851eb851ecp-4},
    {2, -1, 0, -0x1.1eb851eb851ecp-4},
    {2, -1, -1, -0x1.1eb851eb851ecp-4},
    {2, 0, 1, -0x1.1eb851eb851ecp-4},
    {2, 0, 2, -0x1.1eb851eb851ecp-4},
    {2, 0, 0, -0x1.1eb851eb851ecp-4},
    {2, 1, 1, -0x1.1eb851eb851ecp-4},
    {2, 1, 2, -0x1.1eb851eb851ecp-4},
    {2, 1, 0, -0x1.1eb851eb851ecp-4},
    {2, 2, 1, -0x1.1eb851eb851ecp-4},
    {2, 2, 2, -0x1.1eb851eb851ecp-4},
    {2, 2, 3, -0x1.1eb851eb851ecp-4},
    {2, 2047, 1, -0x1.1eb851eb851ecp-4},
    {2, 2047, 2, -0x1.1eb851eb851ecp-4},
    {2, 2047, 1023, -0x1.1eb851eb851ecp-4},
    {2, 2047, 2047, -0x1.1eb851eb851ecp-4},
    {2, 2047, 2048, -0x1.1eb851eb851ecp-4},
    {2, 2048, 1, -0x1.1eb851eb851ecp-4},
    {2, 2048, 2, -0x1.1eb851eb851ecp-4},
    {2, 2048, 1024, -0x1.1eb851eb851ecp-4},
    {2, 2048, 2048, -0x1.1eb851eb851ecp-4},
    {2, 2048, 2049, -0x1.1eb851eb851ecp-4},
    {2, 2049, 1, -0x1.1eb851eb851ecp-4},
    {2, 2049, 2, -0x1.1eb851eb851ecp-4},
    {2, 2049, 1024, -0x1.1eb851eb851ecp-4},
    {2, 2049, 2049, -0x1.1eb851eb851ecp-4},
    {2, 2049, 2050, -0x1.1eb851eb851ecp-4},
    {2, 10000, 1, -0x1.1eb851eb851ecp-4},
    {2, 10000, 2, -0x1.1eb851eb851ecp-4},
    {2, 10000, 5000, -0x1.1eb851eb851ecp-4},
    {2, 10000, 10000, -0x1.1eb851eb851ecp-4},
    {2, 10000, 10001, -0x1.1eb851eb851ecp-4},
    {3, -1, 1, -0x1.1eb851eb851ecp-4},
    {3, -1, 2, 0x1.999999999999ap-5},
    {3, -1, 0, -0x1.1eb851eb851ecp-4},
    {3, -1, -1, -0x1.1eb851eb851ecp-4},
    {3, 0, 1, -0x1.1eb851eb851ecp-4},
    {3, 0, 2, 0x1.999999999999ap-5},
    {3, 0, 0, -0x1.1eb851eb851ecp-4},
    {3, 1, 1, -0x1.1eb851eb851ecp-4},
    {3, 1, 2, 0x1.999999999999ap-5},
    {3, 1, 0, -0x1.1eb851eb851ecp-4},
    {3, 2, 1, -0x1.1eb851eb851ecp-4},
    {3, 2, 2, 0x1.999999999999ap-5},
    {3, 2, 3, 0x1.999999999999ap-5},
    {3, 2047, 1, -0x1.1eb851eb851ecp-4},
    {3, 2047, 2, 0x1.999999999999ap-5},
    {3, 2047, 1023, 0x1.999999999999ap-3},
    {3, 2047, 2047, 0x1.999999999999ap-5},
    {3, 2047, 2048, 0x1.999999999999ap-5},
    {3, 2048, 1, -0x1.1eb851eb851ecp-4},
    {3, 2048, 2, 0x1.999999999999ap-5},
    {3, 2048, 1024, 0x1.999999999999ap-3},
    {3, 2048, 2048, 0x1.999999999999ap-5},
    {3, 2048, 2049, 0x1.999999999999ap-5},
    {3, 2049, 1, -0x1.1eb851eb851ecp-4},
    {3, 2049, 2, 0x1.999999999999ap-5},
    {3, 2049, 1024, 0x1.999999999999ap-3},
    {3, 2049, 2049, 0x1.999999999999ap-5},
    {3, 2049, 2050, 0x1.999999999999ap-5},
    {3, 10000, 1, -0x1.1eb851eb851ecp-4},
    {3, 10000, 2, 0x1.999999999999ap-5},
    {3, 10000, 5000, 0x1.999999999999ap-3},
    {3, 10000, 10000, 0x1.999999999999ap-3},
    {3, 10000, 10001, 0x1.999999999999ap-3},
    {4, -1, 1, -0x1.1eb851eb851ecp-4},
    {4, -1, 2, 0x1.999999999999ap-5},
    {4, -1, 0, -0x1.1eb851eb851ecp-4},
    {4, -1, -1, -0x1.1eb851eb851ecp-4},
    {4, 0, 1, -0x1.1eb851eb851ecp-4},
    {4, 0, 2, 0x1.999999999999ap-5},
    {4, 0, 0, -0x1.1eb851eb851ecp-4},
    {4, 1, 1, -0x1.1eb851eb851ecp-4},
    {4, 1, 2, 0x1.999999999999ap-5},
    {4, 1, 0, -0x1.1eb851eb851ecp-4},
    {4, 2, 1, -0x1.1eb851eb851ecp-4},
    {4, 2, 2, 0x1.999999999999ap-5},
    {4, 2, 3, 0x1.851eb851eb852p-3},
    {4, 2047, 1, -0x1.1eb851eb851ecp-4},
    {4, 2047, 2, 0x1.999999999999ap-5},
    {4, 2047, 1023, 0x1.851eb851eb852p-3},
    {4, 2047, 2047, 0x1.851eb851eb852p-3},
    {4, 2047, 2048, 0x1.999999999999ap-3},
    {4, 2048, 1, -0x1.1eb851eb851ecp-4},
    {4, 2048, 2, 0x1.999999999999ap-5},
    {4, 2048, 1024, 0x1.999999999999ap-3},
    {4, 2048, 2048, 0x1.999999999999ap-3},
    {4, 2048, 2049, 0x1.851eb851eb852p-3},
    {4, 2049, 1, -0x1.1eb851eb851ecp-4},
    {4, 2049, 2, 0x1.999999999999ap-5},
    {4, 2049, 1024, 0x1.999999999999ap-3},
    {4, 2049, 2049, 0x1.851eb851eb852p-3},
    {4, 2049, 2050, 0x1.999999999999ap-3},
    {4, 10000, 1, -0x1.1eb851eb851ecp-4},
    {4, 10000, 2, 0x1.999999999999ap-5},
    {4, 10000, 5000, 0x1.999999999999ap-3},
    {4, 10000, 10000, 0x1.999999999999ap-3},
    {4, 10000, 10001, 0x1.851eb851eb852p-3},
};
// One expected minimum and maximum voltage for each kind and count.
struct PinnedRange {
  int kind;
  int32_t count;
  double min, max;
};
// Also compared exactly; the counts go up to 10,000 only.
const PinnedRange kRanges[] = {
    {0, -1, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {0, 0, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {0, 1, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {0, 2, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {0, 2047, -0x1.1eb851eb851ecp-4, 0x1.0c49ba5e353f8p+1},
    {0, 2048, -0x1.1eb851eb851ecp-4, 0x1.0c6a7ef9db22dp+1},
    {0, 2049, -0x1.1eb851eb851ecp-4, 0x1.0c8b439581062p+1},
    {0, 10000, -0x1.1eb851eb851ecp-4, 0x1.41916872b020dp+3},
    {1, -1, -0x1.1eb851eb851ecp-4, 0x1.0a3d70a3d70a4p-3},
    {1, 0, -0x1.1eb851eb851ecp-4, 0x1.0a3d70a3d70a4p-3},
    {1, 1, -0x1.1eb851eb851ecp-4, 0x1.0a3d70a3d70a4p-3},
    {1, 2, -0x1.1eb851eb851ecp-4, 0x1.1eb851eb851ecp-3},
    {1, 2047, -0x1.1eb851eb851ecp-4, 0x1.cb9dbf487fc52p+7},
    {1, 2048, -0x1.1eb851eb851ecp-4, 0x1.cc0bac710cac2p+7},
    {1, 2049, -0x1.1eb851eb851ecp-4, 0x1.cc79a6b50b08bp+7},
    {1, 10000, -0x1.1eb851eb851ecp-4, 0x1.3ea6b8bac7454p+12},
    {2, -1, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {2, 0, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {2, 1, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {2, 2, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {2, 2047, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {2, 2048, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {2, 2049, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {2, 10000, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {3, -1, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {3, 0, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {3, 1, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {3, 2, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {3, 2047, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {3, 2048, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {3, 2049, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {3, 10000, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {4, -1, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {4, 0, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {4, 1, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {4, 2, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {4, 2047, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {4, 2048, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {4, 2049, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
    {4, 10000, -0x1.1eb851eb851ecp-4, 0x1.999999999999ap-3},
};

}  // namespace

class StimDecodeSweepCountTest : public StimDecodeFixture {
 protected:
  // Every kind starts from the same channel: holding -0.07, HoldLastSeg on, and a 0.2 V segment
  // followed by a 0.05 V one, each 0.01 s long. The kind changes only what the last segment
  // carries over.
  StimChannel* Channel(Stimulation* s, Carry kind) {
    StimChannel* c = Chan(s, -0.07);
    c->HoldLastSeg = true;
    StimSegment* first = Seg(c, 0.2, 0.01);
    StimSegment* last = Seg(c, 0.05, 0.01);
    switch (kind) {
      case Carry::Absolute:
        // The last segment steps by 1 mV per sweep, so sweep n starts at the value sweep n - 1
        // left: 0.05 + 0.001 × (n - 2).
        last->DeltaVIncrement = 0.001;
        break;
      case Carry::Relative:
        // StimFlags 2 makes the channel relative, so the last segment's 10 mV and its 0.1 mV step
        // add onto the carried value each sweep.
        c->StimFlags = 2;
        last->Voltage = 0.01;
        last->DeltaVIncrement = 0.0001;
        break;
      case Carry::Holding:
        // VoltageSource 1 makes the last segment take the holding, so the carried value stays at
        // -0.07.
        last->VoltageSource = 1;
        break;
      case Carry::Inactive:
        // Copies 22 bytes, the text without its terminator; the rest of the field stays as Chan's
        // memset left it.
        std::memcpy(c->BuildInstruction, "STIMSWP(1-3,2000-2100)", 22);
        break;
      case Carry::FirstOnly:
        // Store kind 2 ties the last segment to sweep 1, and the first segment's factor of -1 with
        // a 0.01 step makes it alternate.
        last->StoreKind = 2;
        first->DeltaVFactor = -1.0;
        first->DeltaVIncrement = 0.01;
        break;
    }
    return c;
  }
};

// The holding at the start of sweeps 1, 2, the middle one, the last one and
// past the end, and the voltage range, for every carrying kind and sweep
// count: as before up to 10,000 sweeps, finite and quick beyond.
TEST_F(StimDecodeSweepCountTest, HoldingsStayAsTheyWereAndComeQuickly) {
  // Counts the matched table entries, which are checked against the table sizes at the end.
  size_t pinned = 0, pinnedRanges = 0;
  for (Carry kind : {Carry::Absolute, Carry::Relative, Carry::Holding, Carry::Inactive, Carry::FirstOnly}) {
    for (int32_t count : kCounts) {
      Stimulation* s = Seq(count);
      StimChannel* c = Channel(s, kind);
      // The timing covers all lookups and the range call for this kind and count.
      const double start = ThreadProcessorSeconds_Tests();
      for (const Pinned& p : kHoldings) {
        if (p.kind != static_cast<int>(kind) || p.count != count) continue;
        EXPECT_EQ(ChannelHolding_StimDecode(p.sweep, s, c, c->Holding), p.holding)
            << "kind " << p.kind << ", " << count << " sweeps, sweep " << p.sweep;
        ++pinned;
      }
      // Sweeps 1 and 2, the middle one, the last two and one past the end. For INT32_MAX, count +
      // 1 would overflow, so count is used twice instead.
      const int32_t sweeps[] = {1, 2, count / 2, count - 1, count, count < 2147483647 ? count + 1 : count};
      for (int32_t n : sweeps) {
        EXPECT_TRUE(std::isfinite(ChannelHolding_StimDecode(n, s, c, c->Holding)))
            << static_cast<int>(kind) << ", " << count << " sweeps, sweep " << n;
      }
      double min = 0.0, max = 0.0;
      // Writes through the references; both start at 0.
      GetVoltRange_StimDecode(s, c, c->Holding, min, max);
      for (const PinnedRange& r : kRanges) {
        if (r.kind != static_cast<int>(kind) || r.count != count) continue;
        EXPECT_EQ(min, r.min) << "kind " << r.kind << ", " << count << " sweeps";
        EXPECT_EQ(max, r.max) << "kind " << r.kind << ", " << count << " sweeps";
        ++pinnedRanges;
      }
      // Holds for every count, including those without pinned ranges.
      EXPECT_LE(min, max);
      const double seconds = ThreadProcessorSeconds_Tests() - start;
      EXPECT_LT(seconds, ProcessorBound_Tests(0.2)) << static_cast<int>(kind) << ", " << count << " sweeps";
    }
  }
  // Every table entry must have been used; an entry whose kind or count the loops never reach
  // would otherwise go unchecked.
  EXPECT_EQ(pinned, std::size(kHoldings));
  EXPECT_EQ(pinnedRanges, std::size(kRanges));
}

// A long series whose last segment sets a value of its own is exact at
// every length: only the sweeps since that segment count.
TEST_F(StimDecodeSweepCountTest, ALastSegmentOfItsOwnValueIsExactAtAnyLength) {
  // For example, count 1,000,000 with n = count gives 0.05 + 0.001 × 999,998 = 1000.048.
  for (int32_t count : {10001, 1000000, 2147483646, 2147483647}) {
    Stimulation* s = Seq(count);
    StimChannel* c = Channel(s, Carry::Absolute);
    for (int32_t n : {count / 2, count}) {
      EXPECT_DOUBLE_EQ(ChannelHolding_StimDecode(n, s, c, c->Holding), 0.05 + 0.001 * (n - 2.0)) << count;
    }
    // A second channel, of kind Holding, in the same sequence stays at -0.07 even at the last
    // sweep.
    StimChannel* h = Channel(s, Carry::Holding);
    EXPECT_EQ(ChannelHolding_StimDecode(count, s, h, h->Holding), -0.07) << count;
  }
}

// The walks of the counting part end for the largest sweep counts too:
// sample counts, lengths and durations of a sequence whose durations vary.
TEST_F(StimDecodeSweepCountTest, CountsOfTheLongestSeriesEnd) {
  // The two largest counts. The first segment's duration grows by a factor of 1.5 plus 1 µs per
  // sweep, and the second segment steps by 0.1 mV.
  for (int32_t count : {2147483646, 2147483647}) {
    Stimulation* s = Seq(count);
    StimChannel* c = Chan(s, 0.0);
    c->HoldLastSeg = true;
    StimSegment* g = Seg(c, 0.01, 0.001);
    g->DeltaTIncrement = 1e-6;
    g->DeltaTFactor = 1.5;  // not convex over the sweeps: the walked ends
    Seg(c, -0.01, 0.001)->DeltaVIncrement = 1e-4;
    const double start = ThreadProcessorSeconds_Tests();
    // Only signs are checked here; the main check is that the calls return within the bound.
    EXPECT_GT(MaxSweepPoints_StimDecode(s), 0);
    EXPECT_GE(MaxDelaySamples_StimDecode(s), 0);
    EXPECT_GT(MinSweepTemplateLength_StimDecode(s), 0.0);
    EXPECT_GT(TotalSeriesDuration_StimDecode(s), 0.0);
    EXPECT_GT(MinSweepInterval_StimDecode(s), 0.0);
    double min = 0.0, max = 0.0;
    // The range results are not checked; these calls are made only to be timed.
    GetScanrateRange_StimDecode(s, c, 0.0, min, max);
    GetLeakRange_StimDecode(s, c, min, max);
    const double seconds = ThreadProcessorSeconds_Tests() - start;
    EXPECT_LT(seconds, ProcessorBound_Tests(1.0)) << count;
  }
}
