// The program settings record: the configuration of the whole program,
// one instance (Settings_Setup) for the whole run, read directly by every
// part. Each field is named by its configuration-file key. The record
// begins with the header (in the order of SettingsHeader) and ends with
// the GLPParams block and the CRC; the order of the fields between them is
// free (the configuration file fixes its own order).
//
// Defaults and the procedures that set them: state/SetupProcs.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/PTypes.h"
#include "state/LockInSettings.h"
#include "state/PhotoParams.h"

constexpr int32_t kSlots_Setup = 37;       // display slots 0..36
constexpr int32_t kAdcChannels_Setup = 16;
constexpr int32_t kDacChannels_Setup = 8;
constexpr int32_t kValues_Setup = 32;      // user values
constexpr int32_t kUserParams_Setup = 10;
constexpr int32_t kTestSeries_Setup = 8;
constexpr int32_t kAmplProtNames_Setup = 24;
constexpr int32_t kTraceBuffers_Setup = 4;
constexpr int32_t kGLPParamsSize_Setup = 2048;
constexpr int32_t kBlockSize_Setup = 1024;  // photometry and lock-in blocks

// Window descriptor: rectangle in global pixel coordinates and font.
struct WDescr {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
  int16_t font;
  int16_t size;
};

// Scaling and value of one AD channel or data parameter.
struct ChannelParam {
  char LookupTable[256];  // empty: scale and offset are used
  char Name[32];
  char Unit[8];
  double Scale;
  double Offset;
  double Value;        // current value; the stored one after every read
  double StoredValue;  // written to the file; the value used without source
  double LastShown;    // last value the I/O control window showed; -DBL_MAX none (not stored)
  bool Show;           // the parameter is shown and recorded
  uint8_t Source;      // 0..15 AD channel, 16 none, 17 the active amplifier, 18.. telegraphs
};

// Scaling of one DA channel.
struct DacChannel {
  char LookupTable[256];  // lookup table name, or the scaling equation (mode 2)
  char Name[32];
  char Unit[8];
  double Scale;
  double Offset;
  uint8_t Mode;  // 0 scale and offset, 1 lookup table, 2 equation
};

// Page layout of printed traces.
struct PrinterParams {
  double Margin[4];   // page margins
  int16_t Rows;       // graphs per printed page: rows
  int16_t Columns;    // and columns
  int16_t FontSize;   // text font size (not stored)
  int16_t Font;       // text font number (not stored)
  bool PrintFrame;    // "Print Frame"
  bool PrintComment;  // "Print Comment"
};

// Source of a data parameter.
constexpr uint8_t NoSource_Setup = 16;
constexpr uint8_t AmplifierSource_Setup = 17;

// The header at the start of the record; the configuration file reader
// also reads a stand-alone header of this layout.
struct SettingsHeader {
  char CONFIGURATION[16];
  int32_t FileVersion;
  int32_t NextMBBufferSize;
  bool IsLittleEndian;
  bool NeverStored;
  int8_t FileOS;
};

struct ProgramSettings {
  // ---- header (the layout of SettingsHeader) ----
  char CONFIGURATION[16];
  int32_t FileVersion;
  int32_t NextMBBufferSize;
  bool IsLittleEndian;
  bool NeverStored;
  int8_t FileOS;

  // ---- limits and exit behaviour ----
  int16_t ShownTraces;
  uint8_t MaxStimTraces;
  int32_t NextMaxSamplePoints;
  int32_t NextMaxStimPoints;
  int32_t MaxFileBytes;
  bool StoreOnExit;
  bool VerifyExit;
  bool BreakStore;

  // ---- colours ----
  RGBColour HardRGB;
  RGBColour BackRGB;
  RGBColour TextRGB;
  RGBColour TextLowRGB;
  RGBColour ButtonRGB;
  RGBColour SwitchOnRGB;
  RGBColour SwitchOffRGB;
  RGBColour WBackRGB;
  RGBColour TermWBackRGB;
  RGBColour OsciBackRGB;
  RGBColour TreeIconRGB;
  RGBColour TreeSelectRGB;
  RGBColour TreeLineRGB;
  RGBColour TraceRGB[kSlots_Setup];
  RGBColour DimmedTraceRGB[kSlots_Setup];
  RGBColour GridRGB;
  RGBColour FitRGB;

