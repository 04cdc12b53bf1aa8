// The option builder: key dispatch, the document and page options taken from the device
// mode, and the put steps that build and stage the job head, page head, page end and tail.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmnd_internal.h"
#include "platform/machine.h"
#include "sys.h"

namespace cmnd {

namespace {

// ---- key tables ----
enum class Kind { Number, Word, Text, Ignored, Box };

struct PageKeyInfo {
    const char* name;
    Kind kind;
    const char* const* words;
};

const char* const kFmtWords[] = {"ppmraw", "ppmraw16", "ppmraw24", nullptr};
const char* const kCompWords[] = {"no", "runlength", "runlength32", "deltarow", "deltarow32", nullptr};
const char* const kPaperWords[] = {"paper", "transparency", "thermosensitive_paper", "thermosensitive_film",
                                   "postcard", "sticker", "transfer", "plain", "coated", "glossy", "semiglossy", nullptr};
const char* const kDoubleWords[] = {"on", "off", nullptr};
const char* const kRotationWords[] = {"0", "90", "180", "270", nullptr};
const char* const kTrayWords[] = {"default", "auto", "manual", nullptr};
const char* const kOutfmtWords[] = {"rgb", "bw", "422planer", "444planer", "422chunky", "444chunky",
                                    "exif_jpeg", "exif", "jpeg", nullptr};
const char* const kRasterWords[] = {"rgb", "r", "g", "b", "ymc", "ymck", "yellow", "magenta", "cyan",
                                    "bw", "ycc", "y", "cb", "cr", nullptr};
const char* const kPrintColorWords[] = {"default", "color", "bw", nullptr};
const char* const kSplitWords[] = {"no", "16", "4", "6", "2", "8", nullptr};

const PageKeyInfo kPageKeys[kPageKeyCount] = {
    {"w", Kind::Number, nullptr}, {"h", Kind::Number, nullptr}, {"fmt", Kind::Word, kFmtWords},
    {"copies", Kind::Number, nullptr}, {"comp", Kind::Word, kCompWords}, {"paper", Kind::Word, kPaperWords},
    {"paper_id", Kind::Number, nullptr}, {"double", Kind::Word, kDoubleWords},
    {"rotation", Kind::Word, kRotationWords}, {"tray", Kind::Word, kTrayWords}, {"reso", Kind::Number, nullptr},
    {"dpi", Kind::Number, nullptr}, {"borderless", Kind::Number, nullptr}, {"handlemode", Kind::Number, nullptr},
    {"depth", Kind::Number, nullptr}, {"outfmt", Kind::Word, kOutfmtWords}, {"endian", Kind::Ignored, nullptr},
    {"bitw", Kind::Number, nullptr}, {"rastercolor", Kind::Word, kRasterWords}, {"level", Kind::Number, nullptr},
    {"clippingx", Kind::Number, nullptr}, {"clippingy", Kind::Number, nullptr},
    {"clippingw", Kind::Number, nullptr}, {"clippingh", Kind::Number, nullptr},
    {"laminate", Kind::Number, nullptr}, {"print_color", Kind::Word, kPrintColorWords},
    {"split", Kind::Word, kSplitWords}, {"mask", Kind::Number, nullptr}, {"drawingx", Kind::Number, nullptr},
    {"drawingy", Kind::Number, nullptr}, {"drawingw", Kind::Number, nullptr}, {"drawingh", Kind::Number, nullptr},
    {"bounding_x", Kind::Box, nullptr}, {"bounding_y", Kind::Box, nullptr}, {"bounding_w", Kind::Box, nullptr},
    {"bounding_h", Kind::Box, nullptr}, {"adjustr", Kind::Number, nullptr}, {"adjustg", Kind::Number, nullptr},
    {"adjustb", Kind::Number, nullptr}, {"adjustdark", Kind::Number, nullptr},
    {"adjustlight", Kind::Number, nullptr}, {"adjustsharp", Kind::Number, nullptr},
    {"adjustgamma", Kind::Number, nullptr}, {"gammacur", Kind::Number, nullptr}, {"lut", Kind::Number, nullptr},
    {"lutfile", Kind::Text, nullptr}, {"lamitext", Kind::Text, nullptr},
    {"graybalance_type", Kind::Number, nullptr}, {"graybalance_x", Kind::Number, nullptr},
    {"graybalance_y", Kind::Number, nullptr}, {"graybalance_step", Kind::Number, nullptr},
    {"graybalance_a", Kind::Number, nullptr}, {"graybalance_b", Kind::Number, nullptr},
    {"cutcount_act", Kind::Number, nullptr}, {"cutcount_div", Kind::Number, nullptr},
    {"nup", Kind::Number, nullptr}, {"specialprint", Kind::Number, nullptr},
    {"printadjust_color", Kind::Number, nullptr}, {"printadjust_pattern", Kind::Number, nullptr},
    {"printadjust_step", Kind::Number, nullptr},
    {"hue_red", Kind::Number, nullptr}, {"hue_yellow", Kind::Number, nullptr}, {"hue_green", Kind::Number, nullptr},
    {"hue_cyan", Kind::Number, nullptr}, {"hue_blue", Kind::Number, nullptr}, {"hue_magenta", Kind::Number, nullptr},
    {"sat_red", Kind::Number, nullptr}, {"sat_yellow", Kind::Number, nullptr}, {"sat_green", Kind::Number, nullptr},
    {"sat_cyan", Kind::Number, nullptr}, {"sat_blue", Kind::Number, nullptr}, {"sat_magenta", Kind::Number, nullptr},
    {"val_red", Kind::Number, nullptr}, {"val_yellow", Kind::Number, nullptr}, {"val_green", Kind::Number, nullptr},
    {"val_cyan", Kind::Number, nullptr}, {"val_blue", Kind::Number, nullptr}, {"val_magenta", Kind::Number, nullptr},
    {"int_red", Kind::Number, nullptr}, {"int_yellow", Kind::Number, nullptr}, {"int_green", Kind::Number, nullptr},
    {"int_cyan", Kind::Number, nullptr}, {"int_blue", Kind::Number, nullptr}, {"int_magenta", Kind::Number, nullptr},
};

const char* const kModelNumberKeys[] = {"gamma", "graya", "grayb", "grayl", "resize",
                                        "col_x", "col_y", "col_step", "paperx", "papery"};

// A decimal integer with an optional sign after leading white space, up to the first other
// character; clamped to 32 bits.
LONG ParseNumber(const char* value) {
    int64_t n = std::strtoll(value, nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<LONG>(n);
}

void CopyText(char* target, size_t capacity, const char* value) {
    std::strncpy(target, value, capacity - 1);
    target[capacity - 1] = 0;
}

DWORD OpenDescriptor(const char* value, int flags, int& fd) {
    std::filesystem::path host;
    if (!platform::MapPath(std::string_view(value), host)) {
        errno = ENOENT;
        return 1;
    }
    int opened = ::open(host.c_str(), flags | O_CLOEXEC, 0600);
    if (opened < 0) return 1;
    if (fd > 2) ::close(fd);
    fd = opened;
    return 0;
}

// Level 1: the tool keys. Returns true when the key was handled, with its result.
bool SetToolKey(OptionBuilder* builder, const char* key, const char* value, KeySource source, DWORD& result) {
    result = CMND_OK;
    if (std::strcmp(key, "interval") == 0) {
        LONG n = ParseNumber(value);
        if (n < 0) {
            PrintMessagePrefix("ERROR:");
            PrintMessageText("Invalid PollingInterval value(%d)", static_cast<int>(n));
            result = CMND_E_INVALID_ARG;
        } else {
            builder->pollingInterval = n;
        }
        return true;
    }
    // The keys that open files or move the message stream belong to the stand-alone tool;
    // nothing that comes from a job can reach them.
    if (source != KeySource::Tool) return false;
    if (std::strcmp(key, "dest") == 0) {
        if (std::strcmp(value, "-") != 0 && OpenDescriptor(value, O_WRONLY | O_CREAT, builder->outputFd) != 0) {
            PrintMessagePrefix("ERROR:");
            PrintMessageText("open dest(%s) (%d)", value, errno);
            result = CMND_E_OPEN_OUTPUT;
        }
        return true;
    }
    if (std::strcmp(key, "src") == 0) {
        if (std::strcmp(value, "-") != 0 && OpenDescriptor(value, O_RDONLY, builder->inputFd) != 0) {
            PrintMessagePrefix("ERROR:");
            PrintMessageText("open source(%d)", errno);
            result = CMND_E_OPEN_INPUT;
        }
        return true;
    }
    if (std::strcmp(key, "dump") == 0) {
        if (std::strcmp(value, "-") != 0 && OpenDescriptor(value, O_WRONLY | O_CREAT, builder->dumpFd) != 0) {
            PrintMessagePrefix("ERROR:");
            PrintMessageText("open dump file[%s]", value);
            result = CMND_E_OPEN_FILE;
        }
        return true;
    }
    if (std::strcmp(key, "msgout") == 0) {
        if (std::strcmp(value, "-") != 0) {
            std::filesystem::path host;
            FILE* stream = platform::MapPath(std::string_view(value), host) ? std::fopen(host.c_str(), "w") : nullptr;
            if (!stream) {
                PrintMessagePrefix("ERROR:");
                PrintMessageText("open message out(%d)", errno);
                result = CMND_E_FAIL;
            } else {
                FILE* old = MessageStream();
                MessageStream() = stream;
                if (old && old != stderr && old != stdout) std::fclose(old);
            }
        }
        return true;
    }
    return false;
}

// Level 4: the page keys.
DWORD SetPageKey(CommandRecord& r, const char* key, const char* value) {
    for (int index = 0; index < kPageKeyCount; ++index) {
        const PageKeyInfo& info = kPageKeys[index];
        if (std::strcmp(key, info.name) != 0) continue;
        int slot = index == PK_dpi ? PK_reso : index == PK_bitw ? PK_depth : index;
        switch (info.kind) {
        case Kind::Number:
            r.values[slot] = ParseNumber(value);
            return CMND_OK;
        case Kind::Word:
            for (int w = 0; info.words[w]; ++w) {
                if (std::strcmp(value, info.words[w]) == 0) {
                    r.values[slot] = w;
                    return CMND_OK;
                }
            }
            PrintMessagePrefix("WARNING:");
            PrintMessageText("unknown parameter value(%s)", value);
            return CMND_OK;
        case Kind::Text:
            CopyText(slot == PK_lutfile ? r.lutfile : r.lamitext, kTextCapacity, value);
            return CMND_OK;
        case Kind::Ignored:
            return CMND_OK;
        case Kind::Box: {
            if (r.boxCount >= kMaxBoxes) return CMND_OK;
            int field = index - PK_bounding_x;
            r.boxes[field][r.boxCount] = ParseNumber(value);
            if (index == PK_bounding_h) ++r.boxCount;
            return CMND_OK;
        }
        }
    }
    return CMND_E_UNKNOWN_KEY;
}

// Level 3: the model keys.
DWORD SetModelKey(CommandRecord& r, const char* key, const char* value) {
    if (std::strcmp(key, "pagesize") == 0 || std::strcmp(key, "papersize") == 0) {
        if (std::strlen(value) >= 32) {
            PrintMessagePrefix("WARNING:");
            PrintMessageText("TOO LONG PAGESIZE STRING");
        } else {
            CopyText(r.pageSizeText, sizeof(r.pageSizeText), value);
        }
        return CMND_OK;
    }
    if (std::strcmp(key, "mediasize") == 0) {
        CopyText(r.mediaSizeText, sizeof(r.mediaSizeText), value);
        return CMND_OK;
    }
    if (std::strcmp(key, "name") == 0) {
        CopyText(r.nameText, sizeof(r.nameText), value);
        return CMND_OK;
    }
    for (size_t i = 0; i < std::size(kModelNumberKeys); ++i) {
        if (std::strcmp(key, kModelNumberKeys[i]) == 0) {
            r.modelNumbers[i] = ParseNumber(value);
            return CMND_OK;
        }
    }
    // Reserved: accepted, and the fixed sequences stay as they are.
    if (std::strcmp(key, "commandseq") == 0) return CMND_OK;
    DWORD result = SetPageKey(r, key, value);
    if (result != CMND_OK && result != CMND_E_UNKNOWN_KEY) return CMND_E_FAIL;
    return result;
}

// Level 2: the job keys.
DWORD SetJobKey(JobLanguageRecord& language, const char* key, const char* value) {
    if (std::strcmp(key, "job") == 0 || std::strcmp(key, "user") == 0) return CMND_OK;
    if (std::strcmp(key, "title") == 0) {
        CopyText(language.title, sizeof(language.title), value);
        return CMND_OK;
    }
    if (std::strcmp(key, "unique4") == 0) {
        CopyText(language.unique4, sizeof(language.unique4), value);
        return CMND_OK;
    }
    DWORD result = SetModelKey(*language.commands, key, value);
    if (result != CMND_OK && result != CMND_E_UNKNOWN_KEY) {
        PrintMessagePrefix("ERROR:");
        PrintMessageText("internal error");
        PrintMessagePrefix("DEBUG2:");
        PrintMessageText("end set pjl parameter");
        return CMND_E_FAIL;
    }
    return result;
}

// ---- device mode to keys ----
std::string Narrow(const std::u16string& wide) {
    std::string out;
    if (!wide.empty()) {
        int needed = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
        if (needed > 0) {
            out.resize(static_cast<size_t>(needed));
            WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), needed, nullptr, nullptr);
            return out;
        }
    }
    // Without a conversion: ASCII as it is, anything else '?'.
    out.clear();
    for (char16_t c : wide) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

void Send(ExtPDEV* job, const char* key, const char* value) { SetOption(job->builder, key, value); }
void SendNumber(ExtPDEV* job, const char* key, LONG value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    Send(job, key, text);
}
void SendWide(ExtPDEV* job, const char* key, const std::u16string& value) { Send(job, key, Narrow(value).c_str()); }

// Builds one block with a size pass and a fill pass into a block of exactly its size, and
// stages it. Returns false on an allocation or build failure.
template <typename Build>
bool PutBuilt(ExtPDEV* job, Build build) {
    LONG size = 0;
    build(nullptr, &size);
    if (size <= 0) return false;
    BYTE* block = static_cast<BYTE*>(sys::Alloc(static_cast<size_t>(size)));
    if (!block) return false;
    LONG room = size;
    DWORD result = build(block, &room);
    bool ok = result == CMND_OK && PutBlock(job, block, static_cast<DWORD>(room));
    sys::Free(block);
    return ok;
}

CommandRecord& Commands(ExtPDEV* job) { return *job->builder->language->commands; }

}  // namespace

DWORD SetOption(OptionBuilder* builder, const char* key, const char* value, KeySource source) {
    if (!builder || !builder->language || !key || !value) return CMND_E_INVALID_ARG;
    DWORD result = CMND_OK;
    if (!SetToolKey(builder, key, value, source, result)) result = SetJobKey(*builder->language, key, value);
    if (result == CMND_E_UNKNOWN_KEY) {
        PrintMessagePrefix("WARNING:");
        PrintMessageText("unknown parameter:%s=%s", key, value);
    }
    return result;
}

OptionBuilder* CreateOptionBuilder() { return static_cast<OptionBuilder*>(sys::Alloc(sizeof(OptionBuilder))); }

bool InitOptionBuilder(OptionBuilder* builder) {
    builder->outputFd = 1;
    builder->inputFd = 0;
    builder->pollingInterval = 1000000;
    builder->dumpFd = 1;
    builder->language = static_cast<JobLanguageRecord*>(sys::Alloc(sizeof(JobLanguageRecord)));
    if (!builder->language) return false;
    builder->language->commands = static_cast<CommandRecord*>(sys::Alloc(sizeof(CommandRecord)));
    if (!builder->language->commands) return false;
    InitCommandRecord(*builder->language->commands);
    return true;
}

void DestroyOptionBuilder(OptionBuilder* builder) {
    if (!builder) return;
    for (int fd : {builder->outputFd, builder->inputFd, builder->dumpFd})
        if (fd > 2) ::close(fd);
    if (builder->language) {
        sys::Free(builder->language->commands);
        sys::Free(builder->language);
    }
    sys::Free(builder);
}

void DropBuilder(ExtPDEV* job) {
    DestroyOptionBuilder(job->builder);
    job->builder = nullptr;
    job->builderReady = FALSE;
}

void CopyJobDevMode(ExtPDEV* job, const DEVMODEW* devMode) {
    if (!devMode) return;
    const BYTE* source = reinterpret_cast<const BYTE*>(devMode);
    DWORD n = devMode->dmSize < kPublicSize ? devMode->dmSize : kPublicSize;
    if (n != 0) std::memcpy(job->devMode, source, n);
    WORD size = kPublicSize;
    std::memcpy(job->devMode + offsetof(DEVMODEW, dmSize), &size, sizeof(size));
    // The private part is read no further than the source says it reaches.
    DWORD extra = devMode->dmDriverExtra < kPrivateSize ? devMode->dmDriverExtra : kPrivateSize;
    std::memcpy(job->devMode + kPublicSize, source + devMode->dmSize, extra);
    std::memset(job->devMode + kPublicSize + extra, 0, kPrivateSize - extra);
}

RECT RotateRect(const RECT& rect, LONG width, LONG height, WORD angle) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return RECT{0, 0, 0, 0};
    switch (angle) {
    case 0: return rect;
    case 90: return RECT{rect.top, width - rect.right, rect.bottom, width - rect.left};
    case 180: return RECT{width - rect.right, height - rect.bottom, width - rect.left, height - rect.top};
    case 270: return RECT{height - rect.bottom, rect.left, height - rect.top, rect.right};
    default: return RECT{0, 0, 0, 0};
    }
}

