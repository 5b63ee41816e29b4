// The Stato P8 glue: channel 2 of a Stato P8 is an amplifier board of the
// VexaT kind. Mirrors the amplifier's live record into the channel's
// potentiostat state, deselects the board around Stato P register traffic
// on the shared command port, runs the board's check for life under the
// potentiostat's name and stops the amplifier layer.
#pragma once
#include <cstdint>

#include "core/Strings.h"

void CopyVxNStateToStatoState_StPSet_P8();
void WriteState_StPSet_P8();
bool Clipping_StPSet_P8();
// Board latch 8: no amplifier board hears the following command words.
void InactivateVexaBoard_StPSet_P8();
void ActivateVexaBoard_StPSet_P8();
// The first "VexaN" of a check-for-life message becomes "StatoP8"; the
// text is cut at the message's capacity.
void NameStatoP8_StPSet_P8(StrOut message);
// The amplifier's last error (0 success); the message names "StatoP8".
int32_t InitializeAndCheckForLife_StPSet_P8(StrOut message, int32_t& firstError, int32_t& lastError, bool readScale);
void Init_StatoP1_and_StatoP8_StPSet_P8();
void Shutdown_StPSet_P8();
void InitModule_StPSet_P8();
