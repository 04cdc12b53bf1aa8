// Writes printer description files: a guarded header, then linked feature records, each
// followed by its option records and their strings. Used by the model compiler and by the
// test fixtures, so that both produce exactly the same binary form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace model {

inline constexpr uint32_t kDescriptionGuard = 0xCCCCCCCCu;
inline constexpr size_t kDescriptionHeaderSize = 28;
inline constexpr size_t kFeatureNodeSize = 32;
inline constexpr size_t kOptionHeadSize = 20;
inline constexpr uint32_t kStringOptionKind = 1;
inline constexpr uint32_t kNumericOptionKind = 0;

// One option record. Numeric options carry the bytes from record offset 20 on; string
// options carry a text whose offset the writer stores at record offset 20.
class OptionRecord {
public:
    OptionRecord() = default;
    explicit OptionRecord(std::u16string name) : name_(std::move(name)) {}

    static OptionRecord Text(std::u16string name, std::u16string text);

    // Field setters by record offset (20 or more); the record grows as needed.
    OptionRecord& U16(size_t offset, uint16_t value);
    OptionRecord& I16(size_t offset, int16_t value) { return U16(offset, static_cast<uint16_t>(value)); }
    OptionRecord& U32(size_t offset, uint32_t value);
    OptionRecord& I32(size_t offset, int32_t value) { return U32(offset, static_cast<uint32_t>(value)); }
    // Makes the record at least `size` bytes long (head included).
    OptionRecord& MinSize(size_t size);

    const std::u16string& name() const { return name_; }
    bool isText() const { return isText_; }
    const std::u16string& text() const { return text_; }
    // Record size, head included.
    size_t size() const { return kOptionHeadSize + fields_.size(); }
    const std::vector<uint8_t>& fields() const { return fields_; }
    // Kind written at offset 16 (1 for text options unless changed).
    uint32_t kind() const { return kind_; }
    OptionRecord& Kind(uint32_t kind) { kind_ = kind; return *this; }

private:
    void Put(size_t offset, uint32_t value, size_t width);

    std::u16string name_;
    bool isText_ = false;
    std::u16string text_;
    uint32_t kind_ = kNumericOptionKind;
    std::vector<uint8_t> fields_;
};

struct FeatureRecord {
    uint16_t id = 0;
    std::u16string name;
    uint16_t selected = 0;
    std::vector<OptionRecord> options;
};

// Where the writer put each record (file offsets), for tests that alter a file on purpose.
struct DescriptionLayout {
    std::vector<size_t> features;
    std::vector<std::vector<size_t>> options;  // per feature
};

// Lays the features out in order and returns the whole file. The option count field is
// the number of options given.
std::vector<uint8_t> WriteDescription(const std::vector<FeatureRecord>& features,
                                      DescriptionLayout* layout = nullptr);

// Little-endian helpers for patching written files.
void PutU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
void PutU64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value);

}  // namespace model