  // ---- window descriptors and fonts ----
  WDescr FrameWDescr;
  WDescr NotebookWDescr;
  int16_t DialogFont;
  int16_t DialogFontSize;

  // ---- window geometry (design units) ----
  int16_t OsciLeft, OsciTop, OsciWidth, OsciHeight;
  bool OsciShow;
  int16_t CtrlLeft, CtrlTop, CtrlWidth, CtrlHeight;
  bool CtrlShow;
  int16_t ProtLeft, ProtTop, ProtWidth, ProtHeight;
  int16_t ProtListFont, ProtListFontSize;
  bool ProtShow;
  int16_t MarkerLeft, MarkerTop;
  bool MarkerShow;
  int16_t SolChangerLeft, SolChangerTop;
  bool SolChangerShow;
  int16_t PgfLeft, PgfTop;
  bool PgfShow;
  int8_t PgfViewKind;
  int16_t SetupLeft, SetupTop;
  int16_t OnlineLeft, OnlineTop;
  int16_t OnlineFont, OnlineFontSize;
  bool OnlineShow;
  int16_t Graph1Left, Graph1Top, Graph1Width, Graph1Height;
  bool Graph1Show;
  int16_t Graph2Left, Graph2Top, Graph2Width, Graph2Height;
  bool Graph2Show;
  int16_t IconLeft, IconTop, IconWidth, IconHeight;
  bool IconShow;
  int16_t ShowParamLeft, ShowParamTop;
  bool ShowParamShow;
  int16_t IOParamLeft, IOParamTop;
  bool IOParamShow;
  int16_t CalculatorLeft, CalculatorTop, CalculatorWidth;
  bool CalculatorShow;
  int16_t ParserLeft, ParserTop, ParserWidth;
  uint8_t ShowLevel;
  int16_t TreeLeft, TreeTop, TreeWidth, TreeHeight;
  int16_t TreeFont, TreeFontSize;
  bool TreeShow;
  uint8_t HighShow, LowShow, Tracing;
  int16_t LockInLeft, LockInTop;
  bool LockInShow;
  int16_t ChirpLeft, ChirpTop;
  bool ChirpShow;
  int16_t PhotoLeft, PhotoTop, PhotoWidth, PhotoHeight;
  bool PhotoShow;
  int16_t AmplLeft, AmplTop, AmplWidth, AmplHeight;
  bool AmplShow;
  uint8_t AmplWindMode;
  int16_t SolLeft, SolTop;

  // ---- potentiostat window options and hardware ----
  bool HideCompItems;
  bool HideChargeItems;
  bool HideDensityItems;
  char AmplVersion;
  uint8_t ActiveAmpl;  // amplifier kind; 10 none chosen
  uint8_t OldAmpl;
  uint8_t ADBoard;     // 0 Tanq-A, 1 Tanq-B, 2 Loxar H, 3 Loxar D, 4 none
  uint8_t ADBoardNo;   // 0..2 PCI boards, 3..5 USB boards
  int16_t AmplBoards;
  int16_t AmplBoard2;
  int16_t OldBoards;
  int16_t OldBoards2;
  bool VexaTQuadro;
  int16_t Probes;
  int16_t MultiChannels;
  uint8_t AdcInputRanges[kAdcChannels_Setup];
  bool Elec3Mode;
  bool AutoFilter;
  bool ZapOnCellOnly;
  double ZapDur;
  double ZapAmpl;
  bool LockInOn;
  bool SpectroscopyOn;
  bool UseBundle;
  int32_t NextExpNumber;
  int16_t HoldOut;
  int16_t CurrentIn;
  int16_t VoltageIn;
  double WindowScaling;
  double VCStimScale;
  double CCStimScale;
  double VmonInScale;
  bool Pot_StimRange;  // stored by the potentiostat's section

