// The photometry part of the program settings: the light source's
// calibration, the channels it uses, the resting wavelength, shutter and
// filter wheel, and the constants of the photometry traces. It lives inside
// the program settings record (Settings_Setup.Photo) and is read and
// written with the configuration file under the "Photo_" keys; the
// photometry module keeps its defaults and procedures.
#pragma once
#include <cstdint>

// The light source: 0 none, 1 grating monochromator on the filter DA,
// 2 and 3 filter wheels on the digital output word (3 with a speed),
// 4 linear monochromator on the filter DA, 5 no device (imaging without a
// controlled source; also what is left after photometry is switched off).
using Photo_Device = uint8_t;

struct PhotoParams {
  double FOffset;       // grating angle or wavelength at 0 V
  double FSlope;        // angle per volt, nm per volt or volts per nm
  double DegreeOffset;  // deviation angle of the grating, degrees
  double MinVolt;
  double MaxVolt;
  double Resting;      // nm, or a filter position
  double WaveLength0;  // set from the window
  double WaveLength1;  // calibration wavelengths and their voltages
  double WaveLength2;
  double Volt1;
  double Volt2;
  double WaitPeriod;   // s after a sweep for the last imaging frames
  int16_t Adc1Signal;  // AD channel of the first emission monitor
  int16_t Adc2Signal;  // 17: off
  int16_t DacFilter;   // 9: none
  int16_t FilterPos;   // 0..15
  int16_t Speed;       // 0..7
  Photo_Device Device;
  uint8_t Shutter;  // 0 none, 1 shutter controller, 2 digital line 7
  char Unit[8];
  int16_t Version;
  int16_t CameraTrigger;  // 0..7 DA channel, 11..26 digital bit n - 11
  double DeadTime;        // s
  double Rmax;
  double Rmin;
  double Kd;        // dissociation constant times the scaling factor
  double RoiRange;  // not stored
  double Background1;
  double Background2;
  double Background3;
  bool CreateW1;
  bool CreateW2;
  bool CreateW3;
  bool CreateRatio;
  bool CreateCa;
  char CalibrationMode;  // 0 grating law, 1 linear
};
