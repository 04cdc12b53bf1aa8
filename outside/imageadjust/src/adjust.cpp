#include "imageadjust/adjust.h"

#include <algorithm>

namespace imageadjust {

namespace {

int Clamp(int v, int low, int high) { return std::min(std::max(v, low), high); }
int Byte(int v) { return Clamp(v, 0, 255); }

// Colour balance: each word moves its channel by twice its value (-50..50 spans -100..100).
void ColourBalance(int& r, int& g, int& b, const int32_t* p) {
    r = Byte(r + 2 * Clamp(p[kBalanceRed], -100, 100));
    g = Byte(g + 2 * Clamp(p[kBalanceGreen], -100, 100));
    b = Byte(b + 2 * Clamp(p[kBalanceBlue], -100, 100));
}

// Grey balance: x moves the grey point toward red (positive) or cyan, y toward green
// (positive) or magenta; a and b do the same when the x and y words are not used.
void GreyBalance(int& r, int& g, int& b, const int32_t* p) {
    const int x = Clamp(p[kGreyX] != 0 ? p[kGreyX] : p[kGreyA], -50, 50);
    const int y = Clamp(p[kGreyY] != 0 ? p[kGreyY] : p[kGreyB], -50, 50);
    if (x == 0 && y == 0) return;
    r = Byte(r + 2 * x - y);
    g = Byte(g + 2 * y - x);
    b = Byte(b - x - y);
}

// Tone: contrast around the middle in per cent; dark lifts (positive) or deepens the
// shadows, light the highlights, each fading to nothing at the middle grey.
int ToneChannel(int c, int tone, int dark, int light) {
    c = Byte(128 + (c - 128) * (100 + tone) / 100);
    if (c < 128) c = Byte(c + dark * (128 - c) / 128);
    else c = Byte(c + light * (c - 127) / 128);
    return c;
}

void Tone(int& r, int& g, int& b, const int32_t* p) {
    const int tone = Clamp(p[kTone], -100, 100), dark = Clamp(p[kDark], -100, 100),
              light = Clamp(p[kLight], -100, 100);
    if (tone == 0 && dark == 0 && light == 0) return;
    r = ToneChannel(r, tone, dark, light);
    g = ToneChannel(g, tone, dark, light);
    b = ToneChannel(b, tone, dark, light);
}

// HSV with hue in degrees 0..359, saturation and value 0..255.
void ToHsv(int r, int g, int b, int& h, int& s, int& v) {
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    const int delta = max - min;
    v = max;
    s = max == 0 ? 0 : delta * 255 / max;
    if (delta == 0) {
        h = 0;
        return;
    }
    if (max == r) h = 60 * (g - b) / delta;
    else if (max == g) h = 120 + 60 * (b - r) / delta;
    else h = 240 + 60 * (r - g) / delta;
    h = ((h % 360) + 360) % 360;
}

void FromHsv(int h, int s, int v, int& r, int& g, int& b) {
    if (s == 0) {
        r = g = b = v;
        return;
    }
    const int sector = h / 60, f = h % 60;
    const int p = v * (255 - s) / 255;
    const int q = v * (255 * 60 - s * f) / (255 * 60);
    const int t = v * (255 * 60 - s * (60 - f)) / (255 * 60);
    switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
}

// Per colour: the pixel's hue picks the nearest of red, yellow, green, cyan, blue and
// magenta; that colour's hue word turns it (degrees), its saturation and value words scale
// saturation and value in per cent, its intensity word adds to the value. Grey pixels have
// no hue and are left alone.
void PerColour(int& r, int& g, int& b, const int32_t* p) {
    int h, s, v;
    ToHsv(r, g, b, h, s, v);
    if (s == 0) return;
    const int colour = ((h + 30) / 60) % 6;
    const int hue = Clamp(p[kHue + colour], -180, 180);
    const int saturation = Clamp(p[kSaturation + colour], -100, 100);
    const int value = Clamp(p[kValue + colour], -100, 100);
    const int intensity = Clamp(p[kIntensity + colour], -100, 100);
    if (hue == 0 && saturation == 0 && value == 0 && intensity == 0) return;
    h = ((h + hue) % 360 + 360) % 360;
    s = Byte(s * (100 + saturation) / 100);
    v = Byte(v * (100 + value) / 100 + intensity);
    FromHsv(h, s, v, r, g, b);
}

}  // namespace

void AdjustPixel(int& r, int& g, int& b, const int32_t* params) {
    ColourBalance(r, g, b, params);
    GreyBalance(r, g, b, params);
    Tone(r, g, b, params);
    PerColour(r, g, b, params);
}

void AdjustRow(uint8_t* row, int width, const int32_t* params, Order order) {
    if (row == nullptr || params == nullptr || width < 1) return;
    const int red = order == Order::Rgb ? 0 : 2, blue = 2 - red;
    for (int x = 0; x < width; ++x) {
        uint8_t* px = row + 3 * size_t(x);
        int r = px[red], g = px[1], b = px[blue];
        AdjustPixel(r, g, b, params);
        px[red] = uint8_t(r);
        px[1] = uint8_t(g);
        px[blue] = uint8_t(b);
    }
}

}  // namespace imageadjust
