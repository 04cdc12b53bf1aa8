/*
 * Turns the line-based model source into description bytes. Run cuts the text at each newline and
 * Tokenize splits each line. Statement then hands it, by its first word, to Feature, Option or
 * Field. A Compiler keeps one feature open at a time and fills its newest option in place.
 * Starting an option or a feature, or reaching the end of the source, first closes the one before,
 * so a range option is checked only once all its fields are in. Every error is thrown as a Failure
 * carrying its line; CompileModelSource catches it, clears the output and reports it.
 */
#include "model_compiler.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <set>

#include "description_writer.h"
#include "model_schema.h"

namespace model {
namespace {

struct Token {
    std::string text;
    bool quoted = false;
};

class Failure {
public:
    Failure(int line, std::string message) : line(line), message(std::move(message)) {}
    int line;
    std::string message;
};

// UTF-8 to UTF-16; refuses malformed sequences.
std::u16string Widen(const std::string& text, int line) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        size_t extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else throw Failure(line, "text is not valid UTF-8");
        // A lead byte needing extra bytes must have all of them before the end: with size 3, i 2
        // and extra 1, 3 >= 3 refuses the cut-off sequence. With extra 0 the added 1 makes the
        // test never fire.
        if (i + extra >= text.size() + (extra ? 0 : 1)) throw Failure(line, "text is not valid UTF-8");
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) throw Failure(line, "text is not valid UTF-8");
            cp = (cp << 6) | (d & 0x3F);
        }
        // Code points above U+10FFFF and the surrogate range D800..DFFF have no UTF-16 form of
        // their own, so they are refused.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw Failure(line, "text is not valid UTF-8");
        // Beyond U+FFFF a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving
        // 0xD800+0x3D = D83D and 0xDC00+0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return out;
}

std::vector<Token> Tokenize(std::string_view line, int number) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
        if (c == '#') break;
        if (c == '"') {
            Token t{"", true};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') { closed = true; break; }
                if (d == '\\') {
                    // A backslash that ends the line leaves closed false, so it is reported as
                    // unterminated text.
                    if (i >= line.size()) break;
                    char e = line[i++];
                    if (e != '"' && e != '\\') throw Failure(number, "unknown escape \\" + std::string(1, e));
                    t.text.push_back(e);
                } else {
                    t.text.push_back(d);
                }
            }
            if (!closed) throw Failure(number, "unterminated quoted text");
            tokens.push_back(std::move(t));
            continue;
        }
        if (c == '=' || c == ',') {
            tokens.push_back({std::string(1, c), false});
            ++i;
            continue;
        }
        size_t start = i;
        // A bare word also stops at '"' and '#', so min"x" gives two tokens.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '=' &&
               line[i] != ',' && line[i] != '"' && line[i] != '#')
            ++i;
        tokens.push_back({std::string(line.substr(start, i - start)), false});
    }
    return tokens;
}

