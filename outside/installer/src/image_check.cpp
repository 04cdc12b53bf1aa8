/*
 * Checks from the ELF headers alone, and without running anything, whether a built library or
 * program could be loaded by this system, and lists the names a library's dynamic symbol table
 * exports. ImageProblem goes from the file header to the program header table and its loadable and
 * dynamic segments. It compares word size, byte order and machine with the running program's own
 * header, and stops at the first problem with a phrase meant to follow the file's name.
 * ExportedNames reads the section header table instead. Every offset plus length is checked with
 * TableEnd against the file size before it is read.
 */
#include "image_check.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace installer {
namespace {

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);
using Section = ElfW(Shdr);
using Symbol = ElfW(Sym);
using DynamicEntry = ElfW(Dyn);

// The first `size` bytes at `offset` of the file; false when it has fewer.
bool ReadAt(std::ifstream& in, uint64_t offset, void* to, size_t size) {
    // Clearing comes first because an earlier short read leaves the stream failed, and a failed
    // stream ignores the seek and read that follow; every call therefore starts fresh on the same
    // stream.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(to), static_cast<std::streamsize>(size));
    // A read past the end sets failbit, so the stream state and the byte count must both agree:
    // asking for a 64-byte header from a 40-byte file gets 40 bytes and answers false.
    return in && static_cast<size_t>(in.gcount()) == size;
}

// The header of this program's own file: what a library or program of this build looks like.
const std::optional<Header>& OwnHeader() {
    // Read once per process, on first use. When the running program's file cannot be opened or is
    // shorter than a header, nothing is stored, and ImageProblem then skips its byte-order and
    // machine comparison.
    static const std::optional<Header> header = []() -> std::optional<Header> {
        std::ifstream in("/proc/self/exe", std::ios::binary);
        Header h{};
        if (!in || !ReadAt(in, 0, &h, sizeof h)) return std::nullopt;
        return h;
    }();
    return header;
}

// Singular only for exactly one: 1 gives "1 byte", while 0 and 2 give "0 bytes" and "2 bytes".
std::string Bytes(uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// When the end overflowed, callers pass UINT64_MAX as the needed size, so the message still says
// the file is too short.
std::string CutShort(uint64_t needed, uint64_t size) {
    return "is cut short: it has " + Bytes(size) + " where its headers ask for at least " + Bytes(needed);
}

// The end of `count` records of `each` bytes at `offset`, or nothing when it overflows.
std::optional<uint64_t> TableEnd(uint64_t offset, uint64_t count, uint64_t each) {
    // Dividing instead of multiplying keeps the test itself from overflowing. With offset 16,
    // count 2^62 and each 8, (2^64-1-16)/8 is a little under 2^61, which 2^62 exceeds, so nothing
    // is returned. A record size of 0 cannot overflow and gives offset itself.
    if (each != 0 && count > (UINT64_MAX - offset) / each) return std::nullopt;
    return offset + count * each;
}

// Whether the dynamic section marks the image a position-independent program, which the
// system's loader refuses to load as a library.
// The entries are read a few at a time up to the end entry: what the header claims for the
// section's size (up to the file's, which may be a sparse file of any size) is never
// allocated.
bool MarkedProgram(std::ifstream& in, const Segment& dynamic) {
    // Only whole entries count, so a trailing part-entry is ignored; a file size below one entry
    // gives no pass at all and false.
    const uint64_t count = dynamic.p_filesz / sizeof(DynamicEntry);
    DynamicEntry entries[256];
    // The 256-entry buffer bounds the stack use whatever the count is: a section of 600 entries is
    // read as 256, 256 and 88.
    for (uint64_t at = 0; at < count;) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(count - at, std::size(entries)));
        if (!ReadAt(in, dynamic.p_offset + at * sizeof(DynamicEntry), entries, part * sizeof(DynamicEntry)))
            return false;
        for (size_t i = 0; i < part; ++i) {
            // The end entry closes the table, so tags after it are never examined; a chunk that
            // cannot be read also answers false.
            if (entries[i].d_tag == DT_NULL) return false;
            if (entries[i].d_tag == DT_FLAGS_1 && (entries[i].d_un.d_val & DF_1_PIE) != 0) return true;
        }
        at += part;
    }
    return false;
}

}  // namespace

