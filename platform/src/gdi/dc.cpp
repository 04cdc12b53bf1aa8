// Device contexts: printer contexts that drive a graphics library (documents, pages, bands,
// escapes), information contexts, the display context and memory contexts, with the pens,
// brushes, fonts and bitmaps applications select into them. Drawing on a printer context is
// recorded per page and replayed band by band at EndPage.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <cwctype>

#include "device.h"
#include "win/gdi.h"
#include "win/spool.h"

namespace platform::gdi {

namespace {

constexpr uint32_t kDcMagic = 0x43445447;
constexpr uint32_t kObjectMagic = 0x4A424F47;
constexpr int kMaxBandsPerPage = 1 << 20;  // a driver that never ends the page is stopped here
constexpr LONG kMaxDibSide = 1 << 20;

enum class ObjType { Pen, Brush, Font, Bitmap };

struct GdiObject {
    uint32_t magic = kObjectMagic;
    ObjType type;
    bool stock = false;
    explicit GdiObject(ObjType t) : type(t) {}
    virtual ~GdiObject() {
        if (!stock) CountDown(Counter::Object);
        magic = 0;
    }
};

struct PenObj : GdiObject {
    PenObj() : GdiObject(ObjType::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct BrushObjG : GdiObject {
    BrushObjG() : GdiObject(ObjType::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    ULONG hatch = 0;
};

struct FontObj : GdiObject {
    FontObj() : GdiObject(ObjType::Font) {}
    LOGFONTW lf{};
    std::shared_ptr<FontFace> face;
};

struct BitmapObj : GdiObject {
    BitmapObj() : GdiObject(ObjType::Bitmap) {}
    std::shared_ptr<SurfaceRef> surface;
    int selections = 0;
};

// Never destroyed: the stock objects and their bitmap live as long as the process.
std::mutex& g_mutex = *new std::mutex;
std::map<const void*, std::shared_ptr<GdiObject>>& g_objects = *new std::map<const void*, std::shared_ptr<GdiObject>>;

template <class T>
std::shared_ptr<T> MakeObject(bool stock = false) {
    auto object = std::make_shared<T>();
    object->stock = stock;
    if (!stock) CountUp(Counter::Object);
    return object;
}

HGDIOBJ Register(std::shared_ptr<GdiObject> object) {
    std::lock_guard lock(g_mutex);
    HGDIOBJ handle = object.get();
    g_objects[handle] = std::move(object);
    return handle;
}

std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle) {
    std::lock_guard lock(g_mutex);
    auto it = g_objects.find(handle);
    return it == g_objects.end() ? nullptr : it->second;
}

template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ handle, ObjType type) {
    auto object = Lookup(handle);
    if (!object || object->type != type) return nullptr;
    return std::static_pointer_cast<T>(object);
}

// ---- Stock objects -----------------------------------------------------------------------------

struct Stock {
    HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
    HGDIOBJ monoBitmap = nullptr;  // the 1 x 1 bitmap of a new memory context
};

LOGFONTW DefaultFont(LONG height, BYTE pitch) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = pitch;
    return lf;
}

Stock& Stocks() {
    static Stock* stock = [] {
        auto* s = new Stock;
        auto brush = [&](int index, UINT style, COLORREF color) {
            auto b = MakeObject<BrushObjG>(true);
            b->style = style;
            b->color = color;
            s->objects[index] = Register(b);
        };
        brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
        brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
        brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
        brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
        brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
        brush(NULL_BRUSH, BS_NULL, 0);
        auto pen = [&](int index, int style, COLORREF color) {
            auto p = MakeObject<PenObj>(true);
            p->style = style;
            p->color = color;
            s->objects[index] = Register(p);
        };
        pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
        pen(BLACK_PEN, PS_SOLID, 0);
        pen(NULL_PEN, PS_NULL, 0);
        auto font = [&](int index, LOGFONTW lf) {
            auto f = MakeObject<FontObj>(true);
            f->lf = lf;
            s->objects[index] = Register(f);
        };
        font(OEM_FIXED_FONT, DefaultFont(16, FIXED_PITCH | FF_MODERN));
        font(ANSI_FIXED_FONT, DefaultFont(16, FIXED_PITCH | FF_MODERN));
        font(ANSI_VAR_FONT, DefaultFont(16, VARIABLE_PITCH | FF_SWISS));
        font(SYSTEM_FONT, DefaultFont(16, VARIABLE_PITCH | FF_SWISS));
        font(DEVICE_DEFAULT_FONT, DefaultFont(16, VARIABLE_PITCH | FF_SWISS));
        font(DEFAULT_GUI_FONT, DefaultFont(-11, VARIABLE_PITCH | FF_SWISS));
        auto mono = MakeObject<BitmapObj>(true);
        mono->surface = std::make_shared<SurfaceRef>(
            reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{1, 1}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr)));
        // The stock bitmap lives for the process; it is not an application's object.
        CountDown(Counter::Surface);
        s->monoBitmap = Register(mono);
        return s;
    }();
    return *stock;
}

// ---- Device contexts -----------------------------------------------------------------------------

enum class DcKind { Printer, Info, Display, Memory };

using Command = std::function<BOOL(Target&)>;

struct Dc {
    uint32_t magic = kDcMagic;
    DcKind kind = DcKind::Display;
    std::unique_ptr<PrinterDevice> device;
    HANDLE printer = nullptr;
    std::u16string printerName;
    std::u16string port;
    std::shared_ptr<PenObj> pen;
    std::shared_ptr<BrushObjG> brush;
    std::shared_ptr<FontObj> font;
    std::shared_ptr<BitmapObj> bitmap;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    int fillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT position{0, 0};
    bool inDoc = false;
    bool inPage = false;
    bool pageFailed = false;  // a page of the open document failed in the driver or the spooler
    DWORD jobId = 0;
    std::vector<Command> page;
    ~Dc() { magic = 0; }
};

// Never destroyed: contexts an application leaves open are not torn down at exit.
std::mutex& g_dcMutex = *new std::mutex;
std::map<const void*, std::unique_ptr<Dc>>& g_dcs = *new std::map<const void*, std::unique_ptr<Dc>>;

