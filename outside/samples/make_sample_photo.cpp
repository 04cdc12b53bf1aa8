// make_sample_photo: draws a photo-like landscape (sky, sun, clouds, mountains, hills,
// trees, a meadow) procedurally and saves it as a JPEG file. The same arguments always give
// the same picture.
//
//   make_sample_photo OUTPUT.jpg [--size WIDTHxHEIGHT] [--quality 1..100]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/picture_io.h"

namespace {

struct Colour {
    double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Smooth(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Value noise on an integer lattice, smoothly interpolated; deterministic.
double Lattice(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / static_cast<double>(0xFFFFFF);
}

double Noise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const double tx = Smooth(0, 1, x - fx), ty = Smooth(0, 1, y - fy);
    const double a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    const double c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Fractal noise in 0..1.
double Fbm(double x, double y, uint32_t seed, int octaves) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * Noise(x, y, seed + i * 17);
        total += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / total;
}

// The colour of the scene at (u, v), both 0..1 from the top left; aspect = width / height.
Colour Scene(double u, double v, double aspect) {
    const double x = u * aspect;  // horizontal position in picture heights

    // Sky: deep blue above, pale towards the horizon, warm around the sun.
    Colour c = Mix({38, 84, 160}, {196, 218, 236}, Smooth(0.0, 0.6, v));
    const double sunX = 0.72 * aspect, sunY = 0.27;
    const double sunDistance = std::hypot(x - sunX, v - sunY);
    c = Mix(c, {255, 214, 160}, 0.55 * std::exp(-sunDistance * 6.0));
    c = Mix(c, {255, 250, 226}, Smooth(0.075, 0.06, sunDistance));

    // Soft clouds drifting across the upper sky.
    const double clouds = Fbm(x * 3.0, v * 7.0, 11, 5);
    const double cloudBand = Smooth(0.05, 0.2, v) * Smooth(0.5, 0.3, v);
    c = Mix(c, {246, 244, 240}, Smooth(0.52, 0.72, clouds) * cloudBand * 0.9);

    // Far mountains, hazy blue, with snow near the peaks.
    const double ridge = 0.52 - 0.24 * Smooth(0.3, 0.75, Fbm(x * 1.8, 0.5, 23, 6)) - 0.04 * Fbm(x * 9.0, 2.5, 29, 4);
    if (v > ridge) {
        const double depth = Smooth(ridge, ridge + 0.2, v);
        Colour rock = Mix({128, 142, 170}, {88, 104, 128}, depth);
        rock = Mix(rock, {236, 240, 246}, Smooth(0.38, 0.36, ridge) * Smooth(ridge + 0.05, ridge, v));
        rock = Mix(rock, {70, 80, 96}, 0.25 * Fbm(x * 14, v * 14, 31, 4));
        c = Mix(rock, c, 0.15 * (1 - depth));
    }

    // Near hills, green, lit from the sun's side.
    const double hill = 0.6 + 0.05 * std::sin(x * 3.1 + 0.7) + 0.03 * std::sin(x * 7.3) - 0.04 * Fbm(x * 4, 1.5, 41, 4);
    if (v > hill) {
        const double depth = Smooth(hill, 1.0, v);
        Colour grass = Mix({116, 152, 72}, {52, 104, 40}, depth);
        grass = Mix(grass, {186, 196, 92}, 0.35 * Smooth(0.0, 1.0, u) * (1 - depth));
        // Grass texture: fine noise, stretched sideways.
        const double blades = Fbm(x * 90, v * 30, 53, 3);
        grass = Mix(grass, {30, 60, 24}, 0.35 * blades);
        c = grass;
        // A winding path of warm earth.
        const double path = 0.55 * aspect + 0.25 * std::sin(v * 9.0) * (1.1 - v) - 0.3 * (v - 0.6);
        const double halfWidth = 0.01 + 0.08 * Smooth(hill, 1.0, v);
        c = Mix(c, Mix({196, 160, 112}, {150, 118, 80}, Fbm(x * 40, v * 40, 61, 3)),
                Smooth(halfWidth, halfWidth * 0.7, std::fabs(x - path)));
    }

    // A row of soft, round trees along the hill line.
    for (int i = 0; i < 9; ++i) {
        const double tx = (0.08 + i * 0.105 + 0.03 * std::sin(i * 2.3)) * aspect;
        const double size = 0.035 + 0.02 * Lattice(i, 3, 71);
        const double base = 0.6 + 0.05 * std::sin(tx * 3.1 + 0.7) + 0.03 * std::sin(tx * 7.3);
        const double ty = base - size * 0.9;
        const double d = std::hypot((x - tx) / size, (v - ty) / (size * 1.25));
        if (d >= 1.1) continue;
        const double leaves = Fbm(x * 60, v * 60, 83 + i, 3);
        const double edge = 1.0 - 0.25 * leaves;
        if (d < edge + 0.1) {
            Colour tree = Mix({40, 90, 36}, {18, 48, 20}, Smooth(-0.6, 0.8, (v - ty) / size + (x - tx) / size * 0.3));
            tree = Mix(tree, {92, 140, 60}, 0.4 * leaves * Smooth(0.2, -0.6, (v - ty) / size));
            c = Mix(c, tree, Smooth(edge + 0.1, edge - 0.05, d));
        }
    }

    // A red balloon high in the sky, softly shaded.
    {
        const double bx = 0.25 * aspect, by = 0.2, r = 0.045;
        const double d = std::hypot(x - bx, (v - by) * 0.85) / r;
        if (d < 1.05) {
            const Colour balloon = Mix({230, 60, 50}, {120, 20, 24}, Smooth(-0.2, 1.0, (x - bx + v - by) / r * 0.7));
            c = Mix(c, balloon, Smooth(1.03, 0.97, d));
        }
    }

    // Vignette, as a lens gives.
    const double edge = std::hypot(u - 0.5, v - 0.5);
    const double dim = 1.0 - 0.28 * Smooth(0.35, 0.75, edge);
    return {c.r * dim, c.g * dim, c.b * dim};
}

int Usage() {
    std::fprintf(stderr, "usage: make_sample_photo OUTPUT.jpg [--size WIDTHxHEIGHT] [--quality 1..100]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string output;
    unsigned width = 1800, height = 1200;
    int quality = 92;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            char tail = 0;
            if (std::sscanf(argv[++i], "%ux%u%c", &width, &height, &tail) != 2 || width < 16 || height < 16 ||
                width > 20000 || height > 20000) {
                std::fprintf(stderr, "make_sample_photo: --size wants WIDTHxHEIGHT, each 16 to 20000\n");
                return 2;
            }
        } else if (arg == "--quality" && i + 1 < argc) {
            char* end = nullptr;
            const long q = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || q < 1 || q > 100) {
                std::fprintf(stderr, "make_sample_photo: --quality wants a number from 1 to 100\n");
                return 2;
            }
            quality = static_cast<int>(q);
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            return Usage();
        }
    }
    if (output.empty()) return Usage();

    const double aspect = static_cast<double>(width) / height;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (unsigned y = 0; y < height; ++y) {
        uint8_t* row = &rgb[static_cast<size_t>(y) * width * 3];
        for (unsigned x = 0; x < width; ++x) {
            const Colour c = Scene((x + 0.5) / width, (y + 0.5) / height, aspect);
            // A little film grain, so the picture is not unnaturally clean.
            const double grain = (Lattice(static_cast<int32_t>(x), static_cast<int32_t>(y), 97) - 0.5) * 6.0;
            row[3 * x] = static_cast<uint8_t>(std::clamp(c.r + grain, 0.0, 255.0));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(c.g + grain, 0.0, 255.0));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(c.b + grain, 0.0, 255.0));
        }
    }
    pictures::ImageView view{rgb.data(), static_cast<ptrdiff_t>(width) * 3, width, height, pictures::PixelFormat::Rgb24};
    std::string error;
    if (!pictures::WriteJpeg(output, view, quality, error)) {
        std::fprintf(stderr, "make_sample_photo: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %u x %u sample photo\n", output.c_str(), width, height);
    return 0;
}
