// Page geometry: paper metrics in the page's orientation, the rotation code, and band
// stepping over the page.
#include "graphics_job/page_geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace graphics_job {

namespace {

bool IsLandscapeOrientation(const DriverDevMode* devmode) { return devmode->dm.dmOrientation == DMORIENT_LANDSCAPE; }
// rotation_code holds two digits, each read through AngleFromDigit: 21 gives tens 2 (180 degrees)
// and units 1 (90).
int TensDigit(const DriverDevMode* devmode) { return devmode->priv.rotation_code / 10; }
int UnitsDigit(const DriverDevMode* devmode) { return devmode->priv.rotation_code % 10; }

RECT MakeRect(const LONG (&values)[4]) { return RECT{values[0], values[1], values[2], values[3]}; }

// Paper records come from the description file: sums of their sizes and margins are taken in
// 64 bits, and a result that leaves the 32-bit range marks the record unusable.
bool Fits32(long long v) { return v >= INT32_MIN && v <= INT32_MAX; }
// Saturates instead of wrapping, so a printable size beyond range comes out as the nearest 32-bit
// limit.
LONG Clamp32(long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Digits 1 to 3 are quarter turns; 0 and every other digit mean no turn.
int AngleFromDigit(int digit) {
    switch (digit) {
    case 1: return 90;
    case 2: return 180;
    case 3: return 270;
    default: return 0;
    }
}

// The tens digit applies when the requested orientation matches paper_landscape (landscape with 1,
// portrait with anything else), and the units digit applies when they differ.
int OrientationAngle(const DriverDevMode* devmode) {
    const bool paperLandscape = devmode->priv.paper_landscape == 1;
    int digit;
    if (IsLandscapeOrientation(devmode)) {
        digit = paperLandscape ? TensDigit(devmode) : UnitsDigit(devmode);
    } else {
        digit = paperLandscape ? UnitsDigit(devmode) : TensDigit(devmode);
    }
    return AngleFromDigit(digit);
}

int CrossOrientationAngle(const DriverDevMode* devmode) { return AngleFromDigit(UnitsDigit(devmode)); }

// With adv_papreg_direction 1 the angle follows the requested orientation alone: the units digit
// for landscape, the tens digit for portrait. The direction code numbers the turns 1 for 0, 2 for
// 270, 3 for 90 and 4 for 180 degrees. Either output may be null.
void GetPrintAngle(const DriverDevMode* devmode, int* angle, int* direction) {
    int a;
    if (devmode->priv.adv_papreg_direction == 1) {
        a = AngleFromDigit(IsLandscapeOrientation(devmode) ? UnitsDigit(devmode) : TensDigit(devmode));
    } else {
        a = OrientationAngle(devmode);
    }
    int code;
    switch (a) {
    case 0: code = 1; break;
    case 90: code = 3; break;
    case 180: code = 4; break;
    case 270: code = 2; break;
    default: a = 0; code = 1; break;
    }
    if (angle) *angle = a;
    if (direction) *direction = code;
}

// Moves each side to where the turn takes it. Margins (left, top, right, bottom) of 10, 20, 30, 40
// become 40, 10, 20, 30 at 90 degrees, 30, 40, 10, 20 at 180 and 20, 30, 40, 10 at 270.
void RotateMargins(RECT* m, int angle) {
    const RECT o = *m;
    switch (angle) {
    case 90: *m = RECT{o.bottom, o.left, o.top, o.right}; break;
    case 180: *m = RECT{o.right, o.bottom, o.left, o.top}; break;
    case 270: *m = RECT{o.top, o.right, o.bottom, o.left}; break;
    default: break;
    }
}

// A portrait request keeps the record's shape and a landscape request swaps it. The angle comes
// from the tens digit for portrait and the units digit for landscape. The three outputs after
// metrics may be null.
void GetRegisteredPaperMetrics(const DriverDevMode* devmode, const PaperOption* paper, PaperMetrics* metrics,
                               int* angle, BOOL* landscapeShaped, SIZE* pixelSize) {
    const LONG w = paper->width, h = paper->height, pw = paper->pixelWidth, ph = paper->pixelHeight;
    // The record counts as landscape-shaped only when strictly wider than high, so a square record
    // stays portrait.
    const bool shaped = w > h;
    bool wide;  // the oriented paper is wider than high
    int a;
    if (!IsLandscapeOrientation(devmode)) {
        wide = shaped;
        a = AngleFromDigit(TensDigit(devmode));
    } else {
        wide = !shaped;
        a = AngleFromDigit(UnitsDigit(devmode));
    }
    metrics->width = wide ? std::max(w, h) : std::min(w, h);
    metrics->height = wide ? std::min(w, h) : std::max(w, h);
    metrics->pixelWidth = wide ? std::max(pw, ph) : std::min(pw, ph);
    metrics->pixelHeight = wide ? std::min(pw, ph) : std::max(pw, ph);
    if (angle) *angle = a;
    if (landscapeShaped) *landscapeShaped = shaped ? TRUE : FALSE;
    if (pixelSize) *pixelSize = SIZE{metrics->pixelWidth, metrics->pixelHeight};
}

// Outside registered mode the longer side becomes the width for landscape and the height for
// portrait. Margins and inset turn by the cross-orientation angle only when the record's shape had
// to be swapped to get there.
void GetPaperMetrics(const DriverDevMode* devmode, const PaperOption* paper, PaperMetrics* metrics) {
    *metrics = PaperMetrics{};
    const LONG w = paper->width, h = paper->height, pw = paper->pixelWidth, ph = paper->pixelHeight;
    int angle = 0;
    if (devmode->priv.adv_papreg_direction == 1) {
        GetRegisteredPaperMetrics(devmode, paper, metrics, &angle, nullptr, nullptr);
    } else if (IsLandscapeOrientation(devmode)) {
        metrics->width = std::max(w, h);
        metrics->height = std::min(w, h);
        metrics->pixelWidth = std::max(pw, ph);
        metrics->pixelHeight = std::min(pw, ph);
        angle = w <= h ? CrossOrientationAngle(devmode) : 0;
    } else {
        metrics->width = std::min(w, h);
        metrics->height = std::max(w, h);
        metrics->pixelWidth = std::min(pw, ph);
        metrics->pixelHeight = std::max(pw, ph);
        angle = w > h ? CrossOrientationAngle(devmode) : 0;
    }
    metrics->margins = MakeRect(paper->margins);
    metrics->inset = MakeRect(paper->inset);
    if (angle != 0) {
        RotateMargins(&metrics->margins, angle);
        RotateMargins(&metrics->inset, angle);
    }
    const RECT& m = metrics->margins;
    // The sums are taken in 64 bits so that large margins from the record cannot wrap.
    metrics->printableWidth = Clamp32(static_cast<long long>(metrics->width) - m.right - m.left);
    metrics->printableHeight = Clamp32(static_cast<long long>(metrics->height) - m.bottom - m.top);

    // Sizes are scaled at 254 to the inch (tenths of a millimetre): a width of 2100 at 600 dpi
    // gives MulDiv(2100, 600, 254) = 4961 pixels.
    const int dpi = devmode->dm.dmPrintQuality;
    metrics->widthPixels = MulDiv(metrics->width, dpi, 254);
    metrics->heightPixels = MulDiv(metrics->height, dpi, 254);
    // Without margins on both sides, the record's own pixel size replaces the computed one, so the
    // page matches the record's pixel count exactly.
    if (m.left == 0 && m.right == 0) metrics->widthPixels = metrics->pixelWidth;
    if (m.top == 0 && m.bottom == 0) metrics->heightPixels = metrics->pixelHeight;
    metrics->marginsPixels = RECT{MulDiv(m.left, dpi, 254), MulDiv(m.top, dpi, 254), MulDiv(m.right, dpi, 254),
                                  MulDiv(m.bottom, dpi, 254)};
}

// The geometry is cleared first, so every FALSE leaves an empty record without the built marker.
BOOL ComputePageGeometryForPaper(const DriverDevMode* devmode, const PaperOption* paper, PageGeometry* geometry) {
    if (geometry == nullptr) return FALSE;
    *geometry = PageGeometry{};
    if (devmode == nullptr || paper == nullptr) return FALSE;
    PaperMetrics metrics;
    GetPaperMetrics(devmode, paper, &metrics);

    PageGeometry g;
    // The physical size comes from the dpi-scaled sizes, while the banded page starts from the
    // record's pixel size, and the two can differ.
    g.physWidth = g.physWidth2 = metrics.widthPixels;
    g.physHeight = g.physHeight2 = metrics.heightPixels;
    g.paperPixelWidth = metrics.pixelWidth;
    g.paperPixelHeight = metrics.pixelHeight;
    g.marginLeft = metrics.marginsPixels.left;
    g.marginTop = metrics.marginsPixels.top;
    g.printableWidth = metrics.printableWidth;
    g.printableHeight = metrics.printableHeight;
    // Geometry built here always has no turn and bands upward from the bottom of the page.
    g.angle = 0;
    g.bandDirection = BAND_UPWARD;
    // Resolutions are scaled by main_scaling percent: 600 dpi at 50 gives 300.
    g.resolutionX = MulDiv(devmode->dm.dmPrintQuality, devmode->priv.main_scaling, 100);
    g.resolutionY = MulDiv(devmode->dm.dmYResolution, devmode->priv.main_scaling, 100);
    long long originX = g.marginLeft, originY = g.marginTop;
    long long pageWidth = metrics.pixelWidth, pageHeight = metrics.pixelHeight;
    // With use_margins 1 the inset moves the origin inward and shrinks the page by both opposite
    // sides.
    if (devmode->priv.use_margins == 1) {
        const RECT& inset = metrics.inset;
        originX += inset.left;
        originY += inset.top;
        pageWidth -= static_cast<long long>(inset.left) + inset.right;
        pageHeight -= static_cast<long long>(inset.top) + inset.bottom;
    }
    // A page that the paper record leaves without pixels, or places beyond any coordinate,
    // cannot be banded.
    if (pageWidth <= 0 || pageHeight <= 0 || !Fits32(originX) || !Fits32(originY) || !Fits32(pageWidth) ||
        !Fits32(pageHeight))
        return FALSE;
    g.originX = static_cast<LONG>(originX);
    g.originY = static_cast<LONG>(originY);
    g.pageWidth = static_cast<LONG>(pageWidth);
    g.pageHeight = static_cast<LONG>(pageHeight);
    g.pageRect = RECT{0, 0, g.pageWidth, g.pageHeight};
    g.builtMarker = GEOMETRY_BUILT;
    *geometry = g;
    return TRUE;
}

BOOL ComputePageGeometry(const DriverDevMode* devmode, const PrinterDescription* description,
                         PageGeometry* geometry) {
    if (geometry == nullptr) return FALSE;
    // The paper is looked up by dmPaperSize. A missing devmode, description or match arrives as a
    // null paper and yields FALSE with a cleared geometry.
    const PaperOption* paper =
        (devmode && description) ? FindPaperOption(description, static_cast<WORD>(devmode->dm.dmPaperSize)) : nullptr;
    return ComputePageGeometryForPaper(devmode, paper, geometry);
}

BOOL EnsurePageGeometry(const DriverDevMode* devmode, const PrinterDescription* description, PageGeometry* geometry) {
    if (geometry == nullptr) return FALSE;
    // An already built geometry is left as it is and reported as success.
    if (!GeometryNeedsCompute(*geometry)) return TRUE;
    return ComputePageGeometry(devmode, description, geometry);
}

// Downward and rightward banding starts at the top-left corner, every other direction at the
// bottom-right, and the band is cut to the page. A 1000 x 800 page with 1000 x 256 bands going
// upward starts with {0, 544, 1000, 800}. The answer is always 1.
int FirstBandRect(const PageGeometry* geometry, RECT* band, SIZE size) {
    const RECT& l = geometry->pageRect;
    if (geometry->bandDirection == BAND_DOWNWARD || geometry->bandDirection == BAND_RIGHTWARD) {
        *band = RECT{l.left, l.top, std::min(l.left + size.cx, l.right), std::min(l.top + size.cy, l.bottom)};
    } else {
        *band = RECT{std::max(l.right - size.cx, l.left), std::max(l.bottom - size.cy, l.top), l.right, l.bottom};
    }
    return 1;
}

// Moves the band one size along its direction, cut at the page edge. Going upward, the example
// continues {0, 288, 1000, 544}, {0, 32, 1000, 288}, {0, 0, 1000, 32}, then an empty band and -1.
// A zero or negative step also ends banding, and an unknown direction answers 1 with the band
// unchanged.
int NextBandRect(const PageGeometry* geometry, RECT* band, SIZE size) {
    const RECT& l = geometry->pageRect;
    bool done = false;
    switch (geometry->bandDirection) {
    case BAND_DOWNWARD:
        done = band->bottom >= l.bottom || size.cy <= 0;
        if (!done) {
            band->top = band->bottom;
            band->bottom = std::min(band->bottom + size.cy, l.bottom);
        }
        break;
    case BAND_RIGHTWARD:
        done = band->right >= l.right || size.cx <= 0;
        if (!done) {
            band->left = band->right;
            band->right = std::min(band->right + size.cx, l.right);
        }
        break;
    case BAND_LEFTWARD:
        done = band->left <= l.left || size.cx <= 0;
        if (!done) {
            band->right = band->left;
            band->left = std::max(band->left - size.cx, l.left);
        }
        break;
    case BAND_UPWARD:
        done = band->top <= l.top || size.cy <= 0;
        if (!done) {
            band->bottom = band->top;
            band->top = std::max(band->top - size.cy, l.top);
        }
        break;
    default:
        return 1;
    }
    if (done) {
        *band = RECT{};
        return -1;
    }
    return 1;
}

SIZE GetPaperPixelSize(const PageGeometry* geometry) {
    return SIZE{geometry->paperPixelWidth, geometry->paperPixelHeight};
}

// Only the built marker, origin, page size, physical size and resolutions cross over; margins,
// printable sizes, physWidth2, angle and band direction stay on the job side.
void ExportEngineGeometry(const PageGeometry& geometry, graphics::PageGeometry* engine) {
    engine->builtMarker = geometry.builtMarker;
    engine->originX = geometry.originX;
    engine->originY = geometry.originY;
    engine->pageWidth = geometry.pageWidth;
    engine->pageHeight = geometry.pageHeight;
    engine->physWidth = geometry.physWidth;
    engine->physHeight = geometry.physHeight;
    engine->resolutionX = geometry.resolutionX;
    engine->resolutionY = geometry.resolutionY;
}

}  // namespace graphics_job