Dc* DcFromHandle(HDC hdc) {
    std::lock_guard lock(g_dcMutex);
    auto it = g_dcs.find(hdc);
    if (it == g_dcs.end() || it->second->magic != kDcMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

HDC RegisterDc(std::unique_ptr<Dc> dc) {
    Stock& stock = Stocks();
    dc->pen = LookupAs<PenObj>(stock.objects[BLACK_PEN], ObjType::Pen);
    dc->brush = LookupAs<BrushObjG>(stock.objects[WHITE_BRUSH], ObjType::Brush);
    dc->font = LookupAs<FontObj>(stock.objects[SYSTEM_FONT], ObjType::Font);
    if (dc->kind == DcKind::Memory) dc->bitmap = LookupAs<BitmapObj>(stock.monoBitmap, ObjType::Bitmap);
    std::lock_guard lock(g_dcMutex);
    HDC handle = reinterpret_cast<HDC>(dc.get());
    g_dcs[handle] = std::move(dc);
    CountUp(Counter::Dc);
    return handle;
}

SURFOBJ* MemorySurface(Dc& dc) { return dc.bitmap && dc.bitmap->surface ? dc.bitmap->surface->Obj() : nullptr; }

const ColorSpace& TargetSpace(Dc& dc) {
    static const ColorSpace bgr = ColorSpace::Bgr();
    if (dc.device) return dc.device->space;
    if (SURFOBJ* so = MemorySurface(dc)) {
        if (Surface* s = SurfaceFromObj(so)) return s->space;
    }
    return bgr;
}

// Runs a drawing now (memory contexts) or records it for the page (printer contexts).
BOOL Submit(Dc& dc, Command command) {
    switch (dc.kind) {
        case DcKind::Memory: {
            Target t;
            t.so = MemorySurface(dc);
            if (!t.so) return FALSE;
            return command(t);
        }
        case DcKind::Printer:
            if (!dc.inPage) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            dc.page.push_back(std::move(command));
            return TRUE;
        case DcKind::Display:
            return TRUE;  // the display has no pixels of its own here
        default:
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
    }
}

// ---- Engine brushes for drawings -----------------------------------------------------------------

const BYTE kHatchRows[6][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF},  // HS_HORIZONTAL
    {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7},  // HS_VERTICAL
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // HS_FDIAGONAL
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},  // HS_BDIAGONAL
    {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7},  // HS_CROSS
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},  // HS_DIAGCROSS
};

struct BrushBundle {
    Brush brush;
    std::shared_ptr<SurfaceRef> pattern;
    std::unique_ptr<Xlate> xlate;
    BRUSHOBJ* Obj() { return &brush.bo; }
};

std::shared_ptr<BrushBundle> SolidBrush(const ColorSpace& space, COLORREF color) {
    auto bundle = std::make_shared<BrushBundle>();
    bundle->brush.bo.iSolidColor = space.FromRgb(ColorrefToRgb(color));
    bundle->brush.hatch = RB_DITHERCOLOR | (color & 0xFFFFFF);
    return bundle;
}

std::shared_ptr<BrushBundle> MakeBrush(Dc& dc, const BrushObjG& object) {
    const ColorSpace& space = TargetSpace(dc);
    if (object.style == BS_NULL) return nullptr;
    if (object.style != BS_HATCHED || object.hatch >= HS_DDI_MAX) return SolidBrush(space, object.color);
    auto bundle = std::make_shared<BrushBundle>();
    Brush& b = bundle->brush;
    b.bo.iSolidColor = 0xFFFFFFFFu;
    b.hatch = object.hatch;
    b.pw = 8;
    b.ph = 8;
    ULONG lineColour = space.FromRgb(ColorrefToRgb(object.color));
    ULONG backColour = space.FromRgb(ColorrefToRgb(dc.bkColor));
    b.pattern.resize(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            b.pattern[y * 8 + x] = ((kHatchRows[object.hatch][y] >> (7 - x)) & 1) ? backColour : lineColour;
    // The same pattern as a one-bit surface for the driver's realization: 0 the line, 1 the back.
    HBITMAP bits = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
    if (bits) {
        bundle->pattern = std::make_shared<SurfaceRef>(reinterpret_cast<HSURF>(bits));
        SURFOBJ* so = bundle->pattern->Obj();
        for (int y = 0; y < 8; ++y) static_cast<BYTE*>(so->pvScan0)[y * so->lDelta] = kHatchRows[object.hatch][y];
        bundle->xlate = MakeXlate(ColorSpace::Indexed({ColorrefToRgb(object.color), ColorrefToRgb(dc.bkColor)}), space);
        b.patternSurface = so;
        b.patternXlate = &bundle->xlate->xo;
    }
    return bundle;
}

// ---- Paths ---------------------------------------------------------------------------------------

POINTFIX Fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

struct PenState {
    std::shared_ptr<BrushBundle> brush;
    LINEATTRS line{};
};

std::optional<PenState> PenFor(Dc& dc) {
    if (!dc.pen || dc.pen->style == PS_NULL) return std::nullopt;
    PenState pen;
    pen.brush = SolidBrush(TargetSpace(dc), dc.pen->color);
    if (dc.pen->width > 1) {
        pen.line.fl = LA_GEOMETRIC;
        pen.line.elWidth.e = static_cast<FLOATL>(dc.pen->width);
        pen.line.iJoin = JOIN_ROUND;
        pen.line.iEndCap = ENDCAP_ROUND;
    } else {
        pen.line.elWidth.l = 1;
    }
    return pen;
}

BOOL SubmitPath(Dc& dc, std::shared_ptr<Path> path, bool fill, bool stroke) {
    FinishPath(*path);
    std::shared_ptr<BrushBundle> fillBrush = fill && dc.brush ? MakeBrush(dc, *dc.brush) : nullptr;
    std::optional<PenState> pen = stroke ? PenFor(dc) : std::nullopt;
    if (!fillBrush && !pen) return TRUE;
    ULONG rop2 = static_cast<ULONG>(dc.rop2);
    bool winding = dc.fillMode == WINDING;
    return Submit(dc, [path, fillBrush, pen, rop2, winding](Target& t) {
        return DrawPath(t, *path, fillBrush ? fillBrush->Obj() : nullptr, pen ? pen->brush->Obj() : nullptr,
                        pen ? &pen->line : nullptr, rop2, winding);
    });
}

// The rectangle of a transfer from its origin and signed size. A negative size mirrors the
// picture over the pixels from x + size + 1 to x (the rectangle is then given inverted).
RECTL TransferRect(LONG x, LONG y, LONG w, LONG h) {
    RECTL r{x, y, x + w, y + h};
    if (w < 0) {
        r.left += 1;
        r.right += 1;
    }
    if (h < 0) {
        r.top += 1;
        r.bottom += 1;
    }
    return r;
}

// A polygon (closed, filled and outlined) or a polyline (open, outlined) through `points`.
BOOL SubmitPoints(HDC hdc, const POINT* points, INT count, bool closed) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto path = std::make_shared<Path>();
    SubPath sub;
    sub.closed = closed;
    for (INT i = 0; i < count; ++i) sub.points.push_back(Fix(points[i].x, points[i].y));
    path->subpaths.push_back(std::move(sub));
    return SubmitPath(*dc, path, closed, true);
}

// ---- Device-independent bitmaps ------------------------------------------------------------------

const ULONG kDefaultPalette[20] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

struct Dib {
    Source source;
    LONG width = 0;
    LONG height = 0;  // rows held by the surface
    bool topDown = false;
};

