// The text listing of a sequence (ShowStimulation_PgfPool).
#include "core/BufferText.h"
#include "core/Decode.h"
#include "core/Tree.h"
#include "datafile/StimHooks.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/ScrapUtil.h"
#include "window/TermIO.h"

// When set, listing lines go to this buffer; otherwise they go to the terminal.
BufferHandle PasteBuffer_PgfPool = nullptr;

namespace {

// Each listing line has room for 255 characters and its terminator.
constexpr int32_t kLine = 256;
using Line = char[kLine];

void WriteToOutput(StrIn text) {
  if (PasteBuffer_PgfPool) Append_BufferText(PasteBuffer_PgfPool, text);
  else WriteLine_TermIO(text);
}

void Add(Line line, StrIn text) { Concat_Strings(StrOut(line, kLine - 1), text); }
void Int(Line line, int32_t value, int32_t width = 0) { Integer_Decode(value, StrOut(line, kLine - 1), width); }
void Eng(Line line, double value) { Engineering_Decode(value, StrOut(line, kLine - 1), 7); }
void Fix(Line line, double value, int32_t width, int32_t decimals) {
  Fixed_Decode(value, StrOut(line, kLine - 1), width, decimals);
}
// " TRUE" has a leading space so that both words take five characters.
void Bool(bool value, Line line) { Add(line, value ? " TRUE" : "FALSE"); }
// A fixed-size text field (unit, instruction) that need not end in NUL.
void AddField(Line line, const char* field, int32_t size) { Add(line, StrIn(field, size - 1)); }

// Kind 1 gives, for example, "AD-3" or "DA-3", and kind 3 gives "dig-" with the bit number 0 to
// 15. Kind 4 lists an input under its computed trace name. Kind 0 and any unknown kind give "off".
// For the AD side the caller passes the channel number as the bit.
void AppendAdcDac(const StimChannel* channel, uint8_t kind, int32_t number, int32_t bit, bool isInput, Line line) {
  switch (kind) {
    case 1:
      Add(line, isInput ? "AD-" : "DA-");
      Int(line, number);
      break;
    case 2:
      Add(line, "digital");
      break;
    case 3:
      if (bit >= 0 && bit <= 15) {
        Add(line, "dig-");
        Int(line, bit);
      } else {
        Add(line, "illegal");
      }
      break;
    case 4:
      if (isInput) {
        char name[64] = "";
        ComputedTraceName_PgfHooks(channel, StrOut(name, 63));
        Add(line, name);
      } else {
        Add(line, "Virtual");
      }
      break;
    default:
      Add(line, "off");
      break;
  }
}

void AppendIncrementMode(uint8_t mode, Line line) {
  static const char* const kWords[] = {"increment, ", "decrement, ", "inc.interl,", "dec.interl,", "alternate, "};
  const bool log = (mode >= 5 && mode <= 9) || mode == 11;
  if (log) Add(line, "log-");
  if (mode <= 9) Add(line, StrIn::C(kWords[mode % 5]));
  else if (mode <= 11) Add(line, "toggle,    ");
  else Add(line, "???,       ");
  if (!log) Add(line, "    ");
}

// The theoretical amplitude of a lock-in or chirp stimulus with its unit.
void AppendAmplitude(const StimChannel* channel, double amplitude, Line line) {
  if (channel->AmplMode == 2) {
    // For current-clamp output in program kinds 0 and 1, the stored value is multiplied by 1e-9
    // before it is printed with "A"; all other modes print the value as volts.
    if (ProgramKind_StimBase <= 1) amplitude *= 1e-9;
    Eng(line, amplitude);
    Add(line, "A");
  } else {
    Eng(line, amplitude);
    Add(line, "V");
  }
}

void ShowStimSegment(StimChannel* channel, StimSegment* segment) {
  Line line = "";
  Int(line, GetEntry_Tree(segment));
  Add(line, ": ");
  static const char* const kClasses[] = {"Constant,   ", "Ramp,       ", "Continuous, ",
                                         "Sinewave,   ", "Squarewave, ", "Chirpwave,  "};
  Add(line, StrIn::C(segment->SegmentClass <= 5 ? kClasses[segment->SegmentClass] : "???,        "));
  if (channel->DacMode == 0) {
    Add(line, "off,                       ");
  } else if (channel->DacMode <= 3) {
    // A voltage source of 0 means the segment's own values are shown, 1 means holding, and any
    // higher value is listed as a parameter index.
    if (segment->VoltageSource == 0) {
      Eng(line, segment->Voltage);
      AddField(line, channel->DacUnit, 8);
      Add(line, ", ");
      Fix(line, segment->DeltaVFactor, 5, 2);
      Add(line, ", ");
      Eng(line, segment->DeltaVIncrement);
      AddField(line, channel->DacUnit, 8);
      Add(line, ", ");
    } else if (segment->VoltageSource == 1) {
      Add(line, "holding,                   ");
    } else {
      Add(line, "parameter[");
      Int(line, segment->VoltageSource, 2);
      Add(line, "],             ");
    }
  } else {
    Add(line, "???,                       ");
  }
  if (segment->DurationSource == 0) {
    Eng(line, segment->Duration);
    Add(line, "s, ");
    Fix(line, segment->DeltaTFactor, 5, 2);
    Add(line, ",  ");
    Eng(line, segment->DeltaTIncrement);
    Add(line, "s, ");
  } else if (segment->DurationSource == 1) {
    Add(line, "???,                       ");
  } else {
    Add(line, "parameter[");
    Int(line, segment->DurationSource, 2);
    Add(line, "],             ");
  }
  AppendIncrementMode(segment->VoltageIncMode, line);
  AppendIncrementMode(segment->DurationIncMode, line);
  // Only StoreKind 1, the default store kind, is left unmarked.
  if (segment->StoreKind != 1) Add(line, ", not stored");
  WriteToOutput(line);
}

void ShowChannel(Stimulation* sequence, StimChannel* channel) {
  Line line = "CHANNEL: ";
  Int(line, GetEntry_Tree(channel));
  Add(line, StrIn::C(channel->OwnTime ? ",  own segment time." : ",  channel 1 time."));
  WriteToOutput(line);

  Line ad = "AD-Channel [";
  AddField(ad, channel->AdcUnit, 8);
  Add(ad, "]: ");
  AppendAdcDac(channel, channel->AdcMode, channel->AdcChannel, channel->AdcChannel, true, ad);
  Add(ad, ",  Comp.Factor: ");
  Int(ad, channel->CompFactor);
  Add(ad, ",  Comp.Mode: ");
  // The compensation mode is printed as a 16-bit set; bit 2 (value 4) also adds "Comp.Filter ON".
  Set16_Decode(channel->CompMode, StrOut(ad, kLine - 1), 8, 8);
  if (channel->CompSkip > 0) {
    Add(ad, ",  Comp.Skip: ");
    Int(ad, channel->CompSkip);
  }
  if (channel->CompOffset != 0) {
    Add(ad, ",  offset: ");
    Int(ad, channel->CompOffset);
  }
  if (channel->CompMode & 4) Add(ad, ",  Comp.Filter ON");
  WriteToOutput(ad);

  Line link = "Link Channel: ";
  Int(link, channel->LinkChannel);
  Add(link, ",  Rel.Segments - X: ");
  Int(link, channel->RelXSegment);
  Add(link, ",  Y: ");
  Int(link, channel->RelYSegment);
  Add(link, ",  Write: ");
  Bool(channel->StoreAdc, link);
  Add(link, ",  Holding: ");
  Eng(link, channel->Holding);
  Add(link, "V");
  WriteToOutput(link);

  // The leak block is listed only when the setup asks for it. Without leak pulses only the store
  // mode is shown, and store mode 0 adds no text.
  if (Settings_Setup.ShowPgfLeaks) {
    WriteToOutput("LEAK SUBTRACTION:");
    Line leak = "";
    if (channel->LeakOn) {
      Line first = "No of Leaks: ";
      Int(first, sequence->NumberOfLeaks, 3);
      Add(first, ",  Size: ");
      Fix(first, channel->LeakSize, 7, 2);
      Add(first, ",  Holding: ");
      if (channel->LeakHoldMode == 0) {
        Add(first, "V-hold,  ");
      } else if (channel->LeakHoldMode == 1) {
        Add(first, "V-hold + ");
        Eng(first, channel->LeakHold);
        Add(first, "V,  ");
      } else {
        Eng(first, channel->LeakHold);
        Add(first, "V,  ");
      }
      Add(first, "Delay: ");
      Eng(first, sequence->LeakDelay);
      Add(first, "s");
      WriteToOutput(first);
      Add(leak, "LeakAlternate: ");
      Bool(channel->LeakAlternate, leak);
      Add(leak, ",  AltLeakAverage: ");
      Bool(channel->AltLeakAverage, leak);
    } else {
      Add(leak, "no leak pulses");
    }
    static const char* const kStore[] = {"", ", store average", ", store all", ", not stored"};
    Add(leak, StrIn::C(channel->LeakStore <= 3 ? kStore[channel->LeakStore] : ", store illegal"));
    WriteToOutput(leak);
  }

  Line da = "DA-Channel [";
  AddField(da, channel->DacUnit, 8);
  Add(da, "]: ");
  AppendAdcDac(channel, channel->DacMode, channel->DacChannel, channel->DigitalBit, false, da);
  const uint16_t flags = channel->StimFlags;
  // Bit 15 hides every other flag. Otherwise each set bit 0 to 7 adds its name, so 0x0009 gives ",
  // use StimScale, LockIn".
  if (flags & 0x8000) {
    Add(da, ", use reserved");
  } else {
    static const char* const kFlags[] = {", use StimScale", ", relative to Vmemb", ", file template", ", LockIn",
                                         ", Wavelength",    ", scaling",           ", Spectroscopy",   ", Imaging"};
    for (int32_t bit = 0; bit < 8; ++bit)
      if (flags & (1u << bit)) Add(da, StrIn::C(kFlags[bit]));
  }
  WriteToOutput(da);

  Line mode = "Amplifier mode: ";
  // Program kind 3 shows no mode word, kind 2 uses the electrochemistry names and kinds 0 and 1
  // the patch-clamp names. An amplifier mode above 2 is listed as "unknown".
  if (ProgramKind_StimBase != 3) {
    static const char* const kEchem[] = {"any", "Potentiostatic", "Galvanostatic", "unknown"};
    static const char* const kPatch[] = {"any", "VoltageClamp", "CurrentClamp", "unknown"};
    const int32_t m = channel->AmplMode <= 2 ? channel->AmplMode : 3;
    if (ProgramKind_StimBase == 2) Add(mode, StrIn::C(kEchem[m]));
    else if (ProgramKind_StimBase <= 1) Add(mode, StrIn::C(kPatch[m]));
  }
  Add(mode, ", Set last Seg. Ampl.: ");
  Bool(channel->HoldLastSeg, mode);
  WriteToOutput(mode);

  // The lock-in line follows flag bit 3 (the ", LockIn" name above), and the spectroscopy line bit
  // 6.
  if (flags & 0x0008) {
    Line lockIn = "LockIn: ";
    Eng(lockIn, LockInCycle_PgfHooks(channel));
    Add(lockIn, "s, Ampl.: ");
    AppendAmplitude(channel, LockInAmplitude_PgfHooks(channel), lockIn);
    Add(lockIn, ", V-rev.: ");
    Eng(lockIn, channel->VRev);
    Add(lockIn, "V, skip: ");
    Int(lockIn, channel->SineSkip);
    Add(lockIn, ", average: ");
    Int(lockIn, channel->SineAverage);
    if (channel->VChannel > 0) {
      Add(lockIn, ", V-channel: ");
      Int(lockIn, channel->VChannel);
    }
    WriteToOutput(lockIn);
  }
  if (flags & 0x0040) {
    Line chirp = "Spectroscopy: Ampl.: ";
    AppendAmplitude(channel, GetChirpAmplitude_StimHooks(channel), chirp);
    Add(chirp, ", Start.Freq: ");
    Eng(chirp, channel->ChirpStartFreq);
    Add(chirp, "Hz, End.Freq: ");
    Eng(chirp, channel->ChirpEndFreq);
    Add(chirp, "Hz, Min.Points: ");
    Eng(chirp, channel->ChirpMinPoints);
    WriteToOutput(chirp);
  }
  // An empty instruction is not listed; otherwise up to 127 characters of the 128-byte field are
  // shown.
  if (channel->BuildInstruction[0] != 0) {
    Line build = "Build instruction: \"";
    AddField(build, channel->BuildInstruction, 128);
    Add(build, "\".");
    WriteToOutput(build);
  }
  WriteToOutput("   SEGMENTS:   Voltage  VFact VIncr        Duration TFact TIncr       V-inc.mode     t-inc.mode");
  const int32_t n = Entries_Tree(channel);
  for (int32_t k = 1; k <= n; ++k) ShowStimSegment(channel, static_cast<StimSegment*>(Get_Tree(channel, k)));
}

}  // namespace

