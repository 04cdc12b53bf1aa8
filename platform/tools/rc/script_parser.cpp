// Reading a resource script: a small part of the Windows resource-script language.
//
//   #define NAME value
//   id DIALOGEX x, y, cx, cy      (or DIALOG, for the DLGTEMPLATE layout)
//   STYLE expr | EXSTYLE expr | CAPTION "text" | FONT size, "face"[, weight, italic, charset] | CLASS "name"
//   BEGIN
//     LTEXT / RTEXT / CTEXT / PUSHBUTTON / DEFPUSHBUTTON / CHECKBOX / AUTOCHECKBOX /
//     RADIOBUTTON / AUTORADIOBUTTON / GROUPBOX  "text", id, x, y, cx, cy[, style[, exstyle]]
//     EDITTEXT / COMBOBOX / LISTBOX / SCROLLBAR  id, x, y, cx, cy[, style[, exstyle]]
//     ICON icon, id, x, y[, cx, cy[, style[, exstyle]]]
//     CONTROL "text", id, "class", style, x, y, cx, cy[, exstyle]
//   END
//   STRINGTABLE BEGIN id, "text" ... END
//   id MENU
//   BEGIN
//     POPUP "text"[, option...] BEGIN ... END
//     MENUITEM "text", id[, option...]     (options CHECKED, GRAYED, INACTIVE, MENUBREAK,
//     MENUITEM SEPARATOR                    MENUBARBREAK, HELP)
//   END
//   LANGUAGE primary, sub         (the language of the resources that follow; before BEGIN
//                                  of a DIALOG, MENU or STRINGTABLE, of that one only)
//   id BITMAP "file.bmp"
//   id ICON "file.ico"
//   #include "other.rc"           (its text in place of the line)
//
// Each control statement has the default styles the language documents; a style
// expression adds to them, and NOT takes a style away. Files are named relative to the
// script. Resources before any LANGUAGE statement are language neutral; a kind and id is
// there once in each language (a second one is refused). A resource string may not hold NUL
// ("\0" or the byte itself): the platform reads the texts of templates up to it.
#include "script_parser.h"

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <sstream>

#include "platform/text.h"
#include "style_names.h"

namespace rc {
namespace {

// The style bits every control starts from: the kKinds entries, CONTROL and ICON all build on it,
// and a NOT in a control's style expression can clear these bits too.
constexpr uint32_t kChildVisible = 0x40000000u | 0x10000000u;

// One token of the script; the parser holds a single token of lookahead, so the lexer is always
// positioned just past the token the parser is looking at.
struct Token {
    // A Word keeps its spelling, a String its text with quotes and escapes already resolved, and a
    // Punct its one character; End comes back once the text is used up, and again on each later
    // call.
    enum Kind { End, Word, Number, String, Punct } kind = End;
    std::string text;
    uint32_t number = 0;
    // The line where the token begins, counted after blanks and comments, so a fault is reported
    // on the token's own line.
    int line = 0;
};

std::u16string Utf16(const std::string& utf8) { return platform::ToUtf16(utf8); }

class Lexer {
public:
    explicit Lexer(std::string text) : text_(std::move(text)) {}

    // Skips blanks and comments, then picks the kind by the first character: a quote starts a
    // string, a digit a number, a letter, underscore or # a word, and anything else is a
    // one-character Punct.
    Token Next() {
        SkipBlank();
        Token t;
        t.line = line_;
        if (at_ >= text_.size()) return t;
        char c = text_[at_];
        if (c == '"') return ReadString(t);
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t used = 0;
            // Base 0 lets stoul read 0x1F as hex and a leading 0 as octal; the value is cut to 32
            // bits, and any L, l or U suffixes after it are skipped.
            unsigned long value = std::stoul(text_.substr(at_), &used, 0);
            at_ += used;
            while (at_ < text_.size() && (text_[at_] == 'L' || text_[at_] == 'l' || text_[at_] == 'U')) ++at_;
            t.kind = Token::Number;
            t.number = static_cast<uint32_t>(value);
            return t;
        }
        // Since # is allowed only as the first character, #define and #include each lex as a
        // single word that Statement can match.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#') {
            size_t start = at_++;
            while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
                ++at_;
            t.kind = Token::Word;
            t.text = text_.substr(start, at_ - start);
            return t;
        }
        // Braces, commas, |, +, -, parentheses and any unexpected character all come out here as
        // one-character Punct tokens.
        ++at_;
        t.kind = Token::Punct;
        t.text = std::string(1, c);
        return t;
    }