// Reads a DIB's header, colours and `rows` rows of bits (all rows when 0) into a surface.
bool LoadDib(const BITMAPINFO* info, const void* bits, UINT usage, const ColorSpace& target, LONG rows, Dib& out) {
    if (!info || !bits || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 4096 || h.biPlanes != 1) return false;
    if (h.biWidth <= 0 || h.biWidth > kMaxDibSide || h.biHeight == 0 || h.biHeight < -kMaxDibSide ||
        h.biHeight > kMaxDibSide)
        return false;
    ULONG format;
    switch (h.biBitCount) {
        case 1: format = BMF_1BPP; break;
        case 4: format = h.biCompression == BI_RLE4 ? BMF_4RLE : BMF_4BPP; break;
        case 8: format = h.biCompression == BI_RLE8 ? BMF_8RLE : BMF_8BPP; break;
        case 16: format = BMF_16BPP; break;
        case 24: format = BMF_24BPP; break;
        case 32: format = BMF_32BPP; break;
        default: return false;
    }
    bool compressionFits = h.biCompression == BI_RGB ||
                           (h.biCompression == BI_RLE8 && h.biBitCount == 8) ||
                           (h.biCompression == BI_RLE4 && h.biBitCount == 4) ||
                           (h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32));
    if (!compressionFits) return false;
    const bool rle = IsRleFormat(format);
    out.topDown = h.biHeight < 0;
    if (rle && out.topDown) return false;  // compressed bitmaps are bottom-up only
    out.width = h.biWidth;
    LONG fullHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out.height = rows > 0 ? std::min(rows, fullHeight) : fullHeight;

    const BYTE* colours = reinterpret_cast<const BYTE*>(info) + h.biSize;
    ColorSpace space;
    if (h.biBitCount <= 8) {
        size_t slots = size_t{1} << h.biBitCount;
        size_t given = h.biClrUsed ? std::min<size_t>(h.biClrUsed, slots) : slots;
        std::vector<ULONG> table(slots, 0);  // entries beyond the given ones are black
        for (size_t i = 0; i < given; ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                std::memcpy(&index, colours + 2 * i, 2);
                table[i] = index < 20 ? kDefaultPalette[index] : 0;
            } else {
                RGBQUAD q;
                std::memcpy(&q, colours + 4 * i, 4);
                table[i] = (static_cast<ULONG>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
            }
        }
        space = ColorSpace::Indexed(std::move(table));
    } else if (h.biCompression == BI_BITFIELDS) {
        ULONG masks[3];
        std::memcpy(masks, colours, sizeof(masks));
        if (!masks[0] || !masks[1] || !masks[2]) return false;
        space = ColorSpace::Bitfields(masks[0], masks[1], masks[2]);
    } else if (h.biBitCount == 16) {
        space = ColorSpace::Bitfields(0x7C00, 0x03E0, 0x001F);
    }

    HBITMAP bitmap = nullptr;
    if (rle) {
        if (h.biSizeImage == 0 || h.biSizeImage > 0x7FFFFFFF) return false;
        std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[h.biSizeImage]);
        if (!data) return false;
        std::memcpy(data.get(), bits, h.biSizeImage);
        bitmap = EngCreateBitmap(SIZEL{out.width, out.height}, static_cast<LONG>(h.biSizeImage), format, 0, data.get());
        if (!bitmap) return false;
        SurfaceFromHandle(reinterpret_cast<HSURF>(bitmap))->owned = std::move(data);
    } else {
        uint64_t stride = StrideFor(format, out.width);
        if (stride * static_cast<uint64_t>(out.height) > 0x7FFFFFFF) return false;
        bitmap = EngCreateBitmap(SIZEL{out.width, out.height}, static_cast<LONG>(stride), format,
                                 (out.topDown ? BMF_TOPDOWN : 0) | BMF_NOZEROINIT, nullptr);
        if (!bitmap) return false;
        std::memcpy(SurfaceFromHandle(reinterpret_cast<HSURF>(bitmap))->so.pvBits, bits,
                    static_cast<size_t>(stride * out.height));
    }
    out.source.surface = std::make_shared<SurfaceRef>(reinterpret_cast<HSURF>(bitmap));
    SurfaceFromHandle(reinterpret_cast<HSURF>(bitmap))->space = space;
    out.source.xlate = MakeXlate(space, target);
    return true;
}

// ---- Printer contexts ----------------------------------------------------------------------------

bool IsDisplay(LPCWSTR driver, LPCWSTR device) {
    auto equals = [](LPCWSTR a, const char* b) {
        if (!a) return false;
        for (; *a && *b; ++a, ++b)
            if (std::towupper(*a) != static_cast<wint_t>(std::toupper(*b))) return false;
        return *a == 0 && *b == 0;
    };
    return equals(driver, "DISPLAY") || (!driver && equals(device, "DISPLAY"));
}

std::u16string DriverPathOf(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return {};
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
    return info->pDriverPath ? std::u16string(info->pDriverPath) : std::u16string();
}

// The printer's own settings: its stored device mode and its port.
struct PrinterDefaults {
    std::vector<BYTE> devmode;
    std::u16string port;
};

PrinterDefaults DefaultsOf(HANDLE printer) {
    PrinterDefaults out;
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed == 0) return out;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return out;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (info->pPortName) out.port = info->pPortName;
    if (info->pDevMode) {
        const BYTE* start = reinterpret_cast<const BYTE*>(info->pDevMode);
        out.devmode.assign(start, start + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
    }
    return out;
}

bool DevmodeAcceptable(const DEVMODEW* devmode) {
    return !devmode || (devmode->dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD) &&
                        devmode->dmSize <= sizeof(DEVMODEW));
}

