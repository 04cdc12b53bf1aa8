// Page-description commands: the builder slots, the three fixed sequences and the block
// alignment with its pad command.
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "cmnd_internal.h"
#include "platform/machine.h"

namespace cmnd {

namespace {

using Bytes = std::vector<BYTE>;

// Writes the low 16 bits of v high byte first; higher bits are dropped, so a value above 0xFFFF or
// below zero goes out truncated.
void PutBE16(Bytes& b, LONG v) {
    b.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    b.push_back(static_cast<BYTE>(v & 0xFF));
}
// Writes all 32 bits of v high byte first, the form used for the 0xC0 long lengths and for the
// handle-mode value.
void PutBE32(Bytes& b, DWORD v) {
    b.push_back(static_cast<BYTE>(v >> 24));
    b.push_back(static_cast<BYTE>(v >> 16));
    b.push_back(static_cast<BYTE>(v >> 8));
    b.push_back(static_cast<BYTE>(v));
}
BYTE Low(LONG v) { return static_cast<BYTE>(v & 0xFF); }

// Reports and, with room, writes one command.
DWORD Emit(CommandRecord& r, BYTE* out, LONG* size, const Bytes& command) {
    // A negative size from the caller counts as no room at all.
    LONG room = *size < 0 ? 0 : *size;
    LONG n = static_cast<LONG>(command.size());
    *size = n;
    r.alignCount += n;
    if (n == 0) return CMND_OK;
    // A null out marks a size pass: a non-empty command returns the too-small code with its size
    // filled in, while an empty one returns CMND_OK.
    if (!out) return CMND_E_BUFFER_TOO_SMALL;
    if (room < n) return TooSmall();
    std::memcpy(out, command.data(), command.size());
    return CMND_OK;
}

Bytes Fixed(std::initializer_list<BYTE> bytes) { return Bytes(bytes); }

// The pad command of exactly p bytes (p >= 5).
void AppendPad(Bytes& b, const CommandRecord& r, LONG p) {
    // The pad is laid down in padFill bytes and its header overwrites the first five or seven, so
    // bytes after the header are filler. Example: p = 213 gives header 0x80 0x00 0x8F 0x00 0xD0
    // (208 = p - 5) and 208 fill bytes.
    size_t start = b.size();
    b.resize(start + static_cast<size_t>(p), r.padFill);
    BYTE* pad = b.data() + start;
    // A short header is five bytes with a 16-bit count; a count above 0xFFFF needs the 0xC0 form
    // with a 32-bit count of p - 7. Since p never exceeds blockSize + 4, this only happens with a
    // large blockSize.
    if (p - 5 <= 0xFFFF) {
        pad[0] = 0x80; pad[1] = 0x00; pad[2] = 0x8F;
        pad[3] = Low((p - 5) >> 8); pad[4] = Low(p - 5);
    } else {
        pad[0] = 0xC0; pad[1] = 0x00; pad[2] = 0x8F;
        DWORD n = static_cast<DWORD>(p - 7);
        pad[3] = static_cast<BYTE>(n >> 24); pad[4] = static_cast<BYTE>(n >> 16);
        pad[5] = static_cast<BYTE>(n >> 8); pad[6] = static_cast<BYTE>(n);
    }
}

// Pad length that brings alignCount + extra + pad to a block boundary. A gap too small for
// the pad command's own header takes one block more.
LONG PadLength(const CommandRecord& r, LONG extra) {
    // A zero or negative blockSize falls back to 320, the default InitCommandRecord sets. Example
    // with block 320: alignCount 100 and extra 7 leave rem 107, so p = 213; rem 317 would give p =
    // 3, below the five-byte header, so p becomes 323.
    LONG block = r.blockSize > 0 ? r.blockSize : 320;
    LONG rem = (r.alignCount + extra) % block;
    if (rem < 0) rem += block;
    LONG p = block - rem;
    if (p < 5) p += block;
    return p;
}

// ---- builders ----
DWORD JobStart(CommandRecord& r, BYTE* out, LONG* size) {
    // Only the first page emits this; later pages get an empty command that adds nothing to the
    // count.
    return Emit(r, out, size, r.pageNumber == 1 ? Fixed({0x00, 0x00, 0x01}) : Bytes());
}
DWORD Command3D(CommandRecord& r, BYTE* out, LONG* size) { return Emit(r, out, size, Fixed({0x00, 0x00, 0x3D})); }
DWORD PageStart(CommandRecord& r, BYTE* out, LONG* size) { return Emit(r, out, size, Fixed({0x00, 0x00, 0x10})); }
DWORD Adjust(CommandRecord& r, BYTE* out, LONG* size) {
    // In this builder and the fixed ones below, the first byte equals the number of bytes after
    // the three-byte head: here 15 = seven 16-bit values plus one byte.
    Bytes b = Fixed({0x0F, 0x00, 0x1C});
    for (PageKey k : {PK_adjustr, PK_adjustg, PK_adjustb, PK_adjustdark, PK_adjustlight, PK_adjustsharp, PK_adjustgamma})
        PutBE16(b, Value(r, k));
    b.push_back(Low(Value(r, PK_gammacur)));
    return Emit(r, out, size, b);
}
DWORD Copies(CommandRecord& r, BYTE* out, LONG* size) {
    Bytes b = Fixed({0x02, 0x00, 0x09});
    PutBE16(b, Value(r, PK_copies));
    return Emit(r, out, size, b);
}
DWORD PageSetup11(CommandRecord& r, BYTE* out, LONG* size) { return Emit(r, out, size, Fixed({0x01, 0x00, 0x11, 0x01})); }
DWORD Drawing(CommandRecord& r, BYTE* out, LONG* size) {
    Bytes b = Fixed({0x08, 0x00, 0x1A});
    for (PageKey k : {PK_drawingx, PK_drawingy, PK_drawingw, PK_drawingh}) PutBE16(b, Value(r, k));
    return Emit(r, out, size, b);
}
DWORD Boxes(CommandRecord& r, BYTE* out, LONG* size) {
    // The one-byte length is 8k + 1, one count byte plus four 16-bit fields per box.
    LONG k = r.boxCount;
    if (k > kMaxBoxesPerCommand) {
        // The command's one-byte length cannot describe more boxes; the page is refused.
        *size = 0;
        if (!out) return CMND_E_BUFFER_TOO_SMALL;
        return CMND_E_INVALID_ARG;
    }
    Bytes b{static_cast<BYTE>(8 * k + 1), 0x00, 0x28, static_cast<BYTE>(k)};
    // Each box goes out as its four fields boxes[0..3][i] in turn.
    for (LONG i = 0; i < k; ++i)
        for (int f = 0; f < 4; ++f) PutBE16(b, r.boxes[f][i]);
    DWORD result = Emit(r, out, size, b);
    // The box list is cleared only after a successful fill, so a size pass can run first without
    // losing the boxes.
    if (out && result == CMND_OK) r.boxCount = 0;
    return result;
}
DWORD PageSetup13(CommandRecord& r, BYTE* out, LONG* size) { return Emit(r, out, size, Fixed({0x00, 0x00, 0x13})); }
DWORD OutputFormat(CommandRecord& r, BYTE* out, LONG* size) {
    // outfmt words: "exif_jpeg" 6, "exif" 7, "jpeg" 8.
    LONG word = Value(r, PK_outfmt);
    // Any outfmt other than the three listed words sends 0.
    BYTE c = word == 6 ? 1 : word == 7 ? 2 : word == 8 ? 3 : 0;
    return Emit(r, out, size, Fixed({0x01, 0x00, 0x04, c}));
}
DWORD Geometry(CommandRecord& r, BYTE* out, LONG* size) {
    // Here the 0x80 head is followed by a 16-bit count, 0x00 0x0C = 12, of the bytes after it: two
    // fixed bytes, width, height, four zeros, depth and 0xFF.
    Bytes b = Fixed({0x80, 0x00, 0x23, 0x00, 0x0C, 0x01, 0x09});
    PutBE16(b, Value(r, PK_w));
    PutBE16(b, Value(r, PK_h));
    for (int i = 0; i < 4; ++i) b.push_back(0);
    b.push_back(Low(Value(r, PK_depth)));
    b.push_back(0xFF);
    return Emit(r, out, size, b);
}
DWORD Clipping(CommandRecord& r, BYTE* out, LONG* size) {
    Bytes b = Fixed({0x08, 0x00, 0x19});
    for (PageKey k : {PK_clippingx, PK_clippingy, PK_clippingw, PK_clippingh}) PutBE16(b, Value(r, k));
    return Emit(r, out, size, b);
}
DWORD ImagePrefix81(CommandRecord& r, BYTE* out, LONG* size) { return Emit(r, out, size, Fixed({0x00, 0x00, 0x81})); }
DWORD ImageHeader(CommandRecord& r, BYTE* out, LONG* size) {
    LONG w = Value(r, PK_w), h = Value(r, PK_h), depth = Value(r, PK_depth);
    // The page geometry carries 16-bit sizes and the header a 32-bit byte count; a page
    // they cannot describe is refused.
    uint64_t s = 0;
    // The byte count is width × height × whole bytes per pixel. Example: 1000 × 1500 at depth 24
    // gives 4,500,000. A depth below 8 yields 0.
    bool valid = w >= 0 && h >= 0 && w <= 0xFFFF && h <= 0xFFFF && depth > 0;
    if (valid) {
        s = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) *
            static_cast<uint64_t>(depth / 8);
        valid = s <= 0xFFFFFFFFu;
    }
    // On refusal, alignCount is left untouched and nothing is emitted.
    if (!valid) {
        *size = 0;
        return out ? CMND_E_INVALID_ARG : CMND_E_BUFFER_TOO_SMALL;
    }
    // The extra 7 is the length of the 0xC0 0x00 0x82 head plus its 32-bit count. The pad
    // therefore ends that header on a block boundary, and the image data that follows starts
    // aligned.
    LONG p = PadLength(r, 7);
    Bytes b;
    AppendPad(b, r, p);
    b.insert(b.end(), {0xC0, 0x00, 0x82});
    PutBE32(b, static_cast<DWORD>(s));
    DWORD result = Emit(r, out, size, b);
    // With the data starting on a boundary, counting restarts from zero after the header.
    r.alignCount = 0;
    return result;
}
DWORD PageEnd(CommandRecord& r, BYTE* out, LONG* size) {
    DWORD result = Emit(r, out, size, Fixed({0x00, 0x00, 0x14}));
    // The count is set to this command's own three bytes, not added to, so the image rows sent
    // between the header and here are not counted. PageClose12 then raises it to 7.
    r.alignCount = 3;
    return result;
}
DWORD PageClose12(CommandRecord& r, BYTE* out, LONG* size) { return Emit(r, out, size, Fixed({0x01, 0x00, 0x12, 0x00})); }
DWORD JobEnd(CommandRecord& r, BYTE* out, LONG* size) {
    // JobEnd builds its bytes without Emit: the pad brings alignCount + 35 to a block boundary.
    // Example: alignCount 7 gives rem 42, p = 278, and 281 bytes in all with the three-byte
    // trailer.
    LONG p = PadLength(r, 35);
    Bytes b;
    AppendPad(b, r, p);
    b.insert(b.end(), {0x00, 0x00, 0x00});
    LONG room = *size < 0 ? 0 : *size;
    LONG n = static_cast<LONG>(b.size());
    *size = n;
    // The count is cleared before the room check, so even a size pass or a failed fill resets it.
    r.alignCount = 0;
    if (!out) return CMND_E_BUFFER_TOO_SMALL;
    if (room < n) {
        PrintMessagePrefix("ERROR:");
        PrintMessageText("allocate command buffer ucpCom:%p iBufSize:%d\n", static_cast<void*>(out), static_cast<int>(room));
        return CMND_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(out, b.data(), b.size());
    return CMND_OK;
}

// ---- commands that no sequence runs ----
DWORD Laminate(CommandRecord& r, BYTE* out, LONG* size) {
    LONG v = Value(r, PK_laminate);
    // A negative laminate value sends nothing.
    return Emit(r, out, size, v < 0 ? Bytes() : Fixed({0x02, 0x00, 0x06, 0x01, Low(v)}));
}
DWORD PaperId(CommandRecord& r, BYTE* out, LONG* size) {
    return Emit(r, out, size, Fixed({0x01, 0x00, 0x27, Low(Value(r, PK_paper_id))}));
}
DWORD Rotation(CommandRecord& r, BYTE* out, LONG* size) {
    return Emit(r, out, size, Fixed({0x01, 0x00, 0x17, Low(Value(r, PK_rotation))}));
}
DWORD Nup(CommandRecord& r, BYTE* out, LONG* size) {
    // With specialprint 0 the command is left out entirely.
    if (Value(r, PK_specialprint) == 0) return Emit(r, out, size, Bytes());
    return Emit(r, out, size, Fixed({0x09, 0x00, 0x1B, 0x01, 0x80, 0x01, Low(Value(r, PK_nup)), 0, 0, 0, 0, 0}));
}
// The LUT body of a file: "CLUT", then at bytes 8..11 a big-endian count of the bytes that
// follow from byte 12 on. Open: a file that cannot be opened or read sets `failure`; one that
// opens but is not such a file (or whose body does not fit the command) is not a LUT file.
enum class LutFile { Body, NotLut, Failed };
// The error code is staged before each step: the open error before mapping and opening, then the
// read error once the file is open. A caller needs it only when the result is Failed.
LutFile ReadLutFile(const char* name, Bytes& body, DWORD& failure) {
    std::filesystem::path host;
    failure = CMND_E_OPEN_FILE;
    if (!name[0] || !platform::MapPath(std::string_view(name), host)) return LutFile::Failed;
    std::ifstream file(host, std::ios::binary);
    if (!file) return LutFile::Failed;
    failure = CMND_E_READ_FILE;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(host, ec);
    if (ec) return LutFile::Failed;
    BYTE head[12] = {};
    // Files shorter than the 12-byte head are treated as not-LUT rather than as read errors.
    if (size < sizeof head) return LutFile::NotLut;
    if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return LutFile::Failed;
    if (std::memcmp(head, "CLUT", 4) != 0) return LutFile::NotLut;
    const DWORD length = (DWORD(head[8]) << 24) | (DWORD(head[9]) << 16) | (DWORD(head[10]) << 8) | head[11];
    // The declared length must match the file's remaining size exactly, and must fit the 16-bit
    // length of Lut's 0x80 command.
    if (length != size - sizeof head || length > 0xFFFF) return LutFile::NotLut;
    body.resize(length);
    if (length && !file.read(reinterpret_cast<char*>(body.data()), length)) return LutFile::Failed;
    return LutFile::Body;
}
DWORD Lut(CommandRecord& r, BYTE* out, LONG* size) {
    // This command is sent only when mask is 255; otherwise it is empty.
    if (Value(r, PK_mask) != 255) return Emit(r, out, size, Bytes());
    Bytes body;
    DWORD failure = CMND_OK;
    const LutFile read = r.lutfile[0] ? ReadLutFile(r.lutfile, body, failure) : LutFile::NotLut;
    // A file that fails to open or read ends a fill pass with that error and size 0. On a size
    // pass it falls through to the built-in body instead.
    if (read == LutFile::Failed && out) {
        *size = 0;
        return failure;
    }
    if (read != LutFile::Body) {
        // No file, or one that is not a LUT file: the built-in body.
        LONG v = r.lutfile[0] ? 0 : Value(r, PK_lut);
        body = {'R', 'T', 'G', '4', '5', '0', 0, 0, 'L', 'U', 'T', static_cast<BYTE>('0' + v), 0, 0, 0, 0};
        PutBE16(body, v);
    }
    Bytes b = Fixed({0x80, 0x00, 0x15});
    PutBE16(b, static_cast<LONG>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return Emit(r, out, size, b);
}
DWORD PrintColor(CommandRecord& r, BYTE* out, LONG* size) {
    LONG index = Value(r, PK_print_color);
    // Indexes outside 0..2 are sent as 0.
    if (index < 0 || index > 2) index = 0;
    return Emit(r, out, size, Fixed({0x02, 0x00, 0x16, Low(index), Low(Value(r, PK_mask))}));
}
DWORD GreyBalance(CommandRecord& r, BYTE* out, LONG* size) {
    LONG type = Value(r, PK_graybalance_type);
    if (type == 0) return Emit(r, out, size, Bytes());
    // Type 2 sends the a/b form. Every other non-zero type sends the x/y/step form.
    if (type == 2)
        return Emit(r, out, size, Fixed({0x03, 0x00, 0x1D, 0x00, Low(Value(r, PK_graybalance_a)), Low(Value(r, PK_graybalance_b))}));
    return Emit(r, out, size, Fixed({0x04, 0x00, 0x1D, 0x01, Low(Value(r, PK_graybalance_x)),
                                     Low(Value(r, PK_graybalance_y)), Low(Value(r, PK_graybalance_step))}));
}
DWORD CutCount(CommandRecord& r, BYTE* out, LONG* size) {
    // Division counts below 2 send nothing.
    if (Value(r, PK_cutcount_div) < 2) return Emit(r, out, size, Bytes());
    return Emit(r, out, size, Fixed({0x03, 0x00, 0x1E, 0x00, Low(Value(r, PK_cutcount_act)), Low(Value(r, PK_cutcount_div))}));
}
DWORD Borderless(CommandRecord& r, BYTE* out, LONG* size) {
    return Emit(r, out, size, Fixed({0x01, 0x00, 0x20, Low(Value(r, PK_borderless))}));
}
DWORD HandleMode(CommandRecord& r, BYTE* out, LONG* size) {
    Bytes b = Fixed({0x04, 0x00, 0x21});
    PutBE32(b, static_cast<DWORD>(Value(r, PK_handlemode)));
    return Emit(r, out, size, b);
}
DWORD LamiCommand(CommandRecord& r, BYTE* out, LONG* size) {
    if (!r.lamiData || r.lamiLength == 0) return Emit(r, out, size, Bytes());
    DWORD l = r.lamiLength;
    // The cap keeps l + 2 and the whole command size within a LONG.
    if (l > 0x7FFFFFF0u) {
        *size = 0;
        return out ? CMND_E_INVALID_ARG : CMND_E_BUFFER_TOO_SMALL;
    }
    Bytes b;
    // Data up to 0xFFFD bytes takes the 16-bit length; longer data takes the 0xC0 form. Both
    // lengths count the two bytes 0x01 0x00 ahead of the data.
    if (l + 2 <= 0xFFFF && l < 0x10000) {
        b = Fixed({0x80, 0x00, 0x24});
        PutBE16(b, static_cast<LONG>(l + 2));
    } else {
        b = Fixed({0xC0, 0x00, 0x24});
        PutBE32(b, l + 2);
    }
    b.push_back(0x01);
    b.push_back(0x00);
    b.insert(b.end(), r.lamiData, r.lamiData + l);
    return Emit(r, out, size, b);
}
DWORD Hsvi(CommandRecord& r, BYTE* out, LONG* size) {
    Bytes b = Fixed({0x18, 0x00, 0x25});
    // Reads 24 consecutive values starting at PK_hue_red straight from the array, bypassing
    // Value's key aliases.
    for (int i = 0; i < 24; ++i) b.push_back(Low(r.values[PK_hue_red + i]));
    return Emit(r, out, size, b);
}
DWORD PrintAdjust(CommandRecord& r, BYTE* out, LONG* size) {
    if (Value(r, PK_specialprint) != 2) return Emit(r, out, size, Bytes());
    static const BYTE colours[] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    LONG c = Value(r, PK_printadjust_color);
    LONG p = Value(r, PK_printadjust_pattern);
    // Out-of-range colours, including 0, fall back to 0x20, the same byte as colours[0].
    BYTE colour = (c >= 1 && c <= 5) ? colours[c] : 0x20;
    // Any pattern other than 1, 2 or 3 maps to 0x01.
    BYTE pattern = p == 1 ? 0x04 : p == 2 ? 0x02 : p == 3 ? 0x08 : 0x01;
    return Emit(r, out, size, Fixed({0x03, 0x00, 0x26, colour, pattern, Low(Value(r, PK_printadjust_step))}));
}
DWORD SpecialPrint(CommandRecord& r, BYTE* out, LONG* size) {
    LONG sp = Value(r, PK_specialprint);
    if (sp == 0) return Emit(r, out, size, Bytes());
    // specialprint 1 sends 0; any other non-zero value sends 1.
    return Emit(r, out, size, Fixed({0x02, 0x00, 0x31, 0x00, static_cast<BYTE>(sp == 1 ? 0 : 1)}));
}

// Each sequence runs in array order up to SLOT_END. The order matters for alignment because
// ImageHeader pads using the count the builders before it leave in alignCount.
const BuilderSlot kPageHeadSequence[] = {
    SLOT_JOB_START, SLOT_PAGE_START, SLOT_ADJUST, SLOT_COPIES, SLOT_PAGE_SETUP_11, SLOT_DRAWING, SLOT_BOXES,
    SLOT_PAGE_SETUP_13, SLOT_OUTPUT_FORMAT, SLOT_GEOMETRY, SLOT_CLIPPING, SLOT_IMAGE_PREFIX_81, SLOT_IMAGE_HEADER,
    SLOT_END};
const BuilderSlot kPageEndSequence[] = {SLOT_PAGE_END, SLOT_PAGE_CLOSE_12, SLOT_END};
const BuilderSlot kJobTailSequence[] = {SLOT_JOB_END, SLOT_END};

// Runs a sequence into out (or sizes it); returns the first builder error of a fill pass.
DWORD RunSequence(CommandRecord& r, const BuilderSlot* sequence, BYTE* out, LONG room, LONG* total) {
    LONG used = 0;
    for (const BuilderSlot* slot = sequence; *slot != SLOT_END; ++slot) {
        // Each builder is offered the room left after the commands before it, never less than
        // zero, and writes at out + used.
        LONG size = room - used < 0 ? 0 : room - used;
        DWORD result = RunBuilder(r, *slot, out ? out + used : nullptr, &size);
        // Sizes add up on both passes, so on a size pass total is the full length of the sequence.
        used += size;
        // Builder errors are ignored on a size pass. On a fill pass the first error stops the run
        // and is logged, with total covering the bytes up to and including the failing builder's
        // reported size.
        if (out && result != CMND_OK) {
            PrintMessagePrefix("ERROR:");
            PrintMessageText("mprt_iBuildPDLCommand() error(%d)", static_cast<int>(result));
            *total = used;
            return result;
        }
    }
    *total = used;
    return CMND_OK;
}

}  // namespace

LONG Value(const CommandRecord& record, PageKey key) {
    // These two keys are aliases read through the values of PK_reso and PK_depth.
    if (key == PK_dpi) key = PK_reso;
    if (key == PK_bitw) key = PK_depth;
    return record.values[key];
}

void InitCommandRecord(CommandRecord& r) {
    // Everything not set below starts at zero. Slots missing from the table keep a null builder,
    // which RunBuilder treats as an empty command.
    std::memset(&r, 0, sizeof(r));
    r.values[PK_paper] = 0;
    r.values[PK_double] = 1;
    r.values[PK_reso] = 300;
    r.values[PK_borderless] = 1;
    r.values[PK_copies] = 1;
    r.values[PK_depth] = 8;
    std::strcpy(r.pageSizeText, "A4");
    r.blockSize = 320;
    r.padFill = 0x00;
    r.pageNumber = 1;
    static const struct {
        BuilderSlot slot;
        CommandBuilder builder;
    } table[] = {
        {SLOT_JOB_END, JobEnd},           {SLOT_COMMAND_3D, Command3D},         {SLOT_JOB_START, JobStart},
        {SLOT_OUTPUT_FORMAT, OutputFormat}, {SLOT_GEOMETRY, Geometry},         {SLOT_LAMINATE, Laminate},
        {SLOT_PAPER_ID, PaperId},         {SLOT_COPIES, Copies},                {SLOT_ROTATION, Rotation},
        {SLOT_NUP, Nup},                  {SLOT_CLIPPING, Clipping},            {SLOT_DRAWING, Drawing},
        {SLOT_BOXES, Boxes},              {SLOT_PAGE_SETUP_11, PageSetup11},    {SLOT_PAGE_CLOSE_12, PageClose12},
        {SLOT_PAGE_SETUP_13, PageSetup13}, {SLOT_PAGE_END, PageEnd},            {SLOT_IMAGE_PREFIX_81, ImagePrefix81},
        {SLOT_IMAGE_HEADER, ImageHeader}, {SLOT_LUT, Lut},                      {SLOT_PRINT_COLOR, PrintColor},
        {SLOT_PAGE_START, PageStart},     {SLOT_ADJUST, Adjust},                {SLOT_GREY_BALANCE, GreyBalance},
        {SLOT_CUT_COUNT, CutCount},       {SLOT_BORDERLESS, Borderless},        {SLOT_HANDLE_MODE, HandleMode},
        {SLOT_LAMI_DATA, LamiCommand},    {SLOT_HSVI, Hsvi},                    {SLOT_PRINT_ADJUST, PrintAdjust},
        {SLOT_SPECIAL_PRINT, SpecialPrint}};
    for (const auto& entry : table) r.builders[entry.slot] = entry.builder;
}

DWORD RunBuilder(CommandRecord& record, int slot, BYTE* out, LONG* size) {
    // An out-of-range slot or one without a builder reports zero bytes and succeeds.
    if (slot < 0 || slot >= kBuilderSlots || !record.builders[slot]) {
        *size = 0;
        return CMND_OK;
    }
    return record.builders[slot](record, out, size);
}

void WriteJobSizeLine(BYTE* out, const char* format, ...) {
    // The line is always 256 bytes: spaces with a newline at byte 255. The text is capped at 254
    // characters, and its terminating zero is copied in too, so e.g. "JOBSIZE=PDL,4500407" is
    // followed by a zero byte, spaces and the newline.
    std::memset(out, ' ', 255);
    out[255] = '\n';
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text) - 1, format, args);
    va_end(args);
    text[255] = 0;
    std::memcpy(out, text, std::strlen(text) + 1);
}