std::string ImageProblem(const fs::path& file, ImageKind kind) {
    const char* what = kind == ImageKind::Library ? "a library" : "a program";
    std::error_code ec;
    // The size is taken first so that a missing or unreadable file is told by the filesystem's
    // message; every later bound is compared against this value.
    const uint64_t size = fs::file_size(file, ec);
    if (ec) return "cannot be read: " + ec.message();
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::string("cannot be read: ") + std::strerror(errno);
    // Tested only after the open succeeded, so an empty file that cannot be opened is reported as
    // unreadable instead.
    if (size == 0) return "is empty";
    Header h{};
    // A file shorter than the header and one whose first bytes are not the ELF magic get the same
    // answer.
    if (size < sizeof h || !ReadAt(in, 0, &h, sizeof h) || std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0)
        return std::string("is not ") + what + " of this system (it has no ELF header)";
    const auto& own = OwnHeader();
    // The word size is compared with how this program was compiled, so it is checked even when the
    // own header could not be read; byte order and machine need that header.
    if (h.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        (own && (h.e_ident[EI_DATA] != own->e_ident[EI_DATA] || h.e_machine != own->e_machine)))
        return std::string("is ") + what + " built for another kind of machine";
    // A library must be ET_DYN; a program may be ET_DYN (position-independent) or ET_EXEC. Any
    // other type, such as a relocatable object, is refused with its number.
    const bool typeFits = h.e_type == ET_DYN || (kind == ImageKind::Program && h.e_type == ET_EXEC);
    if (!typeFits) return std::string("is not ") + what + " (its ELF type is " + std::to_string(h.e_type) + ")";
    // A record size other than this build's Segment is treated as no table, since the records
    // could not be read as Segment.
    if (h.e_phnum == 0 || h.e_phentsize != sizeof(Segment))
        return std::string("is not ") + what + " (it has no program headers)";
    const auto segmentsEnd = TableEnd(h.e_phoff, h.e_phnum, sizeof(Segment));
    if (!segmentsEnd || *segmentsEnd > size) return CutShort(segmentsEnd.value_or(UINT64_MAX), size);
    // An e_shoff of 0 means there is no section table, so only a present table must fit; its
    // records are measured by e_shentsize as the header states.
    if (h.e_shoff != 0) {
        const auto sectionsEnd = TableEnd(h.e_shoff, h.e_shnum, h.e_shentsize);
        if (!sectionsEnd || *sectionsEnd > size) return CutShort(sectionsEnd.value_or(UINT64_MAX), size);
    }
    // e_phnum is a 16-bit field, so at most 65535 records are allocated, and the table was just
    // shown to lie inside the file.
    std::vector<Segment> segments(h.e_phnum);
    if (!ReadAt(in, h.e_phoff, segments.data(), segments.size() * sizeof(Segment)))
        return "cannot be read whole";
    bool loads = false;
    const Segment* dynamic = nullptr;
    for (const auto& s : segments) {
        // When there are several dynamic segments the last one is kept; the pointer stays valid
        // because `segments` outlives its use.
        if (s.p_type == PT_DYNAMIC) dynamic = &s;
        if (s.p_type != PT_LOAD) continue;
        loads = true;
        // With a count of 1 and p_filesz as the record size, TableEnd gives p_offset + p_filesz
        // without overflow. Memory beyond the file size (p_memsz) needs no file bytes and is not
        // checked.
        const auto end = TableEnd(s.p_offset, 1, s.p_filesz);
        if (!end || *end > size) return CutShort(end.value_or(UINT64_MAX), size);
    }
    if (!loads) return std::string("is not ") + what + " (nothing of it is loaded)";
    // A program needs no dynamic section, so a statically linked one is accepted here.
    if (kind != ImageKind::Library) return {};
    if (!dynamic) return "is not a shared library (it has no dynamic section)";
    const auto dynamicEnd = TableEnd(dynamic->p_offset, 1, dynamic->p_filesz);
    if (!dynamicEnd || *dynamicEnd > size) return CutShort(dynamicEnd.value_or(UINT64_MAX), size);
    if (MarkedProgram(in, *dynamic))
        return "is a program (a position-independent executable), not a library: it cannot be loaded as one";
    return {};
}