    // The rest of the current line (for #define).
    std::string RestOfLine() {
        size_t end = text_.find('\n', at_);
        if (end == std::string::npos) end = text_.size();
        std::string rest = text_.substr(at_, end - at_);
        // Leaves at_ on the newline, so SkipBlank counts that line on the next call.
        at_ = end;
        return rest;
    }

private:
    void SkipBlank() {
        while (at_ < text_.size()) {
            char c = text_[at_];
            // Counted before the isspace branch steps over it; a // comment stops at its newline,
            // so that newline is counted here on the next pass.
            if (c == '\n') ++line_;
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++at_;
            } else if (text_.compare(at_, 2, "//") == 0) {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            } else if (text_.compare(at_, 2, "/*") == 0) {
                size_t end = text_.find("*/", at_ + 2);
                // An unclosed block comment is reported at the line where it starts, since line_
                // has not yet moved past it.
                if (end == std::string::npos) throw ScriptError(line_, "comment without an end");
                for (size_t i = at_; i < end; ++i)
                    if (text_[i] == '\n') ++line_;
                at_ = end + 2;
            } else {
                break;
            }
        }
    }

    // Reads a quoted string starting at its opening quote; a string may not run past the end of
    // its line.
    Token ReadString(Token& t) {
        ++at_;
        std::string value;
        for (;;) {
            if (at_ >= text_.size() || text_[at_] == '\n') throw ScriptError(t.line, "string without an end");
            char c = text_[at_++];
            // Checked before escapes are decoded, so a backslash followed by 0 is refused rather
            // than turned into a character.
            if (c == '\0' || (c == '\\' && at_ < text_.size() && text_[at_] == '0'))
                throw ScriptError(t.line, "a resource string may not hold NUL");
            if (c == '"') {
                // A doubled quote stands for one quote character: the script text "a""b" reads as
                // a"b.
                if (at_ < text_.size() && text_[at_] == '"') {
                    value.push_back('"');
                    ++at_;
                    continue;
                }
                break;
            }
            if (c == '\\' && at_ < text_.size()) {
                char e = text_[at_++];
                // Only n, t and r become control characters; any other escaped character stands
                // for itself, so an escaped backslash or quote is taken literally.
                value.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e);
                continue;
            }
            value.push_back(c);
        }
        t.kind = Token::String;
        t.text = value;
        return t;
    }

    std::string text_;
    // Offset of the next unread character in text_.
    size_t at_ = 0;
    // One-based, matching the line numbers ParseScriptFile maps back through LineOrigin.
    int line_ = 1;
};

// Keywords are compared in upper case; the unsigned char cast keeps toupper defined for bytes
// above 127.
std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A recursive-descent reader over the Lexer's tokens that fills a Script; tok_ is the current
// token, and the parse methods consume what they recognise and leave tok_ on the token after it.
class Parser {
public:
    Parser(std::string text, std::filesystem::path folder) : lex_(std::move(text)), folder_(std::move(folder)) {
        // Primes tok_ so the first Statement already has a token to look at.
        Advance();
    }

    Script Run() {
        while (tok_.kind != Token::End) Statement();
        return std::move(script_);
    }

private:
    // Reports the line of the current token, which is where parsing stopped.
    [[noreturn]] void Fail(const std::string& message) { throw ScriptError(tok_.line, message); }

    void Advance() { tok_ = lex_.Next(); }

    // The word is compared with the upper-cased token, so keywords are case-insensitive and
    // callers pass upper-case words; define names, by contrast, are matched with their exact case
    // in Term.
    bool IsWord(const char* word) const { return tok_.kind == Token::Word && Upper(tok_.text) == word; }
    bool IsPunct(char c) const { return tok_.kind == Token::Punct && tok_.text[0] == c; }

    void Expect(char c) {
        if (!IsPunct(c)) Fail(std::string("'") + c + "' expected");
        Advance();
    }

