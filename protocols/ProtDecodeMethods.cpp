// Parameter texts of the electrochemical method kinds (SqrVoltamm, OCP, CV,
// EIS and the two kinds of the outside impedance program), the light
// source, camera, solution and solution-changer kinds and the microscope
// scan kind.
#include <cmath>

#include "core/Decode.h"
#include "core/Strings.h"
#include "protocols/ProtDecode.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtMethodParams.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Writes n as a decimal number straight after what the line already holds, with no keyword or
// separator of its own.
void AppendInt(StrOut line, int32_t n) { Integer_Decode(n, line, 0); }

// Writes text between double quotes; quotes inside text are not escaped.
void AppendQuoted(StrOut line, StrIn text) {
  Concat_Strings(line, "\"");
  Concat_Strings(line, text);
  Concat_Strings(line, "\"");
}

// One list item: the keyword, the number at width with its unit.
void Item(StrOut line, int32_t& count, const char* keyword, double value, int32_t width,
          const char* unit) {
  // The counter is passed by reference so every item of one line shares it with
  // AddCommaAndConcat_6; each decoder starts its own counter at 0 and hands the same variable to
  // every item it writes.
  AddCommaAndConcat_6(line, StrIn::C(keyword), count, false);
  // The value follows its keyword directly, in the width given and with the unit appended, e.g.
  // "Rate=" then the rate and "V/s".
  DecodeToEngineering_4(value, line, width, StrIn::C(unit));
}

// Same as Item but for a whole number with no unit; callers that need a unit, such as the "%" of
// SqrVoltamm, concatenate it afterwards.
void IntItem(StrOut line, int32_t& count, const char* keyword, int32_t value) {
  AddCommaAndConcat_6(line, StrIn::C(keyword), count, false);
  AppendInt(line, value);
}

// Takes a const bool& so uint8_t fields and comparisons such as p.baseline == 1 both bind through
// a converted temporary; when On_ProtBase says off, nothing is written and the counter is left
// alone.
void Flag(StrOut line, int32_t& count, const bool& on, const char* word) {
  if (On_ProtBase(on)) AddCommaAndConcat_6(line, StrIn::C(word), count, false);
}

// A fraction as a whole percentage, halves away from zero; a value that is
// no number, or out of all reason, is written 0.
int32_t Percent(double fraction) {
  // Worked numbers: 0.333 gives 33.3 and so 33; 0.125 gives 12.5 and so 13; -0.125 gives -13.
  const double p = std::round(fraction * 100.0);
  // The 2.0e9 bound keeps the cast below the int32_t limit of 2147483647; NaN and infinities fail
  // isfinite. A fraction of 3e7 gives 3e9 and is written 0.
  if (!std::isfinite(p) || std::fabs(p) > 2.0e9) return 0;
  return int32_t(p);
}

// Writes the square-wave voltammetry items in a fixed order; the percentages and the second cursor
// of each peak range are concatenated directly, outside the comma counter.
void DecodeSqrVoltamm(SqrVoltammParams& p, StrOut line) {
  int32_t count = 0;
  Item(line, count, "Rate=", p.scanRate, 8, "V/s");
  Item(line, count, "From=", p.startPot, 8, "V");
  Item(line, count, "To=", p.endPot, 8, "V");
  Flag(line, count, p.keep, "Keep");
  Item(line, count, "Ampl=", p.pulseAmpl, 8, "V");
  Item(line, count, "Tau=", p.tau, 8, "s");
  IntItem(line, count, "Left=", Percent(p.sampleLeft));
  // The "%" follows the number with no space, so a sampleLeft of 0.25 reads "Left=25%".
  Concat_Strings(line, "%");
  IntItem(line, count, "Right=", Percent(p.sampleRight));
  Concat_Strings(line, "%");
  Flag(line, count, p.createImon, "I-mon");
  Flag(line, count, p.createEmon, "E-mon");
  Flag(line, count, p.createSeventh, "I-sub");
  Flag(line, count, p.createIforw, "I-forw");
  Flag(line, count, p.createIreverse, "I-rev");
  Flag(line, count, p.createIdiff, "I-diff");
  Flag(line, count, p.createEmean, "E-mean");
  Flag(line, count, p.relToEinit, "Rel");
  Flag(line, count, p.alternate, "Alt");
  // One cycle, zero or a negative count writes nothing.
  if (p.cycles > 1) IntItem(line, count, "Cycles=", p.cycles);
  // analysisKind 0 and 1 write a single word, 2 writes one cursor range, and 3 or more write two
  // ranges.
  if (p.analysisKind == 0) {
    Flag(line, count, true, "NoPeak");
  } else if (p.analysisKind == 1) {
    Flag(line, count, true, "AutoPeak");
  } else {
    Item(line, count, "Peak1=", p.cursorLeft1, 8, "V");
    // The right cursor bypasses Item, so it takes no comma: the text reads "Peak1=<left>
    // to<right>".
    Concat_Strings(line, " to");
    DecodeToEngineering_4(p.cursorRight1, line, 8, "V");
    if (p.analysisKind >= 3) {
      Item(line, count, "Peak2=", p.cursorLeft2, 8, "V");
      Concat_Strings(line, " to");
      DecodeToEngineering_4(p.cursorRight2, line, 8, "V");
    }
  }
}