HDC OpenPrinterDc(LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode, bool information) {
    if (!device || !*device || !DevmodeAcceptable(devmode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE printer = nullptr;
    if (!OpenPrinterW(device, &printer, nullptr) || !printer) return nullptr;
    std::u16string path = DriverPathOf(printer);
    std::shared_ptr<DriverLib> lib = path.empty() ? nullptr : LoadDriver(path);
    if (!lib) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_MOD_NOT_FOUND);
        ClosePrinter(printer);
        return nullptr;
    }
    // Without a device mode or port of the caller's, the printer's own are used.
    PrinterDefaults defaults = DefaultsOf(printer);
    if (!devmode && defaults.devmode.size() >= sizeof(DEVMODEW::dmDeviceName) + 8 &&
        DevmodeAcceptable(reinterpret_cast<const DEVMODEW*>(defaults.devmode.data())))
        devmode = reinterpret_cast<const DEVMODEW*>(defaults.devmode.data());
    std::u16string portName = port ? std::u16string(port) : defaults.port;
    auto enabled = EnableDevice(lib, printer, devmode, device, portName, !information, nullptr);
    if (!enabled) {
        DWORD error = GetLastError();
        lib.reset();
        ClosePrinter(printer);
        SetLastError(error ? error : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = std::make_unique<Dc>();
    dc->kind = information ? DcKind::Info : DcKind::Printer;
    dc->device = std::move(enabled);
    dc->printer = printer;
    dc->printerName = device;
    dc->port = portName;
    return RegisterDc(std::move(dc));
}

template <class F>
F DeviceFn(Dc& dc, ULONG index) {
    return dc.device ? dc.device->Fn<F>(index) : nullptr;
}

bool ReplayPage(Dc& dc) {
    PrinterDevice& device = *dc.device;
    Target t;
    t.so = device.so;
    t.device = &device;
    t.hooks = device.Hooks();
    if (!t.so) return false;
    if (device.Banding()) {
        auto startBanding = DeviceFn<PFN_DrvStartBanding>(dc, INDEX_DrvStartBanding);
        auto nextBand = DeviceFn<PFN_DrvNextBand>(dc, INDEX_DrvNextBand);
        if (!startBanding || !nextBand) return false;
        POINTL origin{0, 0};
        if (!startBanding(t.so, &origin)) return false;
        for (int band = 0;; ++band) {
            if (band >= kMaxBandsPerPage) return false;
            t.origin = origin;
            for (Command& command : dc.page) command(t);
            if (!nextBand(t.so, &origin)) return false;
            if (origin.x == -1 && origin.y == -1) break;
        }
    } else {
        for (Command& command : dc.page) command(t);
    }
    return true;
}

void EndDocument(Dc& dc, bool abort) {
    if (auto endDoc = DeviceFn<PFN_DrvEndDoc>(dc, INDEX_DrvEndDoc)) endDoc(dc.device->Obj(), abort ? ED_ABORTDOC : 0);
    if (abort) AbortPrinter(dc.printer);
    else EndDocPrinter(dc.printer);
    dc.inDoc = false;
    dc.inPage = false;
    dc.pageFailed = false;
    dc.page.clear();
    dc.jobId = 0;
}

void DestroyDc(std::unique_ptr<Dc> dc) {
    if (dc->kind == DcKind::Printer && dc->inDoc) EndDocument(*dc, true);
    dc->page.clear();
    if (dc->device) {
        DisableDevice(*dc->device);
        dc->device.reset();
    }
    if (dc->printer) ClosePrinter(dc->printer);
    if (dc->bitmap) dc->bitmap->selections--;
    dc.reset();
    CountDown(Counter::Dc);
}

std::shared_ptr<FontFace> FaceOf(Dc& dc) {
    if (!dc.font) return nullptr;
    if (!dc.font->face) dc.font->face = OpenFont(dc.font->lf);
    return dc.font->face;
}

std::shared_ptr<BitmapObj> NewBitmap(LONG cx, LONG cy, ULONG format) {
    HBITMAP surface = EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr);
    if (!surface) return nullptr;
    auto bitmap = MakeObject<BitmapObj>();
    bitmap->surface = std::make_shared<SurfaceRef>(reinterpret_cast<HSURF>(surface));
    if (format == BMF_32BPP || format == BMF_24BPP)
        SurfaceFromHandle(reinterpret_cast<HSURF>(surface))->space = ColorSpace::Bgr();
    return bitmap;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode) {
    if (IsDisplay(driver, device)) {
        auto dc = std::make_unique<Dc>();
        dc->kind = DcKind::Display;
        return RegisterDc(std::move(dc));
    }
    return OpenPrinterDc(device, port, devmode, false);
}

HDC WINAPI CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode) {
    if (IsDisplay(driver, device)) return CreateDCW(driver, device, port, devmode);
    return OpenPrinterDc(device, port, devmode, true);
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    if (hdc && !DcFromHandle(hdc)) return nullptr;
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Memory;
    HDC handle = RegisterDc(std::move(dc));
    if (Dc* created = DcFromHandle(handle)) created->bitmap->selections++;
    return handle;
}

