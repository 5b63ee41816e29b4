// The markers of the open data file: time-stamped notes kept in the marker
// tree of CurrTree_TreeTools in time order, addressed by their 0-based
// index in that order.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/RealTime.h"
#include "core/Strings.h"

void InitModule_MarkerProcs();

void FillDefaultRoot_MarkerProcs(void* root);
int32_t GetEntries_MarkerProcs();
RealTimeSeconds GetMarkerTime_MarkerProcs(int32_t index);
// Inserts after the last marker not later than time; index returns its
// position. FALSE with the reason in errorText.
bool AddMarker_MarkerProcs(uint8_t kind, int32_t number, RealTimeSeconds time, StrIn text,
                           int32_t& index, StrOut errorText);
void DeleteMarker_MarkerProcs(int32_t index);
bool GetMarkerInfo_MarkerProcs(int32_t index, RealTimeSeconds& time, int32_t& number,
                               uint8_t& kind, StrOut text);
// Does not move the marker.
bool SetMarkerInfo_MarkerProcs(int32_t index, RealTimeSeconds time, int32_t number,
                               uint8_t kind, StrIn text);
// Finds a marker whose time lies in from..to (both included), starting at
// index; with next only the marker after index is tried.
bool GetMarkerByTime_MarkerProcs(RealTimeSeconds from, RealTimeSeconds to, bool next,
                                 bool acceptNearest, int32_t& index);
bool GetMarkerText_MarkerProcs(int32_t index, StrOut text);
// Lists the markers (and, unless markersOnly, the series between them) into
// a text-line buffer, or to the Notebook when buffer is NIL.
void ListToNotebook_MarkerProcs(BufferHandle buffer, bool markersOnly);
void TestTimeConversion_MarkerProcs(RealTimeSeconds time);
