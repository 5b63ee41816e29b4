// What the chirp module's files share.
#pragma once
#include <cstdint>

struct Stimulation;
struct StimChannel;
struct StimSegment;

// The longest spectroscopy chirp segment (samples).
constexpr int32_t kMaxSegmentPoints_Chirp = 1 << 20;

namespace chirp {
bool On();
StimChannel* ChannelAt(Stimulation* sequence, int32_t i);
StimSegment* SegmentAt(StimChannel* channel, int32_t i);
int32_t IndexOf(Stimulation* sequence, StimChannel* channel);
int32_t Round32(double v);
void AlertLine(const char* text);
}  // namespace chirp

// The analysis arrays given back (module start and shutdown).
void ReleaseAnalysis_Chirp();
// The procedures of the layers below installed; RemoveHooks_Chirp gives
// back what was there before.
void InstallHooks_Chirp();
void RemoveHooks_Chirp();
