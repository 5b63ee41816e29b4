// Reading the parameter texts of the electrochemical method kinds, the
// light source, camera, solution and solution-changer kinds and the
// microscope scan. Keywords are tested once each, in a fixed order, at the
// present position only; a field whose number cannot be read keeps its
// value unless the kind names a fallback.
#include "core/EncodeNext.h"
#include "core/EncodeUt.h"
#include "core/Strings.h"
#include "protocols/ProtDecode.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtEncode.h"
#include "protocols/ProtMethodParams.h"

namespace {

// An engineering number at pos. The fields of a line are separated by
// commas, so a comma right behind the digits is a decimal comma only when
// a digit follows it ("340,5"); in "340, Open" the number ends before it
// (read as a decimal comma, the number ended on the next word, which the
// step to the next item then skipped).
bool EngineeringAt(StrIn line, int32_t& pos, double& value) {
  const int32_t n = Length_Strings(line);
  int32_t i = pos < 0 ? 0 : pos;
  while (i < n && (line.s[i] == ' ' || line.s[i] == '+' || line.s[i] == '-')) ++i;
  while (i < n && line.s[i] >= '0' && line.s[i] <= '9') ++i;
  // The scan looks only at spaces, signs and integer digits and does not move pos. "340, Open"
  // stops at a comma followed by a space, so commas are turned off; "1.5, Open" stops at the
  // point, so the comma setting is left alone.
  const bool separator = i < n && line.s[i] == ',' && !(i + 1 < n && line.s[i + 1] >= '0' && line.s[i + 1] <= '9');
  // AllowComma_EncodeUt returns the setting it replaces, which is put back after the read so the
  // caller's setting is unchanged.
  const bool previous = separator ? AllowComma_EncodeUt(false) : true;
  const bool ok = Engineering_EncodeNext(line, pos, value);
  if (separator) AllowComma_EncodeUt(previous);
  return ok;
}

// Unlike the reader of the general kinds, this one never rewrites item names.
struct Reader {
  ProtocolRecord* protocol;
  ProtocolEvent* event;
  int32_t& pos;
  StrIn line;  // numbers and texts
  StrIn cap;   // keywords
  int32_t lineNumber;

