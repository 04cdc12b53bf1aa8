// Shared pieces of the command library's tests: a spooler stand-in that records every
// WritePrinter call, a fixed clock, captured messages and device modes to start from.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmnd_internal.h"
#include "command/cmnd.h"
#include "common/devmode.h"
#include "sys.h"
#include "temp_machine.h"

namespace cmnd_test {

using Bytes = std::vector<BYTE>;

// Records what the library writes; can fail or shorten one chosen call.
struct Sink {
    std::vector<Bytes> calls;
    std::vector<DWORD> cancelledJobs;
    int failOnCall = 0;   // 1-based; 0 = never
    int shortOnCall = 0;  // 1-based; that call reports one byte less than asked
    int attempts = 0;
    SYSTEMTIME now{2026, 12, 1, 14, 14, 5, 9, 0};

    Bytes Stream() const {
        Bytes all;
        for (const Bytes& c : calls) all.insert(all.end(), c.begin(), c.end());
        return all;
    }
};

// Points the library's spooler calls and clock at a Sink for the life of the object, and
// captures the message stream.
class Capture {
public:
    explicit Capture(Sink& sink) : sink_(sink) {
        auto& hooks = cmnd::sys::TestHooks();
        hooks.context = &sink_;
        hooks.write = [](void* context, HANDLE, const void* data, DWORD length, DWORD* written) -> BOOL {
            Sink& s = *static_cast<Sink*>(context);
            ++s.attempts;
            if (s.attempts == s.failOnCall) {
                *written = 0;
                return FALSE;
            }
            DWORD n = s.attempts == s.shortOnCall && length > 0 ? length - 1 : length;
            const BYTE* bytes = static_cast<const BYTE*>(data);
            s.calls.emplace_back(bytes, bytes + n);
            *written = n;
            return TRUE;
        };
        hooks.cancel = [](void* context, HANDLE, DWORD jobId) -> BOOL {
            static_cast<Sink*>(context)->cancelledJobs.push_back(jobId);
            return TRUE;
        };
        hooks.localTime = [](void* context, SYSTEMTIME* time) { *time = static_cast<Sink*>(context)->now; };
        messages_ = open_memstream(&text_, &size_);
        saved_ = cmnd::MessageStream();
        cmnd::MessageStream() = messages_;
    }
    ~Capture() {
        auto& hooks = cmnd::sys::TestHooks();
        LONG live = hooks.liveBlocks;
        hooks = cmnd::sys::Hooks{};
        hooks.liveBlocks = live;
        cmnd::MessageStream() = saved_;
        std::fclose(messages_);
        std::free(text_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::string Messages() {
        std::fflush(messages_);
        return std::string(text_, size_);
    }

private:
    Sink& sink_;
    FILE* messages_ = nullptr;
    FILE* saved_ = nullptr;
    char* text_ = nullptr;
    size_t size_ = 0;
};

// A device mode for a plain printer job: 24 bits, one copy, 300 dpi, form "L".
inline DriverDevMode PlainDevMode() {
    DriverDevMode dm{};
    dm.dm.dmSize = DEVMODE_PUBLIC_SIZE;
    dm.dm.dmDriverExtra = DEVMODE_PRIVATE_SIZE;
    dm.dm.dmCopies = 1;
    dm.dm.dmPrintQuality = 300;
    dm.dm.dmBitsPerPel = 24;
    dm.dm.dmFormName[0] = u'L';
    dm.priv.signature = PRIVATE_DEVMODE_SIGNATURE;
    dm.priv.flags = 3;
    std::memcpy(dm.priv.unique4, "AB12\0 ", 6);
    dm.priv.mediasize[0] = 1;
    dm.priv.mediasize[1] = 2;
    dm.priv.mediasize[2] = 3;
    dm.priv.mediasize[3] = 0xFFFF;  // goes out as -1
    dm.priv.handlemode = 1;
    dm.priv.printadjust_step = 2;
    return dm;
}

// A whole job through the seven exports, one band per page.
struct PageSetup {
    LONG width = 4, height = 2;  // sheet size as given to CmndStartPage, and the band's size
    BOOL landscape = FALSE;
    WORD angle = 0;
    CmndPageBoxes boxes{};
    Bytes pixels;      // the band, 24-bit
    LONG stride = 0;   // 0: width * 3
    DWORD flags = 0;   // CMND_BAND_*
    RECT content{0, 0, 0, 0};  // empty: the whole band
};

struct JobResult {
    bool enabled = false;
    DWORD startDoc = 0, endDoc = 0, disable = 0;
    std::vector<DWORD> startPage, sendBand, endPage;
};

inline JobResult RunJob(DriverDevMode dm, std::vector<PageSetup> pages, const char* title = "Doc",
                        DWORD jobId = 7) {
    JobResult result;
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    HANDLE job = CmndEnableExtPDEV(&dm.dm, reinterpret_cast<HANDLE>(0x1234), buffer.data());
    result.enabled = job != nullptr;
    if (!job) return result;
    result.startDoc = CmndStartDoc(job, &dm, title, jobId);
    for (PageSetup& page : pages) {
        LONG size[2] = {page.width, page.height};
        result.startPage.push_back(
            CmndStartPage(job, &dm.dm, size, &page.boxes, page.landscape, page.angle, nullptr, 0));
        // The band is the whole sheet as given; the angle turns it into the page's rows.
        LONG bw = page.width, bh = page.height;
        CmndBandInfo info{};
        info.stride = page.stride ? page.stride : bw * 3;
        info.width = bw;
        info.height = bh;
        info.band = RECT{0, 0, bw, bh};
        info.content = page.content.right > page.content.left ? page.content : info.band;
        info.flags = page.flags;
        if (page.pixels.empty()) page.pixels.assign(static_cast<size_t>(info.stride) * bh, 0x80);
        result.sendBand.push_back(CmndSendBand(job, page.pixels.data(), &info));
        result.endPage.push_back(CmndEndPage(job));
    }
    result.endDoc = CmndEndDoc(job);
    result.disable = CmndDisableExtPDEV(job);
    return result;
}

// The 256-byte line: the text, a zero byte, spaces up to byte 254 and LF at byte 255.
inline Bytes JobSizeLine(const std::string& text) {
    Bytes line(256, ' ');
    line[255] = '\n';
    std::memcpy(line.data(), text.c_str(), text.size() + 1);
    return line;
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
inline void Append(Bytes& to, const std::string& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace cmnd_test