// fileForm adds the total duration at the end; the other items are the same for both forms.
void DecodeCV(CVParams& p, StrOut line, bool fileForm) {
  int32_t count = 0;
  // With the initial potential in use, neither a start potential nor Keep is written.
  if (On_ProtBase(p.useEInit)) {
    Flag(line, count, true, "UseEinit");
  } else {
    Item(line, count, "Start=", p.startPot, 7, "V");
    Flag(line, count, p.keep, "Keep");
  }
  Item(line, count, "Rev1=", p.revPot1, 7, "V");
  Item(line, count, "Rev2=", p.revPot2, 7, "V");
  Item(line, count, "Rate=", p.scanRate, 7, "V");
  // The increments only mean something across cycles, so they are written only with more than one
  // cycle, right after the count.
  if (p.cycles > 1) {
    IntItem(line, count, "Cycles=", p.cycles);
    Item(line, count, "RevInc1=", p.revPotIncr1, 7, "V");
    Item(line, count, "RevInc2=", p.revPotIncr2, 7, "V");
    Item(line, count, "RateInc=", p.scanIncr, 7, "V");
  }
  Item(line, count, "Amin=", p.cursorLeft1, 7, "V");
  Item(line, count, "Amax=", p.cursorRight1, 7, "V");
  Item(line, count, "Cmin=", p.cursorLeft2, 7, "V");
  Item(line, count, "Cmax=", p.cursorRight2, 7, "V");
  Flag(line, count, p.autoRanging, "Range");
  // Only a baseline value of exactly 1 writes "BCursors"; 0 and all other values write nothing.
  Flag(line, count, p.baseline == 1, "BCursors");
  Flag(line, count, p.endCycle, "EndCycle");
  // Dur= appears only in file form, never in the shorter list text.
  if (fileForm) Item(line, count, "Dur=", p.totDuration, 7, "s");
}

// Every numeric item is always written; only the four switches at the end can be absent.
void DecodeEIS(EISParams& p, StrOut line) {
  int32_t count = 0;
  Item(line, count, "StartFreq=", p.startFreq, 8, "Hz");
  Item(line, count, "EndFreq=", p.endFreq, 8, "Hz");
  Item(line, count, "Sine=", p.sineAmpl, 8, "V");
  IntItem(line, count, "FreqPerDec=", p.freqPerDec);
  IntItem(line, count, "Cycles=", p.cycleCount);
  IntItem(line, count, "Skip=", p.skipCycles);
  Flag(line, count, p.useTheoStim != 0, "TheoStim");
  Flag(line, count, p.autoRanging, "Range");
  Flag(line, count, p.calibTable, "Table");
  Flag(line, count, p.calibration, "Calib");
}

void DecodeThalesEIS(ThalesEISParams& p, StrOut line) {
  int32_t count = 0;
  // "Set" is written for eventMode 0 and nothing for any other mode.
  Flag(line, count, p.eventMode == 0, "Set");
  Item(line, count, "FMin=", p.fMin, 8, "Hz");
  Item(line, count, "FMax=", p.fMax, 8, "Hz");
  Item(line, count, "FStart=", p.fStart, 8, "Hz");
  Item(line, count, "Ampl=", p.ampl, 8, "V");
  IntItem(line, count, "Steps=", p.steps);
  IntItem(line, count, "Nwl=", p.nwl);
  IntItem(line, count, "Nws=", p.nws);
  // Only dir 1 writes a direction; dir 0 writes nothing, so the absence of "Dir=Down" means the
  // other direction.
  Flag(line, count, p.dir == 1, "Dir=Down");
}

void DecodeThales(ThalesParams& p, StrOut line) {
  int32_t count = 0;
  Flag(line, count, p.connect, "Connect");
  Flag(line, count, p.disconnect, "DisConn");
  // The last byte is forced to 0 in the event itself before reading, so at most 127 characters of
  // the command are ever written.
  p.command[sizeof p.command - 1] = 0;
  if (p.command[0] != 0) {
    Concat_Strings(line, ": ");
    AppendQuoted(line, p.command);
  } else {
    Concat_Strings(line, ": NO_COMMAND");
  }
}