    // Consumes an optional comma and tells whether there was one.
    bool Comma() {
        if (!IsPunct(',')) return false;
        Advance();
        return true;
    }

    std::string String() {
        if (tok_.kind != Token::String) Fail("a quoted text expected");
        std::string value = tok_.text;
        Advance();
        return value;
    }

    // One operand: NOT, a parenthesised expression, unary minus, a number, or a name looked up
    // first among #define names and then among the style names.
    uint32_t Term() {
        if (IsWord("NOT")) {
            Advance();
            // A leading NOT inverts all 32 bits, so NOT 1 gives 0xFFFFFFFE.
            return ~Term();
        }
        if (IsPunct('(')) {
            Advance();
            uint32_t v = Expression();
            Expect(')');
            return v;
        }
        if (IsPunct('-')) {
            Advance();
            // Negation is done in 64 bits and cut back to 32, so -1 gives 0xFFFFFFFF.
            return static_cast<uint32_t>(-static_cast<int64_t>(Term()));
        }
        if (tok_.kind == Token::Number) {
            uint32_t v = tok_.number;
            Advance();
            return v;
        }
        if (tok_.kind == Token::Word) {
            auto it = defines_.find(tok_.text);
            uint32_t v;
            // A #define wins over a style name of the same spelling; a name found in neither is a
            // fault.
            if (it != defines_.end()) v = it->second;
            else if (!StyleValue(tok_.text, v)) Fail("unknown name " + tok_.text);
            Advance();
            return v;
        }
        Fail("a number or name expected");
    }

    // Terms joined by | and +; "NOT x" clears bits from what stands before it.
    uint32_t Expression() {
        uint32_t v = Term();
        for (;;) {
            // There is no precedence and operators apply left to right; + adds with carry while |
            // merges bits, so 1 + 1 gives 2 but 1 | 1 gives 1.
            if (IsPunct('|') || IsPunct('+')) {
                bool plus = IsPunct('+');
                Advance();
                if (IsWord("NOT")) {
                    Advance();
                    // After an operator, NOT clears bits from the value so far: 7 | NOT 2 gives 5.
                    v &= ~Term();
                } else {
                    uint32_t t = Term();
                    v = plus ? v + t : (v | t);
                }
            } else {
                return v;
            }
        }
    }

    // A style expression added to defaults: "NOT x" clears, everything else adds.
    uint32_t StyleOnto(uint32_t defaults) {
        uint32_t v = defaults;
        bool first = true;
        for (;;) {
            bool negate = false;
            // On later rounds tok_ is still the | or + that ended the previous round; here +
            // merges bits exactly like |.
            if (!first) Advance();
            if (IsWord("NOT")) {
                negate = true;
                Advance();
            }
            uint32_t t = Term();
            // With defaults 0x50000000, the expression NOT 0x10000000 | 1 gives 0x40000000 and
            // then 0x40000001.
            v = negate ? (v & ~t) : (v | t);
            first = false;
            if (!IsPunct('|') && !IsPunct('+')) return v;
        }
    }

    // Coordinates are full expressions cut to a signed 16 bits, so 65535 comes out as -1.
    int16_t Coord() { return static_cast<int16_t>(Expression()); }