  bool Match(const char* keyword) { return DoesMatch_ProtEncode(pos, StrIn::C(keyword), cap); }
  // A keyword that stands for itself; the position moves to the next item.
  bool Word(const char* keyword) {
    if (!Match(keyword)) return false;
    Skip_7(pos, line);
    return true;
  }
  // An engineering number, the next item behind it when read.
  bool Real(double& x) {
    double v = 0.0;
    if (!EngineeringAt(line, pos, v)) return false;
    x = v;
    Skip_7(pos, line);
    return true;
  }
  // The keyword is consumed even when no number follows it; the field then keeps its value.
  bool RealAfter(const char* keyword, double& x) { return Match(keyword) && Real(x); }
  bool Int(int32_t& n) {
    int32_t v = 0;
    // There is no range test here; callers check the value themselves.
    if (!Int32_EncodeNext(line, pos, v)) return false;
    n = v;
    Skip_7(pos, line);
    return true;
  }
  bool IntAfter(const char* keyword, int32_t& n) { return Match(keyword) && Int(n); }
  // A number read into a field whatever the reading gives: 0 when no digit
  // was read. TRUE when one was.
  bool DirectReal(double& x) {
    double v = 0.0;
    const bool ok = EngineeringAt(line, pos, v);
    x = ok ? v : 0.0;
    Skip_7(pos, line);
    return ok;
  }
  bool DirectInt(int32_t& n) {
    int32_t v = 0;
    const bool ok = Int32_EncodeNext(line, pos, v);
    n = ok ? v : 0;
    Skip_7(pos, line);
    return ok;
  }
  // A text into dst; empty when it cannot be read.
  bool Text(char* dst, int32_t capacity, bool toEnd) {
    char work[256] = "";
    // The text is limited to capacity-1 characters and never more than 255, so dst receives at
    // most capacity-1.
    StrOut w(work, capacity - 1 < 255 ? capacity - 1 : 255);
    if (!GetString_ProtEncode(protocol, event, pos, w, line, lineNumber, toEnd)) {
      dst[0] = 0;
      return false;
    }
    work[capacity - 1] = 0;
    Assign_Strings(StrOut(dst, capacity - 1), work);
    return true;
  }
};

void EncodeSqrVoltamm(Reader& r, SqrVoltammParams& p) {
  // Each item is optional; one that is missing or unreadable leaves its field as it was.
  r.RealAfter("RATE=", p.scanRate);
  r.RealAfter("FROM=", p.startPot);
  r.RealAfter("TO=", p.endPot);
  if (r.Word("KEEP")) p.keep = true;
  r.RealAfter("AMPL=", p.pulseAmpl);
  r.RealAfter("TAU=", p.tau);
  double percent = 0.0;
  // LEFT and RIGHT are written in percent and stored as fractions: LEFT=25 gives 0.25.
  if (r.RealAfter("LEFT=", percent)) p.sampleLeft = percent / 100.0;
  if (r.RealAfter("RIGHT=", percent)) p.sampleRight = percent / 100.0;
  if (r.Word("I-MON")) p.createImon = true;
  if (r.Word("E-MON")) p.createEmon = true;
  if (r.Word("I-SUB")) p.createSeventh = true;
  if (r.Word("I-FORW")) p.createIforw = true;
  if (r.Word("I-REV")) p.createIreverse = true;
  // The keyword is consumed if present, but the flag is set either way; E-MEAN below works the
  // same.
  r.Word("I-DIFF");
  p.createIdiff = true;  // the difference trace is always kept
  r.Word("E-MEAN");
  p.createEmean = true;
  if (r.Word("REL")) p.relToEinit = true;
  if (r.Word("ALT")) p.alternate = true;
  int32_t cycles = 0;
  // Without a readable cycle count, cycles becomes 1.
  p.cycles = r.IntAfter("CYCLES=", cycles) ? cycles : 1;
  // analysisKind is NOPEAK 0, AUTOPEAK 1, one peak range 2 and two ranges 3. Example: "PEAK1=0.1
  // TO 0.3" gives cursors 0.1 and 0.3 and kind 2; an incomplete range leaves the cursors alone and
  // the kind 0.
  if (r.Word("NOPEAK")) {
    p.analysisKind = 0;
  } else if (r.Word("AUTOPEAK")) {
    p.analysisKind = 1;
  } else {
    p.analysisKind = 0;
    double from = 0.0, to = 0.0;
    if (r.RealAfter("PEAK1=", from) && r.Match("TO") && r.Real(to)) {
      p.cursorLeft1 = from;
      p.cursorRight1 = to;
      p.analysisKind = 2;
      if (r.RealAfter("PEAK2=", from) && r.Match("TO") && r.Real(to)) {
        p.cursorLeft2 = from;
        p.cursorRight2 = to;
        p.analysisKind = 3;
      }
    }
  }
}

void EncodeCV(Reader& r, CVParams& p) {
  // USEEINIT replaces the start potential: START= and KEEP are not read, and keep is cleared.
  if (r.Word("USEEINIT")) {
    p.useEInit = true;
    p.keep = false;
  } else {
    p.useEInit = false;
    r.RealAfter("START=", p.startPot);
    if (r.Word("KEEP")) p.keep = true;
  }
  r.RealAfter("REV1=", p.revPot1);
  r.RealAfter("REV2=", p.revPot2);
  r.RealAfter("RATE=", p.scanRate);
  int32_t cycles = 0;
  // The increments are read only behind a cycle count; without one, cycles is 1 and all three
  // increments are 0.
  if (r.IntAfter("CYCLES=", cycles)) {
    p.cycles = cycles;
    r.RealAfter("REVINC1=", p.revPotIncr1);
    r.RealAfter("REVINC2=", p.revPotIncr2);
    r.RealAfter("RATEINC=", p.scanIncr);
  } else {
    p.cycles = 1;
    p.revPotIncr1 = p.revPotIncr2 = p.scanIncr = 0.0;
  }
  r.RealAfter("AMIN=", p.cursorLeft1);
  r.RealAfter("AMAX=", p.cursorRight1);
  r.RealAfter("CMIN=", p.cursorLeft2);
  r.RealAfter("CMAX=", p.cursorRight2);
  // These flags are assigned on every line, so a missing keyword clears them. BCURSORS and
  // BASELINE_CURSORS are two spellings of the same setting.
  p.autoRanging = r.Word("RANGE");
  p.baseline = r.Word("BCURSORS") || r.Word("BASELINE_CURSORS") ? 1 : 0;
  p.endCycle = r.Word("ENDCYCLE");
  r.RealAfter("DUR=", p.totDuration);
}

void EncodeEIS(Reader& r, EISParams& p) {
  r.RealAfter("STARTFREQ=", p.startFreq);
  r.RealAfter("ENDFREQ=", p.endFreq);
  r.RealAfter("SINE=", p.sineAmpl);
  r.IntAfter("FREQPERDEC=", p.freqPerDec);
  r.IntAfter("CYCLES=", p.cycleCount);
  r.IntAfter("SKIP=", p.skipCycles);
  // The four switches are written on every line, so absent means 0 or FALSE.
  p.useTheoStim = r.Word("THEOSTIM") ? 1 : 0;
  p.autoRanging = r.Word("RANGE");
  p.calibTable = r.Word("TABLE");
  p.calibration = r.Word("CALIB");
}

void EncodeThalesEIS(Reader& r, ThalesEISParams& p) {
  // SET gives event mode 0 and anything else 1; DIR=DOWN below works the same way.
  p.eventMode = r.Word("SET") ? 0 : 1;
  r.RealAfter("FMIN=", p.fMin);
  r.RealAfter("FMAX=", p.fMax);
  r.RealAfter("FSTART=", p.fStart);
  r.RealAfter("AMPL=", p.ampl);
  r.IntAfter("STEPS=", p.steps);
  r.IntAfter("NWL=", p.nwl);
  r.IntAfter("NWS=", p.nws);
  p.dir = r.Word("DIR=DOWN") ? 1 : 0;
}

void EncodeThales(Reader& r, ThalesParams& p) {
  p.connect = r.Word("CONNECT");
  p.disconnect = r.Word("DISCONN");
  // NO_COMMAND empties the command and no text is read; otherwise the command text is read.
  if (r.Match("NO_COMMAND")) {
    p.command[0] = 0;
  } else {
    r.Text(p.command, int32_t(sizeof p.command), false);
  }
}

void EncodePhotometry(Reader& r, PhotometryParams& p) {
  if (r.Word("SETREST")) p.setRest = true;
  // The given flags follow the reads. DirectReal writes 0 into the field when no number is there,
  // so "REST=x" gives 0 with restGiven FALSE.
  if (r.Match("REST=")) p.restGiven = r.DirectReal(p.restWavelength);
  if (r.Match("WAVEL=")) p.wavelengthGiven = r.DirectReal(p.wavelength);
  if (r.Match("SPEED=")) p.speedGiven = r.DirectInt(p.speed);
  // Only one of CLOSE and OPEN is read, CLOSE first, and the shutter flags are only set, never
  // cleared.
  if (r.Match("CLOSE")) {
    p.closeShutter = true;
  } else if (r.Match("OPEN")) {
    p.openShutter = true;
  }
}

void EncodeVistrel(Reader& r, VistrelParams& p) {
  int32_t n = 0;
  if (r.Match("EXPOSURE=")) {
    // exposureGiven is set even when no number follows; exposure is then 0.
    p.exposureGiven = true;
    r.DirectReal(p.exposure);
  }
  if (r.Match("BIN=")) {
    p.binningGiven = true;
    // When no integer is read, the item is stepped over and binning keeps its value.
    if (r.Int(n)) p.binning = uint8_t(n);
    else Skip_7(r.pos, r.line);
  }
  if (r.Match("ACTION=")) {
    if (r.Int(n)) p.action = uint8_t(n);
    else Skip_7(r.pos, r.line);
  }
  // The action tested here may come from an earlier line when ACTION= is absent. FPS= is read only
  // for action 6, FORMAT= only for 1 or 4, and FILE= for all three.
  if (p.action == 6 && r.Match("FPS=")) {
    p.frameRateGiven = true;
    r.DirectReal(p.frameRate);
  } else if ((p.action == 1 || p.action == 4) && r.Match("FORMAT=")) {
    p.fileFormatGiven = true;
    if (r.Int(n)) p.fileFormat = uint8_t(n);
    else Skip_7(r.pos, r.line);
  }
  if ((p.action == 1 || p.action == 4 || p.action == 6) && r.Match("FILE=")) {
    r.Text(p.imageFile, int32_t(sizeof p.imageFile), true);
  }
}

void EncodeSolutions(Reader& r, SolutionsParams& p) {
  // A solution counts as given only when both its keyword and a number are read; a keyword without
  // a number writes 0 with the flag FALSE.
  p.internalGiven = r.Match("INT=") && r.DirectInt(p.internalSolution);
  p.externalGiven = r.Match("EXT=") && r.DirectInt(p.externalSolution);
  p.markerGiven = r.Match("SET=");
  if (p.markerGiven) r.Text(p.markerText, int32_t(sizeof p.markerText), false);
  int32_t n = 0;
  // Amplifiers 1 to 8 are stored one lower; other numbers leave the field unchanged.
  if (r.IntAfter("AMPL=", n) && n >= 1 && n <= 8) p.amplifier = uint8_t(n - 1);
}

void EncodeSolChanger(Reader& r, SolChangerParams& p) {
  int32_t n = 0;
  // SOLUTION=OFF starts with SOLUTION=, so it is tested first and gives solution 0; a number is
  // stored as written.
  if (r.Word("SOLUTION=OFF")) {
    p.solution = 0;
  } else if (r.Match("SOLUTION=")) {
    if (r.Int(n)) p.solution = uint8_t(n);
    else Skip_7(r.pos, r.line);
  }
  p.markerGiven = r.Match("MARKER=");
  if (p.markerGiven) r.Text(p.markerText, int32_t(sizeof p.markerText), false);
}

void EncodeTipmira(Reader& r, TipmiraParams& p) {
  if (r.Word("REL")) p.relative = true;
  // The table binds each keyword to its value and its set flag, so one loop reads all five axes in
  // this order; the set flags are only ever set.
  const struct {
    const char* keyword;
    double& value;
    uint8_t& set;
  } axes[5] = {{"XX=", p.xx, p.setXx}, {"YY=", p.yy, p.setYy}, {"ZZ=", p.zz, p.setZz},
               {"FF=", p.ff, p.setFf},  {"Z=", p.z, p.setZ}};
  for (const auto& a : axes) {
    if (r.RealAfter(a.keyword, a.value)) a.set = true;
  }
  // Scan names are capitalized from TipmiraScanNames_ProtDecode so that they match the capital
  // copy; the first of modes 1 to 15 that matches wins.
  for (uint8_t mode = 1; mode <= 15; ++mode) {
    char keyword[32] = "";
    Capitalize_Strings(StrIn::C(TipmiraScanNames_ProtDecode[mode]), StrOut(keyword));
    if (r.Match(keyword)) {
      p.scanMode = mode;
      Skip_7(r.pos, r.line);
      break;
    }
  }
  // Scan modes 10 to 13 always set back; for the others the BACK keyword sets it. The mode may
  // come from an earlier line when no name matched.
  if (p.scanMode >= 10 && p.scanMode <= 13) {
    p.back = true;
  } else if (r.Match("BACK")) {
    p.back = true;
  }
}

}  // namespace