// Builds its own list instead of using the counter: each written item ends in ", ", and the
// shutter word, if any, follows that separator directly.
void DecodePhotometry(PhotometryParams& p, StrOut line) {
  Concat_Strings(line, ":");
  // " SetRest, " carries its own leading space and separator, unlike the items below.
  if (On_ProtBase(p.setRest)) Concat_Strings(line, " SetRest, ");
  if (On_ProtBase(p.restGiven)) {
    Concat_Strings(line, " Rest= ");
    DecodeToEngineering_4(p.restWavelength, line, 8, "");
    Concat_Strings(line, ", ");
  }
  if (On_ProtBase(p.wavelengthGiven)) {
    Concat_Strings(line, "Wavel= ");
    DecodeToEngineering_4(p.wavelength, line, 8, "");
    Concat_Strings(line, ", ");
  }
  if (On_ProtBase(p.speedGiven)) {
    Concat_Strings(line, "Speed= ");
    AppendInt(line, p.speed);
    Concat_Strings(line, ", ");
  }
  // Close is tested first, so with both shutter flags set only "Close" is written.
  if (On_ProtBase(p.closeShutter)) {
    Concat_Strings(line, "Close");
  } else if (On_ProtBase(p.openShutter)) {
    Concat_Strings(line, "Open");
  } else {
    // With no shutter word to end the line, StripComma_5 is handed the line so the separator left
    // by the last item can be removed.
    StripComma_5(line);
  }
}

// Writes exposure and binning if given, then the action number; format, frame rate and file depend
// on the action, e.g. action 6 writes "Action= 6", "FPS=" if given and the quoted file.
void DecodeVistrel(VistrelParams& p, StrOut line) {
  Concat_Strings(line, ":");
  if (On_ProtBase(p.exposureGiven)) {
    Concat_Strings(line, " Exposure= ");
    DecodeToEngineering_4(p.exposure, line, 8, "");
    Concat_Strings(line, ", ");
  }
  if (On_ProtBase(p.binningGiven)) {
    Concat_Strings(line, " Bin= ");
    AppendInt(line, p.binning);
    Concat_Strings(line, ", ");
  }
  // Action 0 ends the line here, after the ", " of the last item given.
  if (p.action == 0) return;
  Concat_Strings(line, " Action= ");
  AppendInt(line, p.action);
  Concat_Strings(line, ", ");
  // Actions 1 and 4 are the ones that store images; only they get a file format.
  const bool stores = p.action == 1 || p.action == 4;
  if (stores && On_ProtBase(p.fileFormatGiven)) {
    Concat_Strings(line, " Format= ");
    AppendInt(line, p.fileFormat);
    Concat_Strings(line, ", ");
  }
  if (p.action == 6 && On_ProtBase(p.frameRateGiven)) {
    Concat_Strings(line, " FPS= ");
    DecodeToEngineering_4(p.frameRate, line, 8, "");
    Concat_Strings(line, ", ");
  }
  if (stores || p.action == 6) {
    // The name is cut to 79 characters in the event itself before it is quoted.
    p.imageFile[sizeof p.imageFile - 1] = 0;
    Concat_Strings(line, "File=");
    AppendQuoted(line, p.imageFile);
  }
}

// Separates its items with the before flag, so a comma goes only between two written items and
// never after the colon.
void DecodeSolutions(SolutionsParams& p, StrOut line) {
  Concat_Strings(line, ":");
  bool before = false;
  if (On_ProtBase(p.internalGiven)) {
    Concat_Strings(line, " Int=");
    AppendInt(line, p.internalSolution);
    before = true;
  }
  if (On_ProtBase(p.externalGiven)) {
    if (before) Concat_Strings(line, ",");
    Concat_Strings(line, " Ext=");
    AppendInt(line, p.externalSolution);
    before = true;
  }
  if (On_ProtBase(p.markerGiven)) {
    if (before) Concat_Strings(line, ",");
    p.markerText[sizeof p.markerText - 1] = 0;
    Concat_Strings(line, " Set=");
    AppendQuoted(line, p.markerText);
    before = true;
  }
  // The amplifier is shown only when the setup's ShowSol is 2 and the amplifier has two channels;
  // the stored 0-based number is written plus one, so 0 reads "Ampl=1".
  if (Settings_Setup.ShowSol == 2 && State_StimBase.DualChannelAmplifier) {
    if (before) Concat_Strings(line, ",");
    Concat_Strings(line, " Ampl=");
    AppendInt(line, p.amplifier + 1);
  }
}

