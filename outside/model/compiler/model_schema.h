// The feature and field names of model source files: each feature's number, the size of
// its option records and the named fields of those records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace model {

enum class FieldType { U16, I16, U32, I32 };

// The values a field may take beyond those its type holds.
struct FieldRule {
    enum class Kind { Any, Range, OneOf, TwoDigits } kind = Kind::Any;
    int64_t lo = 0, hi = 0;               // Range: lo..hi; TwoDigits: 0..99, each digit lo..hi
    const int64_t* values = nullptr;      // OneOf
    size_t valueCount = 0;
};

struct FieldSchema {
    std::string_view name;
    size_t offset;
    FieldType type;
    size_t count;  // array length; 1 for a plain field
    FieldRule rule = {};
};

struct FeatureSchema {
    std::string_view name;
    uint16_t id;
    bool text;           // options are text options
    size_t recordSize;   // size of a numeric option record, head included
    const FieldSchema* fields;
    size_t fieldCount;
};

// Looks a feature up by its source name (without the FEATURE_ prefix, any case); nullptr
// when unknown.
const FeatureSchema* FindFeature(std::string_view name);
const FieldSchema* FindField(const FeatureSchema& feature, std::string_view name);
size_t FieldWidth(FieldType type);
// True when the value keeps the field's rule; otherwise `allowed` says what the rule allows.
bool KeepsRule(const FieldRule& rule, int64_t value, std::string& allowed);

}  // namespace model
