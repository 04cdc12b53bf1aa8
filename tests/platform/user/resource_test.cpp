// Resources: FindResourceW and friends on the program and on modules, LoadStringW's rules,
// LoadImageW from resources and from BMP files, dialogs by template id, malformed blocks.
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/gdi_hooks.h"
#include "temp_machine.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace {


TEST(Resources, FoundOnTheProgramByTypeAndName) {
    SetLastError(kSentinel);
    // Program resources are looked up with a null module.
    HRSRC dialog = FindResourceW(nullptr, MAKEINTRESOURCEW(100), RT_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetLastError(), kSentinel);
    HGLOBAL loaded = LoadResource(nullptr, dialog);
    auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    ASSERT_NE(bytes, nullptr);
    EXPECT_GT(SizeofResource(nullptr, dialog), 40u);
    EXPECT_EQ(bytes[0], 1);  // DLGTEMPLATEEX: version 1, signature 0xFFFF
    // Each WORD is little-endian, so byte 0 holds the version's low byte and byte 2 the
    // signature's low byte.
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_NE(FindResourceW(nullptr, u"#100", RT_DIALOG), nullptr);  // "#n" names a number
    struct Case {
        const char* name;
        LPCWSTR resource;
        LPCWSTR type;
        DWORD error;
    };
    // A missing type gives its own ERROR_RESOURCE_TYPE_NOT_FOUND, while a missing numeric or
    // string name gives ERROR_RESOURCE_NAME_NOT_FOUND.
    const Case cases[] = {
        {"no such name", MAKEINTRESOURCEW(999), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no such type", MAKEINTRESOURCEW(100), RT_MENU, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a string name", u"SAMPLE", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(kSentinel);
        EXPECT_EQ(FindResourceW(nullptr, c.resource, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(Resources, AModuleWithoutResourcesAndAMalformedBlock) {
    testing_support::TempMachine machine;
    std::filesystem::create_directories(machine.Host("C:\\Mods"));
    // The built library is copied into the temp machine's C:\Mods, so it can be loaded by a
    // Windows-style path.
    std::filesystem::copy_file(testing_support::BuildBinDir() / "libuser_bad_resources.so",
                               machine.Host("C:\\Mods\\Bad.dll"));
    // LOAD_LIBRARY_AS_DATAFILE maps the file for its resources without running its code.
    HMODULE bad = LoadLibraryExW(u"C:\\Mods\\Bad.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(bad, nullptr);
    SetLastError(kSentinel);
    EXPECT_EQ(FindResourceW(bad, MAKEINTRESOURCEW(1), RT_DIALOG), nullptr);
    // This module answers ERROR_RESOURCE_DATA_NOT_FOUND, not a missing name or type.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    FreeLibrary(bad);
    // The platform's own user32 module is expected to answer the same way for a string block.
    HMODULE platformModule = GetModuleHandleW(u"user32");
    SetLastError(kSentinel);
    EXPECT_EQ(FindResourceW(platformModule, MAKEINTRESOURCEW(1), RT_STRING), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST(LoadString, CopiesTruncatesAndPointsIntoTheResource) {
    WCHAR buffer[64];
    struct Case {
        const char* name;
        UINT id;
        INT size;
        INT answer;
        const char16_t* text;
    };
    const Case cases[] = {
        {"first block", 1, 64, 5, u"First"},
        {"second block", 17, 64, 32, u"Seventeen is in the second block"},
        {"escapes", 18, 64, 19, u"Quote \" and tab\tend"},
        {"truncated", 17, 6, 5, u"Seven"},
        {"room for the NUL only", 1, 1, 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 'x' filling shows whether the call wrote its terminator; without one, reading up to
        // the first 0 would run on into the filling.
        std::fill(std::begin(buffer), std::end(buffer), u'x');
        SetLastError(kSentinel);
        // The answer excludes the terminator: a size of 6 copies 5 characters of string 17, and a
        // size of 1 copies none.
        EXPECT_EQ(LoadStringW(nullptr, c.id, buffer, c.size), c.answer);
        EXPECT_EQ(std::u16string(buffer), c.text);
        EXPECT_EQ(GetLastError(), kSentinel);
    }
    const WCHAR* pointer = nullptr;
    // A size of 0 turns the buffer argument into a place for a pointer. The call stores the
    // address of the string inside the resource there and answers its length, 32.
    EXPECT_EQ(LoadStringW(nullptr, 17, reinterpret_cast<LPWSTR>(&pointer), 0), 32);
    ASSERT_NE(pointer, nullptr);
    // Only the first 9 characters are compared, with an explicit length, because the answered
    // count, not a terminator, bounds the string at this address.
    EXPECT_EQ(std::u16string(pointer, 9), u"Seventeen");
}

TEST(LoadString, AMissingStringGivesNothingAndNameNotFound) {
    struct Case {
        const char* name;
        UINT id;
    };
    const Case cases[] = {{"empty slot of a block", 2}, {"block that does not exist", 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR buffer[8] = {u'x', u'x', 0};
        SetLastError(kSentinel);
        EXPECT_EQ(LoadStringW(nullptr, c.id, buffer, 8), 0);
        // A missing string still leaves an empty string in the buffer.
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
        const WCHAR* pointer = nullptr;
        // The pointer form also answers 0 for a missing string.
        EXPECT_EQ(LoadStringW(nullptr, c.id, reinterpret_cast<LPWSTR>(&pointer), 0), 0);
    }
}

// Selects the bitmap into a fresh memory DC to read one pixel. It puts the DC's old object back
// before deleting the DC, so the caller can still delete the bitmap.
COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

TEST(LoadImage, BitmapsFromTheProgramAndFromAFileAreTheSame) {
    testing_support::TempMachine machine;
    std::filesystem::create_directories(machine.Host("C:\\Pictures"));
    std::filesystem::copy_file(std::filesystem::path(RT_USER_TEST_DATA) / "test_bitmap.bmp",
                               machine.Host("C:\\Pictures\\t.bmp"));
    // Objects are counted before loading, so the check after the two DeleteObject calls shows that
    // loading kept nothing else alive.
    auto before = platform::gdi::CountLiveObjects();
    auto fromResource = static_cast<HBITMAP>(LoadImageW(nullptr, MAKEINTRESOURCEW(300), IMAGE_BITMAP, 0, 0, 0));
    auto fromFile = static_cast<HBITMAP>(
        LoadImageW(nullptr, u"C:\\Pictures\\t.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(fromResource, nullptr);
    ASSERT_NE(fromFile, nullptr);
    BITMAP bm{};
    GetObjectW(fromResource, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 2);
    // Both bitmaps must show the same colours at the same points, so the resource path and the
    // file path decode alike.
    for (HBITMAP b : {fromResource, fromFile}) {
        EXPECT_EQ(PixelOf(b, 0, 0), RGB(255, 0, 0));
        EXPECT_EQ(PixelOf(b, 2, 0), RGB(0, 0, 255));
        EXPECT_EQ(PixelOf(b, 3, 1), RGB(255, 0, 0));
    }
    DeleteObject(fromResource);
    DeleteObject(fromFile);
    EXPECT_EQ(platform::gdi::CountLiveObjects().objects, before.objects);
    SetLastError(kSentinel);
    // A missing file only has to change the last error; no particular code is required.
    EXPECT_EQ(LoadImageW(nullptr, u"C:\\Pictures\\none.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_NE(GetLastError(), kSentinel);
    // This file starts with the "BM" signature but is far too short for the headers, and it is
    // refused with ERROR_INVALID_DATA.
    machine.WriteFile("C:\\Pictures\\bad.bmp", "BM not really a bitmap");
    SetLastError(kSentinel);
    EXPECT_EQ(LoadImageW(nullptr, u"C:\\Pictures\\bad.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

// A bitmap file's pixels start where its header's bfOffBits says: after a gap left by its
// writer, or right after the colour table when it is 0. An offset into the headers or beyond
// the file is refused.
TEST(LoadImage, BitmapFilesArePlacedByTheirPixelOffset) {
    testing_support::TempMachine machine;
    std::filesystem::create_directories(machine.Host("C:\\Pictures"));
    std::string plain;
    {
        std::ifstream in(std::filesystem::path(RT_USER_TEST_DATA) / "test_bitmap.bmp", std::ios::binary);
        plain.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first 54 bytes are the 14-byte file header and the 40-byte info header, so the file must
    // be longer than that to hold any pixels.
    ASSERT_GT(plain.size(), 54u);
    const auto withOffset = [&](uint32_t offBits, size_t gap) {
        // Inserts gap bytes of 0xAB between the headers and the rest, and writes offBits at byte
        // 10, where the file header keeps bfOffBits. The pixels land right only if the loader
        // follows that offset.
        std::string file = plain.substr(0, 54) + std::string(gap, '\xAB') + plain.substr(54);
        std::memcpy(file.data() + 10, &offBits, 4);
        return file;
    };
    // 154 is 54 plus the 100-byte gap. 30 lies inside the info header (bytes 14 to 53) and 6
    // inside the file header. 60 starts the pixels 6 bytes late, so the rows would run past the
    // end of the file.
    const struct Case {
        const char* name;
        std::string file;
        bool loads;
    } cases[] = {
        {"pixels right after the header", withOffset(54, 0), true},
        {"a gap of 100 bytes before the pixels", withOffset(154, 100), true},
        {"an offset of 0", withOffset(0, 0), true},
        {"an offset into the info header", withOffset(30, 0), false},
        {"an offset into the file header", withOffset(6, 0), false},
        {"an offset beyond the file", withOffset(100000, 0), false},
        {"an offset that leaves too few rows", withOffset(60, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.WriteFile("C:\\Pictures\\t.bmp", c.file);
        SetLastError(kSentinel);
        auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, u"C:\\Pictures\\t.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        // A refused file must give null with ERROR_INVALID_DATA. Each loaded one is checked at the
        // same three pixels as the plain file.
        if (!c.loads) {
            EXPECT_EQ(bitmap, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
            continue;
        }
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(PixelOf(bitmap, 0, 0), RGB(255, 0, 0));
        EXPECT_EQ(PixelOf(bitmap, 2, 0), RGB(0, 0, 255));
        EXPECT_EQ(PixelOf(bitmap, 3, 1), RGB(255, 0, 0));
        DeleteObject(bitmap);
    }
}

// A bitmap file of every depth the loader reads, each pixel a colour of its own arranged with
// no symmetry, so that rows read in the wrong order, a mirrored row or pixels taken from the
// wrong end of their byte show. Rows are bottom-up unless the height is negative (top-down).
TEST(LoadImage, EveryDepthKeepsItsPixelsInPlace) {
    testing_support::TempMachine machine;
    std::filesystem::create_directories(machine.Host("C:\\Pictures"));
    constexpr LONG kWidth = 11, kHeight = 3;  // rows of 11 pixels cross byte edges at 1 and 4 bits
    // Gives each index its own colour: index 0 is RGB(0, 13, 255) and index 1 is RGB(37, 104,
    // 254).
    const auto colourOf = [](unsigned i) { return RGB((i * 37) & 0xFF, (i * 91 + 13) & 0xFF, 255 - i); };
    // The picture: colour-table indexes from a fixed scramble (no row or column repeats mirrored).
    const auto indexAt = [](LONG x, LONG y, unsigned colours) {
        // For example, with 16 colours, x = 2 and y = 1 give 14 + 5 + 6 + 1 + 1 = 27, which is
        // index 11.
        return static_cast<unsigned>((x * 7 + y * y * 5 + x * y * 3 + (x * x) / 3 + 1) % colours);
    };
    const auto file = [&](WORD bpp, bool topDown) {
        // Depths up to 8 use a colour table of 2^bpp entries; deeper files have no table and store
        // colours directly.
        const unsigned colours = bpp <= 8 ? 1u << bpp : 0;
        // Rows are padded to whole 32-bit words: 11 pixels take 4 bytes at 1 bit, 8 at 4 bits, 12
        // at 8 bits, 36 at 24 bits and 44 at 32 bits.
        const size_t stride = ((kWidth * bpp + 31) / 32) * 4;
        std::string bits(stride * kHeight, '\0');
        for (LONG y = 0; y < kHeight; ++y) {
            // A bottom-up file stores picture row y at kHeight - 1 - y, so row 0 comes last in the
            // file.
            char* row = bits.data() + stride * static_cast<size_t>(topDown ? y : kHeight - 1 - y);
            for (LONG x = 0; x < kWidth; ++x) {
                // Above 8 bits, the index is taken modulo 256 and only picks the colour written
                // into the pixel.
                const unsigned index = indexAt(x, y, bpp <= 8 ? colours : 256);
                if (bpp <= 8) {
                    const size_t bit = static_cast<size_t>(x) * bpp;
                    // Pixels are packed from the high bits down. At 4 bits, x = 0 goes into the
                    // top nibble (shift 4) and x = 1 into the low one (shift 0); at 1 bit, x = 0
                    // takes bit 7.
                    row[bit / 8] = static_cast<char>(row[bit / 8] | (index << (8 - bpp - bit % 8)));
                } else {
                    const COLORREF c = colourOf(index);
                    // Each pixel is stored as blue, green, red; at 32 bits the fourth byte stays
                    // 0.
                    char* p = row + static_cast<size_t>(x) * (bpp / 8);
                    p[0] = static_cast<char>(GetBValue(c)), p[1] = static_cast<char>(GetGValue(c)),
                    p[2] = static_cast<char>(GetRValue(c));
                }
            }
        }
        BITMAPINFOHEADER info{};
        info.biSize = sizeof info;
        info.biWidth = kWidth;
        // A negative height marks a top-down file.
        info.biHeight = topDown ? -kHeight : kHeight;
        info.biPlanes = 1;
        info.biBitCount = bpp;
        std::string table;
        for (unsigned i = 0; i < colours; ++i) {
            const COLORREF c = colourOf(i);
            const char quad[4] = {static_cast<char>(GetBValue(c)), static_cast<char>(GetGValue(c)),
                                  static_cast<char>(GetRValue(c)), 0};
            table.append(quad, 4);
        }
        // The pixels follow the 14-byte file header, the 40-byte info header and the table. At 1
        // bit the table is 2 entries of 4 bytes, so offBits is 62.
        const uint32_t offBits = 14 + sizeof info + static_cast<uint32_t>(table.size());
        const uint32_t fileSize = offBits + static_cast<uint32_t>(bits.size());
        std::string out = "BM";
        out.append(reinterpret_cast<const char*>(&fileSize), 4);
        // The two reserved words of the file header are zero.
        out.append(4, '\0');
        out.append(reinterpret_cast<const char*>(&offBits), 4);
        out.append(reinterpret_cast<const char*>(&info), sizeof info);
        return out + table + bits;
    };
    const struct Case {
        const char* name;
        WORD bpp;
        bool topDown;
    } cases[] = {
        {"1 bit", 1, false},  {"4 bits", 4, false},   {"8 bits", 8, false},     {"24 bits", 24, false},
        {"32 bits", 32, false}, {"1 bit, top-down", 1, true}, {"24 bits, top-down", 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.WriteFile("C:\\Pictures\\p.bmp", file(c.bpp, c.topDown));
        auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, u"C:\\Pictures\\p.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        ASSERT_NE(bitmap, nullptr);
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, kWidth);
        // The loaded bitmap reports a positive height for top-down files as well.
        EXPECT_EQ(bm.bmHeight, kHeight);
        for (LONG y = 0; y < kHeight; ++y) {
            for (LONG x = 0; x < kWidth; ++x) {
                // Each pixel is expected in its index's colour, using the same colour count the
                // file was written with.
                const unsigned index = indexAt(x, y, c.bpp <= 8 ? 1u << c.bpp : 256);
                EXPECT_EQ(PixelOf(bitmap, x, y), colourOf(index)) << "at " << x << "," << y;
            }
        }
        DeleteObject(bitmap);
    }
}

TEST(LoadImage, IconsPickTheEntryOfTheAskedSize) {
    // Asking for 16 by 16 must pick the icon's 16-pixel entry, while LoadIconW gives the 32-pixel
    // one.
    auto small = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(301), IMAGE_ICON, 16, 16, 0));
    auto large = LoadIconW(nullptr, MAKEINTRESOURCEW(301));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    BITMAP bm{};
    GetObjectW(small, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 16);
    // The small entry shows red at (0,0) and blue at (5,5).
    EXPECT_EQ(PixelOf(reinterpret_cast<HBITMAP>(small), 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(reinterpret_cast<HBITMAP>(small), 5, 5), RGB(0, 0, 255));
    GetObjectW(large, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_TRUE(DestroyIcon(small));
    EXPECT_TRUE(DestroyIcon(large));
    HICON system = LoadIconW(nullptr, IDI_APPLICATION);
    EXPECT_NE(system, nullptr);
    EXPECT_TRUE(DestroyIcon(system));  // shared: stays
    // After DestroyIcon, LoadIconW hands back the same shared handle again.
    EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), system);
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
}

// Ends the dialog with 55 as soon as it is set up, so DialogBoxParamW returns 55 without any
// input.
INT_PTR CALLBACK CloseAtOnce(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, 55);
        return TRUE;
    }
    return FALSE;
}

TEST(DialogResources, ByTemplateIdFromTheProgram) {
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(200), nullptr, CloseAtOnce, 0), 55);
    // Template 100 is created modeless with no dialog procedure; its caption and the controls 101
    // and 105 come from the resource.
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(100), nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    WCHAR text[32];
    GetWindowTextW(dialog, text, 32);
    EXPECT_EQ(std::u16string(text), u"Sample settings");
    EXPECT_NE(GetDlgItem(dialog, 101), nullptr);
    EXPECT_NE(GetDlgItem(dialog, 105), nullptr);
    DestroyWindow(dialog);
    SetLastError(kSentinel);
    // A missing template makes DialogBoxParamW return -1 with ERROR_RESOURCE_NAME_NOT_FOUND.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, CloseAtOnce, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

}  // namespace
