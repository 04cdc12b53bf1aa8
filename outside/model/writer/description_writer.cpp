/*
 * Builds option records as little-endian byte images and lays a whole description file out in one
 * growing buffer. OptionRecord setters place values at record offsets 20 and up. WriteDescription
 * appends a header, then each feature node (8-aligned) with its name, then that feature's option
 * records (4-aligned), each followed by its name and, for text options, its text. Records are
 * chained by 8-byte offsets: header offset 20 to the first feature, node offset 0 to the next
 * node, node offset 24 to its first option, option offset 0 to the next option.
 */
#include "description_writer.h"

#include <stdexcept>

namespace model {

OptionRecord OptionRecord::Text(std::u16string name, std::u16string text) {
    OptionRecord option(std::move(name));
    option.isText_ = true;
    option.text_ = std::move(text);
    option.kind_ = kStringOptionKind;
    // Eight bytes because the writer stores the text's offset here as a 64-bit value at record
    // offset 20, making the record 28 bytes.
    option.fields_.assign(8, 0);  // the text's offset, filled in by the writer
    return option;
}

void OptionRecord::Put(size_t offset, uint32_t value, size_t width) {
    if (offset < kOptionHeadSize) throw std::invalid_argument("option field inside the record head");
    size_t at = offset - kOptionHeadSize;
    if (fields_.size() < at + width) fields_.resize(at + width, 0);
    // Little-endian: U16(24, 0x1234) gives at 4, fields_[4] = 0x34, fields_[5] = 0x12, and grows
    // fields_ to at least 6 bytes.
    for (size_t i = 0; i < width; ++i) fields_[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

OptionRecord& OptionRecord::U16(size_t offset, uint16_t value) {
    Put(offset, value, 2);
    return *this;
}

OptionRecord& OptionRecord::U32(size_t offset, uint32_t value) {
    Put(offset, value, 4);
    return *this;
}

OptionRecord& OptionRecord::MinSize(size_t size) {
    // Only grows; a size at or below the 20-byte head changes nothing.
    if (size > kOptionHeadSize && fields_.size() < size - kOptionHeadSize) fields_.resize(size - kOptionHeadSize, 0);
    return *this;
}

// These use at(), so they throw std::out_of_range instead of growing; patched offsets must lie
// inside the bytes already written.
void PutU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    for (size_t i = 0; i < 2; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void PutU64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

namespace {

// Appends a zero-terminated UTF-16LE string, 2-byte aligned, and returns its offset.
size_t AppendString(std::vector<uint8_t>& out, const std::u16string& text) {
    if (out.size() % 2) out.push_back(0);
    size_t at = out.size();
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return at;
}

void AlignTo(std::vector<uint8_t>& out, size_t alignment) {
    while (out.size() % alignment) out.push_back(0);
}

}  // namespace

std::vector<uint8_t> WriteDescription(const std::vector<FeatureRecord>& features, DescriptionLayout* layout) {
    std::vector<uint8_t> out(kDescriptionHeaderSize, 0);
    PutU32(out, 0, kDescriptionGuard);
    if (layout) *layout = {};

    size_t previousFeature = 0;
    for (const FeatureRecord& feature : features) {
        if (feature.options.size() > 0xFFFF) throw std::invalid_argument("too many options");
        AlignTo(out, 8);
        size_t node = out.size();
        out.resize(node + kFeatureNodeSize, 0);
        // The first feature is linked from the header's offset 20, later ones from the previous
        // node's offset 0; the last link stays zero from the resize and ends the chain.
        PutU64(out, previousFeature ? previousFeature : 20, node);
        previousFeature = node;
        PutU16(out, node + 16, feature.id);
        PutU16(out, node + 18, static_cast<uint16_t>(feature.options.size()));
        PutU16(out, node + 20, feature.selected);
        // The name lands after the node's 32 bytes, so the next record starts past it.
        PutU64(out, node + 8, AppendString(out, feature.name));
        if (layout) {
            layout->features.push_back(node);
            layout->options.emplace_back();
        }

        size_t previousOption = 0;
        for (const OptionRecord& option : feature.options) {
            AlignTo(out, 4);
            size_t at = out.size();
            out.resize(at + option.size(), 0);
            // The first option is linked from the node's offset 24, later ones from the previous
            // option's offset 0.
            PutU64(out, previousOption ? previousOption : node + 24, at);
            previousOption = at;
            PutU32(out, at + 16, option.kind());
            // Fields are copied before the strings are appended; for a text option the first eight
            // field bytes are then overwritten with its text's offset.
            std::copy(option.fields().begin(), option.fields().end(), out.begin() + at + kOptionHeadSize);
            PutU64(out, at + 8, AppendString(out, option.name()));
            if (option.isText()) PutU64(out, at + 20, AppendString(out, option.text()));
            if (layout) layout->options.back().push_back(at);
        }
    }

    out.resize(out.size() + 4, 0);
    PutU32(out, out.size() - 4, kDescriptionGuard);
    if (out.size() > 0xFFFFFFFFu) throw std::length_error("description too large");
    // The size counts every byte, the trailing guard included.
    PutU32(out, 4, static_cast<uint32_t>(out.size()));
    return out;
}

}  // namespace model
