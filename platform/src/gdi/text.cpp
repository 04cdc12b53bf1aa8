// Text on device contexts: font objects, text output through the selected font's glyphs, and
// text measurement.
#include "dc_internal.h"

namespace platform::gdi::api {

namespace {

// The face is opened on first use and cached on the font object, so every DC sharing that font
// reuses it. Without a selected font the result is null. A null result from OpenFont is not cached
// and is tried again on the next call.
std::shared_ptr<FontFace> FaceOf(Dc& dc) {
    if (!dc.font) return nullptr;
    if (!dc.font->face) dc.font->face = OpenFont(dc.font->lf);
    return dc.font->face;
}

}  // namespace
}  // namespace platform::gdi::api

using namespace platform::gdi;
using namespace platform::gdi::api;

extern "C" {

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = MakeObject<FontObj>();
    object->lf = *font;
    // Forcing the last slot to 0 keeps the face name terminated even if the caller filled all
    // LF_FACESIZE characters.
    object->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return reinterpret_cast<HFONT>(Register(object));
}

BOOL WINAPI TextOutW(HDC hdc, INT x, INT y, LPCWSTR text, INT count) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    if (count < 0 || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An empty string succeeds even without a selected font.
    if (count == 0) return TRUE;
    auto face = FaceOf(*dc);
    if (!face) return FALSE;
    TextDraw draw;
    draw.text.assign(text, text + count);
    draw.run = std::make_shared<TextRun>();
    if (!LayoutText(*face, draw.text, *draw.run)) return FALSE;
    LONG left = x;
    // TA_CENTER shares bits with TA_RIGHT, so it must be tested as a whole mask first. For
    // example, width 40 at x = 100 starts at 80 when centred, or at 60 when right-aligned.
    if ((dc->textAlign & TA_CENTER) == TA_CENTER) left = x - draw.run->width / 2;
    else if (dc->textAlign & TA_RIGHT) left = x - draw.run->width;
    // With the default top alignment, the baseline lies ascent below y.
    LONG baseline = y + draw.run->ascent;
    if ((dc->textAlign & TA_BASELINE) == TA_BASELINE) baseline = y;
    else if (dc->textAlign & TA_BOTTOM) baseline = y - draw.run->descent;
    draw.origin = POINTL{left, baseline};
    draw.background = RECTL{left, baseline - draw.run->ascent, left + draw.run->width, baseline + draw.run->descent};
    draw.opaque = dc->bkMode == OPAQUE;
    auto fore = SolidBrush(TargetSpace(*dc), dc->textColor);
    auto back = SolidBrush(TargetSpace(*dc), dc->bkColor);
    ULONG rop2 = static_cast<ULONG>(dc->rop2);
    // The lambda captures copies of the draw data, the brushes and the mix mode, so Submit can run
    // it after this call returns.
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
    // The height is the run's ascent plus descent, the same box TextOutW uses for the background.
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
    // The maximum width is estimated as twice the average, and a weight of 0 is reported as
    // FW_NORMAL.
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

}  // extern "C"