BOOL WINAPI DeleteDC(HDC hdc) {
    std::unique_ptr<Dc> dc;
    {
        std::lock_guard lock(g_dcMutex);
        auto it = g_dcs.find(hdc);
        if (it == g_dcs.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        dc = std::move(it->second);
        g_dcs.erase(it);
    }
    DestroyDc(std::move(dc));
    return TRUE;
}

HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* devmode) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return nullptr;
    if ((dc->kind != DcKind::Printer && dc->kind != DcKind::Info) || dc->inPage || !DevmodeAcceptable(devmode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto next = EnableDevice(dc->device->lib, dc->printer, devmode, dc->printerName, dc->port,
                             dc->kind == DcKind::Printer, dc->device.get());
    if (!next) return nullptr;
    DisableDevice(*dc->device);
    dc->device = std::move(next);
    return hdc;
}

INT WINAPI StartDocW(HDC hdc, const DOCINFOW* info) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    if (dc->kind != DcKind::Printer || dc->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    std::u16string name = info && info->lpszDocName ? std::u16string(info->lpszDocName) : std::u16string();
    std::u16string output = info && info->lpszOutput ? std::u16string(info->lpszOutput) : std::u16string();
    std::u16string datatype = u"RAW";
    DOC_INFO_1W doc{};
    doc.pDocName = info && info->lpszDocName ? name.data() : nullptr;
    doc.pOutputFile = info && info->lpszOutput ? output.data() : nullptr;
    doc.pDatatype = datatype.data();
    DWORD job = StartDocPrinterW(dc->printer, 1, reinterpret_cast<LPBYTE>(&doc));
    if (job == 0) return SP_ERROR;
    auto startDoc = DeviceFn<PFN_DrvStartDoc>(*dc, INDEX_DrvStartDoc);
    if (!startDoc || !startDoc(dc->device->Obj(), doc.pDocName, job)) {
        AbortPrinter(dc->printer);
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    dc->inDoc = true;
    dc->pageFailed = false;
    dc->jobId = job;
    return static_cast<INT>(job);
}

INT WINAPI StartPage(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inDoc || dc->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    // The spooler refuses a page of a job that is being cancelled; so does the page start.
    if (!StartPagePrinter(dc->printer)) {
        dc->pageFailed = true;
        return SP_ERROR;
    }
    auto startPage = DeviceFn<PFN_DrvStartPage>(*dc, INDEX_DrvStartPage);
    if (!startPage || !startPage(dc->device->Obj())) {
        DWORD error = GetLastError();
        EndPagePrinter(dc->printer);
        dc->pageFailed = true;
        SetLastError(error);
        return SP_ERROR;
    }
    dc->inPage = true;
    dc->page.clear();
    return 1;
}

INT WINAPI EndPage(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    bool ok = ReplayPage(*dc);
    dc->page.clear();
    dc->inPage = false;
    if (ok) {
        auto sendPage = DeviceFn<PFN_DrvSendPage>(*dc, INDEX_DrvSendPage);
        ok = sendPage && sendPage(dc->device->Obj());
    }
    ok = EndPagePrinter(dc->printer) && ok;
    if (!ok) dc->pageFailed = true;
    return ok ? 1 : SP_ERROR;
}

INT WINAPI EndDoc(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    if (dc->inPage) EndPage(hdc);
    // A document with a failed page was not printed: as the spooler does with a job whose
    // rendering failed, it is aborted and nothing of it reaches the port.
    if (dc->pageFailed) {
        EndDocument(*dc, true);
        SetLastError(ERROR_PRINT_CANCELLED);
        return SP_ERROR;
    }
    auto endDoc = DeviceFn<PFN_DrvEndDoc>(*dc, INDEX_DrvEndDoc);
    const DWORD callerError = GetLastError();
    SetLastError(ERROR_SUCCESS);  // tells the driver's own error from none
    if (!endDoc || !endDoc(dc->device->Obj(), 0)) {
        const DWORD error = GetLastError();
        AbortPrinter(dc->printer);
        dc->inDoc = false;
        dc->jobId = 0;
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_PRINT_CANCELLED);
        return SP_ERROR;
    }
    SetLastError(callerError);
    const bool ok = EndDocPrinter(dc->printer) != FALSE;
    dc->inDoc = false;
    dc->jobId = 0;
    return ok ? 1 : SP_ERROR;
}

INT WINAPI AbortDoc(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    EndDocument(*dc, true);
    return 1;
}

INT WINAPI ExtEscape(HDC hdc, INT escape, INT cjIn, LPCSTR in, INT cjOut, LPSTR out) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return -1;
    if (cjIn < 0 || cjOut < 0 || (cjIn > 0 && !in) || (cjOut > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto escapeFn = DeviceFn<PFN_DrvEscape>(*dc, INDEX_DrvEscape);
    if (!escapeFn) return 0;
    return static_cast<INT>(escapeFn(dc->device->Obj(), static_cast<ULONG>(escape), static_cast<ULONG>(cjIn),
                                     const_cast<LPSTR>(in), static_cast<ULONG>(cjOut), out));
}

INT WINAPI Escape(HDC hdc, INT escape, INT cjIn, LPCSTR in, LPVOID out) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    switch (escape) {
        case NEWFRAME:
            if (EndPage(hdc) <= 0) return SP_ERROR;
            return StartPage(hdc) > 0 ? 1 : SP_ERROR;
        case ABORTDOC:
            return AbortDoc(hdc);
        case ENDDOC:
            return EndDoc(hdc);
        case SETABORTPROC:
            return 1;
        case STARTDOC: {
            std::u16string name;
            for (INT i = 0; in && i < cjIn && in[i]; ++i) name.push_back(static_cast<unsigned char>(in[i]));
            DOCINFOW info{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
            INT job = StartDocW(hdc, &info);
            return job > 0 ? (StartPage(hdc) > 0 ? job : SP_ERROR) : SP_ERROR;
        }
        case QUERYESCSUPPORT:
            if (cjIn >= 4 && in) {
                INT asked;
                std::memcpy(&asked, in, 4);
                if (asked == NEWFRAME || asked == ABORTDOC || asked == ENDDOC || asked == SETABORTPROC ||
                    asked == STARTDOC || asked == QUERYESCSUPPORT)
                    return 1;
            }
            break;
        default:
            break;
    }
    // Escape does not know the size of the output buffer: the driver is told it has none.
    return ExtEscape(hdc, escape, cjIn, in, 0, static_cast<LPSTR>(out));
}

INT WINAPI GetDeviceCaps(HDC hdc, INT index) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return 0;
    if (!dc->device) {
        SURFOBJ* so = MemorySurface(*dc);
        switch (index) {
            case TECHNOLOGY: return DT_RASDISPLAY;
            case HORZRES: return 1024;
            case VERTRES: return 768;
            case BITSPIXEL: return so ? BitsPerPixel(so->iBitmapFormat) : 32;
            case PLANES: return 1;
            case LOGPIXELSX: case LOGPIXELSY: return 96;
            case NUMCOLORS: return -1;
            case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
            case TEXTCAPS: return TC_RA_ABLE;
            case ASPECTX: case ASPECTY: return 36;
            case ASPECTXY: return 51;
            default: return 0;
        }
    }
    const GDIINFO& g = dc->device->gdi;
    switch (index) {
        case DRIVERVERSION: return static_cast<INT>(g.ulVersion);
        case TECHNOLOGY: return static_cast<INT>(g.ulTechnology);
        case HORZSIZE: return static_cast<INT>(g.ulHorzSize);
        case VERTSIZE: return static_cast<INT>(g.ulVertSize);
        case HORZRES: return static_cast<INT>(g.ulHorzRes);
        case VERTRES: return static_cast<INT>(g.ulVertRes);
        case BITSPIXEL: return static_cast<INT>(g.cBitsPixel);
        case PLANES: return static_cast<INT>(g.cPlanes);
        case NUMCOLORS: return static_cast<INT>(g.ulNumColors);
        case LOGPIXELSX: return static_cast<INT>(g.ulLogPixelsX);
        case LOGPIXELSY: return static_cast<INT>(g.ulLogPixelsY);
        case ASPECTX: return static_cast<INT>(g.ulAspectX);
        case ASPECTY: return static_cast<INT>(g.ulAspectY);
        case ASPECTXY: return static_cast<INT>(g.ulAspectXY);
        case TEXTCAPS: return static_cast<INT>(g.flTextCaps);
        case SIZEPALETTE: return static_cast<INT>(g.ulNumPalReg);
        case PHYSICALWIDTH: return g.szlPhysSize.cx;
        case PHYSICALHEIGHT: return g.szlPhysSize.cy;
        case PHYSICALOFFSETX: return g.ptlPhysOffset.x;
        case PHYSICALOFFSETY: return g.ptlPhysOffset.y;
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
                   (dc->device->Banding() ? RC_BANDING : 0);
        default: return 0;
    }
}

INT WINAPI StretchDIBits(HDC hdc, INT xDest, INT yDest, INT destWidth, INT destHeight, INT xSrc, INT ySrc,
                         INT srcWidth, INT srcHeight, const VOID* bits, const BITMAPINFO* info, UINT usage,
                         DWORD rop) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return 0;
    auto dib = std::make_shared<Dib>();
    if (!LoadDib(info, bits, usage, TargetSpace(*dc), 0, *dib)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A bottom-up DIB counts its rows from the bottom.
    RECTL source = TransferRect(xSrc, ySrc, srcWidth, srcHeight);
    if (!dib->topDown) source = RECTL{source.left, dib->height - source.bottom, source.right, dib->height - source.top};
    RECTL destination = TransferRect(xDest, yDest, destWidth, destHeight);
    ULONG rop3 = (rop >> 16) & 0xFF;
    std::shared_ptr<BrushBundle> brush = RopUsesPattern(rop3) && dc->brush ? MakeBrush(*dc, *dc->brush) : nullptr;
    ULONG mode = dc->stretchMode == HALFTONE ? HALFTONE : COLORONCOLOR;
    BOOL ok = Submit(*dc, [dib, destination, source, brush, rop3, mode](Target& t) {
        return DrawBlt(t, &dib->source, destination, source, brush ? brush->Obj() : nullptr, POINTL{0, 0}, rop3, mode);
    });
    return ok ? std::abs(srcHeight) : 0;
}

INT WINAPI SetDIBitsToDevice(HDC hdc, INT xDest, INT yDest, DWORD width, DWORD height, INT xSrc, INT ySrc,
                             UINT startScan, UINT scanLines, const VOID* bits, const BITMAPINFO* info, UINT usage) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return 0;
    if (!info || scanLines == 0 || scanLines > static_cast<UINT>(kMaxDibSide) || width > static_cast<DWORD>(kMaxDibSide) ||
        height > static_cast<DWORD>(kMaxDibSide) || startScan > static_cast<UINT>(kMaxDibSide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The bits hold scanLines rows from startScan; the header's height may be larger.
    auto dib = std::make_shared<Dib>();
    if (!LoadDib(info, bits, usage, TargetSpace(*dc), static_cast<LONG>(scanLines), *dib)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG rows = dib->height;
    LONG first, last;  // rows of the held band, in the DIB's own row numbering
    if (dib->topDown) {
        first = ySrc - static_cast<LONG>(startScan);
        last = first + static_cast<LONG>(height);
    } else {
        // scan s (from the bottom) sits at surface row rows - 1 - (s - startScan)
        LONG bottomScan = ySrc, topScan = ySrc + static_cast<LONG>(height) - 1;
        first = rows - 1 - (topScan - static_cast<LONG>(startScan));
        last = rows - (bottomScan - static_cast<LONG>(startScan));
    }
    LONG yOffset = 0;
    if (first < 0) {
        yOffset = -first;
        first = 0;
    }
    last = std::min(last, rows);
    if (first >= last) return static_cast<INT>(scanLines);
    RECTL source{xSrc, first, xSrc + static_cast<LONG>(width), last};
    RECTL destination{xDest, yDest + yOffset, xDest + static_cast<LONG>(width), yDest + yOffset + (last - first)};
    BOOL ok = Submit(*dc, [dib, destination, source](Target& t) {
        return DrawBlt(t, &dib->source, destination, source, nullptr, POINTL{0, 0}, 0xCC, COLORONCOLOR);
    });
    return ok ? static_cast<INT>(scanLines) : 0;
}

BOOL WINAPI PatBlt(HDC hdc, INT x, INT y, INT w, INT h, DWORD rop) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    ULONG rop3 = (rop >> 16) & 0xFF;
    if (RopUsesSource(rop3)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<BrushBundle> brush = dc->brush ? MakeBrush(*dc, *dc->brush) : nullptr;
    if (RopUsesPattern(rop3) && !brush) return TRUE;  // the null brush paints nothing
    RECTL destination{x, y, x + w, y + h};
    return Submit(*dc, [brush, destination, rop3](Target& t) {
        return DrawBlt(t, nullptr, destination, destination, brush ? brush->Obj() : nullptr, POINTL{0, 0}, rop3,
                       COLORONCOLOR);
    });
}

BOOL WINAPI StretchBlt(HDC hdcDest, INT xDest, INT yDest, INT wDest, INT hDest, HDC hdcSrc, INT xSrc, INT ySrc,
                       INT wSrc, INT hSrc, DWORD rop) {
    Dc* dc = DcFromHandle(hdcDest);
    if (!dc) return FALSE;
    ULONG rop3 = (rop >> 16) & 0xFF;
    if (!RopUsesSource(rop3)) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
    Dc* src = DcFromHandle(hdcSrc);
    SURFOBJ* so = src ? MemorySurface(*src) : nullptr;
    if (!so) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The source pixels are taken now: the application may draw on its bitmap again.
    RECTL from = TransferRect(xSrc, ySrc, wSrc, hSrc);
    RECTL area{std::min(from.left, from.right), std::min(from.top, from.bottom), std::max(from.left, from.right),
               std::max(from.top, from.bottom)};
    if (!Intersect(area, area, RECTL{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy})) return TRUE;
    HBITMAP copy = EngCreateBitmap(SIZEL{area.right - area.left, area.bottom - area.top}, 0, so->iBitmapFormat,
                                   BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
    if (!copy) return FALSE;
    auto source = std::make_shared<Source>();
    source->surface = std::make_shared<SurfaceRef>(reinterpret_cast<HSURF>(copy));
    SURFOBJ* held = source->surface->Obj();
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x) WritePixel(held, x - area.left, y - area.top, ReadPixel(so, x, y));
    const ColorSpace& srcSpace = SurfaceFromObj(so) ? SurfaceFromObj(so)->space : DefaultSpaceFor(so->iBitmapFormat);
    SurfaceFromObj(held)->space = srcSpace;
    source->xlate = MakeXlate(srcSpace, TargetSpace(*dc));
    RECTL sourceRect = TransferRect(xSrc - area.left, ySrc - area.top, wSrc, hSrc);
    RECTL destination = TransferRect(xDest, yDest, wDest, hDest);
    std::shared_ptr<BrushBundle> brush = RopUsesPattern(rop3) && dc->brush ? MakeBrush(*dc, *dc->brush) : nullptr;
    ULONG mode = dc->stretchMode == HALFTONE ? HALFTONE : COLORONCOLOR;
    return Submit(*dc, [source, destination, sourceRect, brush, rop3, mode](Target& t) {
        return DrawBlt(t, source.get(), destination, sourceRect, brush ? brush->Obj() : nullptr, POINTL{0, 0}, rop3,
                       mode);
    });
}

BOOL WINAPI BitBlt(HDC hdc, INT x, INT y, INT cx, INT cy, HDC hdcSrc, INT x1, INT y1, DWORD rop) {
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL WINAPI Rectangle(HDC hdc, INT left, INT top, INT right, INT bottom) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    LONG l = std::min(left, right), r = std::max(left, right), t = std::min(top, bottom), b = std::max(top, bottom);
    if (r - l < 1 || b - t < 1) return TRUE;
    auto path = std::make_shared<Path>();
    path->subpaths.push_back({{Fix(l, t), Fix(r - 1, t), Fix(r - 1, b - 1), Fix(l, b - 1)}, true});
    return SubmitPath(*dc, path, true, true);
}

BOOL WINAPI Ellipse(HDC hdc, INT left, INT top, INT right, INT bottom) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    double l = std::min(left, right), r = std::max(left, right) - 1, t = std::min(top, bottom),
           b = std::max(top, bottom) - 1;
    if (r < l || b < t) return TRUE;
    double cx = (l + r) / 2 * 16, cy = (t + b) / 2 * 16, rx = (r - l) / 2 * 16, ry = (b - t) / 2 * 16;
    int steps = std::clamp(static_cast<int>((rx + ry) / 16 * 2), 16, 1440);
    SubPath sub;
    sub.closed = true;
    for (int i = 0; i < steps; ++i) {
        double a = 2 * M_PI * i / steps;
        sub.points.push_back({static_cast<FIX>(std::lround(cx + rx * std::cos(a))),
                              static_cast<FIX>(std::lround(cy + ry * std::sin(a)))});
    }
    auto path = std::make_shared<Path>();
    path->subpaths.push_back(std::move(sub));
    return SubmitPath(*dc, path, true, true);
}

BOOL WINAPI Polygon(HDC hdc, const POINT* points, INT count) { return SubmitPoints(hdc, points, count, true); }

BOOL WINAPI Polyline(HDC hdc, const POINT* points, INT count) { return SubmitPoints(hdc, points, count, false); }

BOOL WINAPI MoveToEx(HDC hdc, INT x, INT y, LPPOINT previous) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, INT x, INT y) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    auto path = std::make_shared<Path>();
    path->subpaths.push_back({{Fix(dc->position.x, dc->position.y), Fix(x, y)}, false});
    dc->position = POINT{x, y};
    return SubmitPath(*dc, path, false, true);
}

