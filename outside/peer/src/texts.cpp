/*
 * Loads the resource module of a named printer and turns string resource ids into UTF-8 text. Load
 * opens the printer only long enough to obtain the module, which is then kept until destruction.
 * StatusWords and MediaName build on Text and fall back to plain words when no text is found.
 */
#include "peer/texts.h"

#include "common/helper_libraries.h"
#include "peer/codes.h"
#include "platform/text.h"

namespace peer {
namespace {

constexpr uint32_t kNoMediaText = 1081;
constexpr uint8_t kNoMedia = 255;

}  // namespace

PrinterTexts::~PrinterTexts() {
    if (module_) FreeLibrary(module_);
}

bool PrinterTexts::Load(const std::u16string& printer) {
    // Loads at most once; later calls keep the first module, even for another printer.
    if (module_) return true;
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(printer.c_str(), &handle, &defaults)) return false;
    module_ = LoadResourceLibrary(handle);
    ClosePrinter(handle);
    return module_ != nullptr;
}

std::string PrinterTexts::Text(uint32_t id) const {
    // No module or id 0 gives an empty string, which callers replace with their fallback words.
    if (!module_ || id == 0) return {};
    WCHAR text[256] = {};
    // LoadStringW cuts longer texts to 255 characters.
    if (LoadStringW(module_, id, text, 256) <= 0) return {};
    return platform::ToUtf8(platform::WideView(text));
}

std::string PrinterTexts::StatusWords(uint32_t status) const {
    std::string words = Text(InformationTextId(status));
    return words.empty() ? "status " + std::to_string(status) : words;
}

std::string PrinterTexts::MediaName(const PrinterIdentity& identity, uint8_t media) const {
    // kNoMedia is answered with resource text kNoMediaText, or "no media" when that is missing.
    if (media == kNoMedia) {
        std::string none = Text(kNoMediaText);
        return none.empty() ? "no media" : none;
    }
    // The first paper whose printer id matches wins: its resource name, else its own name.
    for (const auto& paper : identity.papers) {
        if (paper.printerPaperId != media) continue;
        std::string name = Text(paper.mediaNameId);
        return name.empty() ? paper.name : name;
    }
    return "unknown media (id " + std::to_string(media) + ")";
}

}  // namespace peer
