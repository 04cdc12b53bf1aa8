// make_companion_pictures: draws the pictures that lie beside the driver and the two bitmaps
// of the resource library that the image adjustment page shows. Every picture is a 24-bit
// BMP file drawn from formulas: the same build always gives the same bytes.
//
//   make_companion_pictures FOLDER STEM      writes FOLDER/STEM + "PREV.BMP" (the sample
//                                            picture of the preview), "HSV.BMP" (the colour
//                                            wheel) and "GP.BMP" (the test chart)
//   make_companion_pictures --resources FOLDER
//                                            writes FOLDER/chart_position.bmp (bitmap 806)
//                                            and FOLDER/colour_strip.bmp (bitmap 807)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

int Clamp(int v) { return std::clamp(v, 0, 255); }

// Hue in degrees (any value), saturation and value 0..1.
Rgb FromHsv(double hue, double saturation, double value) {
    hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    const double c = value * saturation;
    const double x = c * (1 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1));
    const double m = value - c;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue / 60.0)) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
    }
    auto level = [&](double v) { return Clamp(static_cast<int>(std::lround((v + m) * 255))); };
    return {level(r), level(g), level(b)};
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 24-bit bottom-up BMP file of `width` x `height` whose pixel (x, y), y counted from the
// top, is pixel(x, y).
bool WriteBmp(const std::string& path, int width, int height, const std::function<Rgb(int, int)>& pixel) {
    const uint32_t stride = ((static_cast<uint32_t>(width) * 24 + 31) / 32) * 4;
    const uint32_t image = stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + image);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, image);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int row = height - 1; row >= 0; --row) {
        const size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, row);
            out.push_back(static_cast<uint8_t>(Clamp(c.b)));
            out.push_back(static_cast<uint8_t>(Clamp(c.g)));
            out.push_back(static_cast<uint8_t>(Clamp(c.r)));
        }
        out.resize(start + stride, 0);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "make_companion_pictures: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok;
}

// The sample picture: sky, sun, hills, a row of colour patches and a grey ramp, so that
// every adjustment shows.
Rgb Sample(int x, int y) {
    const int w = 160;
    if (y >= 100) return {x * 255 / (w - 1), x * 255 / (w - 1), x * 255 / (w - 1)};
    if (y >= 80) {
        static const Rgb patches[] = {{220, 40, 40},  {230, 210, 50}, {50, 170, 60},  {50, 190, 200},
                                      {50, 70, 200},  {190, 60, 180}, {230, 180, 150}, {120, 80, 50}};
        return patches[std::min(x / 20, 7)];
    }
    const double dx = x - 120, dy = y - 20;
    if (dx * dx + dy * dy < 100) return {255, 230, 120};
    const double hill = 55 + 10 * std::sin(x / 14.0) + 6 * std::sin(x / 5.0 + 1);
    if (y > hill) return {60 + (y - 50) * 2, 140 + (x % 7), 60};
    return {110 + y, 160 + y, 235};
}

// The colour wheel: hue around the centre, saturation outwards, on a light grey ground.
Rgb Wheel(int x, int y) {
    const double dx = x - 59.5, dy = 59.5 - y;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r > 58) return {200, 200, 200};
    const double hue = std::atan2(dy, dx) * 180 / M_PI;
    return FromHsv(hue, r / 58, 1.0);
}

// The test chart: a grey ramp in 11 steps, the six colours at full and half strength, and
// a field of near-greys for judging the grey balance.
Rgb Chart(int x, int y) {
    const int w = 330;
    if (x < 5 || y < 5 || x >= w - 5 || y >= 235) return {255, 255, 255};
    if (y < 45) {
        const int step = std::min((x - 5) / 29, 10);
        const int level = 255 - step * 255 / 10;
        return {level, level, level};
    }
    if (y < 50) return {255, 255, 255};
    if (y < 110) {
        static const Rgb colours[] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};
        const Rgb c = colours[std::min((x - 5) / 54, 5)];
        if (y < 80) return c;
        return {(c.r + 255) / 2, (c.g + 255) / 2, (c.b + 255) / 2};
    }
    if (y < 115) return {255, 255, 255};
    // 8 x 3 patches around mid grey: columns move toward red or cyan, rows toward green
    // or magenta.
    const int column = std::min((x - 5) / 40, 7), row = std::min((y - 115) / 40, 2);
    const int dxr = (column - 4) * 4, dyg = (row - 1) * 4;
    return {128 + 2 * dxr - dyg, 128 + 2 * dyg - dxr, 128 - dxr - dyg};
}

// Bitmap 806: the grey-balance plane, red to the right, green upwards, with its axes.
Rgb ChartPosition(int x, int y) {
    const int cx = 50, cy = 50;
    if (x == cx || y == cy) return {96, 96, 96};
    const int gx = x - cx, gy = cy - y;
    return {170 + gx - gy / 2, 170 + gy - gx / 2, 170 - (gx + gy) / 2};
}

// Bitmap 807: the hue strip in six units, cyan at both ends, then blue, magenta, red,
// yellow and green at units 1 to 5.
Rgb ColourStrip(int x, int) { return FromHsv(180 + 360.0 * (x + 0.5) / 144, 1.0, 1.0); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--resources") {
        const std::string folder = argv[2];
        return WriteBmp(folder + "/chart_position.bmp", 101, 101, ChartPosition) &&
                       WriteBmp(folder + "/colour_strip.bmp", 144, 12, ColourStrip)
                   ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_companion_pictures FOLDER STEM | --resources FOLDER\n");
        return 2;
    }
    const std::string prefix = std::string(argv[1]) + "/" + argv[2];
    return WriteBmp(prefix + "PREV.BMP", 160, 120, Sample) && WriteBmp(prefix + "HSV.BMP", 120, 120, Wheel) &&
                   WriteBmp(prefix + "GP.BMP", 330, 240, Chart)
               ? 0 : 1;
}