BOOL WINAPI TextOutW(HDC hdc, INT x, INT y, LPCWSTR text, INT count) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    if (count < 0 || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (count == 0) return TRUE;
    auto face = FaceOf(*dc);
    if (!face) return FALSE;
    TextDraw draw;
    draw.text.assign(text, text + count);
    draw.run = std::make_shared<TextRun>();
    if (!LayoutText(*face, draw.text, *draw.run)) return FALSE;
    LONG left = x;
    if ((dc->textAlign & TA_CENTER) == TA_CENTER) left = x - draw.run->width / 2;
    else if (dc->textAlign & TA_RIGHT) left = x - draw.run->width;
    LONG baseline = y + draw.run->ascent;
    if ((dc->textAlign & TA_BASELINE) == TA_BASELINE) baseline = y;
    else if (dc->textAlign & TA_BOTTOM) baseline = y - draw.run->descent;
    draw.origin = POINTL{left, baseline};
    draw.background = RECTL{left, baseline - draw.run->ascent, left + draw.run->width, baseline + draw.run->descent};
    draw.opaque = dc->bkMode == OPAQUE;
    auto fore = SolidBrush(TargetSpace(*dc), dc->textColor);
    auto back = SolidBrush(TargetSpace(*dc), dc->bkColor);
    ULONG rop2 = static_cast<ULONG>(dc->rop2);
    return Submit(*dc, [draw, fore, back, rop2](Target& t) { return DrawText(t, draw, fore->Obj(), back->Obj(), rop2); });
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, INT count, LPSIZE size) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    if (!size || count < 0 || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto face = FaceOf(*dc);
    if (!face) return FALSE;
    TextRun run;
    LayoutText(*face, std::u16string(text, text + count), run);
    size->cx = run.width;
    size->cy = run.ascent + run.descent;
    return TRUE;
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || !metrics) return FALSE;
    auto face = FaceOf(*dc);
    if (!face) return FALSE;
    *metrics = TEXTMETRICW{};
    LONG ascent, descent, height, average;
    FontMetrics(*face, ascent, descent, height, average);
    metrics->tmHeight = height;
    metrics->tmAscent = ascent;
    metrics->tmDescent = descent;
    metrics->tmAveCharWidth = average;
    metrics->tmMaxCharWidth = average * 2;
    metrics->tmWeight = dc->font->lf.lfWeight ? dc->font->lf.lfWeight : FW_NORMAL;
    metrics->tmItalic = dc->font->lf.lfItalic;
    metrics->tmUnderlined = dc->font->lf.lfUnderline;
    metrics->tmStruckOut = dc->font->lf.lfStrikeOut;
    metrics->tmPitchAndFamily = dc->font->lf.lfPitchAndFamily;
    metrics->tmCharSet = dc->font->lf.lfCharSet;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFFFC;
    metrics->tmDefaultChar = u'?';
    metrics->tmBreakChar = u' ';
    return TRUE;
}

