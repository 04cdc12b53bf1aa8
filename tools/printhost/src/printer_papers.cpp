#include "printer_papers.h"

#include <algorithm>

#include "common/description.h"

namespace printhost {

bool PrinterPapers(HANDLE printer, std::vector<PrinterPaper>& papers, std::string& error) {
    PrinterDescription* description = LoadPrinterDescription(printer);
    if (!description) {
        error = "cannot read the printer's description of its papers (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    papers.clear();
    WORD count = GetOptionCount(description, FEATURE_PAPER);
    const OptionNode* option = GetFirstOption(description, FEATURE_PAPER);
    for (WORD i = 0; i < count && option; ++i, option = NextOption(option)) {
        const PaperOption* paper = AsPaper(option);
        PrinterPaper entry;
        entry.name = OptionName(option);
        entry.id = paper->paperId;
        LONG a = static_cast<SHORT>(paper->width), b = static_cast<SHORT>(paper->height);
        entry.width = std::min(a, b);
        entry.height = std::max(a, b);
        papers.push_back(std::move(entry));
    }
    FreeDescription(description);
    if (papers.empty()) {
        error = "the printer's description lists no papers";
        return false;
    }
    return true;
}

}  // namespace printhost
