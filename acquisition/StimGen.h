// Generation of the DA templates of a sweep. This header holds what the
// template builder writes a channel with: one segment at a time into the
// channel's template (constant levels, ramps, sine, square and chirp waves,
// digital pulses on a bit or a word), the DA scaling that turns a value in
// the channel's unit into the volts its DA channel puts out, and the
// loading of a channel's samples from a raw ".tpl" file. Then the builder
// itself: the main, leak and alternate leak templates of every output of a
// sweep with the values held around them, the test whether the last build
// serves another sweep, and the channel lists, delays and sample intervals
// the board layer needs for a sequence.
//
// A template is an array written at a position that advances segment by
// segment: 4-byte reals (volts) for an analog output (DacMode 1), 16-bit
// words for the digital outputs (DacMode 2 word, 3 one bit). Nothing is
// ever written at or beyond the capacity the caller gives.
//
// StimFlags bits of a channel used here: 1 relative (the holding is added
// to a file template), 2 template from a file, 4 wavelength output, 5 DA
// scaling, 14 output the holding.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "datafile/Stim.h"

constexpr uint16_t Relative_StimGen = 1u << 1;
constexpr uint16_t FromFile_StimGen = 1u << 2;
constexpr uint16_t Wavelength_StimGen = 1u << 4;
constexpr uint16_t DacScaling_StimGen = 1u << 5;
constexpr uint16_t OutputHolding_StimGen = 1u << 14;

void InitModule_StimGen();

// ---- services of later subsystems ------------------------------------------------
// The control value of the light source for a wavelength (default: the
// value unchanged, as without a light source).
using WavelengthProc_StimGen = double (*)(double wavelength);
extern WavelengthProc_StimGen WavelengthToVolts_StimGen;
// Fills points values of destination with the normalised chirp waveform of
// the segment. pre: in, the points in front of destination that may be
// written (a pre-chirp over the end of the previous segment); out, the
// points written there. FALSE when no template could be made (default:
// zeros, pre 0, the Notebook alert line "Chirp: creating FFT template
// failed.").
using ChirpTemplateProc_StimGen = bool (*)(Stimulation* sequence, StimChannel* channel,
                                           StimSegment* segment, int32_t n, double duration,
                                           int32_t points, float* destination, int32_t& pre);
extern ChirpTemplateProc_StimGen MakeChirpTemplate_StimGen;
// Puts every default back.
void ResetHooks_StimGen();

// ---- DA scaling ------------------------------------------------------------------------
// With apply and daChannel 0..7, by the kind of the channel's scaling entry
// (Settings_Setup.DacTheo): 1 its lookup table in the digitizer (0 while
// not loaded), 2 its equation with AMPL standing for value (0 and a
// Notebook alert line "<message> at position <p>" when it does not parse),
// otherwise value x its factor (Scale). Else the value itself.
double ScaledDacValue_StimGen(double value, int32_t daChannel, bool apply);
// ScaledDacValue_StimGen of the channel's DacChannel, applied when its
// StimFlags bit 5 is set.
double DoScaledDacValue_StimGen(const StimChannel* channel, double value);
// The value an analog output stores for v: the light source's control value
// with StimFlags bit 4, else the DA scaling with bit 5, else v.
double OutputValue_StimGen(const StimChannel* channel, double v);

// ---- digital words ---------------------------------------------------------------------
// The bits available to stimuli: 2^(b + 1) - 1 for b = State_StimBase's
// MaxDigOutBit (0..15).
uint16_t DigitalMask_StimGen();
// count words of the digital pulse of v: a digital bit (DacMode 3) is set
// for v > 0, cleared for v < 0, left for v = 0; a digital word (DacMode 2)
// puts v rounded into the bits of the mask. Bits outside the mask stay.
void MakeDigitalPulse_StimGen(const StimChannel* channel, double v, uint16_t* words,
                              int32_t count);
// The words after the segments: a digital bit leaves them, a digital word
// puts the holding rounded into the bits of the mask.
void MakeDigitalEnd_StimGen(const StimChannel* channel, double holding, uint16_t* words,
                            int32_t count);

// ---- segments ----------------------------------------------------------------------------
// Writes segment of channel in sweep n into tmpl (elementSize 4: float,
// 2: uint16_t; capacity elements) at position. holding: the channel's
// holding for this sweep. running (in and out): the previous segment's
// value in, this segment's out (also for a segment outside the sweep's
// template). position advances by the segment's points unless the segment
// lies outside the template, has no points or is continuous; points beyond
// capacity are not written. continuous is set by a continuous segment.
// gapFree honours the channel's HoldLastSeg. FALSE for an illegal segment
// class (Notebook alert line "StimGen.Segment: illegal segment class.") or
// an element size that does not fit the output.
bool Segment_StimGen(Stimulation* sequence, StimChannel* channel, StimSegment* segment,
                     int32_t n, int32_t elementSize, void* tmpl, int32_t capacity,
                     double holding, double& running, int32_t& position, bool& continuous,
                     bool gapFree);

