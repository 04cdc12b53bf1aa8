// Shared pieces of the GDI front end: the application objects (pens, brushes, fonts, bitmaps)
// and their handle table, the device-context record, and the helpers the export files share to
// run or record a drawing on a context.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "device.h"
#include "pixel_file.h"
#include "win/gdi.h"
#include "win/spool.h"
#include "win/winddiui.h"

namespace platform::gdi::api {

constexpr uint32_t kDcMagic = 0x43445447;
constexpr uint32_t kObjectMagic = 0x4A424F47;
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

template <class T>
std::shared_ptr<T> MakeObject(bool stock = false) {
    auto object = std::make_shared<T>();
    object->stock = stock;
    if (!stock) CountUp(Counter::Object);
    return object;
}

// The handle table of application objects.
HGDIOBJ Register(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle);

template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ handle, ObjType type) {
    auto object = Lookup(handle);
    if (!object || object->type != type) return nullptr;
    return std::static_pointer_cast<T>(object);
}

struct Stock {
    HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
    HGDIOBJ monoBitmap = nullptr;  // the 1 x 1 bitmap of a new memory context
};

// The stock objects, made on first use.
Stock& Stocks();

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
    // The recorded pictures of the page kept in pixel files: their resident pages are let go
    // after each band.
    std::vector<std::shared_ptr<const PixelFile>> pagePixels;
    void ClearPage() {
        page.clear();
        pagePixels.clear();
    }
    // The printer's configuration library's DrvDocumentEvent; null when it has none.
    PFN_DrvDocumentEvent documentEvent = nullptr;
    ~Dc() { magic = 0; }
};

// The context behind a handle; ERROR_INVALID_HANDLE and null for anything else.
Dc* DcFromHandle(HDC hdc);
// Gives a new context the stock pen, brush and font (and a memory context the stock bitmap).
HDC RegisterDc(std::unique_ptr<Dc> dc);
SURFOBJ* MemorySurface(Dc& dc);
// The colours of the pixels a context draws on.
const ColorSpace& TargetSpace(Dc& dc);
// Runs a drawing now (memory contexts) or records it for the page (printer contexts).
BOOL Submit(Dc& dc, Command command);

// Printer and information contexts (the printer driver front end).
HDC OpenPrinterDc(LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode, bool information);
// Ends the open document in the driver and the spooler, aborted or not.
void EndDocument(Dc& dc, bool abort);
// Tells the printer's configuration library that the context is about to be deleted.
void BeforeDeleteDc(Dc& dc, HDC hdc);

// Engine brushes for drawings.
struct BrushBundle {
    Brush brush;
    std::shared_ptr<SurfaceRef> pattern;
    std::unique_ptr<Xlate> xlate;
    BRUSHOBJ* Obj() { return &brush.bo; }
};

std::shared_ptr<BrushBundle> SolidBrush(const ColorSpace& space, COLORREF color);
// The engine brush of an application brush on this context; null for the null brush.
std::shared_ptr<BrushBundle> MakeBrush(Dc& dc, const BrushObjG& object);

struct PenState {
    std::shared_ptr<BrushBundle> brush;
    LINEATTRS line{};
};

// The engine brush and line attributes of the selected pen; none for the null pen.
std::optional<PenState> PenFor(Dc& dc);

}  // namespace platform::gdi::api
