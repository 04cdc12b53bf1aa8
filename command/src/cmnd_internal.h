// The command library's records and the functions its layers call on each other.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "command/cmnd.h"
#include "devmode_view.h"
#include "windows.h"

namespace cmnd {

// ---- Result codes ------------------------------------------------------------------------
inline constexpr DWORD CMND_OK = 0;
inline constexpr DWORD CMND_E_FAIL = 0x80000000u;
inline constexpr DWORD CMND_E_BUFFER_TOO_SMALL = 0x80000013u;
inline constexpr DWORD CMND_E_OPEN_FILE = 0x80000014u;
inline constexpr DWORD CMND_E_READ_FILE = 0x80000015u;
inline constexpr DWORD CMND_E_UNKNOWN_KEY = 0x80000017u;
inline constexpr DWORD CMND_E_OPEN_OUTPUT = 0x80000018u;
inline constexpr DWORD CMND_E_OPEN_INPUT = 0x80000019u;
inline constexpr DWORD CMND_E_INVALID_ARG = 0x8000001Bu;

// ---- Messages ----------------------------------------------------------------------------
// Each formats at most 1,024 bytes and writes them to the process's message stream;
// PrintMessageText adds an LF.
void PrintMessagePrefix(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintMessageText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The message stream (standard error until "msgout" reopens it); tests may point it elsewhere.
FILE*& MessageStream();
// Reports that the command buffer cannot take a command; answers CMND_E_BUFFER_TOO_SMALL.
DWORD TooSmall();

// ---- Command record ----------------------------------------------------------------------
inline constexpr int kPageKeyCount = 84;
inline constexpr int kMaxBoxes = 64;
inline constexpr int kMaxBoxesPerCommand = 31;
inline constexpr int kBuilderSlots = 44;

// The builder slots of the command record. The sequences list slots; SLOT_END closes a list.
// Slots without a builder are left out.
enum BuilderSlot : int {
    SLOT_JOB_END = 0,
    SLOT_COMMAND_3D = 1,  // 00 00 3D, run by no sequence
    SLOT_JOB_START = 2,
    SLOT_OUTPUT_FORMAT = 5,
    SLOT_GEOMETRY = 6,
    SLOT_LAMINATE = 7,
    SLOT_PAPER_ID = 9,
    SLOT_COPIES = 11,
    SLOT_ROTATION = 12,
    SLOT_NUP = 14,
    SLOT_CLIPPING = 15,
    SLOT_DRAWING = 16,
    SLOT_BOXES = 17,
    SLOT_PAGE_SETUP_11 = 19,   // 01 00 11 01, after the copies
    SLOT_PAGE_CLOSE_12 = 20,   // 01 00 12 00, after the page end
    SLOT_PAGE_SETUP_13 = 21,   // 00 00 13, after the boxes
    SLOT_PAGE_END = 22,
    SLOT_IMAGE_PREFIX_81 = 23, // 00 00 81, before the image header
    SLOT_IMAGE_HEADER = 24,
    SLOT_LUT = 25,
    SLOT_PRINT_COLOR = 26,
    SLOT_PAGE_START = 27,
    SLOT_ADJUST = 28,
    SLOT_GREY_BALANCE = 29,
    SLOT_CUT_COUNT = 30,
    SLOT_BORDERLESS = 32,
    SLOT_HANDLE_MODE = 39,
    SLOT_LAMI_DATA = 40,
    SLOT_HSVI = 41,
    SLOT_PRINT_ADJUST = 42,
    SLOT_SPECIAL_PRINT = 43,
    SLOT_END = kBuilderSlots,
};
inline constexpr int kTextCapacity = 256;  // lutfile, lamitext: 255 characters and the zero

struct CommandRecord;
// Reports its command's size in *size (in: room left) and adds it to alignCount; writes the
// command when out is not null and the room suffices.
using CommandBuilder = DWORD (*)(CommandRecord& record, BYTE* out, LONG* size);

struct CommandRecord {
    LONG values[kPageKeyCount];  // page-key slots, by key index (shared slots use the first)
    char lutfile[kTextCapacity];
    char lamitext[kTextCapacity];
    char pageSizeText[32];
    char mediaSizeText[32];
    char nameText[32];
    LONG modelNumbers[10];
    LONG boxCount;
    LONG boxes[4][kMaxBoxes];  // x, y, w, h
    LONG blockSize;
    LONG alignCount;
    LONG jobHeadSize;
    LONG pageEndSize;
    BYTE padFill;
    LONG pageNumber;
    CommandBuilder builders[kBuilderSlots];
    const BYTE* lamiData;
    DWORD lamiLength;
};

// Page key indices (in table order).
enum PageKey : int {
    PK_w, PK_h, PK_fmt, PK_copies, PK_comp, PK_paper, PK_paper_id, PK_double, PK_rotation, PK_tray,
    PK_reso, PK_dpi, PK_borderless, PK_handlemode, PK_depth, PK_outfmt, PK_endian, PK_bitw,
    PK_rastercolor, PK_level, PK_clippingx, PK_clippingy, PK_clippingw, PK_clippingh, PK_laminate,
    PK_print_color, PK_split, PK_mask, PK_drawingx, PK_drawingy, PK_drawingw, PK_drawingh,
    PK_bounding_x, PK_bounding_y, PK_bounding_w, PK_bounding_h, PK_adjustr, PK_adjustg, PK_adjustb,
    PK_adjustdark, PK_adjustlight, PK_adjustsharp, PK_adjustgamma, PK_gammacur, PK_lut, PK_lutfile,
    PK_lamitext, PK_graybalance_type, PK_graybalance_x, PK_graybalance_y, PK_graybalance_step,
    PK_graybalance_a, PK_graybalance_b, PK_cutcount_act, PK_cutcount_div, PK_nup, PK_specialprint,
    PK_printadjust_color, PK_printadjust_pattern, PK_printadjust_step,
    PK_hue_red, PK_sat_red = PK_hue_red + 6, PK_val_red = PK_sat_red + 6, PK_int_red = PK_val_red + 6,
    PK_end = PK_int_red + 6
};
static_assert(PK_end == kPageKeyCount);

void InitCommandRecord(CommandRecord& record);
LONG Value(const CommandRecord& record, PageKey key);

// Sequences: the page head (behind its 256-byte line), the page end and the job-tail commands.
DWORD BuildPageHead(CommandRecord& record, BYTE* out, LONG* size);
DWORD BuildPageEnd(CommandRecord& record, BYTE* out, LONG* size);
DWORD BuildJobTailCommands(CommandRecord& record, BYTE* out, LONG* size);
// Runs one builder slot directly (tests and the sequences).
DWORD RunBuilder(CommandRecord& record, int slot, BYTE* out, LONG* size);

// The 256-byte "JOBSIZE=" line: spaces, LF at byte 255, then the text and a zero from byte 0.
void WriteJobSizeLine(BYTE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- Job language record and option builder ----------------------------------------------
struct JobLanguageRecord {
    CommandRecord* commands;
    char title[65];
    char unique4[5];
};

struct OptionBuilder {
    JobLanguageRecord* language;
    int outputFd;
    int inputFd;
    LONG pollingInterval;
    int dumpFd;
};

DWORD BuildJobHead(JobLanguageRecord* language, BYTE* out, LONG* size);
DWORD BuildJobTail(JobLanguageRecord* language, BYTE* out, LONG* size);

OptionBuilder* CreateOptionBuilder();
bool InitOptionBuilder(OptionBuilder* builder);
void DestroyOptionBuilder(OptionBuilder* builder);

// Where a key comes from: the job's own settings never reach the tool keys that open files or
// move the message stream.
enum class KeySource { Job, Tool };
DWORD SetOption(OptionBuilder* builder, const char* key, const char* value, KeySource source = KeySource::Job);

// ---- Job record ----------------------------------------------------------------------------
inline constexpr DWORD EXT_OUTPUT_FAILED = 0x02;
inline constexpr DWORD EXT_JOB_HEAD_DONE = 0x10;
inline constexpr DWORD EXT_PAGE_HEAD_DONE = 0x20;
inline constexpr DWORD EXT_PAGE_FAILED = 0x40;
inline constexpr DWORD EXT_DOC_STARTED = 0x80;

struct BandDescriptor {
    const BYTE* bits;
    LONG stride;
    LONG width;
    LONG height;
    RECT bandRect;
    RECT contentRect;
    DWORD bandFlags;
    DWORD bitsPerPixel;
    BYTE* lineBuffer;
    DWORD lineBufferSize;
    WORD bandCount;
};

struct ExtPDEV;
struct OutputModeTable {
    BOOL (*startDoc)(ExtPDEV* job);
    BOOL (*endDoc)(ExtPDEV* job);
    BOOL (*startPage)(ExtPDEV* job);
    BOOL (*endPage)(ExtPDEV* job);
    BOOL (*allocLineBuffer)(ExtPDEV* job, BandDescriptor* band);
    BOOL (*sendBand)(ExtPDEV* job, BandDescriptor* band);
    BOOL (*writeRow)(ExtPDEV* job, const BYTE* row, DWORD length);
};

struct ExtPDEV {
    HMODULE module;
    HANDLE printer;
    BYTE* commandBuffer;
    BYTE devMode[kDevModeSize];
    DWORD jobId;
    char* documentName;
    DWORD status;
    DWORD pageCount;
    LONG pageSize[2];
    CmndPageBoxes pageBoxes;
    BandDescriptor band;
    BOOL landscape;
    WORD angle;
    DWORD lamiLength;
    const BYTE* lamiData;
    DWORD bufferCapacity;
    BYTE* appendPos;
    DWORD bufferUsed;
    OutputModeTable mode;
    OptionBuilder* builder;
    BOOL builderReady;
    BOOL pageStarted;  // the current page's start succeeded and its end has not come yet

    DevModeView View() const { return DevModeView(devMode); }
};

extern const OutputModeTable kPrinterJobMode;
extern const OutputModeTable kBitmapMode;

// ---- Buffered output -----------------------------------------------------------------------
BOOL FlushCommandBuffer(ExtPDEV* job);
BOOL AppendToCommandBuffer(ExtPDEV* job, const void* data, DWORD length);
BOOL PutBlock(ExtPDEV* job, const void* data, DWORD length);
BOOL WriteRowToSpooler(ExtPDEV* job, const BYTE* row, DWORD length);

// ---- Band conversion -----------------------------------------------------------------------
// Bytes of one output row for the band at the job's angle (0 for an unsupported angle).
DWORD OutputRowPixels(const ExtPDEV* job, const BandDescriptor* band);
// Pixels of one row of the page that was started: its width, or its height when landscape.
DWORD PageRowPixels(const ExtPDEV* job);
// Bytes of line buffer that a row of rowPixels pixels needs (a tile of rows and a 24-bit row),
// counted in 64 bits: a long row needs more than a DWORD holds.
uint64_t LineBufferBytes(DWORD rowPixels);
BOOL ConvertBand(ExtPDEV* job, BandDescriptor* band);

// ---- Options and put steps -----------------------------------------------------------------
void CopyJobDevMode(ExtPDEV* job, const DEVMODEW* devMode);
BOOL SetDocumentOptions(ExtPDEV* job);
BOOL SetPageOptions(ExtPDEV* job);
BOOL PutPageEnd(ExtPDEV* job);
BOOL PutJobTail(ExtPDEV* job);
RECT RotateRect(const RECT& rect, LONG width, LONG height, WORD angle);

// Drops the job's option builder (both records) and clears builderReady.
void DropBuilder(ExtPDEV* job);

}  // namespace cmnd
