/*
 * Drives the light source from the settings record Settings_Setup.Photo, which is always reached
 * through Params_Photometry. ProcessSettings_Photometry reads or writes the record's keys,
 * InitParams_79 fills the defaults for each device, and the query functions answer from the
 * record's Device field. The conversions turn a wavelength into a DA voltage (devices 1 and 4) or
 * into a digital output word that carries a filter position (devices 2 and 3), and back again. The
 * actions write the DA or the digital word, wait the record's DeadTime after each word, update the
 * module values the window shows and redraw the matching window item.
 */
#include "photometry/Photometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/TextFile.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "datafile/Stim.h"
#include "iocontrol/IOControls.h"
#include "photometry/ImagingLink.h"
#include "photometry/ImagingParams.h"
#include "photometry/ImagingReload.h"
#include "photometry/ImagingRoi.h"
#include "photometry/PhotometryParamsWindow.h"
#include "photometry/PhotometryWindow.h"
#include "state/Setup.h"

// Set again by InitModule_Photometry, so every caller reaches the same record through P().
PhotoParams* Params_Photometry = &Settings_Setup.Photo;
// InitModule_Photometry refills this copy with the defaults of device 0.
PhotoParams Undo_Photometry = {};
// Holds the requested shutter state; SetShutter_104 reads it to choose the word it writes.
bool ShutterOpen_Photometry = false;
// The last voltage from SetWavelength_86, after clamping to MinVolt..MaxVolt.
double FilterVolts_Photometry = 0;
double Emission1_Photometry = 0;
double Emission2_Photometry = 0;
int32_t ImagingDebug_Photometry = 0;

namespace {

// Limits only the string and text-file set-up to the first call; the rest of InitModule_Photometry
// resets on every call.
bool initialized = false;

// 2 pi less one unit in the last place: the grating law's constant in both
// directions.
constexpr double kTwoPi = 6.283185307179585;
// Degrees times this gives half the angle in radians, so a DegreeOffset of 30 gives 15 degrees.
constexpr double kHalfDegree = 0.008726646259971648;  // pi / 360
constexpr double kGrating = 1666.67;                    // nm

// Every access goes through the pointer, so a record that has been re-pointed is seen at once.
PhotoParams& P() { return *Params_Photometry; }

// Zero-fills first and copies at most 7 characters, so the last byte stays 0 even when the text is
// longer.
void Assign(char (&dst)[8], const char* text) {
  std::memset(dst, 0, sizeof dst);
  std::strncpy(dst, text, sizeof dst - 1);
}

// A conversion that is not finite would put an invalid value on an output.
double Finite(double volts) { return std::isfinite(volts) ? volts : P().MinVolt; }

// The wait follows each word, so words written in a row (filter, then shutter) are DeadTime apart.
void PutWord(uint16_t word) {
  SetDigs_IOControls(word);
  Wait_VelnorBoards(P().DeadTime);
}

}  // namespace

void InitModule_Photometry() {
  Params_Photometry = &Settings_Setup.Photo;
  ShutterOpen_Photometry = false;
  FilterVolts_Photometry = 0;
  Emission1_Photometry = Emission2_Photometry = 0;
  ImagingDebug_Photometry = 0;
  InitModule_PhotometryPgf();
  InitModule_PhotometryPgfWindow();
  InitModule_ImagingRoi();
  InitModule_ImagingReload();
  ImagingCommMode_Photometry = 0;
  ImagingReadTime_Photometry = 0;
  // Device 0 takes the default branch: Adc1Signal 17 and DacFilter 9.
  InitParams_79(Undo_Photometry, 0);
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_TextFile();
}

const char* Title_Photometry() {
  const ProgramSettings& s = Settings_Setup;
  if (s.ImagingKind > 0) return "Imaging";
  if (s.PhotoKind > 0) return "Photometry";
  return "Photometry/Imaging";
}

// ---- settings ------------------------------------------------------------------------------

