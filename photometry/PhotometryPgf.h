// The photometry and imaging channels of a sequence. The light source is
// driven by the first channel with "use for Wavelength" (bit 4 of its
// stim-to-DA flags), the camera by the first with "use for Camera Trigger"
// (bit 7); both repeat one cycle of segments a number of times per sweep.
// The measured channels carry a photo kind (1..5 photometry W1, W2, W3,
// ratio, calcium; 11..15 the same for imaging) and belong through their
// LINK channel to the source. This module checks them, sets their
// compression so that one point is stored per cycle, computes cycle
// lengths, expands the cycle pattern to the wanted number of cycles and
// adds one virtual channel per region of interest (ROI) and kind.
//
// The modes (photometry, imaging, documentation camera) are read from the
// settings on every call. Records are added to and deleted from the
// stimulus pool's tree, which holds the sequences the editor shows and the
// one a series is about to run.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct Stimulation;
struct StimChannel;

constexpr uint16_t WavelengthBit_PhotometryPgf = 4;
constexpr uint16_t CameraBit_PhotometryPgf = 7;
constexpr int32_t MaxChannels_PhotometryPgf = 32;
constexpr int32_t MaxRois_PhotometryPgf = 6;
// No expansion makes more segments than this in one channel.
constexpr int32_t MaxSegments_PhotometryPgf = 65536;

bool IsPhotoChannel_Photometry(const StimChannel* channel);
bool IsImagingChannel_Photometry(const StimChannel* channel);

// ---- checks ----------------------------------------------------------------------------
bool AdjustStimulus_Photometry(Stimulation* sequence, StrOut text);
bool AdjustStimulus_PhotometryPgf(Stimulation* sequence, StrOut text);
bool ValidStimChannel_Photometry(StimChannel* channel, StrOut text);
bool ValidPhotoChannel_Photometry(Stimulation* sequence, StimChannel* channel, bool checkProperties,
                                  StrOut text);
bool SetPhotoChannel_Photometry(Stimulation* sequence, StimChannel* channel, int32_t photoKind, bool warn);
bool CheckPhotoChannel_78(Stimulation* sequence, StimChannel* channel, bool checkProperties, bool search,
                          StrOut text);
bool ValidDASource_72(StimChannel* channel, bool& tooFew, StrOut text);
StimChannel* FindDASource_73(Stimulation* sequence, StimChannel* channel, bool search, bool& tooFew,
                             StrOut text);
void SetPhotoDefaults_77(Stimulation* sequence, StimChannel* channel, StimChannel* source);

// ---- sources and cycles ------------------------------------------------------------------
bool EnoughSegments_PhotometryPgf(StimChannel* source);
bool GetTargetDASource_PhotometryPgf(Stimulation* sequence, int32_t bit, StimChannel*& channel,
                                     int32_t& index);
int32_t GetStartSegments_25();
bool GetCycleLength_PhotometryPgf(Stimulation* sequence, StimChannel* source, bool alert, double& length);
double GetCycleDuration_PhotometryPgf(Stimulation* sequence, StimChannel* camera);
double GetTimePosition_PhotometryPgf(Stimulation* sequence, StimChannel* channel, int32_t n);
void GetImagingCompressionFields_PhotometryPgf(Stimulation* sequence, StimChannel* camera, double cycle,
                                               int32_t photoKind, int32_t& factor, int32_t& offset);
void SetImagingCompressionFields_30(Stimulation* sequence, StimChannel* camera, double cycle,
                                    StimChannel* channel);
bool DurationNotZero_PhotometryPgf(StimChannel* channel, int32_t n);
int32_t GetFramesPerCycle_PhotometryPgf(Stimulation* sequence, StimChannel* camera);
int32_t GetImagingWavelength_PhotometryPgf(Stimulation* sequence, int32_t photoKind);
int32_t GetMaxCycles_28(Stimulation* sequence, StimChannel* source);

// ---- expansion ---------------------------------------------------------------------------
bool ExpandPhotoChannel_36(Stimulation* sequence, StimChannel* source, StrOut text);
bool ExpandPhotoStimuli_37(Stimulation* sequence, bool checkProperties, StrOut text);
bool AppendRoiChannels_33(Stimulation* sequence, StimChannel* camera, int32_t cameraIndex, int32_t rois,
                          StrOut text);
// Expands a pool sequence with the property check; the editor reloads it
// when it shows that sequence.
bool ExpandImaging_PhotometryPgf(Stimulation* sequence, StrOut text);
