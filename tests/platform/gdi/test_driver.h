// The platform's own small graphics driver for the GDI tests: a user-mode printer driver
// with a 24-bit page that it assembles band by band, logging every entry point GDI calls.
// Tests reach its state through the exported TestDriverState_Get.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

struct TestDriverDraw {
    std::string name;       // "DrvBitBlt", ...
    int band = 0;           // band number within the page
    RECTL clipBounds{};     // the CLIPOBJ's bounds
    BYTE complexity = 0;    // its iDComplexity
};

struct TestDriverState {
    // Set by the test before the device is made.
    FLONG hooks = 0;
    bool banding = true;
    LONG width = 160;
    LONG height = 120;
    LONG bandHeight = 24;
    bool refuseStartBanding = false;
    bool failEndDoc = false;

    // What the driver saw.
    std::vector<std::string> calls;
    // The same calls with their key arguments: "DrvStartDoc job=7", "DrvEndDoc ED_ABORTDOC",
    // "DrvEndDoc flags=0"; other calls by name.
    std::vector<std::string> keyedCalls;
    std::vector<TestDriverDraw> draws;
    std::vector<POINTL> bandOrigins;
    std::vector<BYTE> page;  // width * height * 3 bytes, B, G, R, top row first
    bool capsZeroedOnEntry = false;
    ULONG patternsOffered = 0;
    HANDLE hDriver = nullptr;
    std::u16string port;  // the logical address DrvEnablePDEV was given
    DWORD jobId = 0;
    std::u16string documentName;
    FLONG endDocFlags = 0xFFFFFFFF;
    int realizeCalls = 0;
    bool writeSucceeded = false;

    void Reset() { *this = TestDriverState(); }
    // Names of the entry points called, drawing hooks left out.
    std::vector<std::string> ControlCalls() const { return WithoutDrawing(calls); }
    std::vector<std::string> KeyedControlCalls() const { return WithoutDrawing(keyedCalls); }
    static std::vector<std::string> WithoutDrawing(const std::vector<std::string>& log) {
        std::vector<std::string> out;
        for (const auto& c : log)
            if (c.rfind("DrvBitBlt", 0) && c.rfind("DrvCopyBits", 0) && c.rfind("DrvStretchBlt", 0) &&
                c.rfind("DrvFillPath", 0) && c.rfind("DrvStrokePath", 0) && c.rfind("DrvStrokeAndFillPath", 0) &&
                c.rfind("DrvTextOut", 0) && c.rfind("DrvAlphaBlend", 0) && c.rfind("DrvRealizeBrush", 0))
                out.push_back(c);
        return out;
    }
};

using TestDriverStateFn = TestDriverState* (*)();

// A private escape that answers "pong" in its output.
#define TESTDRV_ESC_PING 0x7001