    // One top-level statement: a directive, STRINGTABLE, LANGUAGE, or a resource id followed by
    // its kind.
    void Statement() {
        if (IsWord("#DEFINE")) {
            // RestOfLine must run while the lexer sits just past the #define word, before Advance,
            // or the name would already have been read as a token.
            std::string rest = lex_.RestOfLine();
            std::istringstream in(rest);
            std::string name, value;
            in >> name >> value;
            if (name.empty() || value.empty()) Fail("#define needs a name and a value");
            // The value is read as a numeric literal by stoul, so it cannot be another name or an
            // expression; a later #define of the same name replaces the earlier one.
            defines_[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
            Advance();
            return;
        }
        if (IsWord("#INCLUDE") || IsWord("#PRAGMA")) {
            // The rest of the line is dropped; quoted includes are replaced by their text only
            // when the script comes through ParseScriptFile.
            lex_.RestOfLine();
            Advance();
            return;
        }
        if (IsWord("STRINGTABLE")) return StringTable();
        if (IsWord("LANGUAGE")) {
            Advance();
            // Sets the language of every later resource that does not name its own.
            language_ = Language();
            return;
        }
        // The id may be any expression, including a #define name.
        uint32_t id = Expression();
        if (id > 0xFFFF) Fail("resource ids are 16-bit");
        if (IsWord("DIALOGEX") || IsWord("DIALOG")) return DialogStatement(static_cast<uint16_t>(id));
        if (IsWord("MENU")) return MenuStatement(static_cast<uint16_t>(id));
        if (IsWord("BITMAP") || IsWord("ICON")) {
            bool icon = IsWord("ICON");
            Advance();
            // Checked after Advance, so a duplicate is reported on the line of the file name.
            Unique(icon ? "icon" : "bitmap", id, language_, tok_.line);
            std::string file = String();
            // The file name is joined to folder_, the script's folder; the file itself is not
            // opened here.
            script_.files.push_back(FileResource{icon, static_cast<uint16_t>(id), folder_ / file, language_});
            return;
        }
        Fail("DIALOGEX, DIALOG, MENU, BITMAP or ICON expected");
    }

    // Refuses a second resource of a kind and id in one language (`line` is where it stands).
    void Unique(const char* kind, uint32_t id, uint16_t language, int line) {
        // The set holds one entry per kind, id and language, so dialog 1 and menu 1 may coexist,
        // as may dialog 1 in two languages.
        if (!defined_.insert({kind, id, language}).second)
            throw ScriptError(line, std::string("a second ") + kind + " " + std::to_string(id) + " in one language");
    }

    // "primary, sub" after LANGUAGE: the LANGID.
    uint16_t Language() {
        // Kept so a language out of range is reported on the LANGUAGE line, not where the second
        // expression ended.
        const int line = tok_.line;
        const uint32_t primary = Expression();
        Expect(',');
        const uint32_t sub = Expression();
        if (primary > 0x3FF || sub > 0x3F) throw ScriptError(line, "no such language");
        // The primary language takes the low 10 bits and the sub-language the top 6: primary 9,
        // sub 1 gives 1024 + 9 = 1033.
        return static_cast<uint16_t>((sub << 10) | primary);
    }

    // The optional statements between a resource's head and its BEGIN that this compiler
    // takes but has no use for (CHARACTERISTICS, VERSION), and LANGUAGE.
    bool ResourceOption(uint16_t& language) {
        if (IsWord("LANGUAGE")) {
            Advance();
            language = Language();
            return true;
        }
        if (IsWord("CHARACTERISTICS") || IsWord("VERSION")) {
            Advance();
            Expression();
            return true;
        }
        return false;
    }

    void MenuStatement(uint16_t id) {
        const int line = tok_.line;
        Menu menu;
        menu.language = language_;
        Advance();
        // Options may repeat in any order; the last LANGUAGE wins.
        while (ResourceOption(menu.language)) {
        }
        // Checked after the options so the resource's own LANGUAGE counts, but reported at the
        // line of the MENU word.
        Unique("menu", id, menu.language, line);
        menu.items = MenuItems();
        // Only the top level must have an item; a pop-up may be empty.
        if (menu.items.empty()) throw ScriptError(line, "a menu needs an item");
        script_.menus.push_back({id, std::move(menu)});
    }

    // BEGIN items END of a menu or a pop-up.
    std::vector<MenuItem> MenuItems() {
        // Recurses for each POPUP, so nested pop-ups build a tree of items.
        Begin();
        std::vector<MenuItem> items;
        while (!AtEnd()) {
            // Without this check a missing END would fail with an empty token text instead of a
            // clear message.
            if (tok_.kind == Token::End) Fail("END expected");
            MenuItem item;
            if (IsWord("POPUP")) {
                Advance();
                item.popup = true;
                item.text = Utf16(String());
                item.flags = MenuOptions();
                item.items = MenuItems();
            } else if (IsWord("MENUITEM")) {
                Advance();
                // A separator has no text, id or options.
                if (IsWord("SEPARATOR")) {
                    Advance();
                    item.separator = true;
                } else {
                    item.text = Utf16(String());
                    Expect(',');
                    const int line = tok_.line;
                    const uint32_t command = Expression();
                    // Measured at the id's first token so the fault points at it.
                    if (command > 0xFFFF) throw ScriptError(line, "menu ids are 16-bit");
                    item.id = static_cast<uint16_t>(command);
                    item.flags = MenuOptions();
                }
            } else {
                Fail("POPUP or MENUITEM expected, not " + tok_.text);
            }
            items.push_back(std::move(item));
        }
        // Consumes END or the closing brace.
        Advance();
        return items;
    }

    // ", CHECKED, GRAYED ..." after an item: its flags.
    uint16_t MenuOptions() {
        // Each option word and its flag bit; options may repeat, and their bits are merged.
        static const std::pair<const char*, uint16_t> kOptions[] = {
            {"GRAYED", 0x0001}, {"INACTIVE", 0x0002}, {"CHECKED", 0x0008},
            {"MENUBARBREAK", 0x0020}, {"MENUBREAK", 0x0040}, {"HELP", 0x4000},
        };
        uint16_t flags = 0;
        // Each comma must be followed by a known option: , CHECKED, GRAYED gives 0x0008 | 0x0001 =
        // 0x0009.
        while (Comma()) {
            bool known = false;
            for (const auto& [word, flag] : kOptions) {
                if (!IsWord(word)) continue;
                flags |= flag;
                known = true;
            }
            if (!known) Fail("a menu item option expected");
            Advance();
        }
        return flags;
    }

    void Begin() {
        // BEGIN and { are interchangeable, and so are END and }, even mixed within one block.
        if (IsWord("BEGIN") || IsPunct('{')) Advance();
        else Fail("BEGIN expected");
    }

    bool AtEnd() const { return IsWord("END") || IsPunct('}'); }

    // Each entry is an id, an optional comma and a string; since defined_ is shared, a string id
    // must be unique per language across all STRINGTABLE blocks.
    void StringTable() {
        Advance();
        uint16_t language = language_;
        while (ResourceOption(language)) {
        }
        Begin();
        while (!AtEnd()) {
            if (tok_.kind == Token::End) Fail("END expected");
            const int line = tok_.line;
            uint32_t id = Expression();
            if (id > 0xFFFF) Fail("string ids are 16-bit");
            Unique("string", id, language, line);
            // The comma is optional: the result of Comma is ignored.
            Comma();
            std::u16string text = Utf16(String());
            // The limit is on UTF-16 code units, counted after conversion.
            if (text.size() > 0xFFFF) Fail("string too long");
            script_.strings.push_back({static_cast<uint16_t>(id), text, language});
        }
        Advance();
    }

    // Reads the head, the optional statements in any order and the control block; DIALOGEX only
    // sets the extended flag, and both forms take the same syntax.
    void DialogStatement(uint16_t id) {
        const int line = tok_.line;
        Dialog d;
        d.language = language_;
        d.extended = IsWord("DIALOGEX");
        Advance();
        d.x = Coord();
        Expect(',');
        d.y = Coord();
        Expect(',');
        d.cx = Coord();
        Expect(',');
        d.cy = Coord();
        // A help id after the size is read and dropped.
        if (Comma()) Expression();  // help id
        // Used only when no STYLE statement is given.
        uint32_t style = 0x80000000u | 0x00800000u | 0x00080000u;  // WS_POPUP | WS_BORDER | WS_SYSMENU
        bool styled = false, captioned = false;
        for (;;) {
            if (IsWord("STYLE")) {
                Advance();
                // STYLE replaces the defaults outright instead of adding to them as control styles
                // do.
                style = Expression();
                styled = true;
            } else if (IsWord("EXSTYLE")) {
                Advance();
                d.exStyle = Expression();
            } else if (IsWord("CAPTION")) {
                Advance();
                d.caption = Utf16(String());
                captioned = true;
            } else if (IsWord("CLASS")) {
                Advance();
                d.className = Utf16(String());
            } else if (IsWord("FONT")) {
                Advance();
                d.hasFont = true;
                // Size, weight, italic and charset are cut to their field widths by the casts.
                d.pointSize = static_cast<uint16_t>(Expression());
                Expect(',');
                d.face = Utf16(String());
                if (Comma()) d.weight = static_cast<uint16_t>(Expression());
                if (Comma()) d.italic = static_cast<uint8_t>(Expression());
                if (Comma()) d.charset = static_cast<uint8_t>(Expression());
            } else if (ResourceOption(d.language)) {
            } else if (IsWord("MENU")) {
                Advance();
                Expression();
            } else {
                break;
            }
        }
        Unique("dialog", id, d.language, line);
        // WS_CAPTION is added only when CAPTION came without STYLE, in whichever order they stand,
        // since both flags are settled after the loop.
        if (captioned && !styled) style |= 0x00C00000u;  // WS_CAPTION
        d.style = style;
        Begin();
        while (!AtEnd()) {
            if (tok_.kind == Token::End) Fail("END expected");
            d.controls.push_back(ControlStatement());
        }
        Advance();
        if (d.controls.size() > 0xFFFF) Fail("too many controls");
        script_.dialogs.push_back({id, d});
    }

    // One control line: CONTROL and ICON have their own argument orders, and every other keyword
    // comes from kKinds.
    Control ControlStatement() {
        // A control keyword, its window class, the style bits added to kChildVisible, and whether
        // a quoted text comes before the id.
        struct Kind {
            const char* word;
            const char16_t* cls;
            uint32_t style;
            bool hasText;
        };
        static const Kind kKinds[] = {
            {"LTEXT", u"Static", 0x0000u | 0x00020000u, true},
            {"RTEXT", u"Static", 0x0002u | 0x00020000u, true},
            {"CTEXT", u"Static", 0x0001u | 0x00020000u, true},
            {"PUSHBUTTON", u"Button", 0x0000u | 0x00010000u, true},
            {"DEFPUSHBUTTON", u"Button", 0x0001u | 0x00010000u, true},
            {"CHECKBOX", u"Button", 0x0002u | 0x00010000u, true},
            {"AUTOCHECKBOX", u"Button", 0x0003u | 0x00010000u, true},
            {"RADIOBUTTON", u"Button", 0x0004u, true},
            {"AUTORADIOBUTTON", u"Button", 0x0009u, true},
            {"GROUPBOX", u"Button", 0x0007u, true},
            {"EDITTEXT", u"Edit", 0x00800000u | 0x00010000u, false},
            {"COMBOBOX", u"ComboBox", 0x0001u | 0x00010000u, false},
            {"LISTBOX", u"ListBox", 0x0001u | 0x00800000u, false},
            {"SCROLLBAR", u"ScrollBar", 0x0000u, false},
        };
        Control c;
        // CONTROL puts its style before the rectangle, and the style is required; only the
        // extended style is optional.
        if (IsWord("CONTROL")) {
            Advance();
            c.text = Utf16(String());
            Expect(',');
            c.id = Expression();
            Expect(',');
            c.className = Utf16(String());
            Expect(',');
            c.style = StyleOnto(kChildVisible);
            Expect(',');
            Rect(c);
            if (Comma()) c.exStyle = Expression();
            return c;
        }
        if (IsWord("ICON")) {
            Advance();
            // The icon is named either by a quoted name or by a numeric id, which is cut to 16
            // bits.
            if (tok_.kind == Token::String) {
                c.text = Utf16(String());
            } else {
                c.textIsNumber = true;
                c.textNumber = static_cast<uint16_t>(Expression());
            }
            Expect(',');
            c.id = Expression();
            Expect(',');
            c.className = u"Static";
            c.x = Coord();
            Expect(',');
            c.y = Coord();
            c.style = kChildVisible | 0x0003u;  // SS_ICON
            // cx and cy are optional as a pair; a style and an extended style may follow only when
            // both are given.
            if (Comma()) {
                c.cx = Coord();
                Expect(',');
                c.cy = Coord();
                if (Comma()) c.style = StyleOnto(c.style);
                if (Comma()) c.exStyle = Expression();
            }
            return c;
        }
        // The first kKinds entry whose word matches wins; the style is built after the rectangle,
        // because these statements list it last.
        for (const auto& k : kKinds) {
            if (!IsWord(k.word)) continue;
            Advance();
            c.className = k.cls;
            if (k.hasText) {
                c.text = Utf16(String());
                Expect(',');
            }
            c.id = Expression();
            Expect(',');
            Rect(c);
            c.style = kChildVisible | k.style;
            if (Comma()) c.style = StyleOnto(c.style);
            if (Comma()) c.exStyle = Expression();
            return c;
        }
        Fail("a control statement expected, not " + tok_.text);
    }

    // Reads x, y, cx and cy with commas between them and no trailing comma.
    void Rect(Control& c) {
        c.x = Coord();
        Expect(',');
        c.y = Coord();
        Expect(',');
        c.cx = Coord();
        Expect(',');
        c.cy = Coord();
    }

    Lexer lex_;
    std::filesystem::path folder_;
    // The current token; the lexer stands just after it.
    Token tok_;
    Script script_;
    // #define names, matched with exact case, unlike keywords.
    std::map<std::string, uint32_t> defines_;
    // The language set by the last top-level LANGUAGE, 0 until the first one.
    uint16_t language_ = 0;
    std::set<std::tuple<std::string, uint32_t, uint16_t>> defined_;  // kind, id, language
};

}  // namespace

