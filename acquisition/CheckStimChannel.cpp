// The stimulus check of one channel of a sequence.
#include <cmath>
#include <cstdint>

#include "acquisition/CheckStim.h"
#include "acquisition/CheckStimPrivate.h"
#include "acquisition/Digitizer.h"
#include "acquisition/StimCheckHooks.h"
#include "core/Decode.h"
#include "core/RealTime.h"
#include "daq/TanqBase.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"
#include "state/StimBase.h"

using namespace CheckStimPrivate;

namespace {

// StimFlags bits this check reads and clears.
constexpr uint16_t kStimScale = 1u << 0;
constexpr uint16_t kRelative = 1u << 1;
constexpr uint16_t kFromFile = 1u << 2;
constexpr uint16_t kLockIn = 1u << 3;
constexpr uint16_t kWavelength = 1u << 4;
constexpr uint16_t kDacScaling = 1u << 5;
constexpr uint16_t kSpectroscopy = 1u << 6;
constexpr uint16_t kCameraTrigger = 1u << 7;
// Largest digital output value. It is also the limit for wavelength and camera-trigger channels,
// and the starting limit before DacMode is known.
constexpr double kDigitalLimit = 65535.0;
// kMaxSegmentPoints caps the sample intervals in one segment. kFilterCompression caps CompFactor
// when the digital filter (CompMode bit 2) is on.
constexpr double kMaxSegmentPoints = 1.0e9;
constexpr int32_t kFilterCompression = 249;

bool Has(const StimChannel* c, uint16_t bit) { return (c->StimFlags & bit) != 0; }
bool Digital(const StimChannel* c) { return c->DacMode == 2 || c->DacMode == 3; }

// Volts put out per unit of DA channel d (the stimulus scale); the
// digitizer record keeps scales for DA channels 0..7 only.
double DacScale(int32_t d) { return IO_Digitizer.Dac[d].Scale; }

// The output limit of an analog channel: the amplifier's stimulus limit
// with the stimulus scale, none of its own for a wavelength, else the
// interface's largest output over the channel's stimulus scale (not for a
// camera trigger).
double AnalogLimit(const StimChannel* c) {
  // With a stim scale the hook gives the limit, told whether AmplMode is 2.
  if (Has(c, kStimScale)) return MaxDacVolt_StimCheckHooks(c->DacChannel, c->AmplMode == 2);
  if (Has(c, kWavelength) || Has(c, kCameraTrigger)) return kDigitalLimit;
  // Only DA 0..7 have a scale; other DAs use 1. A zero, NaN or infinite scale falls back to
  // MaxOutVolts_TanqBase. Example: 10 V over scale 0.1 gives 100.
  const double scale = c->DacChannel >= 0 && c->DacChannel <= 7 ? std::fabs(DacScale(c->DacChannel)) : 1.0;
  if (!(scale > 0.0) || !std::isfinite(scale)) return MaxOutVolts_TanqBase;
  return MaxOutVolts_TanqBase / scale;
}

void AppendValueText(StimChannel* c, StrIn prefix, double value, double limit, bool interactive, StrOut text) {
  Assign_Strings(text, prefix);
  // Digital channels get a fixed text with no value.
  if (Digital(c)) {
    Concat_Strings(text, "Amplitude too large, maximum is 65535");
    return;
  }
  // Shown as current when a stim scale is set and AmplMode is 2; the limit is then multiplied by
  // 1e-9 and printed in A. Positive values read "too large", others "too low".
  const bool current = Has(c, kStimScale) && c->AmplMode == 2;
  Concat_Strings(text, current ? StrIn("Current") : StrIn("Voltage"));
  Concat_Strings(text, value > 0.0 ? StrIn(" too large, maximum is:") : StrIn(" too low, minimum is:"));
  AppendLF(text, interactive);
  Concat_Strings(text, value > 0.0 ? StrIn("+ ") : StrIn("- "));
  AppendEngineering(text, current ? 1.0e-9 * limit : limit, 7);
  Concat_Strings(text, current ? StrIn("A") : StrIn("V"));
}

// The value alert for a value whose magnitude exceeds the limit.
void VoltageTooHighAlert(Stimulation* sequence, StimChannel* c, StrIn prefix, double value, double limit,
                         bool interactive) {
  char text[128];
  AppendValueText(c, prefix, value, limit, interactive, text);
  BeepAlert(sequence, c, text, interactive);
}

// NaN counts as exceeding, so a NaN value is refused.
bool Exceeds(double value, double limit) { return !(std::fabs(value) <= limit); }

bool Fail(Stimulation* sequence, StimChannel* c, StrIn text, bool interactive) {
  BeepAlert(sequence, c, text, interactive);
  return false;
}

// The range text: the prefix, the maximum and the requested count.
void TimeRangeError(StrIn prefix, double requested, int32_t maximum, StrOut text) {
  // The maximum is shown in M from 1e8 and in k from 1e5. Example: 250000 gives "250 k".
  Assign_Strings(text, prefix);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "max:");
  Concat_Strings(text, TAB_Alert);
  if (maximum >= 100000000) {
    Integer_Decode(maximum / 1000000, text, 0);
    Concat_Strings(text, " M");
  } else if (maximum >= 100000) {
    Integer_Decode(maximum / 1000, text, 0);
    Concat_Strings(text, " k");
  } else {
    Integer_Decode(maximum, text, 0);
    Concat_Strings(text, " ");
  }
  Concat_Strings(text, "samples");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "      requesting:");
  Concat_Strings(text, TAB_Alert);
  auto whole = [](double x) {
    if (!(x < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(std::lround(x));
  };
  // Requested counts are rounded up by adding 0.9999 before the division shows them. whole()
  // clamps large or NaN values to INT32_MAX.
  if (requested >= 100000000.0) {
    Integer_Decode(whole(requested / 1000000.0 + 0.9999), text, 0);
    Concat_Strings(text, " M");
  } else if (maximum >= 100000) {
    Integer_Decode(whole(requested / 1000.0 + 0.9999), text, 0);
    Concat_Strings(text, " k");
  } else {
    Integer_Decode(whole(requested), text, 0);
    Concat_Strings(text, " ");
  }
  Concat_Strings(text, "samples");
}

// A segment longer than 10^9 sample intervals: TRUE when it may stay or
// the user let it be set to the longest.
bool CheckSegmentPoints(Stimulation* sequence, StimChannel* c, StimSegment* timed, bool interactive) {
  const double si = sequence->SampleInterval;
  // The factor 1.000001 tolerates rounding. A NaN duration passes this test. Example: si 10 µs
  // allows 10000 s.
  if (!(timed->Duration > 1.000001 * kMaxSegmentPoints * si)) return true;
  const double longest = kMaxSegmentPoints * si;
  ErrorTitle(sequence, c, interactive);
  Concat_Strings(ErrorMessage_CheckStim, "Too many points per segment:");
  AppendTab(ErrorMessage_CheckStim, interactive);
  Scientific_Decode(timed->Duration / si, ErrorMessage_CheckStim, 16);
  AppendLF(ErrorMessage_CheckStim, interactive);
  Concat_Strings(ErrorMessage_CheckStim, "   max is 1'000'000'000, i.e., 1.0E+09 samples.");
  AppendLF(ErrorMessage_CheckStim, interactive);
  Concat_Strings(ErrorMessage_CheckStim, "   max seg. duration: ");
  AppendEngineering(ErrorMessage_CheckStim, longest, 7);
  Concat_Strings(ErrorMessage_CheckStim, "s  (");
  char time[32] = "";
  ToTime_RealTime(longest, time, false);
  Concat_Strings(ErrorMessage_CheckStim, time);
  Concat_Strings(ErrorMessage_CheckStim, ")");
  // Non-interactive always fails. Only the "Set Max." answer (2) shortens the duration of the
  // time-source segment.
  if (!interactive) return false;
  Beep_Alert();
  if (Choice_Alert(ErrorMessage_CheckStim, "", "Set Max.", "Cancel", 3) != 2) return false;
  timed->Duration = longest;
  return true;
}

// The digital-bit channels share one LeakOn: the first one's.
void EqualDigitalLeaks(Stimulation* sequence, bool interactive) {
  // The first digital-bit channel sets the value. At the first mismatch all of them are set to it
  // without alerts, then one alert is shown and the rest are not checked.
  StimChannel* first = nullptr;
  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) {
    if (c->DacMode != 3) continue;
    if (!first) {
      first = c;
      continue;
    }
    if (c->LeakOn == first->LeakOn) continue;
    SetDigitalLeaks_CheckStim(sequence, first->LeakOn, false);
    BeepAlert(sequence, c, "Leak pulses must be the same for all Digital-Bit channels.", interactive);
    return;
  }
}

}  // namespace

