// The page in device pixels: where the printable page sits on the paper, its size, the
// paper's physical size, the resolution and the order in which bands cover the page; and the
// rotation rule of a paper's two-digit rotation code.
#pragma once

#include "common/description.h"
#include "common/devmode.h"
#include "graphics/pdev.h"
#include "windows.h"

namespace graphics_job {

// builtMarker of a computed record; zero or positive means "compute before use".
inline constexpr LONG GEOMETRY_BUILT = static_cast<LONG>(0x80000000u);

// Band directions.
inline constexpr WORD BAND_DOWNWARD = 1;
inline constexpr WORD BAND_RIGHTWARD = 2;
inline constexpr WORD BAND_LEFTWARD = 3;
inline constexpr WORD BAND_UPWARD = 4;

struct PageGeometry {
    LONG originX = 0;          // page's top-left corner on the paper
    LONG originY = 0;
    LONG pageWidth = 0;        // the page in pixels
    LONG pageHeight = 0;
    LONG physWidth = 0;        // the paper in pixels
    LONG physHeight = 0;
    LONG printableWidth = 0;   // paper less margins, 0.1 mm
    LONG printableHeight = 0;
    LONG resolutionX = 0;      // dpi after main_scaling
    LONG resolutionY = 0;
    RECT pageRect{};           // (0, 0, pageWidth, pageHeight): the band limits
    LONG marginLeft = 0;       // paper margins in pixels
    LONG marginTop = 0;
    LONG physWidth2 = 0;
    LONG physHeight2 = 0;
    LONG paperPixelWidth = 0;  // the paper's pixel counts in the page's orientation
    LONG paperPixelHeight = 0;
    WORD angle = 0;
    WORD bandDirection = 0;
    LONG builtMarker = 0;
};

// Working record of GetPaperMetrics.
struct PaperMetrics {
    RECT marginsPixels{};     // margins in pixels
    RECT margins{};           // margins in 0.1 mm, turned by the paper's angle
    LONG widthPixels = 0;     // paper size in pixels
    LONG heightPixels = 0;
    LONG width = 0;           // paper size in 0.1 mm, page orientation
    LONG height = 0;
    LONG pixelWidth = 0;      // the paper's pixel counts, page orientation
    LONG pixelHeight = 0;
    LONG printableWidth = 0;  // 0.1 mm
    LONG printableHeight = 0;
    RECT inset{};             // the paper's inset rectangle, turned like the margins
};

// Rotation digits: 0 -> 0, 1 -> 90, 2 -> 180, 3 -> 270, anything else -> 0 degrees.
int AngleFromDigit(int digit);
// The angle of the digit that serves the page's orientation on this paper.
int OrientationAngle(const DriverDevMode* devmode);
// The angle of the units digit (the page printed across the paper).
int CrossOrientationAngle(const DriverDevMode* devmode);
// The angle sent with every single page and its direction code (1 for 0, 3 for 90, 4 for
// 180, 2 for 270 degrees).
void GetPrintAngle(const DriverDevMode* devmode, int* angle, int* direction);
// Permutes paper margins (left, top, right, bottom) into the page's frame.
void RotateMargins(RECT* margins, int angle);

void GetPaperMetrics(const DriverDevMode* devmode, const PaperOption* paper, PaperMetrics* metrics);
// Oriented sizes for a paper registered the other way round (adv_papreg_direction 1).
void GetRegisteredPaperMetrics(const DriverDevMode* devmode, const PaperOption* paper, PaperMetrics* metrics,
                               int* angle, BOOL* landscapeShaped, SIZE* pixelSize);

// Computes the record for the device mode's paper. FALSE (record zeroed, so it is computed
// again before use) when the description has no such paper or the page would be empty.
BOOL ComputePageGeometry(const DriverDevMode* devmode, const PrinterDescription* description,
                         PageGeometry* geometry);
BOOL ComputePageGeometryForPaper(const DriverDevMode* devmode, const PaperOption* paper, PageGeometry* geometry);
// TRUE when the record must be computed before use.
inline bool GeometryNeedsCompute(const PageGeometry& geometry) { return geometry.builtMarker >= 0; }
// Zeroes the record at a document's end, so that the next document on the same device
// computes it again before its first band.
inline void ResetPageGeometry(PageGeometry* geometry) { *geometry = PageGeometry{}; }
// Computes the record when it must be; TRUE when it is valid afterwards.
BOOL EnsurePageGeometry(const DriverDevMode* devmode, const PrinterDescription* description, PageGeometry* geometry);

// Band stepping. FirstBandRect gives 1; NextBandRect gives 1, or -1 with an empty band once
// the page is covered (also at once for a band size that cannot advance).
int FirstBandRect(const PageGeometry* geometry, RECT* band, SIZE bandSize);
int NextBandRect(const PageGeometry* geometry, RECT* band, SIZE bandSize);

// The page size of a single-page sheet.
SIZE GetPaperPixelSize(const PageGeometry* geometry);

// Copies the fields the drawing engine reads into its own geometry record.
void ExportEngineGeometry(const PageGeometry& geometry, graphics::PageGeometry* engine);

}  // namespace graphics_job