  // ---- test pulse ----
  double VCAmplitude;
  double CCAmplitude;
  double VCDuration;
  double CCDuration;
  int8_t VCTestPulse;
  int8_t CCTestPulse;
  double TestFilterFactor;
  double TestAmplitude;
  double TestVScale;
  double TestVOffset;
  double TestTrigAmplitude;
  int16_t TestTrigChannel;
  int16_t TestTrigBit;
  int8_t TestTrigMode;
  int8_t TestTrace;
  int8_t OldTestPulseMode;
  bool TestNoise;
  bool TestScalingEnabled;
  bool TestOverlay;
  bool OneDigBit;
  char LastVxN;
  bool WasVexaNN;
  bool BackgroundEnabled;

  // ---- display, Notebook and data-file options ----
  bool ScientUnits;
  bool TermIOClear;
  bool TermWasVisible;
  bool AskForData;
  int8_t FileFlush;
  bool NotebookAutoStore;
  bool GrayBackTrace;
  bool AutoShow;
  bool ZeroLine;
  bool FreezeZeroLine;
  bool OverlayTraces;
  bool OverlaySweeps;
  bool OverlayAll;
  bool OverlayPages;
  int8_t ExportTime;
  bool ShowLeak;
  bool SubtractLeak;
  bool SubtractZero;
  bool AutoYScaling;
  bool ShowTreeInfo;
  bool WriteEvents;
  bool FixedXWidth;
  bool FixedYScale;
  bool SubRefSeries;
  bool SubTBuffers;
  bool SECM;
  int32_t NotebookLength;

  // ---- export and number formats ----
  char ASCIISeparator[4];
  bool ASCIIHeaders;
  uint8_t LineEndMode;  // 0 CR, 1 CR LF, 2 LF
  int8_t ExportTarget;  // 0 ASCII, 1 Igor, 2 MATLAB, 3 pictures, 4 printer, 5 version-8 data
  bool ExportSweep;
  int8_t ExportOnline;
  bool ExportStimulus;
  int8_t IgorOS;
  bool IgorGraph;
  int8_t IgorMode;
  bool IgorLayout;
  bool IgorOneGraph;
  int16_t ExpTrace1;
  int16_t ExpTrace2;
  int8_t PgfPictMode;
  int8_t PgfGridMode;
  int8_t GridMode;
  int16_t GridXdigits;
  int16_t GridYdigits;
  int16_t NotebookDigits;
  int16_t TimerDigits;
  uint16_t Graph3D;
  double GraphdX;
  double GraphdY;

  // ---- oscilloscope range and display slots ----
  double StartTime;
  double EndTime;
  double FixedXmin;
  double FixedXmax;
  double FixedYmin[kSlots_Setup];
  double FixedYmax[kSlots_Setup];
  double DispGain[kSlots_Setup];
  double DispOffset[kSlots_Setup];
  double AutoGain[kSlots_Setup];
  double AutoOffset[kSlots_Setup];
  double DigBandwidth[kSlots_Setup];
  uint16_t DrawKind[kSlots_Setup];  // bit 0 shown, bit 10 reference series subtracted
  int16_t TcEnumerator[kSlots_Setup];
  int8_t TcKind[kSlots_Setup];
  int8_t TBufScale[kTraceBuffers_Setup];

  // ---- online analysis ----
  int32_t OnlineSweeps;
  int32_t OnlineResults;
  bool OnlineExtend;
  int32_t OnlineMaxSwp;
  int16_t ActiveMethodIndex;
  int16_t MethodScrollOffset;

  // ---- batch communication ----
  int8_t BatchCommKind;
  uint8_t BatchCommAddresses;
  uint8_t BatchCommTarget;
  bool BatchCommNoWrite;
  bool BatchCommSync;
  bool BatchCommPolling;

  // ---- paths ----
  char CommonPath[256];
  char DataFile[256];
  char PgfFile[256];
  char OnlineFile[256];
  char ProtocolFile[256];
  char BatchCommPath[256];
  char EquationsFile[256];
  char DiaFilesPath[256];
  char TempPath[256];