// folder is where BITMAP and ICON file names are resolved; the text is parsed as it stands, with
// no include expansion.
Script ParseScript(const std::string& text, const std::filesystem::path& folder) {
    return Parser(text, folder).Run();
}

namespace {

// Binary mode keeps the bytes as they are; a carriage return before each newline is left for the
// lexer to skip as whitespace.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives a ScriptError with no line number.
    if (!in) throw ScriptError("cannot read " + path.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Where a line of the expanded text came from.
struct LineOrigin {
    std::filesystem::path file;
    // One-based line within that file.
    int line = 0;
};

// The text of a script with each line '#include "file"' replaced by that file's text
// (named relative to the including script, expanded the same way), and the origin of each
// of its lines. Angle-bracket includes name system headers and stay for the parser to skip.
std::string ExpandIncludes(const std::filesystem::path& path, std::vector<std::filesystem::path>& read,
                           std::vector<LineOrigin>& origins, int depth) {
    // Bounds the recursion, so a script that includes itself, directly or through others, fails
    // instead of recursing without end.
    if (depth > 16) throw ScriptError(path.string() + ": includes nested too deeply");
    std::istringstream lines(ReadWhole(path));
    std::string out, line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        size_t at = line.find_first_not_of(" \t");
        // Only the exact lower-case spelling after leading blanks is expanded here, and the quoted
        // name is the first pair of quotes after it.
        if (at != std::string::npos && line.compare(at, 8, "#include") == 0) {
            size_t open = line.find('"', at + 8);
            // Without a quote the line is copied through, and the parser skips it.
            if (open != std::string::npos) {
                size_t close = line.find('"', open + 1);
                if (close == std::string::npos)
                    throw ScriptError(path.string() + ": line " + std::to_string(number) + ": include without an end");
                // Named relative to the including script's folder, not the top script's.
                std::filesystem::path file = path.parent_path() / line.substr(open + 1, close - open - 1);
                // Every included path is recorded in order, repeats included.
                read.push_back(file);
                out += ExpandIncludes(file, read, origins, depth + 1);
                out += '\n';
                origins.push_back({path, number});
                continue;
            }
        }
        out += line;
        out += '\n';
        origins.push_back({path, number});
    }
    return out;
}

}  // namespace

// The whole file and its includes are expanded before parsing, so a missing include fails before
// any statement is read.
Script ParseScriptFile(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> included;
    std::vector<LineOrigin> origins;
    std::string text = ExpandIncludes(path, included, origins, 0);
    try {
        Script script = ParseScript(text, path.parent_path());
        script.included = std::move(included);
        return script;
    } catch (const ScriptError& e) {
        // The line of the expanded text, told as the line of the script it came from.
        if (e.line < 1 || static_cast<size_t>(e.line) > origins.size()) throw;
        // Expanded lines are one-based while origins is indexed from 0; a fault without a line, or
        // one past the end, is rethrown as it is.
        const LineOrigin& origin = origins[static_cast<size_t>(e.line) - 1];
        if (origin.file == path) throw ScriptError(origin.line, e.message);
        throw ScriptError(origin.file.string() + ": line " + std::to_string(origin.line) + ": " + e.message);
    }
}

}  // namespace rc
