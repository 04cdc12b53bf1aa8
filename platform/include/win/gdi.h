// Device contexts, bitmaps, pens, brushes and fonts: the application side of drawing and
// printing. A printer device context drives a printer graphics driver (win/ddi.h); a
// "DISPLAY" context and memory contexts draw on plain bitmaps in memory.
#pragma once

#include "win/devmode.h"
#include "win/types.h"

// ---- Colours -------------------------------------------------------------------------
// RGB, GetRValue, GetGValue and GetBValue come with win/types.h.
#define CLR_INVALID 0xFFFFFFFF

// Colour table entry of a DIB: blue comes first in memory, the reverse of PALETTEENTRY's red-first
// order.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
using LPRGBQUAD = RGBQUAD*;

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// ---- Bitmaps ---------------------------------------------------------------------------
#define BI_RGB 0L
// Codes for biCompression; BI_RGB (0) means the pixels are stored uncompressed.
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define BI_JPEG 4L
#define BI_PNG 5L

// Header of a device-independent bitmap; biSize holds the header's own size, 40, as the assert
// below checks.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // positive: bottom-up rows; negative: top-down
    WORD biPlanes;
    // Bits per pixel. Each row is padded to a multiple of 4 bytes, so a 3-pixel 24-bit row takes 9
    // bytes plus 3 of padding, 12 in all.
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
using PBITMAPINFOHEADER = BITMAPINFOHEADER*;
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

// bmiColors is declared with one entry but is read as a table of as many entries as the format
// needs. The buffer is therefore allocated as the header plus that whole table.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
using PBITMAPINFO = BITMAPINFO*;
using LPBITMAPINFO = BITMAPINFO*;

#pragma pack(push, 2)
// Two-byte packing keeps bfSize at offset 2, right after bfType. Without it the DWORD would align
// to 4 and the header would grow to 16 bytes instead of the 14 a .bmp file has.
struct BITMAPFILEHEADER {
    WORD bfType;  // "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    // Offset from the start of the file to the pixel bits, e.g. 14 + 40 = 54 for a 24-bit image
    // with no colour table.
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// Usage argument of StretchDIBits and SetDIBitsToDevice: it says whether bmiColors holds RGBQUAD
// colours or 16-bit indexes into the selected palette.
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// ---- Raster operations and modes ---------------------------------------------------------
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Binary raster operations (pen mixes)
#define R2_BLACK 1
// Pen mixes for SetROP2 run from 1 to 16 with no gaps.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

#define ALTERNATE 1
#define WINDING 2

// SetBkMode values: TRANSPARENT leaves the background under text and hatches unpainted, while
// OPAQUE fills it with the SetBkColor colour.
#define TRANSPARENT 1
#define OPAQUE 2

#define MM_TEXT 1

// ---- Pens, brushes, stock objects --------------------------------------------------------
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6

// Styles for LOGBRUSH.lbStyle; BS_HOLLOW is the same value as BS_NULL.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERN 5

// Hatch styles, used as the style of CreateHatchBrush or as lbHatch when lbStyle is BS_HATCHED.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Indexes for GetStockObject: brushes are 0 to 5, pens 6 to 8 and fonts from 10. HOLLOW_BRUSH is
// NULL_BRUSH under a second name.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_GUI_FONT 17

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

// -1 converted to a handle, so it is not NULL; a result checked only against NULL misses it.
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Pointer-sized so it can hold either an HS_ value or a handle or pointer for the pattern
    // styles.
    ULONG_PTR lbHatch;
};

// ---- Fonts -------------------------------------------------------------------------------
#define LF_FACESIZE 32