bool CheckTimeRange_CheckStim(Stimulation* sequence, StimChannel* channel, StimChannel* timeSource,
                              double& stimBytes, StrOut text) {
  // Null arguments give FALSE with no text. With Pot_StimRange set the check is skipped and
  // stimBytes is left untouched.
  if (!sequence || !channel || !timeSource) return false;
  if (Settings_Setup.Pot_StimRange) return true;
  const double si = sequence->SampleInterval;
  // A factor below 1 is refused later by the channel check; it must not
  // enlarge the count here.
  const double compression = channel->CompFactor > 1 ? channel->CompFactor : 1.0;
  // Sample points per page: page width / si / compression. Example: 1 s page, si 10 µs,
  // compression 2 gives 50000.
  const double perPage = PageWidth_StimDecode(sequence) / si / compression;
  const double stimPoints = MaxChannelTemplateLength_StimDecode(sequence, timeSource) / si;
  // Bytes per stimulus point: 4 with CompMode bit 0, else 2.
  stimBytes = stimPoints * ((channel->CompMode & 1) ? 4.0 : 2.0);
  if (!(perPage <= State_StimBase.MaxSamplePoints)) {
    TimeRangeError("Too many sample points:", perPage, State_StimBase.MaxSamplePoints, text);
    return false;
  }
  if (!(stimPoints <= State_StimBase.MaxStimPoints)) {
    TimeRangeError("Too many stimulus points:", stimPoints, State_StimBase.MaxStimPoints, text);
    return false;
  }
  return true;
}