BOOL SetDocumentOptions(ExtPDEV* job) {
    if (!job->builderReady) {
        job->status |= EXT_JOB_HEAD_DONE;
        return TRUE;
    }
    DevModeView dm = job->View();
    SendNumber(job, "job", static_cast<LONG>(job->jobId));
    Send(job, "title", job->documentName ? job->documentName : "");
    char unique4[5] = {};
    std::memcpy(unique4, dm.Private(priv::unique4), 4);
    Send(job, "unique4", unique4);
    std::u16string form;
    for (WCHAR c : dm.Public().dmFormName) {
        if (c == 0) break;
        form.push_back(c);
    }
    SendWide(job, "papersize", form);
    char media[64];
    std::snprintf(media, sizeof(media), "%d,%d,%d,%d", dm.I16(priv::mediasize), dm.I16(priv::mediasize + 2),
                  dm.I16(priv::mediasize + 4), dm.I16(priv::mediasize + 6));
    Send(job, "mediasize", media);
    JobLanguageRecord* language = job->builder->language;
    bool ok = PutBuilt(job, [language](BYTE* out, LONG* size) { return BuildJobHead(language, out, size); });
    job->status |= EXT_JOB_HEAD_DONE;
    return ok ? TRUE : FALSE;
}

BOOL SetPageOptions(ExtPDEV* job) {
    if (!job->builderReady) return TRUE;
    DevModeView dm = job->View();
    const DEVMODEW& pub = dm.Public();
    DWORD flags = dm.Flags();
    LONG w = job->pageSize[0], h = job->pageSize[1];
    if (job->landscape) std::swap(w, h);
    bool chart = dm.U32(priv::adjust_chart) == 1 && dm.U16(priv::graybalance_type) == 1;
    bool printerChart = (flags & kFlagPrinterChart) != 0;

    SendNumber(job, "w", w);
    SendNumber(job, "h", h);
    SendNumber(job, "dpi", pub.dmPrintQuality);
    Send(job, "outfmt", "rgb");
    SendNumber(job, "copies", (flags & kFlagLayoutPaper) ? 1 : pub.dmCopies);
    SendNumber(job, "paper_id", static_cast<SHORT>(dm.U16(priv::paper_id)));
    SendNumber(job, "clippingx", 0);
    SendNumber(job, "clippingy", 0);
    SendNumber(job, "clippingw", w);
    SendNumber(job, "clippingh", h);

    RECT drawing{0, 0, w, h};
    if ((flags & kFlagUseDrawingArea) || dm.U16(priv::print_adjust) == 1 || (chart && printerChart))
        drawing = RotateRect(job->pageBoxes.drawing, job->pageSize[0], job->pageSize[1], job->angle);
    SendNumber(job, "drawingx", drawing.left);
    SendNumber(job, "drawingy", drawing.top);
    SendNumber(job, "drawingw", drawing.right - drawing.left);
    SendNumber(job, "drawingh", drawing.bottom - drawing.top);

    LONG boxes = job->pageBoxes.count < 0 ? 0 : job->pageBoxes.count > kMaxBoxes ? kMaxBoxes : job->pageBoxes.count;
    for (LONG i = 0; i < boxes; ++i) {
        RECT box = RotateRect(job->pageBoxes.bounding[i], job->pageSize[0], job->pageSize[1], job->angle);
        SendNumber(job, "bounding_x", box.left);
        SendNumber(job, "bounding_y", box.top);
        SendNumber(job, "bounding_w", box.right - box.left);
        SendNumber(job, "bounding_h", box.bottom - box.top);
    }

    LONG laminate = static_cast<SHORT>(dm.U16(priv::laminate));
    SendNumber(job, "laminate", laminate);
    SendNumber(job, "graybalance_type", static_cast<SHORT>(dm.U16(priv::graybalance_type)));
    bool zeroXY = chart && !printerChart;
    SendNumber(job, "graybalance_x", zeroXY ? 0 : dm.I16(priv::graybalance_x));
    SendNumber(job, "graybalance_y", zeroXY ? 0 : dm.I16(priv::graybalance_y));
    SendNumber(job, "graybalance_step", dm.I16(priv::graybalance_step));
    SendNumber(job, "adjustr", dm.I16(priv::adjustr));
    SendNumber(job, "adjustg", dm.I16(priv::adjustg));
    SendNumber(job, "adjustb", dm.I16(priv::adjustb));
    SendNumber(job, "adjustdark", dm.I16(priv::adj_dark));
    SendNumber(job, "adjustlight", dm.I16(priv::adj_light));
    SendNumber(job, "adjustsharp", dm.I16(priv::adj_sharpness));
    SendNumber(job, "adjustgamma", dm.I16(priv::adj_tone));
    SendNumber(job, "gammacur", static_cast<SHORT>(dm.U16(priv::adj_gamma)));
    SendNumber(job, "graybalance_a", dm.I16(priv::graybalance_a));
    SendNumber(job, "graybalance_b", dm.I16(priv::graybalance_b));
    SendNumber(job, "cutcount_act", static_cast<SHORT>(dm.U16(priv::cutcount_act)));
    SendNumber(job, "cutcount_div", static_cast<SHORT>(dm.U16(priv::cutcount_div)));
    SendNumber(job, "borderless", static_cast<SHORT>(dm.U16(priv::borderless)));
    DWORD colorMatching = dm.U32(priv::color_matching);
    DWORD lutEnabled = dm.U32(priv::lut_enabled);
    if (colorMatching != 0)
        Send(job, "mask", "1");
    else if (lutEnabled == 0)
        SendNumber(job, "mask", static_cast<SHORT>(dm.U16(priv::profile_mask)));
    else
        Send(job, "mask", "255");
    Send(job, "lut", "0");
    if (colorMatching == 0 && lutEnabled != 0) SendWide(job, "lutfile", dm.WideText(priv::lutfile, 260));
    bool withLami = job->lamiData && job->lamiLength;
    if (laminate == 5 && (chart || !withLami)) SendNumber(job, "laminate", 1);
    CommandRecord& record = Commands(job);
    if (laminate == 5 && !chart && withLami) {
        record.lamiData = job->lamiData;
        record.lamiLength = job->lamiLength;
    } else {
        record.lamiData = nullptr;
        record.lamiLength = 0;
    }
    SendWide(job, "lamitextfile", dm.WideText(priv::lamitextfile, 256));
    SendNumber(job, "handlemode", static_cast<SHORT>(dm.U16(priv::handlemode)));
    LONG grid = static_cast<SHORT>(dm.U16(priv::chart_grid));
    if (chart) {
        SendNumber(job, "specialprint", printerChart ? 1 : 0);
        if (printerChart) SendNumber(job, "nup", grid * grid);
    } else if (dm.U16(priv::print_adjust) == 1) {
        SendNumber(job, "specialprint", 2);
        SendNumber(job, "nup", grid * grid);
    } else {
        SendNumber(job, "specialprint", 0);
    }
    SendNumber(job, "printadjust_color", static_cast<SHORT>(dm.U16(priv::printadjust_color)));
    SendNumber(job, "printadjust_pattern", static_cast<SHORT>(dm.U16(priv::printadjust_pattern)));
    SendNumber(job, "printadjust_step", static_cast<SHORT>(dm.U16(priv::printadjust_step)));
    static const char* const kColours[] = {"red", "yellow", "green", "cyan", "blue", "magenta"};
    static const struct { const char* prefix; DWORD offset; } kGroups[] = {
        {"hue", priv::hue}, {"sat", priv::sat}, {"val", priv::val}, {"int", priv::intensity}};
    for (const auto& group : kGroups) {
        for (int c = 0; c < 6; ++c) {
            char key[32];
            std::snprintf(key, sizeof(key), "%s_%s", group.prefix, kColours[c]);
            SendNumber(job, key, dm.I16(group.offset + 2 * static_cast<DWORD>(c)));
        }
    }

    bool ok = PutBuilt(job, [&record](BYTE* out, LONG* size) { return BuildPageHead(record, out, size); });
    job->status |= EXT_PAGE_HEAD_DONE;
    return ok ? TRUE : FALSE;
}

BOOL PutPageEnd(ExtPDEV* job) {
    if (!job->builderReady || !(job->status & EXT_PAGE_HEAD_DONE)) return FALSE;
    CommandRecord& record = Commands(job);
    bool ok = PutBuilt(job, [&record](BYTE* out, LONG* size) { return BuildPageEnd(record, out, size); });
    BOOL flushed = FlushCommandBuffer(job);
    return ok && flushed ? TRUE : FALSE;
}

BOOL PutJobTail(ExtPDEV* job) {
    if (!job->builderReady || !(job->status & EXT_JOB_HEAD_DONE)) return FALSE;
    JobLanguageRecord* language = job->builder->language;
    bool ok = PutBuilt(job, [language](BYTE* out, LONG* size) { return BuildJobTail(language, out, size); });
    job->status &= ~EXT_JOB_HEAD_DONE;
    BOOL flushed = FlushCommandBuffer(job);
    return ok && flushed ? TRUE : FALSE;
}

}  // namespace cmnd
