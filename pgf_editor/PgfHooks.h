// Services of other subsystems that the stimulus pool, its listing and its
// preview use, each a procedure variable: the stimulus checker (the real
// one by default), and with a least default until its owner installs the
// real one: the controlling program's file notice, the probe selector, the
// editor's parameter lists, the lock-in, chirp and photometry views of a
// channel, the amplifier's current-clamp multiplier and the grid drawing of
// the trace display.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"
#include "core/Tree.h"

struct StimRoot;
struct Stimulation;
struct StimChannel;
struct GraphicsWindow;
struct RGBColour;

// ---- the stimulus checker --------------------------------------------------
// The stimulus check of the acquisition layer by default; tests may put
// their own in.
// Validates a whole sequence; clears its valid flag first and sets it on
// success (Check_CheckStim).
using CheckStimProc_PgfHooks = bool (*)(TreeHandle tree, Stimulation* sequence, bool& firstCheck,
                                        bool alerts, bool further);
extern CheckStimProc_PgfHooks CheckStim_PgfHooks;
// Checks the segment durations against the sample interval; asks when ask,
// keeping the answer in accept; changes durations without asking when
// accept is TRUE (CheckSampleInterval_CheckStim).
using CheckSampleIntervalProc_PgfHooks = bool (*)(Stimulation* sequence, bool ask, bool& accept,
                                                  bool& changed);
extern CheckSampleIntervalProc_PgfHooks CheckSampleInterval_PgfHooks;
// The channel's most points over all sweeps; FALSE with a message when a
// channel needs more sample or stimulus points than allowed
// (CheckTimeRange_CheckStim).
using CheckTimeRangeProc_PgfHooks = bool (*)(Stimulation* sequence, StimChannel* timing,
                                             StimChannel* channel, int32_t& points, StrOut message);
extern CheckTimeRangeProc_PgfHooks CheckTimeRange_PgfHooks;
// Computes the stimulus-fixed flags of every channel below root
// (ComputeFixed_CheckStim).
using RootProc_PgfHooks = void (*)(StimRoot* root);
extern RootProc_PgfHooks ComputeFixed_PgfHooks;

// ---- notices to other subsystems -------------------------------------------
// The controlling program hears that a file was opened for reading, the
// probe selector refreshes, the editor refreshes its parameter lists.
// Defaults: the first two only record the call in Calls_PgfHooks, the third
// does nothing.
using TextProc_PgfHooks = void (*)(const char* text);
using PlainProc_PgfHooks = void (*)();
extern TextProc_PgfHooks FileOpened_PgfHooks;
extern PlainProc_PgfHooks UpdateParams_PgfHooks;
extern PlainProc_PgfHooks UpdateParamLists_PgfHooks;
// "FileOpened <name>" and "UpdateParams" for each recorded call.
extern std::vector<std::string> Calls_PgfHooks;

// ---- views of a channel ----------------------------------------------------
using ChannelValueProc_PgfHooks = double (*)(StimChannel* channel);
// The lock-in cycle (default: the sine cycle) and the theoretical lock-in
// amplitude (default: the sine amplitude from its source).
extern ChannelValueProc_PgfHooks LockInCycle_PgfHooks;
extern ChannelValueProc_PgfHooks LockInAmplitude_PgfHooks;
// The photometry resting wavelength (default 0).
using ValueProc_PgfHooks = double (*)();
extern ValueProc_PgfHooks RestingWavelength_PgfHooks;
// The name of a computed input trace of a channel (default "Virtual").
using ChannelNameProc_PgfHooks = void (*)(const StimChannel* channel, StrOut name);
extern ChannelNameProc_PgfHooks ComputedTraceName_PgfHooks;
// The amplifier's current-clamp multiplier of a DA channel (default 1).
using DacValueProc_PgfHooks = double (*)(int32_t dac);
extern DacValueProc_PgfHooks CCMultiplier_PgfHooks;
// Labels, grid or values of a grid mode in the window's present scaling
// (default: nothing).
using GridProc_PgfHooks = void (*)(GraphicsWindow* window, int32_t gridMode, const char* xUnit,
                                   const char* yUnit, const RGBColour& colour);
extern GridProc_PgfHooks DrawGrid_PgfHooks;