// Font request for CreateFontIndirectW. 5 LONGs (20 bytes), 8 BYTEs and 32 WCHARs (64 bytes) add
// up to the 92 bytes the assert checks.
struct LOGFONTW {
    // A positive value asks for a cell height, a negative one for a character height, and 0 for a
    // default size.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);
using PLOGFONTW = LOGFONTW*;
using LPLOGFONTW = LOGFONTW*;

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRICW = TEXTMETRICW*;

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SHIFTJIS_CHARSET 128

// Pitch (low two bits) and family (steps of 0x10) occupy different bits and are ORed into
// lfPitchAndFamily, e.g. VARIABLE_PITCH | FF_SWISS = 2 | 0x20 = 0x22.
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define NONANTIALIASED_QUALITY 3

// TA_ values overlap: TA_CENTER (6) contains the TA_RIGHT bit (2), and TA_BASELINE (24) contains
// the TA_BOTTOM bit (8). Test a horizontal choice by comparing align & 6, not by testing a single
// bit. TA_LEFT and TA_TOP are both 0.
#define TA_LEFT 0
#define TA_TOP 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_BOTTOM 8
#define TA_BASELINE 24

// ---- Documents ---------------------------------------------------------------------------
struct DOCINFOW {
    INT cbSize;
    LPCWSTR lpszDocName;
    // Output file name, or NULL to send the job to the device.
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
};
using LPDOCINFOW = DOCINFOW*;

// Negative results of the print-job calls such as StartDocW and EndPage; a positive result means
// success.
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

// ---- Escapes -----------------------------------------------------------------------------
#define NEWFRAME 1
// Codes for Escape and ExtEscape. QUERYESCSUPPORT takes another escape code as its input and asks
// whether the device supports it.
#define ABORTDOC 2
#define NEXTBAND 3
#define SETCOLORTABLE 4
#define GETCOLORTABLE 5
#define FLUSHOUTPUT 6
#define DRAFTMODE 7
#define QUERYESCSUPPORT 8
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define GETSCALINGFACTOR 14
#define SETCOPYCOUNT 17
#define PASSTHROUGH 19
#define GETTECHNOLOGY 20
#define SETLINECAP 21
#define SETLINEJOIN 22
#define SETMITERLIMIT 23
#define BANDINFO 24
#define GETVECTORPENSIZE 26
#define GETVECTORBRUSHSIZE 27
#define ENABLEDUPLEX 28
#define GETSETPAPERBINS 29
#define GETSETPRINTORIENT 30
#define ENUMPAPERBINS 31
#define GETEXTENDEDTEXTMETRICS 256
#define GETPAIRKERNTABLE 258
#define EXTTEXTOUT 512
#define GETFACENAME 513
#define ENABLEPAIRKERNING 769
#define SETKERNTRACK 770
#define POSTSCRIPT_PASSTHROUGH 4115
#define CHECKJPEGFORMAT 4119
#define CHECKPNGFORMAT 4120
#define GET_PS_FEATURESETTING 4121

// ---- GetDeviceCaps indexes -----------------------------------------------------------------
#define DRIVERVERSION 0
// Indexes for GetDeviceCaps: even numbers up to ASPECTXY, then LOGPIXELSX and LOGPIXELSY at 88 and
// 90, then consecutive values from PHYSICALWIDTH (110) to SCALINGFACTORY (115).
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define SHADEBLENDCAPS 120
#define COLORMGMTCAPS 121

#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

// Bits ORed together in the RASTERCAPS result; test each one with &.
#define RC_BITBLT 1
#define RC_BANDING 2
#define RC_SCALING 4
#define RC_BITMAP64 8
#define RC_DI_BITMAP 0x80
#define RC_PALETTE 0x100
#define RC_DIBTODEV 0x200
#define RC_STRETCHBLT 0x800
#define RC_STRETCHDIB 0x2000

#define TC_RA_ABLE 0x00002000

// ---- Functions -------------------------------------------------------------------------------
extern "C" {
// CreateICW takes the same arguments but gives an information-only context for queries such as
// GetDeviceCaps, not for drawing.
HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
HDC WINAPI CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* devmode);
// A memory context; a bitmap is selected into it before it is drawn on.
HDC WINAPI CreateCompatibleDC(HDC hdc);
BOOL WINAPI DeleteDC(HDC hdc);

// A print job runs StartDocW, then a StartPage/EndPage pair for each page, then EndDoc, or
// AbortDoc to drop the job.
INT WINAPI StartDocW(HDC hdc, const DOCINFOW* info);
INT WINAPI EndDoc(HDC hdc);
INT WINAPI AbortDoc(HDC hdc);
INT WINAPI StartPage(HDC hdc);
INT WINAPI EndPage(HDC hdc);
INT WINAPI ExtEscape(HDC hdc, INT escape, INT cjIn, LPCSTR in, INT cjOut, LPSTR out);
INT WINAPI Escape(HDC hdc, INT escape, INT cjIn, LPCSTR in, LPVOID out);
INT WINAPI GetDeviceCaps(HDC hdc, INT index);

// Scales the source rectangle to the destination. SetDIBitsToDevice below copies at 1:1 and can
// take the rows in bands through startScan and scanLines.
INT WINAPI StretchDIBits(HDC hdc, INT xDest, INT yDest, INT destWidth, INT destHeight, INT xSrc, INT ySrc,
                         INT srcWidth, INT srcHeight, const VOID* bits, const BITMAPINFO* info, UINT usage,
                         DWORD rop);
INT WINAPI SetDIBitsToDevice(HDC hdc, INT xDest, INT yDest, DWORD width, DWORD height, INT xSrc, INT ySrc,
                             UINT startScan, UINT scanLines, const VOID* bits, const BITMAPINFO* info,
                             UINT usage);
// Copies a cx by cy block unscaled; StretchBlt scales it, merging pixels by the mode set with
// SetStretchBltMode.
BOOL WINAPI BitBlt(HDC hdc, INT x, INT y, INT cx, INT cy, HDC hdcSrc, INT x1, INT y1, DWORD rop);
BOOL WINAPI StretchBlt(HDC hdcDest, INT xDest, INT yDest, INT wDest, INT hDest, HDC hdcSrc, INT xSrc, INT ySrc,
                       INT wSrc, INT hSrc, DWORD rop);
BOOL WINAPI PatBlt(HDC hdc, INT x, INT y, INT w, INT h, DWORD rop);
BOOL WINAPI Rectangle(HDC hdc, INT left, INT top, INT right, INT bottom);
BOOL WINAPI Ellipse(HDC hdc, INT left, INT top, INT right, INT bottom);
BOOL WINAPI Polygon(HDC hdc, const POINT* points, INT count);
BOOL WINAPI Polyline(HDC hdc, const POINT* points, INT count);
BOOL WINAPI MoveToEx(HDC hdc, INT x, INT y, LPPOINT previous);
BOOL WINAPI LineTo(HDC hdc, INT x, INT y);
BOOL WINAPI TextOutW(HDC hdc, INT x, INT y, LPCWSTR text, INT count);
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, INT count, LPSIZE size);
BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics);
INT WINAPI SetStretchBltMode(HDC hdc, INT mode);
INT WINAPI GetStretchBltMode(HDC hdc);
INT WINAPI SetPolyFillMode(HDC hdc, INT mode);
INT WINAPI SetBkMode(HDC hdc, INT mode);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
UINT WINAPI SetTextAlign(HDC hdc, UINT align);
INT WINAPI SetROP2(HDC hdc, INT rop2);

// Returns the object of the same kind that was selected before, which is selected back before the
// new object is deleted.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
HGDIOBJ WINAPI GetStockObject(INT index);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HBRUSH WINAPI CreateHatchBrush(INT style, COLORREF color);
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush);
HPEN WINAPI CreatePen(INT style, INT width, COLORREF color);
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, INT cx, INT cy);
HBITMAP WINAPI CreateBitmap(INT cx, INT cy, UINT planes, UINT bitsPerPixel, const VOID* bits);
LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG cb, LPVOID bits);
INT WINAPI GetObjectW(HGDIOBJ object, INT cb, LPVOID out);
COLORREF WINAPI GetPixel(HDC hdc, INT x, INT y);
COLORREF WINAPI SetPixel(HDC hdc, INT x, INT y, COLORREF color);
}

// DeviceCapabilities capabilities.
#define DC_FIELDS 1
// Capability codes run from 1 to 35 with no gaps.
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35