bool ProcessSettings_Photometry() {
  PhotoParams& p = P();
  ProcessInt16_TextFile("Photo_Version", p.Version);
  ProcessLongReal_TextFile("Photo_FOffset", p.FOffset);
  ProcessLongReal_TextFile("Photo_FSlope", p.FSlope);
  ProcessLongReal_TextFile("Photo_DegreeOffset", p.DegreeOffset);
  ProcessLongReal_TextFile("Photo_MinVolt", p.MinVolt);
  ProcessLongReal_TextFile("Photo_MaxVolt", p.MaxVolt);
  ProcessLongReal_TextFile("Photo_Resting", p.Resting);
  ProcessLongReal_TextFile("Photo_WaveLength0", p.WaveLength0);
  ProcessLongReal_TextFile("Photo_WaveLength1", p.WaveLength1);
  ProcessLongReal_TextFile("Photo_WaveLength2", p.WaveLength2);
  ProcessLongReal_TextFile("Photo_Volt1", p.Volt1);
  ProcessLongReal_TextFile("Photo_Volt2", p.Volt2);
  ProcessInt16_TextFile("Photo_Adc1Signal", p.Adc1Signal);
  ProcessInt16_TextFile("Photo_Adc2Signal", p.Adc2Signal);
  ProcessInt16_TextFile("Photo_DacFilter", p.DacFilter);
  ProcessInt16_TextFile("Photo_FilterPos", p.FilterPos);
  ProcessInt16_TextFile("Photo_Speed", p.Speed);
  ProcessByte_TextFile("Photo_Device", p.Device);
  ProcessByte_TextFile("Photo_Shutter", p.Shutter);
  ProcessString_TextFile("Photo_Unit", StrOut(p.Unit));
  ProcessLongReal_TextFile("Photo_DeadTime", p.DeadTime);
  ProcessLongReal_TextFile("Photo_Rmax", p.Rmax);
  ProcessLongReal_TextFile("Photo_Rmin", p.Rmin);
  ProcessLongReal_TextFile("Photo_Kd", p.Kd);
  ProcessLongReal_TextFile("Photo_Background1", p.Background1);
  ProcessLongReal_TextFile("Photo_Background2", p.Background2);
  ProcessLongReal_TextFile("Photo_Background3", p.Background3);
  ProcessBool_TextFile("Photo_CreateW1", p.CreateW1);
  ProcessBool_TextFile("Photo_CreateW2", p.CreateW2);
  ProcessBool_TextFile("Photo_CreateW3", p.CreateW3);
  ProcessBool_TextFile("Photo_CreateRatio", p.CreateRatio);
  ProcessBool_TextFile("Photo_CreateCa", p.CreateCa);
  ProcessInt16_TextFile("Photo_CameraTrigger", p.CameraTrigger);
  ProcessChar_TextFile("Photo_CalibrationMode", p.CalibrationMode);
  // Keeps the not-found count from before the WaitPeriod key. A higher count after reading, with
  // no error, means the file lacks the key, and WaitPeriod then becomes 1.0.
  const int32_t missing = ID_NotFound_TextFile;
  ProcessLongReal_TextFile("Photo_WaitPeriod", p.WaitPeriod);
  if (!ToDisk_TextFile && ErrorNumber_TextFile == 0 && ID_NotFound_TextFile > missing) p.WaitPeriod = 1.0;
  return ErrorNumber_TextFile == 0;
}

void InitParams_79(PhotoParams& r, Photo_Device device) {
  // Zeroing first leaves every field that a case does not set at 0; devices 2 and 3 keep MinVolt,
  // FOffset and an empty Unit.
  std::memset(&r, 0, sizeof r);
  r.Version = 1;
  r.Device = device;
  r.Rmax = 1.0;
  r.Rmin = 0;
  r.Kd = 1.0;
  r.RoiRange = 1.0;
  const bool imaging = Settings_Setup.ImagingKind > 0;
  r.CreateW1 = r.CreateW2 = r.CreateW3 = imaging;
  r.CreateRatio = r.CreateCa = false;
  r.CameraTrigger = 11;
  r.Adc2Signal = 17;
  r.Speed = 1;
  r.WaitPeriod = 1.0;
  switch (device) {
    case 1:
      r.DeadTime = 0.002, r.FOffset = 1.82, r.FSlope = 0.0725, r.DegreeOffset = 30.0;
      r.MinVolt = -10.0, r.MaxVolt = 10.0, r.Resting = r.WaveLength0 = 280.0;
      r.WaveLength1 = 380.0, r.WaveLength2 = 505.0, r.Volt1 = -4.5, r.Volt2 = 2.5;
      r.Adc1Signal = 1, r.DacFilter = 1;
      Assign(r.Unit, " nm");
      break;
    case 2:
    case 3:
      r.DeadTime = 0.01, r.MaxVolt = 15.0, r.Shutter = 2, r.CameraTrigger = 1;
      break;
    case 4:
      r.DeadTime = 0.02, r.FOffset = 450.0, r.FSlope = -0.021414;
      r.MinVolt = -10.0, r.MaxVolt = 10.0, r.Resting = r.WaveLength0 = 300.0;
      r.WaveLength1 = 340.0, r.WaveLength2 = 380.0;
      r.Adc1Signal = 1, r.DacFilter = 1;
      Assign(r.Unit, " nm");
      break;
    // Any other device, 0 included: a DacFilter of 9 lies outside the 0..7 range that
    // SetWavelength_86 writes, so no DA is set.
    default:
      r.Adc1Signal = 17, r.DacFilter = 9;
      break;
  }
}