void DecodeSolChanger(SolChangerParams& p, StrOut line) {
  Concat_Strings(line, ": Solution=");
  // Solution 0 reads "off"; any other value is written as its number.
  if (p.solution == 0) {
    Concat_Strings(line, "off");
  } else {
    AppendInt(line, p.solution);
  }
  if (On_ProtBase(p.markerGiven)) {
    p.markerText[sizeof p.markerText - 1] = 0;
    Concat_Strings(line, ", Marker=");
    AppendQuoted(line, p.markerText);
  }
}

// Writes "rel" only when at least one axis is set, then each set axis in metres, the scan mode's
// name and "back"; the scan mode can change the event's back flag.
void DecodeTipmira(TipmiraParams& p, StrOut line) {
  int32_t count = 0;
  const bool any = On_ProtBase(p.setXx) || On_ProtBase(p.setYy) || On_ProtBase(p.setZz) || On_ProtBase(p.setFf) ||
                  On_ProtBase(p.setZ);
  Flag(line, count, On_ProtBase(p.relative) && any, "rel");
  // The axes keep a fixed order xx, yy, zz, ff, z, so the written order never depends on which
  // axes are set.
  const struct {
    bool set;
    double value;
    const char* keyword;
  } axes[5] = {{On_ProtBase(p.setXx), p.xx, "xx="}, {On_ProtBase(p.setYy), p.yy, "yy="}, {On_ProtBase(p.setZz), p.zz, "zz="},
               {On_ProtBase(p.setFf), p.ff, "ff="}, {On_ProtBase(p.setZ), p.z, "z="}};
  for (const auto& a : axes) {
    if (a.set) Item(line, count, a.keyword, a.value, 8, "m");
  }
  // Mode 0 writes no name; modes above 15 are outside the name table and write none either.
  if (p.scanMode >= 1 && p.scanMode <= 15) {
    Flag(line, count, true, TipmiraScanNames_ProtDecode[p.scanMode]);
  }
  // The stored flag is overwritten here, not only the text: mode 11 with back 0 stores back 1 and
  // writes "back"; mode 0 always clears it.
  if (p.scanMode >= 10 && p.scanMode <= 13) p.back = true;
  if (p.scanMode == 0) p.back = false;
  Flag(line, count, p.back, "back");
}

}  // namespace

// Indexed by TipmiraParams::scanMode; entry 0 is never written because mode 0 is skipped.
const char* const TipmiraScanNames_ProtDecode[16] = {
    "",         "TipDown",         "PullUp",     "2D-Scan",          "Depth-Scan",
    "3D-Scan",  "Matrix",          "Template",   "Const-Dist-3D",    "Const-Dist-Matrix",
    "SF-Spectra", "Fast3D-Scan",   "Fast-Matrix", "Fast-ConstDist-3D", "Fast-ConstDist-Matrix",
    "ZTracking-3D"};

// Picks the decoder by event kind and writes into line; any other kind writes nothing and returns
// false, every kind listed here returns true.
bool DecodeMethodParams_ProtDecode(ProtocolEvent* event, StrOut line, bool fileForm) {
  switch (event->kind) {
    case SqrVoltamm_EventKind:
      DecodeSqrVoltamm(Params_ProtBase<SqrVoltammParams>(event), line);
      break;
    case OCP_EventKind: {
      OCPParams& p = Params_ProtBase<OCPParams>(event);
      int32_t count = 0;
      Item(line, count, "Duration=", p.duration, 8, "s");
      // ", SetOCP" is concatenated directly after Duration rather than passed through the counter.
      if (On_ProtBase(p.setOCP)) Concat_Strings(line, ", SetOCP");
      break;
    }
    case CV_EventKind:
      DecodeCV(Params_ProtBase<CVParams>(event), line, fileForm);
      break;
    case EIS_EventKind:
      DecodeEIS(Params_ProtBase<EISParams>(event), line);
      break;
    case ThalesEIS_EventKind:
      DecodeThalesEIS(Params_ProtBase<ThalesEISParams>(event), line);
      break;
    case Thales_EventKind:
      DecodeThales(Params_ProtBase<ThalesParams>(event), line);
      break;
    case Photometry_EventKind:
      DecodePhotometry(Params_ProtBase<PhotometryParams>(event), line);
      break;
    case Vistrel_EventKind:
      DecodeVistrel(Params_ProtBase<VistrelParams>(event), line);
      break;
    case Solutions_EventKind:
      DecodeSolutions(Params_ProtBase<SolutionsParams>(event), line);
      break;
    case SolChanger_EventKind:
      DecodeSolChanger(Params_ProtBase<SolChangerParams>(event), line);
      break;
    case Tipmira_EventKind:
      DecodeTipmira(Params_ProtBase<TipmiraParams>(event), line);
      break;
    default:
      return false;
  }
  return true;
}
