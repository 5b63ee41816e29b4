// Services of later subsystems that the stimulus check and the DA template
// generation need: the amplifier front end (stimulus DACs, their factors,
// limits and the mode-switch templates), the lock-in, chirp and photometry
// rules of a channel, the gap-free rules, the probe selector's holding, and
// the editor's segment defaults and parameter fields. Each is a procedure
// variable whose default answers as this program does while its subsystem
// is absent: no potentiostat stimulus DAC, channels that are no lock-in,
// chirp or photometry channel pass, nothing is gap-free. The owners install
// their own procedures when they initialise.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct Stimulation;
struct StimChannel;
struct StimSegment;

// ---- amplifier front end ----------------------------------------------------
// TRUE when the DA channel is the stimulus DAC of a connected potentiostat,
// with its DA units per stimulus unit and DA offset (default FALSE, the
// outputs untouched).
using AmplStimFactorProc = bool (*)(int32_t daChannel, double& unitsPerVolt, double& offset);
extern AmplStimFactorProc AmplStimFactor_StimCheckHooks;
// The galvanostatic stimulus multiplier of the DA channel (default 1).
using CCMultiplierProc = double (*)(int32_t daChannel);
extern CCMultiplierProc GetCCMultiplier_StimCheckHooks;
// The largest stimulus value of a DA channel (default the interface's
// largest output voltage).
using MaxDacVoltProc = double (*)(int32_t daChannel, bool galvanostatic);
extern MaxDacVoltProc MaxDacVolt_StimCheckHooks;
// TRUE when the DA channel is a stimulus DAC of the amplifier (default
// FALSE).
using DacTestProc = bool (*)(int32_t daChannel);
extern DacTestProc IsStimDac_StimCheckHooks;
// TRUE when the channel's AD input is a current monitor of the amplifier
// (default FALSE).
using ChannelTest = bool (*)(StimChannel* channel);
extern ChannelTest IsImonAdc_StimCheckHooks;
// TRUE when every channel's AmplMode fits the amplifier (default TRUE).
using SequenceTest = bool (*)(Stimulation* sequence);
extern SequenceTest CheckMode_StimCheckHooks;
// The amplifier family: 0 command-port potentiostat, 1 serial, 3 with a
// hardware leak buffer, 4 none (default 4).
using AmplFamilyProc = uint8_t (*)();
extern AmplFamilyProc AmplFamily_StimCheckHooks;
// Builds a mode-switch template on the digital word (voltageClamp TRUE:
// to voltage clamp) from position on over points words; FALSE with the
// reason in message. Default: not supported in this edition.
using ModeSwitchProc = bool (*)(bool voltageClamp, int16_t* words, int32_t value, int32_t position,
                                int32_t points, StrOut message);
extern ModeSwitchProc MakeModeSwitchTemplate_StimCheckHooks;

// ---- lock-in, chirp, photometry, gap-free --------------------------------------
// A result channel's link and settings (lock-in: its own alerts; chirp and
// photometry: the reason in text). Default TRUE.
using ChannelRuleProc = bool (*)(Stimulation* sequence, StimChannel* channel, bool autoFix);
using ChannelRuleTextProc = bool (*)(Stimulation* sequence, StimChannel* channel, bool autoFix,
                                     StrOut text);
extern ChannelRuleProc ValidLockInChannel_StimCheckHooks;
extern ChannelRuleTextProc ValidChirpChannel_StimCheckHooks;
extern ChannelRuleTextProc ValidPhotoChannel_StimCheckHooks;
// The segment rules of a lock-in stimulus and of chirp segments. Default
// TRUE.
extern ChannelRuleProc PgfCheck_LockIn_StimCheckHooks;
extern ChannelRuleProc CheckChannel_Chirp_StimCheckHooks;
// A wavelength DA channel suits the light source. Default TRUE.
using StimChannelRuleProc = bool (*)(StimChannel* channel, StrOut text);
extern StimChannelRuleProc ValidStimChannel_StimCheckHooks;
// The compression and units of a lock-in or chirp result channel. Default:
// nothing.
using ChannelDefaultsProc = void (*)(Stimulation* sequence, StimChannel* channel);
extern ChannelDefaultsProc GetStimDefaults_LockIn_StimCheckHooks;
extern ChannelDefaultsProc GetStimDefaults_Chirp_StimCheckHooks;
// The channel's chirps are of the spectroscopy kind. Default FALSE.
extern ChannelTest IsQuadratic_StimCheckHooks;
// The gap-free rules of a sequence; FALSE with the reason in text (up to
// 128 characters). Default TRUE.
using SequenceRuleProc = bool (*)(Stimulation* sequence, StrOut text);
extern SequenceRuleProc CheckStimulus_GapFree_StimCheckHooks;
// A gap-free series is being recorded. Default FALSE.
using StateProc = bool (*)();
extern StateProc IsGapFree_StimCheckHooks;
// The light source's resting wavelength (default 0).
using RestingProc = double (*)();
extern RestingProc GetResting_StimCheckHooks;

// ---- probe selector ---------------------------------------------------------------
// The amplifier holding kept for the channel's DA channel (default the
// digitizer's AmplHolding of DA channels 0..7, else 0).
using ChannelHoldingProc = double (*)(Stimulation* sequence, StimChannel* channel);
extern ChannelHoldingProc PresentHolding_ProbeSelector_StimCheckHooks;
// The channel's own Holding is taken from sweep 2 on (default FALSE).
using ChannelFlagProc = bool (*)(Stimulation* sequence, StimChannel* channel);
extern ChannelFlagProc SetDASourceHolding_StimCheckHooks;
// The probe selector accepts the holding (default TRUE).
extern SequenceTest ValidHolding_StimCheckHooks;

// ---- pulse generator editor -----------------------------------------------------
// Fills a new segment with the editor's defaults. Default: constant,
// stored, voltage 0, duration 0.01 s (twice the sample interval when that
// is longer), increments off, factors 1.
using SegmentDefaultsProc = void (*)(Stimulation* sequence, StimSegment* segment);
extern SegmentDefaultsProc FillDefaultStimSegment_StimCheckHooks;
// Redraws the editor's field of pool parameter index (0..9). Default:
// nothing.
using ParamFieldProc = void (*)(int32_t index);
extern ParamFieldProc UpdateParamField_StimCheckHooks;

void InitModule_StimCheckHooks();
// Puts every default back.
void ResetDefaults_StimCheckHooks();