INT WINAPI SetStretchBltMode(HDC hdc, INT mode) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    INT previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

INT WINAPI GetStretchBltMode(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    return dc ? dc->stretchMode : 0;
}

INT WINAPI SetPolyFillMode(HDC hdc, INT mode) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    INT previous = dc->fillMode;
    dc->fillMode = mode;
    return previous;
}

INT WINAPI SetBkMode(HDC hdc, INT mode) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    INT previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF previous = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return previous;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF previous = dc->textColor;
    dc->textColor = color & 0xFFFFFF;
    return previous;
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return 0xFFFFFFFFu;
    UINT previous = dc->textAlign;
    dc->textAlign = align;
    return previous;
}

INT WINAPI SetROP2(HDC hdc, INT rop2) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    INT previous = dc->rop2;
    dc->rop2 = rop2;
    return previous;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return nullptr;
    auto found = Lookup(object);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (found->type) {
        case ObjType::Pen: {
            HGDIOBJ previous = dc->pen.get();
            dc->pen = std::static_pointer_cast<PenObj>(found);
            return previous;
        }
        case ObjType::Brush: {
            HGDIOBJ previous = dc->brush.get();
            dc->brush = std::static_pointer_cast<BrushObjG>(found);
            return previous;
        }
        case ObjType::Font: {
            HGDIOBJ previous = dc->font.get();
            dc->font = std::static_pointer_cast<FontObj>(found);
            return previous;
        }
        case ObjType::Bitmap: {
            auto bitmap = std::static_pointer_cast<BitmapObj>(found);
            // A bitmap goes into one memory context at a time.
            if (dc->kind != DcKind::Memory || (bitmap->selections > 0 && bitmap != dc->bitmap && !bitmap->stock)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            HGDIOBJ previous = dc->bitmap.get();
            dc->bitmap->selections--;
            dc->bitmap = bitmap;
            dc->bitmap->selections++;
            return previous;
        }
    }
    return nullptr;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    std::shared_ptr<GdiObject> found;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_objects.find(object);
        if (it == g_objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (it->second->stock) return TRUE;  // stock objects stay
        if (it->second->type == ObjType::Bitmap && std::static_pointer_cast<BitmapObj>(it->second)->selections > 0) {
            SetLastError(ERROR_BUSY);
            return FALSE;
        }
        found = std::move(it->second);
        g_objects.erase(it);
    }
    return TRUE;  // contexts that still hold the object keep it alive until they let go
}