void ShowStimulation_PgfPool(Stimulation* sequence, bool toClipboard) {
  if (!sequence) return;
  // The global buffer is cleared first, so a terminal listing never writes into a buffer left by
  // an earlier clipboard listing.
  PasteBuffer_PgfPool = nullptr;
  if (toClipboard) {
    PasteBuffer_PgfPool = Create_Buffer("Edit.Paste", TextLines_Buffer);
    if (!PasteBuffer_PgfPool) {
      WriteAlertLine_TermIO("Could not create paste buffer.");
      return;
    }
  }
  Line line = "PGF-stimulus: ";
  AddField(line, sequence->EntryName, 32);
  Add(line, ",  Sequence: ");
  Int(line, GetEntry_Tree(sequence));
  if (sequence->FileName[0] != 0) {
    Add(line, " - ");
    AddField(line, sequence->FileName, 32);
  }
  WriteToOutput(line);
  WriteToOutput("TIMING:");

  Line timing = "NumberSweeps: ";
  Int(timing, sequence->NumberSweeps);
  Add(timing, ",  Averages: ");
  Int(timing, sequence->Averages);
  Add(timing, ",  SweepInterval: ");
  Eng(timing, sequence->SweepInterval);
  Add(timing, "s,  SampleInterval: ");
  Eng(timing, sequence->SampleInterval);
  Add(timing, "s");
  WriteToOutput(timing);

  Line wait = "Wait before 1. sweep: ";
  Bool(!sequence->NoStartWait, wait);
  if (sequence->DataStartSegment > 0) {
    Add(wait, ",  Data Start Segment: ");
    Int(wait, sequence->DataStartSegment, 3);
    Add(wait, ",  Delay: ");
    Eng(wait, sequence->DataStartTime);
    Add(wait, "s,  ");
  }
  if (sequence->UseScanRates) Add(wait, ", use scan rates");
  WriteToOutput(wait);

  if (sequence->ExtTrigger != 0) {
    Line trigger = "EXTERNAL TRIGGER MODE: ";
    static const char* const kModes[] = {"TrigSeries", "TrigSweeps, Main + Leaks", "TrigSweep, first only"};
    // Trigger modes 1 to 3 pick their text by mode minus one; higher values are "Trigger unknown".
    Add(trigger, StrIn::C(sequence->ExtTrigger <= 3 ? kModes[sequence->ExtTrigger - 1] : "Trigger unknown"));
    WriteToOutput(trigger);
  }
  if (sequence->HTTemplate != 0) {
    // Program kind 2 lists any non-zero template as auto current range. Kinds 0 and 1 name
    // template 1 or 2, and other kinds list nothing.
    if (ProgramKind_StimBase == 2) {
      WriteToOutput("Auto Current Range");
    } else if (ProgramKind_StimBase <= 1) {
      WriteToOutput(StrIn::C(sequence->HTTemplate == 1   ? "HT-Template for Sequential Sweeps"
                             : sequence->HTTemplate == 2 ? "HT-Template for Sequential Series"
                                                         : "HT-Template unknown"));
    }
  }
  const int32_t n = Entries_Tree(sequence);
  for (int32_t j = 1; j <= n; ++j) ShowChannel(sequence, static_cast<StimChannel*>(Get_Tree(sequence, j)));
  // The clipboard text ends with an empty line before the buffer is handed to the scrap.
  if (toClipboard) {
    WriteToOutput("");
    PutPasteBuffer_ScrapUtil();
  }
}