bool EncodeMethodParams_ProtEncode(ProtocolRecord* protocol, ProtocolEvent* event, int32_t& pos,
                                   StrIn line, StrIn capitalLine, int32_t lineNumber) {
  Reader r{protocol, event, pos, line, capitalLine, lineNumber};
  switch (event->kind) {
    case SqrVoltamm_EventKind:
      EncodeSqrVoltamm(r, Params_ProtBase<SqrVoltammParams>(event));
      break;
    case OCP_EventKind: {
      OCPParams& p = Params_ProtBase<OCPParams>(event);
      // SETOCP is tested only behind a duration that was read.
      if (r.RealAfter("DURATION=", p.duration) && r.Match("SETOCP")) p.setOCP = true;
      break;
    }
    case CV_EventKind:
      EncodeCV(r, Params_ProtBase<CVParams>(event));
      break;
    case EIS_EventKind:
      EncodeEIS(r, Params_ProtBase<EISParams>(event));
      break;
    case ThalesEIS_EventKind:
      EncodeThalesEIS(r, Params_ProtBase<ThalesEISParams>(event));
      break;
    case Thales_EventKind:
      EncodeThales(r, Params_ProtBase<ThalesParams>(event));
      break;
    case Photometry_EventKind:
      EncodePhotometry(r, Params_ProtBase<PhotometryParams>(event));
      break;
    case Vistrel_EventKind:
      EncodeVistrel(r, Params_ProtBase<VistrelParams>(event));
      break;
    case Solutions_EventKind:
      EncodeSolutions(r, Params_ProtBase<SolutionsParams>(event));
      break;
    case SolChanger_EventKind:
      EncodeSolChanger(r, Params_ProtBase<SolChangerParams>(event));
      break;
    case Tipmira_EventKind:
      EncodeTipmira(r, Params_ProtBase<TipmiraParams>(event));
      break;
    default:
      // Kinds not read here give FALSE.
      return false;
  }
  return true;
}