// ---- template files ----------------------------------------------------------------------
// The naming scheme that worked in the running series (0 none yet, 1, 2
// or 3) and whether the next file error of the series is shown in an
// alert. The template builder resets both at sweep 1 (0 and TRUE).
extern uint8_t AllowGlobal_StimGen;
extern bool FileAlert_StimGen;
// Reads up to requested samples of elementSize (4 or 2) bytes from the
// channel's ".tpl" file into destination, which holds at least requested
// elements. The file is looked for below the folder F of the settings'
// PgfFile as F E "_" j ".tpl" (scheme 1), F E "/" E "_" j ".tpl" (2) and
// F E "/" E "_" n "_" j ".tpl" (3), E the sequence's entryName, j the
// 1-based channel index, n the sweep. Samples a short file does not supply
// become fill (the holding of an absolute analog channel, 0 for a relative
// one, the present word for a digital one). loaded: the samples read;
// perChannel: TRUE when the file serves every sweep (schemes 1 and 2).
// FALSE after reporting the file error; a name holding "/" or ".." is
// refused.
bool LoadFile_StimGen(StrIn entryName, int32_t n, int32_t j, int32_t requested,
                      int32_t elementSize, void* destination, double fill, int32_t& loaded,
                      bool& perChannel);

// ---- channel lists and sample intervals -------------------------------------------------
// The number of physical channels the board needs. Stores the list counts
// in ActualDacChannels and ActualAdcChannels, writes every channel's
// DacDelay and AdcDelay from the board's offsets (the board may adjust
// SampleInterval; keepInterval FALSE puts the sequence's own back), and
// gives the shortest usable sample interval in minInterval. 0 for NIL.
int32_t GetChannelInfo_StimGen(Stimulation* sequence, bool keepInterval, double& minInterval);
// The sample interval nearest to SampleInterval that the board realises
// with the sequence's lists; the sequence is not changed.
double NearestSampleInterval_StimGen(Stimulation* sequence);

// ---- DA templates ------------------------------------------------------------------------
// Per DA slot 0..13 (an analog output uses the slot of its DacChannel,
// every digital output slot 8 with one shared word template): the main,
// leak and alternate leak templates of the last build, the holding each
// was built from, the DA values held after the main sweep and around leak
// sweeps, and the value after the last segment (slot 8: the last word).
constexpr int32_t kDaSlots_StimGen = 14;
extern int16_t* MainPulse_StimGen[kDaSlots_StimGen];
extern int16_t* LeakPulse_StimGen[kDaSlots_StimGen];
extern int16_t* AltLPulse_StimGen[kDaSlots_StimGen];
extern double StimHolding_StimGen[kDaSlots_StimGen];
extern int16_t HoldDacUnits_StimGen[kDaSlots_StimGen];
extern int16_t LeakHoldDacUnits_StimGen[kDaSlots_StimGen];
extern double LastAmplitudes_StimGen[kDaSlots_StimGen];
// Points after the template (8, at most 16; "AfterStimPoints.On").
extern int32_t AfterStimPoints_StimGen;
// Sweeps up to this duration run in immediate mode (0; "ADWait.On").
extern double ImmediateLimit_StimGen;

// Builds every template of sweep n; mainPoints and leakPoints receive the
// main and leak lengths. mathChannel: the channel rescaled from the
// segment |modeSwitch| on, where the amplifier switches mode (modeSwitch
// 0: none; its sign: > 0 to voltage clamp). gapFree honours HoldLastSeg.
bool Stimulus_StimGen(Stimulation* sequence, int32_t n, int32_t& mainPoints, int32_t& leakPoints,
                      int32_t mathChannel, int32_t modeSwitch, bool gapFree);
// The templates of the last build serve sweep n as they are.
bool ValidSeq_StimGen(Stimulation* sequence, int32_t n);
// Forgets the last build.
void InvalidateSeq_StimGen();
// Every template table empty; forgets the last build.
void Reset_StimGen();
// The value the channel's output holds before sweep n.
double PresentHolding_StimGen(Stimulation* sequence, StimChannel* channel, int32_t n);
// The amplifier's hardware leak buffer, as large as a template buffer;
// NIL when it cannot be had.
int16_t* GetHardLeakBuffer_StimGen();
// A sweep of this duration is run at once: never above 0.2 s; below, while
// an item is dragged (allowDrag) or up to ImmediateLimit_StimGen.
bool ImmediateMode_StimGen(double duration, bool allowDrag);
// Empties the tables and releases every template buffer.
void Shutdown_StimGen();