  // ---- I/O Control and control window options ----
  uint16_t ShowAdcs;
  bool ShowDigIn;
  bool ShowDigOut;
  bool HideCtrlPGF;
  bool HideCtrlProt;
  bool ShowAmplState;
  bool ShowCapTrack;
  bool ShowCSlow2;
  int16_t FixedProtocols;
  int16_t AmplProtocols;
  int16_t ShownValues;
  int16_t ShownListValues;
  bool ShowDacs;

  // ---- devices ----
  int8_t PhotoKind;
  int8_t ImagingKind;
  bool Vistrel;
  int8_t StatoP8SwitchModeStato;
  int8_t StatoP8SwitchModeVexa;
  uint8_t SerialOn;
  bool SerialWrite;
  char SerialString[80];

  // ---- AD and DA channels (index = channel; the file key is channel + 1) ----
  DacChannel DacTheo[kDacChannels_Setup];
  ChannelParam AdcTheo[kAdcChannels_Setup];

  // ---- data parameters ----
  ChannelParam IGain;
  ChannelParam CSlow;
  ChannelParam RSeries;
  ChannelParam GLeak;
  ChannelParam CellPotential;
  ChannelParam Temperature;
  ChannelParam RsValue;
  ChannelParam PipettePressure;
  ChannelParam RMSNoise;
  ChannelParam PipetteResistance;
  ChannelParam SealResistance;
  ChannelParam Bandwidth;
  ChannelParam LockInExtPhase;
  ChannelParam UserParam[kUserParams_Setup];  // UserParam1..UserParam10

  // ---- miscellaneous ----
  char Username[80];
  ::PrinterParams PrinterParams;
  int16_t GraphsPerPage;
  char TestSeries[kTestSeries_Setup][32];
  char StartProtocol[32];
  char SeriesNames[3][32];  // no key; filled when the settings are loaded
  char NameDescr[80];
  bool AutoName;
  double Value[kValues_Setup];
  char ValueName[kValues_Setup][32];
  int8_t ShowSol;
  bool SolBaseOn;
  char SolBaseFile[256];
  uint8_t SoundMode;
  int32_t IntSols[8];
  int32_t ExtSols[8];
  bool ClearComment;
  bool WipeAtStart;
  bool TBufFullTrace;
  double MinWaitTime;
  double ScrollRate;
  uint8_t WindowSwitch[256];
  int8_t OnlineControl;
  bool CompressVectors;
  bool IncludeAnaHeaders;
  char AmplProtName[kAmplProtNames_Setup][128];
  char TBufEquation[kTraceBuffers_Setup][128];
  double TBufFactor[kTraceBuffers_Setup];
  double TBufOffset[kTraceBuffers_Setup];
  bool ShowPgfLeaks;

  // ---- fields that no key stores ----
  bool AmplVisibility[8];  // amplifier-visibility flags of the patch-clamp edition
  bool UseThales;          // the link to the outside impedance program
  int8_t TestPulseMode;    // the running test-pulse mode

  // ---- blocks kept for other parts ----
  union {
    PhotoParams Photo;
    uint8_t PhotometryBlock[kBlockSize_Setup];
  };
  union {
    LockInSettings LockIn;
    uint8_t LockInBlock[kBlockSize_Setup];
  };

  // ---- end of the record ----
  uint8_t GLPParams[kGLPParamsSize_Setup];
  uint32_t CRC;
};

static_assert(offsetof(ProgramSettings, FileVersion) == offsetof(SettingsHeader, FileVersion));
static_assert(offsetof(ProgramSettings, NextMBBufferSize) == offsetof(SettingsHeader, NextMBBufferSize));
static_assert(offsetof(ProgramSettings, IsLittleEndian) == offsetof(SettingsHeader, IsLittleEndian));
static_assert(offsetof(ProgramSettings, NeverStored) == offsetof(SettingsHeader, NeverStored));
static_assert(offsetof(ProgramSettings, FileOS) == offsetof(SettingsHeader, FileOS));
static_assert(sizeof(LockInSettings) <= kBlockSize_Setup);
static_assert(sizeof(PhotoParams) <= kBlockSize_Setup);

// The one settings record of the program.
extern ProgramSettings Settings_Setup;

void InitModule_Setup();
