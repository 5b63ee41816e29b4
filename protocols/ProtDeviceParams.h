// Parameter areas of the light-source, camera, solution, solution-changer,
// microscope-scan and outside-impedance-program events, read from an event
// with Params_ProtBase<T>, and the values a new such event starts with.
#pragma once
#include <cstdint>
#include <cstring>

#include "protocols/ProtBase.h"

#pragma pack(push, 1)
struct PhotometryParams {
  double restWavelength;
  double wavelength;  // or the filter position, rounded
  int32_t speed;
  uint8_t restGiven;        // the resting value becomes the resting wavelength
  uint8_t wavelengthGiven;  // the source goes to the wavelength
  uint8_t setRest;          // the source goes to its resting wavelength, the shutter closes
  uint8_t speedGiven;
  uint8_t openShutter;
  uint8_t closeShutter;  // wins over openShutter
};

// action: 0 none, 1 snapshot, 2/3 start/stop live view, 4/5 start/stop
// triggered acquisition, 6/7 start/stop video.
struct VistrelParams {
  double exposure;   // s
  double frameRate;  // frames per second, for action 6
  uint8_t action;
  uint8_t binning;
  uint8_t fileFormat;  // set before actions 1 and 4
  uint8_t binningGiven;
  uint8_t exposureGiven;
  uint8_t frameRateGiven;
  uint8_t fileFormatGiven;
  char imageFile[80];
};

struct SolutionsParams {
  int32_t internalSolution;
  int32_t externalSolution;
  uint8_t internalGiven;
  uint8_t externalGiven;
  uint8_t amplifier;  // 0-based; used when solutions are held per channel
  uint8_t markerGiven;
  char markerText[80];
};

struct SolChangerParams {
  uint8_t solution;  // 0 is "off"
  uint8_t markerGiven;
  char markerText[80];
};

// scanMode: 0 move only; 1 TipDown ... 15 ZTracking-3D (the names of
// TipmiraScanNames_ProtDecode); the modes 10 to 13 always bring the probe
// back.
struct TipmiraParams {
  double xx;  // m
  double yy;
  double zz;
  double ff;
  double z;  // piezo
  uint8_t relative;
  uint8_t setXx;
  uint8_t setYy;
  uint8_t setZz;
  uint8_t setFf;
  uint8_t setZ;
  uint8_t back;
  uint8_t scanMode;
};

struct ThalesParams {
  uint8_t connect;
  uint8_t disconnect;
  char command[128];
};
#pragma pack(pop)

static_assert(sizeof(PhotometryParams) == 26 && sizeof(VistrelParams) == 103 &&
                  sizeof(SolutionsParams) == 92 && sizeof(SolChangerParams) == 82 &&
                  sizeof(TipmiraParams) == 48 && sizeof(ThalesParams) == 130,
              "device parameter areas");

// The values a new event of these kinds starts with, on an area the caller
// has zeroed; relative (Tipmira) and command (Thales) are the values the
// record held before and are handed in.
inline void FillDeviceDefaults_ProtDeviceParams(ProtocolEvent* event, bool relative,
                                                const char* command) {
  if (!event) return;
  switch (event->kind) {
    case Vistrel_EventKind: {
      VistrelParams& p = Params_ProtBase<VistrelParams>(event);
      p.exposure = 0.01;
      p.frameRate = 5.0;
      break;
    }
    case Tipmira_EventKind:
      Params_ProtBase<TipmiraParams>(event).relative = relative;
      break;
    case Thales_EventKind:
      if (command) {
        Assign_Strings(Params_ProtBase<ThalesParams>(event).command, StrIn::C(command));
      }
      break;
    default:
      break;
  }
}