HGDIOBJ WINAPI GetStockObject(INT index) {
    if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
    return Stocks().objects[index];
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL && brush->lbStyle != BS_HATCHED) ||
        (brush->lbStyle == BS_HATCHED && brush->lbHatch >= HS_DDI_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = MakeObject<BrushObjG>();
    object->style = brush->lbStyle;
    object->color = brush->lbColor & 0xFFFFFF;
    object->hatch = static_cast<ULONG>(brush->lbHatch);
    return reinterpret_cast<HBRUSH>(Register(object));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    LOGBRUSH brush{BS_SOLID, color, 0};
    return CreateBrushIndirect(&brush);
}

HBRUSH WINAPI CreateHatchBrush(INT style, COLORREF color) {
    if (style < 0) return nullptr;
    LOGBRUSH brush{BS_HATCHED, color, static_cast<ULONG_PTR>(style)};
    return CreateBrushIndirect(&brush);
}

HPEN WINAPI CreatePen(INT style, INT width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME || width < 0 || width > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = MakeObject<PenObj>();
    object->style = style;
    object->width = std::max(width, 1);
    object->color = color & 0xFFFFFF;
    return reinterpret_cast<HPEN>(Register(object));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = MakeObject<FontObj>();
    object->lf = *font;
    object->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return reinterpret_cast<HFONT>(Register(object));
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, INT cx, INT cy) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return nullptr;
    if (cx < 0 || cy < 0 || cx > kMaxDibSide || cy > kMaxDibSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ULONG format = BMF_32BPP;
    if (dc->kind == DcKind::Memory) format = MemorySurface(*dc) ? MemorySurface(*dc)->iBitmapFormat : BMF_1BPP;
    else if (dc->device) format = dc->device->gdi.cBitsPixel == 1 ? BMF_1BPP : BMF_24BPP;
    if (cx == 0 || cy == 0) {
        cx = cy = 1;
        format = BMF_1BPP;
    }
    auto bitmap = NewBitmap(cx, cy, format);
    return bitmap ? reinterpret_cast<HBITMAP>(Register(bitmap)) : nullptr;
}

HBITMAP WINAPI CreateBitmap(INT cx, INT cy, UINT planes, UINT bitsPerPixel, const VOID* bits) {
    ULONG format;
    switch (bitsPerPixel) {
        case 1: format = BMF_1BPP; break;
        case 4: format = BMF_4BPP; break;
        case 8: format = BMF_8BPP; break;
        case 16: format = BMF_16BPP; break;
        case 24: format = BMF_24BPP; break;
        case 32: format = BMF_32BPP; break;
        default: format = 0; break;
    }
    if (planes != 1 || format == 0 || cx <= 0 || cy <= 0 || cx > kMaxDibSide || cy > kMaxDibSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = NewBitmap(cx, cy, format);
    if (!bitmap) return nullptr;
    if (bits) {
        SURFOBJ* so = bitmap->surface->Obj();
        size_t rowBytes = ((static_cast<size_t>(cx) * bitsPerPixel + 15) / 16) * 2;  // rows are WORD aligned
        for (LONG y = 0; y < cy; ++y)
            std::memcpy(static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta,
                        static_cast<const BYTE*>(bits) + rowBytes * y,
                        std::min<size_t>(rowBytes, static_cast<size_t>(so->lDelta)));
    }
    return reinterpret_cast<HBITMAP>(Register(bitmap));
}

LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG cb, LPVOID bits) {
    auto object = LookupAs<BitmapObj>(bitmap, ObjType::Bitmap);
    SURFOBJ* so = object && object->surface ? object->surface->Obj() : nullptr;
    if (!so || cb < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    size_t rowBytes = ((static_cast<size_t>(so->sizlBitmap.cx) * BitsPerPixel(so->iBitmapFormat) + 15) / 16) * 2;
    size_t total = rowBytes * static_cast<size_t>(so->sizlBitmap.cy);
    if (!bits) return static_cast<LONG>(total);
    size_t want = std::min<size_t>(total, static_cast<size_t>(cb));
    size_t done = 0;
    for (LONG y = 0; y < so->sizlBitmap.cy && done < want; ++y) {
        size_t n = std::min(rowBytes, want - done);
        std::memcpy(static_cast<BYTE*>(bits) + done,
                    static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta, n);
        done += n;
    }
    return static_cast<LONG>(done);
}

INT WINAPI GetObjectW(HGDIOBJ object, INT cb, LPVOID out) {
    auto found = Lookup(object);
    if (!found) return 0;
    if (found->type == ObjType::Bitmap) {
        SURFOBJ* so = std::static_pointer_cast<BitmapObj>(found)->surface->Obj();
        if (!so) return 0;
        if (!out) return sizeof(BITMAP);
        if (cb < static_cast<INT>(sizeof(BITMAP))) return 0;
        BITMAP bm{};
        bm.bmWidth = so->sizlBitmap.cx;
        bm.bmHeight = so->sizlBitmap.cy;
        bm.bmBitsPixel = static_cast<WORD>(BitsPerPixel(so->iBitmapFormat));
        bm.bmWidthBytes = static_cast<LONG>(((so->sizlBitmap.cx * bm.bmBitsPixel + 15) / 16) * 2);
        bm.bmPlanes = 1;
        std::memcpy(out, &bm, sizeof(bm));
        return sizeof(BITMAP);
    }
    if (found->type == ObjType::Font) {
        if (!out) return sizeof(LOGFONTW);
        if (cb < static_cast<INT>(sizeof(LOGFONTW))) return 0;
        std::memcpy(out, &std::static_pointer_cast<FontObj>(found)->lf, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    return 0;
}

COLORREF WINAPI GetPixel(HDC hdc, INT x, INT y) {
    Dc* dc = DcFromHandle(hdc);
    SURFOBJ* so = dc ? MemorySurface(*dc) : nullptr;
    if (!so || x < 0 || y < 0 || x >= so->sizlBitmap.cx || y >= so->sizlBitmap.cy) return CLR_INVALID;
    return RgbToColorref(TargetSpace(*dc).ToRgb(ReadPixel(so, x, y)));
}

COLORREF WINAPI SetPixel(HDC hdc, INT x, INT y, COLORREF color) {
    Dc* dc = DcFromHandle(hdc);
    SURFOBJ* so = dc ? MemorySurface(*dc) : nullptr;
    if (!so || x < 0 || y < 0 || x >= so->sizlBitmap.cx || y >= so->sizlBitmap.cy) return CLR_INVALID;
    ULONG value = TargetSpace(*dc).FromRgb(ColorrefToRgb(color));
    WritePixel(so, x, y, value);
    return RgbToColorref(TargetSpace(*dc).ToRgb(value));
}

}  // extern "C"