// Takes an optional sign and a 0x prefix. The magnitude may use all 32 bits, so -0xFFFFFFFF comes
// back as -4294967295 and is left for CheckRange to refuse.
int64_t ParseInteger(const Token& token, int line) {
    if (token.quoted) throw Failure(line, "expected a number, found quoted text");
    std::string_view s = token.text;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The size above 2 keeps "0x" in base 10, where from_chars stops at 'x' and the text is
    // refused.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // A second sign, trailing characters or no digits at all are refused, since the parse must
    // consume the whole text; "12ab" ends at 'a'.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value > 0xFFFFFFFFull)
        throw Failure(line, "'" + token.text + "' is not a number");
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// Bounds follow the stored width and signedness: -1 passes for I16 but not for U16.
void CheckRange(int64_t value, FieldType type, int line, const std::string& field) {
    int64_t lo = 0, hi = 0;
    switch (type) {
        case FieldType::U16: lo = 0; hi = 0xFFFF; break;
        case FieldType::I16: lo = -32768; hi = 32767; break;
        case FieldType::U32: lo = 0; hi = 0xFFFFFFFFll; break;
        case FieldType::I32: lo = std::numeric_limits<int32_t>::min(); hi = std::numeric_limits<int32_t>::max(); break;
    }
    if (value < lo || value > hi)
        throw Failure(line, "value " + std::to_string(value) + " does not fit field " + field);
}

std::optional<FieldType> RawType(std::string_view name) {
    if (name == "u16") return FieldType::U16;
    if (name == "i16") return FieldType::I16;
    if (name == "u32") return FieldType::U32;
    if (name == "i32") return FieldType::I32;
    return std::nullopt;
}

// selectedLine stays 0 until an option is marked selected, so a second one can name the first
// one's line; line is kept for the "has no options" error.
struct OpenFeature {
    const FeatureSchema* schema = nullptr;
    FeatureRecord record;
    int line = 0;
    int selectedLine = 0;
};

class Compiler {
public:
    std::vector<uint8_t> Run(std::string_view source) {
        int number = 0;
        size_t pos = 0;
        // The test uses <=, so text without a final newline still gets its last line, and a
        // trailing newline only adds an empty statement.
        while (pos <= source.size()) {
            size_t end = source.find('\n', pos);
            if (end == std::string_view::npos) end = source.size();
            ++number;
            Statement(Tokenize(source.substr(pos, end - pos), number), number);
            pos = end + 1;
        }
        // The last feature has no following statement to close it, so its last option is checked
        // and the feature is stored here.
        CloseFeature();
        if (features_.empty()) throw Failure(0, "the source defines no feature");
        return WriteDescription(features_);
    }

private:
    void Statement(const std::vector<Token>& t, int line) {
        if (t.empty()) return;
        const std::string& word = t[0].text;
        if (t[0].quoted) throw Failure(line, "a statement cannot start with quoted text");
        if (word == "feature") return Feature(t, line);
        if (word == "option") return Option(t, line, false);
        if (word == "text") return Option(t, line, true);
        // Any other first word is taken as a field name, so a misspelt keyword is reported as an
        // unknown or misplaced field.
        return Field(t, line);
    }

    void Feature(const std::vector<Token>& t, int line) {
        if (t.size() < 2 || t.size() > 3 || t[1].quoted || (t.size() == 3 && !t[2].quoted))
            throw Failure(line, "expected: feature NAME [\"display name\"]");
        const FeatureSchema* schema = FindFeature(t[1].text);
        if (!schema) throw Failure(line, "unknown feature '" + t[1].text + "'");
        // seen_ holds schema ids, so PAPER and feature_paper count as the same feature defined
        // twice.
        if (!seen_.insert(schema->id).second) throw Failure(line, "feature " + t[1].text + " is defined twice");
        CloseFeature();
        open_ = OpenFeature{};
        open_->schema = schema;
        open_->line = line;
        open_->record.id = schema->id;
        // Without a display name, the schema's own name is used.
        open_->record.name = Widen(t.size() == 3 ? t[2].text : std::string(schema->name), line);
    }

    void Option(const std::vector<Token>& t, int line, bool text) {
        if (!open_) throw Failure(line, "option outside a feature");
        // need counts the keyword and the quoted texts; one more bare token is allowed only if it
        // is "selected".
        size_t need = text ? 3 : 2;
        if (t.size() < need || t.size() > need + 1 || !t[1].quoted || (text && !t[2].quoted) ||
            (t.size() == need + 1 && (t[need].quoted || t[need].text != "selected")))
            throw Failure(line, text ? "expected: text \"name\" \"text\" [selected]" : "expected: option \"name\" [selected]");
        if (text != open_->schema->text)
            throw Failure(line, std::string("feature ") + std::string(open_->schema->name) +
                                    (text ? " takes numeric options" : " takes text options"));
        // The selected index is stored as uint16_t, so the count stops at 0xFFFF to keep indices
        // 0..0xFFFE representable.
        if (open_->record.options.size() >= 0xFFFF) throw Failure(line, "too many options");
        // The previous option is checked before optionLine_ and the per-option sets are reset for
        // the new one.
        CloseOption();
        optionLine_ = line;
        if (t.size() == need + 1) {
            if (open_->selectedLine)
                throw Failure(line, "a second selected option (the first is on line " + std::to_string(open_->selectedLine) + ")");
            open_->selectedLine = line;
            // The new option has not been pushed yet, so the current count is its index: with two
            // options present it becomes 2.
            open_->record.selected = static_cast<uint16_t>(open_->record.options.size());
        }
        if (text) {
            open_->record.options.push_back(OptionRecord::Text(Widen(t[1].text, line), Widen(t[2].text, line)));
        } else {
            OptionRecord option(Widen(t[1].text, line));
            option.MinSize(open_->schema->recordSize);
            open_->record.options.push_back(std::move(option));
        }
        // Overlap and range-line tracking start afresh for each option.
        fieldsSet_.clear();
        rangeLines_ = {};
    }

    void Field(const std::vector<Token>& t, int line) {
        if (!open_ || open_->record.options.empty()) throw Failure(line, "field '" + t[0].text + "' outside an option");
        OptionRecord& option = open_->record.options.back();
        if (option.isText()) throw Failure(line, "text options have no fields");
        if (t.size() < 3 || t[1].text != "=" || t[1].quoted) throw Failure(line, "expected: field = value");

        FieldSchema field{};
        std::string name = t[0].text;
        // A name such as u16@0x20 is a raw field; its offset may be hex, here 32, and must lie
        // within 20..4096.
        size_t at = name.find('@');
        if (at != std::string::npos) {
            auto type = RawType(name.substr(0, at));
            Token offsetToken{name.substr(at + 1), false};
            int64_t offset = type ? ParseInteger(offsetToken, line) : -1;
            if (!type || offset < 20 || offset > 4096) throw Failure(line, "bad raw field '" + name + "'");
            field = FieldSchema{"", static_cast<size_t>(offset), *type, 1};
        } else {
            const FieldSchema* schema = FindField(*open_->schema, name);
            if (!schema) throw Failure(line, "feature " + std::string(open_->schema->name) + " has no field '" + name + "'");
            field = *schema;
        }

        std::vector<int64_t> values;
        // Values sit at even indexes 2, 4, ... and commas at the odd ones between them.
        for (size_t i = 2; i < t.size(); ++i) {
            if (i % 2 == 1) {
                if (t[i].text != "," || t[i].quoted) throw Failure(line, "expected ',' between values");
                continue;
            }
            values.push_back(ParseInteger(t[i], line));
        }
        // An even token count means the line ends on a comma, as in "x = 1 ,".
        if (t.size() % 2 == 0) throw Failure(line, "a value is missing after ','");
        if (values.size() != field.count)
            throw Failure(line, "field " + name + " takes " + std::to_string(field.count) + " value(s), found " +
                                    std::to_string(values.size()));
        // Value k lands at offset + k*width: margins at 44 with 4-byte I32 values fills bytes
        // 44..59.
        size_t width = FieldWidth(field.type);
        for (size_t k = 0; k < values.size(); ++k) {
            size_t offset = field.offset + k * width;
            // Each byte is claimed once per option, so repeating a field, or a raw u32@20 after a
            // field at 22, is refused.
            for (size_t b = 0; b < width; ++b)
                if (!fieldsSet_.insert(offset + b).second) throw Failure(line, "field " + name + " overlaps a field set before");
            CheckRange(values[k], field.type, line, name);
            std::string allowed;
            if (!KeepsRule(field.rule, values[k], allowed))
                throw Failure(line, "value " + std::to_string(values[k]) + " of field " + name + " is outside " + allowed);
            // Negative values reach the unsigned store as their two's-complement bit pattern.
            if (width == 2) option.U16(offset, static_cast<uint16_t>(values[k]));
            else option.U32(offset, static_cast<uint32_t>(values[k]));
        }
        // Offsets 20, 22 and 24 map to rangeLines_ 0, 1 and 2 (22 gives (22-20)/2 = 1); raw fields
        // at those offsets count too.
        if (field.offset >= kRangeMin && field.offset <= kRangeDefault && field.offset % 2 == 0)
            rangeLines_[(field.offset - kRangeMin) / 2] = line;
    }

    // A range feature's default lies between its minimum and its maximum.
    static constexpr size_t kRangeMin = 20, kRangeMax = 22, kRangeDefault = 24;
    // A feature counts as a range when it has all three named fields, whatever its name.
    static bool IsRange(const FeatureSchema& schema) {
        return FindField(schema, "min") && FindField(schema, "max") && FindField(schema, "default");
    }
    // Checks the option just finished.
    void CloseOption() {
        if (!open_ || open_->record.options.empty() || !IsRange(*open_->schema)) return;
        const auto& f = open_->record.options.back().fields();
        auto at = [&](size_t offset) {
            // Reads a little-endian int16 from the option's field bytes, which start after a head
            // of kOptionHeadSize bytes.
            return static_cast<int16_t>(f[offset - kOptionHeadSize] | (f[offset - kOptionHeadSize + 1] << 8));
        };
        int16_t lo = at(kRangeMin), hi = at(kRangeMax), def = at(kRangeDefault);
        // The error points at the latest line involved: the option's own line or whichever line
        // set min, max or default last.
        int line = std::max({optionLine_, rangeLines_[0], rangeLines_[1], rangeLines_[2]});
        if (lo > hi) throw Failure(line, "minimum " + std::to_string(lo) + " is above maximum " + std::to_string(hi));
        if (def < lo || def > hi)
            throw Failure(line, "default " + std::to_string(def) + " is outside " + std::to_string(lo) + ".." +
                                    std::to_string(hi));
    }

    // A feature with no options is refused at its own feature line.
    void CloseFeature() {
        if (!open_) return;
        CloseOption();
        if (open_->record.options.empty())
            throw Failure(open_->line, "feature " + std::string(open_->schema->name) + " has no options");
        features_.push_back(std::move(open_->record));
        open_.reset();
    }

    // Holds the feature being built and is empty before the first feature.
    std::optional<OpenFeature> open_;
    // Finished records, in source order, for WriteDescription.
    std::vector<FeatureRecord> features_;
    std::set<uint16_t> seen_;
    // Record byte offsets already written in the current option.
    std::set<size_t> fieldsSet_;
    int optionLine_ = 0;
    std::array<int, 3> rangeLines_{};  // lines that set the minimum, maximum and default
};

}  // namespace

// A fresh Compiler per call, so nothing carries over between sources; on any failure out is
// emptied.
bool CompileModelSource(std::string_view source, std::vector<uint8_t>& out, CompileError& error) {
    try {
        out = Compiler().Run(source);
        return true;
    } catch (const Failure& f) {
        error = CompileError{f.line, f.message};
    } catch (const std::exception& e) {
        error = CompileError{0, e.what()};
    }
    out.clear();
    return false;
}

}  // namespace model