// ---- neighbours of the editor window -----------------------------------------
// Least defaults until their owners install the real ones; each default
// records its call in Calls_PgfHooks under the name in brackets.
// The lock-in, chirp and photometry settings dialogs opened from the editor
// ("SineExtension", "SquareExtension", "ChirpExtension", "Photometry") and
// their cancels ("CancelChirp", "CancelLockIn", "CancelPhotometry"); the
// flags are TRUE while such a dialog is in front.
extern PlainProc_PgfHooks SineExtension_PgfHooks;
extern PlainProc_PgfHooks SquareExtension_PgfHooks;
extern PlainProc_PgfHooks ChirpExtension_PgfHooks;
extern PlainProc_PgfHooks PhotometryExtension_PgfHooks;
extern PlainProc_PgfHooks CancelChirp_PgfHooks;
extern PlainProc_PgfHooks CancelLockIn_PgfHooks;
extern PlainProc_PgfHooks CancelPhotometry_PgfHooks;
extern bool InChirpExtension_PgfHooks;
extern bool InLockInExtension_PgfHooks;
extern bool InPhotometryExtension_PgfHooks;
// The chirp part's check of a chirp channel (default: accepts).
using ChannelCheckProc_PgfHooks = bool (*)(Stimulation* sequence, StimChannel* channel, bool fix);
extern ChannelCheckProc_PgfHooks CheckChirpChannel_PgfHooks;
// Makes the channel a photometry channel of kind 1..5 (W1, W2, W3, ratio,
// calcium) when the user picks a photometry entry of its AD list; warn is
// the editor's checking switch. FALSE (after its own alert) leaves the
// channel as it was. Default: the channel becomes a computed one and the
// choice stands.
using PhotoChannelProc_PgfHooks = bool (*)(Stimulation* sequence, StimChannel* channel, int32_t kind, bool warn);
extern PhotoChannelProc_PgfHooks SetPhotoChannel_PgfHooks;
// The photometry signal's unit (default empty).
using UnitProc_PgfHooks = void (*)(StrOut unit);
extern UnitProc_PgfHooks PhotometryUnit_PgfHooks;
// The Control window's pool buttons ("UpdatePGFPool"), the protocol editor's
// parameter list ("UpdatePgfParamList"), the oscilloscope brought to the
// front ("OsciToFront"), the analysis window to the front ("ShowAnalysis").
extern PlainProc_PgfHooks UpdatePGFPool_PgfHooks;
extern PlainProc_PgfHooks UpdatePgfParamList_PgfHooks;
extern PlainProc_PgfHooks OsciToFront_PgfHooks;
extern PlainProc_PgfHooks ShowAnalysis_PgfHooks;
// The window switcher switches to target n ("ListSwitch <n>"); the Control
// window starts pool entry n ("ExecSequence <n>").
using IndexProc_PgfHooks = void (*)(int32_t n);
extern IndexProc_PgfHooks ListSwitch_PgfHooks;
extern IndexProc_PgfHooks ExecSequence_PgfHooks;
// The amplifier chooses the sample interval of a sequence; FALSE with a
// message when it cannot (default: no potentiostat, FALSE).
using AutoSampleProc_PgfHooks = bool (*)(Stimulation* sequence, bool ranging, bool flag, StrOut message);
extern AutoSampleProc_PgfHooks SetAutoSample_PgfHooks;
// Makes the named analysis method the active one; TRUE when found. The
// default looks the name up in AnalysisMethods_PgfHooks (empty).
using NameTestProc_PgfHooks = bool (*)(StrIn name);
extern NameTestProc_PgfHooks SelectAnalysis_PgfHooks;
extern NameTestProc_PgfHooks AnalysisExists_PgfHooks;
extern std::vector<std::string> AnalysisMethods_PgfHooks;
// A data file is open (default: the data file's handle is open); the
// replayed series' template is refreshed from the data tree selection
// (default: nothing, the Replay window sets ReplaySequence_PgfDialog).
using BoolProc_PgfHooks = bool (*)();
extern BoolProc_PgfHooks DataFileOpen_PgfHooks;
extern PlainProc_PgfHooks RefreshReplay_PgfHooks;
// The window's graphics output to the clipboard or a picture file, and back
// ("SetOutput <name>", "ResetOutput"); the default refuses.
using OutputProc_PgfHooks = bool (*)(GraphicsWindow* window, StrIn name);
extern OutputProc_PgfHooks SetOutput_PgfHooks;
using WindowProc_PgfHooks = void (*)(GraphicsWindow* window);
extern WindowProc_PgfHooks ResetOutput_PgfHooks;

// The trace-math check of a build instruction for a channel: empty when it
// passes, else the error text. The default knows the options "YRANGE=",
// "YRANGE(", "NAME", "TCOUNT=" and "XTRACE=" and refuses any other word
// followed by "=".
using TraceMathProc_PgfHooks = std::string (*)(Stimulation* sequence, StimChannel* channel, StrIn instruction);
extern TraceMathProc_PgfHooks TraceMathError_PgfHooks;
// Sets the link of the replayed series' traces of that trace ID
// ("SetLink <id> <link>").
using LinkProc_PgfHooks = void (*)(int32_t id, int32_t link);
extern LinkProc_PgfHooks SetReplayLink_PgfHooks;

void InitModule_PgfHooks();
// Puts every default back and empties Calls_PgfHooks.
void ResetDefaults_PgfHooks();