namespace CheckStimPrivate {

bool CheckChannel(Stimulation* sequence, StimChannel* channel, bool (&dacFree)[kDacSlots],
                  double& notStoredTime, bool& warnVoltage, bool& continuous, bool& leak,
                  double& stimBytes, bool interactive, bool autoFix) {
  StimChannel* c = channel;
  if (!Segment(c, 1)) return Fail(sequence, c, "A channel must have at least 1 segment.", interactive);
  // Durations of this channel's segments are taken from its time source.
  StimChannel* timeSource = GetChannelTimeSource_StimDecode(c);
  // text is reused by the hooks and cleared before each call, so a message from one does not leak
  // into the next.
  char text[256] = "";
  if (!CheckTimeRange_CheckStim(sequence, c, timeSource, stimBytes, text))
    return Fail(sequence, c, text, interactive);
  text[0] = 0;
  if (!ValidPhotoChannel_StimCheckHooks(sequence, c, autoFix, StrOut(text))) return Fail(sequence, c, text, interactive);

  // The input side.
  if (c->AdcMode != 0) {
    // LinkChannel is an index into the sequence. The link's flags and segments decide the rules
    // below.
    StimChannel* link = Channel(sequence, c->LinkChannel);
    if (!link) return Fail(sequence, c, "LINK channel does not exist.", interactive);
    if (c->AdcMode > 4) return Fail(sequence, c, "Illegal ADC mode.", interactive);
    if (c->AdcMode == 1) {
      if (c->AdcChannel < 0 || c->AdcChannel >= NumberAdcChannels_TanqBase)
        return Fail(sequence, c, "Illegal ADC.", interactive);
      // Compression is reset only with autoFix; without it the finding is fatal.
      if (c->CompFactor > 1 && Has(link, kLockIn)) {
        if (!autoFix) return Fail(sequence, c, "Compression Factor must be = 1 for a LockIn AD-channel.", interactive);
        c->CompFactor = 1;
      }
      if (c->CompFactor > 1 && Has(link, kSpectroscopy)) {
        if (!autoFix)
          return Fail(sequence, c, "Compression Factor must be = 1 for an AD-channel linked to a Spectroscopy-DA.",
                      interactive);
        c->CompFactor = 1;
      }
    } else if (c->AdcMode == 4) {
      if (IsLockInChannel_StimHooks(c)) {
        // A failing lock-in hook gives FALSE without an alert from here.
        if (!ValidLockInChannel_StimCheckHooks(sequence, c, false)) return false;
        GetStimDefaults_LockIn_StimCheckHooks(sequence, c);
      } else if (IsChirpChannel_StimHooks(c)) {
        text[0] = 0;
        if (!ValidChirpChannel_StimCheckHooks(sequence, c, false, StrOut(text))) return Fail(sequence, c, text, interactive);
        GetStimDefaults_Chirp_StimCheckHooks(sequence, c);
      }
    }
    if (c->CompFactor < 1) return Fail(sequence, c, "Compression Factor must be >= 1.", interactive);
    if ((c->CompMode & 4) && c->CompFactor > kFilterCompression)
      return Fail(sequence, c, "Compression Factor must be <= 249 when using the digital filter.", interactive);
    // Storing leaks needs leak pulses, an analog AD and an analog DA on the link.
    if (c->LeakStore != 0) {
      if (sequence->NumberOfLeaks < 1)
        return Fail(sequence, c, "Leak correction requires activation of Leak Pulses.", interactive);
      if (c->AdcMode != 1) return Fail(sequence, c, "Leak correction requires an analog ADC.", interactive);
      if (link->DacMode != 1)
        return Fail(sequence, c, "Leak correction requires an analog DAC (see DAC of LINK channel).", interactive);
      // ZeroSegment below 1 is raised to 1 before it is looked up.
      if (c->ZeroSegment < 1) c->ZeroSegment = 1;
      StimSegment* zero = Segment(link, c->ZeroSegment);
      if (!zero) return Fail(sequence, c, "Zero Offset Segment out of range.", interactive);
      if (!SegmentStored_StimDecode(zero))
        return Fail(sequence, c, "Zero Offset Segment cannot be not-stored for a leak pulse.", interactive);
    }
    if (!Segment(link, c->RelXSegment)) return Fail(sequence, c, "Relevant X-Segment out of range.", interactive);
    StimSegment* relY = Segment(link, c->RelYSegment);
    if (!relY) return Fail(sequence, c, "Relevant Y-Segment out of range.", interactive);
    if (!SegmentStored_StimDecode(relY))
      return Fail(sequence, c, "Relevant Y-Segment cannot be in a non-stored Segment.", interactive);
  }

  // The output side.
  double limit = kDigitalLimit;
  // limit stays kDigitalLimit for digital channels and is set per analog channel.
  if (c->DacMode != 0) {
    if (c->DacMode == 1) {
      const int32_t d = c->DacChannel;
      // Legal analog DAs are 0 up to both NumberDacChannels_TanqBase and kDacSlots, plus 10 and
      // 13.
      const bool legal = (d >= 0 && d < NumberDacChannels_TanqBase && d < kDacSlots) || d == 10 || d == 13;
      if (!legal) return Fail(sequence, c, "Illegal DAC.", interactive);
      if (!dacFree[d]) return Fail(sequence, c, "DAC is already used.", interactive);
      dacFree[d] = false;
      limit = AnalogLimit(c);
      // A wavelength channel that is not channel 1 gets its own time, and the hook validates it.
      if (Has(c, kWavelength) && GetEntry_Tree(c) != 1) {
        c->OwnTime = true;
        text[0] = 0;
        if (!ValidStimChannel_StimCheckHooks(c, StrOut(text))) return Fail(sequence, c, text, interactive);
      }
      // A stim DA is switched to stim scale, any other DA to DAC scaling, clearing the other bit.
      // With a file template the bit just forced is taken away again.
      uint16_t forced = 0;
      if (IsStimDac_StimCheckHooks(d)) {
        if (!Has(c, kStimScale)) {
          c->StimFlags = static_cast<uint16_t>((c->StimFlags & ~kDacScaling) | kStimScale);
          forced = kStimScale;
        }
      } else if (!Has(c, kDacScaling)) {
        c->StimFlags = static_cast<uint16_t>((c->StimFlags & ~kStimScale) | kDacScaling);
        forced = kDacScaling;
      }
      if (Has(c, kFromFile)) c->StimFlags = static_cast<uint16_t>(c->StimFlags & ~forced);
    } else if (Digital(c)) {
      // Digital channels lose holding, leak scaling and both scaling bits.
      c->Holding = 0.0;
      c->LeakSize = 1.0;
      c->LeakAlternate = false;
      c->LeakHold = 0.0;
      c->StimFlags = static_cast<uint16_t>(c->StimFlags & ~(kStimScale | kDacScaling));
      if (c->DacMode == 3) {
        if (c->DigitalBit < 0 || c->DigitalBit > 15) return Fail(sequence, c, "Illegal digital port.", interactive);
        if (Has(c, kFromFile))
          return Fail(sequence, c, "File Template cannot be used with Digital-Bit channels.", interactive);
        EqualDigitalLeaks(sequence, interactive);
      }
    } else {
      return Fail(sequence, c, "Illegal DAC mode.", interactive);
    }
    // The scaling flags are checked for conflicts after the forcing above.
    if (Has(c, kStimScale) && Has(c, kWavelength))
      return Fail(sequence, c, "Stim scale cannot be used with photometry.", interactive);
    if (Has(c, kStimScale) && Has(c, kDacScaling))
      return Fail(sequence, c, "Stim scale cannot be used with lookup table or equation.", interactive);
    if (Has(c, kDacScaling) && Digital(c))
      return Fail(sequence, c, "Lookup table or equation cannot be used with digital I/O.", interactive);
    if (Has(c, kDacScaling) && Has(c, kFromFile))
      return Fail(sequence, c, "Lookup table cannot be used with file templates.", interactive);
    if (Has(c, kDacScaling) && Has(c, kRelative))
      return Fail(sequence, c, "Lookup table cannot be relative.", interactive);
    if (Exceeds(c->Holding, limit)) {
      VoltageTooHighAlert(sequence, c, "Holding ", c->Holding, limit, interactive);
      return false;
    }
    if (c->LeakOn) {
      if (sequence->NumberOfLeaks < 1)
        return Fail(sequence, c, "Leak correction requires activation of Leak Pulses.", interactive);
      if (Has(c, kFromFile)) return Fail(sequence, c, "Leak not allowed when loading template from file.", interactive);
      // Leak holding is relative to Holding in mode 1, else absolute. Example: Holding −0.07 and
      // LeakHold −0.03 in mode 1 give −0.1.
      const double leakHolding = c->LeakHoldMode == 1 ? c->Holding + c->LeakHold : c->LeakHold;
      if (Exceeds(leakHolding, limit)) {
        VoltageTooHighAlert(sequence, c, "Leak-Holding ", leakHolding, limit, interactive);
        return false;
      }
      leak = true;
    }
  }

  // The segments.
  bool hasSine = false, hasSquare = false, hasChirp = false, lockInWave = false;
  // The index of the last segment, the only one allowed to be continuous.
  const int32_t last = Entries_Tree(c);
  for (int32_t i = 1;; ++i) {
    StimSegment* s = Segment(c, i);
    StimSegment* timed = Segment(timeSource, i);
    // Stops at whichever of the channel and its time source runs out of segments first.
    if (!s || !timed) break;
    if (!CheckSegmentPoints(sequence, c, timed, interactive)) return false;
    // Durations of segments that are not stored add up in notStoredTime.
    if (!SegmentStored_StimDecode(s)) notStoredTime += timed->Duration;
    switch (s->SegmentClass) {
      case 2:
        if (i != last) return Fail(sequence, c, "Only last segment can be continuous.", interactive);
        if (i == sequence->DataStartSegment)
          return Fail(sequence, c, "The DataStartSegment cannot be continuous.", interactive);
        // A continuous segment of duration 0 is exempt from the fixed-duration rule.
        if (timed->Duration != 0.0 && (timed->DeltaTFactor != 1.0 || timed->DeltaTIncrement != 0.0))
          return Fail(sequence, c, "A continuous segment cannot have a variable duration.", interactive);
        if (!SegmentStored_StimDecode(s)) return Fail(sequence, c, "A continuous segment must be stored.", interactive);
        if (c->DacMode != 0 && i == 1)
          return Fail(sequence, c, "There must be at least one non-continuous segment to output to a DAC.",
                      interactive);
        continuous = true;
        break;
      case 3:
        hasSine = true;
        if (Has(c, kLockIn)) lockInWave = true;
        break;
      case 4:
        hasSquare = true;
        if (Has(c, kLockIn)) lockInWave = true;
        break;
      case 5:
        if (!CheckChannel_Chirp_StimCheckHooks(sequence, c, autoFix)) return false;
        hasChirp = true;
        break;
      default:
        break;
    }
    // The -1 of ShortestDuration for a NaN also ends up here as a negative time.
    if (ShortestDuration(sequence, timeSource, timed) < 0.0)
      return Fail(sequence, c, "Segment with negative time encountered.", interactive);
  }

  // Wave marks.
  if (!hasSine && c->SineCycleMode == 2) c->SineCycleMode = 0;
  // Cycle mode 2 is dropped when the channel has no wave of that kind. The lock-in flag is cleared
  // when waves exist but neither flag is set.
  if (!hasSquare && c->SquareCycleMode == 2) c->SquareCycleMode = 0;
  c->ChanFlag1 = hasSine && c->SineCycleMode == 2;
  c->ChanFlag2 = hasSquare && c->SquareCycleMode == 2;
  if ((hasSine || hasSquare) && !c->ChanFlag1 && !c->ChanFlag2)
    c->StimFlags = static_cast<uint16_t>(c->StimFlags & ~kLockIn);
  c->ChanFlag3 = hasChirp && IsQuadratic_StimCheckHooks(c);
  // The sequence flags are an OR over channels; Check_CheckStim resets them before the loop.
  if (c->ChanFlag1 || c->ChanFlag2) sequence->LockInEnabled = true;
  if (c->ChanFlag3) sequence->ExtraFlag1 = true;

  // The output range over the series; both ends count.
  if (c->DacMode != 0) {
    // The range over all sweeps starts from Holding. The extreme is the end with the larger
    // magnitude.
    double low = c->Holding, high = c->Holding;
    GetVoltRange_StimDecode(sequence, c, c->Holding, low, high);
    const double extreme = std::fabs(low) > std::fabs(high) ? low : high;
    bool due = false;
    if (Exceeds(extreme, limit)) {
      due = true;
      if (warnVoltage) VoltageTooHighAlert(sequence, c, "Segment ", extreme, limit, interactive);
    }
    if (c->LeakOn) {
      // Leak templates scale the excursion from Holding by LeakSize. Alternating leaks are
      // symmetric. Example: Holding 0, low −0.1, high 0.05, LeakSize 0.25 give −0.025..0.0125, or
      // ±0.025 when alternating.
      double leakLow = c->LeakSize * (low - c->Holding);
      double leakHigh = c->LeakSize * (high - c->Holding);
      if (c->LeakAlternate) {
        leakHigh = std::fmax(std::fabs(leakHigh), std::fabs(leakLow));
        leakLow = -leakHigh;
      }
      // The leak templates lie around the leak holding.
      const double leakHolding = c->LeakHoldMode == 1 ? c->Holding + c->LeakHold : c->LeakHold;
      leakLow += leakHolding;
      leakHigh += leakHolding;
      const double leakExtreme = std::fabs(leakLow) > std::fabs(leakHigh) ? leakLow : leakHigh;
      if (Exceeds(leakExtreme, limit)) {
        if (warnVoltage) VoltageTooHighAlert(sequence, c, "Segment Leak-", leakExtreme, limit, interactive);
        due = true;
      }
    }
    // Overrange only warns. Clearing warnVoltage suppresses the alerts of later channels and tells
    // the caller one was due.
    if (due) warnVoltage = false;
  }

  // Lock-in and spectroscopy.
  if (!State_StimBase.NoHardware && (interactive || autoFix)) {
    if (lockInWave && Settings_Setup.LockInOn) {
      if (!PgfCheck_LockIn_StimCheckHooks(sequence, c, autoFix)) return false;
    }
    if (!lockInWave && Has(c, kLockIn)) {
      BeepAlert(sequence, c, "A LockIn Channel must have at least one segment of type Sine or Square.", interactive);
      c->StimFlags = static_cast<uint16_t>(c->StimFlags & ~kLockIn);
    }
    if (Has(c, kSpectroscopy) && !hasChirp) {
      BeepAlert(sequence, c, "A Spectroscopy Channel must have at least one segment of type Chirp.", interactive);
      c->StimFlags = static_cast<uint16_t>(c->StimFlags & ~kSpectroscopy);
    }
  }

  // Normalisation.
  if (c->CompFactor < 1) c->CompFactor = 1;
  // CompSkip is clamped into 0..CompFactor−1 and CompOffset to at least −CompSkip. Example: factor
  // 4, skip 7 and offset −5 become 3 and −3.
  if (c->CompSkip < 0) c->CompSkip = 0;
  if (c->CompSkip >= c->CompFactor) c->CompSkip = c->CompFactor - 1;
  if (c->CompOffset < -c->CompSkip) c->CompOffset = -c->CompSkip;
  // Without an AD, compression, leak storage and segment references return to their defaults.
  if (c->AdcMode == 0) {
    c->CompFactor = 1;
    c->CompSkip = 0;
    c->CompOffset = 0;
    c->LeakStore = 0;
    c->RelXSegment = 1;
    c->RelYSegment = 1;
    c->LinkChannel = 1;
  }
  if (c->DacMode == 0) {
    // Without a DA only the stim-scale bit survives, and all output values become 0.
    c->StimFlags = static_cast<uint16_t>(c->StimFlags & kStimScale);
    c->Holding = 0.0;
    c->LeakOn = false;
    c->LeakHold = 0.0;
    c->HoldLastSeg = false;
    for (int32_t i = 1; StimSegment* s = Segment(c, i); ++i) s->Voltage = 0.0;
  }
  return true;
}

}  // namespace CheckStimPrivate