// ---- queries -------------------------------------------------------------------------------

bool HasResting_Photometry() { return P().Device >= 1 && P().Device <= 4; }
double GetResting_Photometry() { return HasResting_Photometry() ? P().Resting : 0; }
bool HasShutter_Photometry() { return HasResting_Photometry() && P().Shutter != 0; }
bool HasSpeed_Photometry() { return P().Device == 3; }
void GetUnit_Photometry(StrOut text) {
  // Unit may fill all 8 bytes with no terminator; the zeroed ninth byte ends the copy.
  char unit[9] = "";
  std::memcpy(unit, P().Unit, sizeof P().Unit);
  Assign_Strings(text, StrIn::C(unit));
}
double GetDeadTime_Photometry() { return P().DeadTime; }
void TracesToCreate_Photometry(bool& ratio, bool& calcium) {
  ratio = P().CreateRatio;
  calcium = P().CreateCa;
}

void GetFilterDac_Photometry(StimChannel* c) {
  if (!c) return;
  switch (P().Device) {
    case 1:
    case 4:
      c->DacMode = 1, c->DacChannel = P().DacFilter, c->DigitalBit = 0;
      Assign(c->DacUnit, "nm");
      break;
    case 2:
    case 3:
      c->DacMode = 2, c->DacChannel = 0, c->DigitalBit = 0;
      Assign(c->DacUnit, "");
      break;
    default: break;
  }
}

void GetCameraDac_Photometry(StimChannel* c) {
  // Vistrel setups leave the channel unchanged.
  if (!c || Settings_Setup.Vistrel) return;
  const int16_t t = P().CameraTrigger;
  // A trigger up to 10 names a DA channel. Above 10 it names digital bit t-11, so the default of
  // 11 gives bit 0.
  if (t <= 10) {
    c->DacMode = 1, c->DacChannel = t, c->DigitalBit = 0;
  } else {
    c->DacMode = 3, c->DacChannel = 0, c->DigitalBit = int16_t(t - 11);
  }
}

// ---- conversions ---------------------------------------------------------------------------

double ArcSin_82(double wavelength) {
  // An argument beyond ±1 gives NaN, which WavelengthToVolts_Photometry turns into MinVolt through
  // Finite.
  return std::asin(wavelength / (kGrating * std::cos(P().DegreeOffset * kHalfDegree)));
}

// Only the low 4 bits of the position are kept, so 17 acts as 1. Example: position 5, speed 2,
// present word 0xFF00. Device 3 gives 5 | 0x20 | 0xFF00 = 0xFF25, and other devices give 5 |
// 0xFF00 = 0xFF05.
uint16_t SutterPosToBits_81(int32_t position) {
  const uint16_t d = uint16_t(GetDigitalOutState_Tanq());
  const uint16_t p = uint16_t(position) & 0x000F;
  if (P().Device == 3) return uint16_t(p | ((uint16_t(P().Speed) * 16) & 0x0070) | (d & 0xFF80));
  return uint16_t(p | (d & 0xFFF0));
}

double WavelengthToVolts_Photometry(double wavelength) {
  const PhotoParams& p = P();
  switch (p.Device) {
    // With the device-4 defaults, 340 nm gives -0.021414 * (340 - 450) ≈ 2.355 V. It is not
    // clamped here.
    case 4: return Finite(p.FSlope * (wavelength - p.FOffset));
    case 2:
    case 3: {
      // Here the value is a filter position: NaN becomes 0, and clamping before the int32
      // conversion keeps it in range.
      if (!std::isfinite(wavelength)) wavelength = 0;
      const double r = std::round(std::clamp(wavelength, -1e9, 1e9));
      // The word is read as int16, so words with the high bit set come back negative; 0xFF25 gives
      // -219.
      return double(int16_t(SutterPosToBits_81(int32_t(r))));
    }
    case 1: {
      // In mode 0 the grating angle is scaled first. With the device-1 defaults, 380 nm gives an
      // angle of about 0.2383 rad, times kTwoPi about 1.497, then (1.497 - 1.82) / 0.0725 ≈ -4.45
      // V.
      const double x = p.CalibrationMode == 0 ? ArcSin_82(wavelength) * kTwoPi : wavelength;
      double volts = Finite((x - p.FOffset) / p.FSlope);
      if (p.MinVolt > volts) volts = p.MinVolt;
      else if (volts > p.MaxVolt) volts = p.MaxVolt;
      return volts;
    }
    // Other devices pass the value through unchanged.
    default: return wavelength;
  }
}