DWORD BuildPageEnd(CommandRecord& r, BYTE* out, LONG* size) {
    LONG room = *size;
    LONG total = 0;
    DWORD result = RunSequence(r, kPageEndSequence, out, room, &total);
    // The size is recorded on both passes so the next page head and the job tail can start their
    // count from it. Only a fill moves on to the next page number.
    r.pageEndSize = total;
    if (out) ++r.pageNumber;
    *size = total;
    if (!out) return CMND_OK;
    return result;
}

DWORD BuildPageHead(CommandRecord& r, BYTE* out, LONG* size) {
    LONG room = *size;
    // Zero clipping or drawing sizes default to the full page size before any builder reads them.
    if (Value(r, PK_clippingw) == 0) r.values[PK_clippingw] = Value(r, PK_w);
    if (Value(r, PK_drawingw) == 0) r.values[PK_drawingw] = Value(r, PK_w);
    if (Value(r, PK_clippingh) == 0) r.values[PK_clippingh] = Value(r, PK_h);
    if (Value(r, PK_drawingh) == 0) r.values[PK_drawingh] = Value(r, PK_h);
    // The count starts from what precedes this head in the stream: the job head on page 1,
    // otherwise the previous page end. This lets ImageHeader's pad land on a block boundary.
    r.alignCount = r.pageNumber == 1 ? r.jobHeadSize : r.pageEndSize;
    // A fill needs at least the 256 bytes of the size line; the command sequence is written after
    // them.
    if (out && room < 256) {
        *size = 256;
        return TooSmall();
    }
    LONG commands = 0;
    DWORD result = RunSequence(r, kPageHeadSequence, out ? out + 256 : nullptr, room - 256, &commands);
    // The page end's size (and with it the count in the line) comes from a size pass.
    LONG pageEnd = 0;
    // The size pass updates pageEndSize without bumping pageNumber, but it does run PageEnd's
    // count, leaving alignCount at the page end's length.
    BuildPageEnd(r, nullptr, &pageEnd);
    uint64_t s = static_cast<uint64_t>(Value(r, PK_w)) * static_cast<uint64_t>(Value(r, PK_h)) *
                           static_cast<uint64_t>(Value(r, PK_depth) / 8);
    if (out) {
        // The count in the line covers the commands, the image bytes and the page end, but not the
        // 256-byte line itself. Example: 400 + 4,500,000 + 7 gives 4,500,407.
        uint64_t n = static_cast<uint64_t>(commands) + s + static_cast<uint64_t>(r.pageEndSize);
        WriteJobSizeLine(out, "%s%s,%" PRIu64, "JOBSIZE=", "PDL", n);
    }
    *size = 256 + commands;
    return out ? result : CMND_OK;
}

DWORD BuildJobTailCommands(CommandRecord& r, BYTE* out, LONG* size) {
    LONG room = *size;
    // The tail pads from the last page end's length, since the count restarts there.
    r.alignCount = r.pageEndSize;
    LONG total = 0;
    DWORD result = RunSequence(r, kJobTailSequence, out, room, &total);
    *size = total;
    return out ? result : CMND_OK;
}

}  // namespace cmnd