std::vector<std::string> ExportedNames(const fs::path& file) {
    std::error_code ec;
    const uint64_t size = fs::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    Header h{};
    // Any failure on the way to the section table gives no names rather than a reason, so a file
    // without a readable table exports nothing.
    if (ec || !in || !ReadAt(in, 0, &h, sizeof h) || std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_shoff == 0 ||
        h.e_shentsize != sizeof(Section))
        return {};
    // Unlike in ImageProblem, the record size must be this build's Section, so that the records
    // can be read as Section directly.
    const auto sectionsEnd = TableEnd(h.e_shoff, h.e_shnum, sizeof(Section));
    if (!sectionsEnd || *sectionsEnd > size) return {};
    std::vector<Section> sections(h.e_shnum);
    if (!ReadAt(in, h.e_shoff, sections.data(), sections.size() * sizeof(Section))) return {};
    // A section's bytes, when the file holds them whole.
    auto contents = [&](const Section& section, std::vector<char>& bytes) {
        const auto end = TableEnd(section.sh_offset, 1, section.sh_size);
        if (!end || *end > size) return false;
        bytes.resize(static_cast<size_t>(section.sh_size));
        return bytes.empty() || ReadAt(in, section.sh_offset, bytes.data(), bytes.size());
    };
    std::vector<std::string> names;
    for (const auto& table : sections) {
        // sh_link names the table's string section. An index outside the section table, or a
        // record size other than Symbol, skips that table only.
        if (table.sh_type != SHT_DYNSYM || table.sh_entsize != sizeof(Symbol) || table.sh_link >= sections.size())
            continue;
        std::vector<char> symbols, strings;
        if (!contents(table, symbols) || !contents(sections[table.sh_link], strings)) continue;
        // Each record is copied out with memcpy because the char buffer has no alignment suited to
        // Symbol; a trailing part-record is not read.
        for (size_t at = 0; at + sizeof(Symbol) <= symbols.size(); at += sizeof(Symbol)) {
            Symbol symbol{};
            std::memcpy(&symbol, symbols.data() + at, sizeof symbol);
            const unsigned binding = ELF64_ST_BIND(symbol.st_info), visibility = ELF64_ST_VISIBILITY(symbol.st_other);
            // Undefined symbols are imports and local ones are private; hidden and internal ones
            // cannot be found by name from outside. The all-zero first record is dropped as
            // SHN_UNDEF.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                (visibility != STV_DEFAULT && visibility != STV_PROTECTED) || symbol.st_name >= strings.size())
                continue;
            const char* name = strings.data() + symbol.st_name;
            // strnlen bounds each name by the rest of the string table, so a table without a final
            // zero still gives a name, ending at the table's end. Names from several tables are
            // appended in order, duplicates included.
            names.emplace_back(name, strnlen(name, strings.size() - symbol.st_name));
        }
    }
    return names;
}

bool ImageKindOf(const std::string& fileName, ImageKind& kind) {
    // A name shorter than 4 characters cannot carry the extension. Only the last four characters
    // count, so "A.B.DLL" is a library and "X.DLLS" a data file.
    if (fileName.size() < 4) return false;
    std::string extension = fileName.substr(fileName.size() - 4);
    // Only ASCII letters are lowered, whatever the locale.
    for (auto& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == ".dll") {
        kind = ImageKind::Library;
        return true;
    }
    if (extension == ".exe") {
        kind = ImageKind::Program;
        return true;
    }
    return false;
}

}  // namespace installer