double VoltsToWavelength_Photometry(double v) {
  const PhotoParams& p = P();
  // Inverts the device-4 formula: 2.355 V gives 340 nm back.
  if (p.Device == 4) return v / p.FSlope + p.FOffset;
  if (p.Device == 1) {
    if (p.CalibrationMode != 0) return v * p.FSlope + p.FOffset;
    // Undoes the mode-0 path: the slope and offset first, then the kTwoPi scale, then the sine and
    // the grating factor.
    return kGrating * std::cos(p.DegreeOffset * kHalfDegree) * std::sin((p.FSlope * v + p.FOffset) / kTwoPi);
  }
  // Devices 2 and 3 are not inverted; the value comes back unchanged.
  return v;
}

// ---- actions -------------------------------------------------------------------------------

void SetSpeedAndFilterPos_102() { PutWord(SutterPosToBits_81(P().FilterPos)); }

// Writes the word for the record's FilterPos (and speed), waits the dead time, then redraws the
// field.
void DoSetFilterPos_103() {
  SetSpeedAndFilterPos_102();
  Redraw_Photometry(FilterPos_Photometry);
}

// For shutter 2 only bit 7 of the present word changes. For shutter 1 one of two fixed words
// replaces all bits. Other values write nothing.
void SetShutter_104() {
  const uint16_t d = uint16_t(GetDigitalOutState_Tanq());
  const bool open = ShutterOpen_Photometry;
  switch (P().Shutter) {
    case 2: PutWord(open ? uint16_t(d | 0x0080) : uint16_t(d & 0xFF7F)); break;
    case 1: PutWord(open ? 170 : 172); break;
    default: break;
  }
}

void OpenShutter_105() {
  // Set before SetShutter_104, which reads it.
  ShutterOpen_Photometry = true;
  SetShutter_104();
  Redraw_Photometry(ShutterOpen_PhotometryItem);
}

void CloseShutter_106() {
  ShutterOpen_Photometry = false;
  SetShutter_104();
  Redraw_Photometry(ShutterOpen_PhotometryItem);
}

void SetWavelength_86() {
  const PhotoParams& p = P();
  double volts = WavelengthToVolts_Photometry(p.WaveLength0);
  // Clamps whatever the conversion answered, for every device.
  if (volts < p.MinVolt) volts = p.MinVolt;
  if (volts > p.MaxVolt) volts = p.MaxVolt;
  FilterVolts_Photometry = volts;
  // The DA is written only for channels 0..7; other devices' default of 9 skips it.
  if (p.DacFilter >= 0 && p.DacFilter <= 7) SetDac_IOControls(p.DacFilter, volts);
  ReadAndDisplayAD_84(true);
  Redraw_Photometry(FilterDac_Photometry);
}

void DoSetResting_107() {
  PhotoParams& p = P();
  switch (p.Device) {
    case 1:
    case 4:
      // The resting wavelength becomes the current one, so SetWavelength_86 outputs it.
      p.WaveLength0 = p.Resting;
      SetWavelength_86();
      Redraw_Photometry(Wavelength_Photometry);
      break;
    case 2:
    case 3: {
      // Rounded and clamped to int16: 3.6 gives 4 and NaN gives 0.
      const double r = std::isfinite(p.Resting) ? std::clamp(p.Resting, -32768.0, 32767.0) : 0;
      p.FilterPos = int16_t(std::lround(r));
      DoSetFilterPos_103();
      break;
    }
    default: break;
  }
}

void SetResting_108() {
  // Devices outside 1..4 do nothing. The shutter is closed only after the resting output.
  if (!HasResting_Photometry()) return;
  DoSetResting_107();
  Redraw_Photometry(Resting_Photometry);
  CloseShutter_106();
}
