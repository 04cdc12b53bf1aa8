#include "printer_papers.h"

#include <algorithm>

#include "common/description.h"
#include "common/devmode.h"
#include "common/devmode_ops.h"
#include "common/printer_access.h"
#include "peer/identity.h"
#include "peer/texts.h"
#include "platform/text.h"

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

bool PrinterCopies(HANDLE printer, int& low, int& high) {
    PrinterDescription* description = LoadPrinterDescription(printer);
    if (!description) return false;
    const OptionNode* option = GetFirstOption(description, FEATURE_COPIES);
    if (option) {
        low = OptionI16(option, OPT_RANGE_MIN);
        high = OptionI16(option, OPT_RANGE_MAX);
    }
    FreeDescription(description);
    return option && low <= high;
}

namespace {

// Runs `use` on the job's device mode `dm` merged onto the printer's default one, as the
// driver takes it, with the printer's description; false when either cannot be had.
template <class Use>
bool WithMergedDevMode(HANDLE printer, const std::u16string& printerName, const DEVMODEW* dm, Use use) {
    PrinterDescription* description = LoadPrinterDescription(printer);
    if (!description) return false;
    DriverDevMode merged{};
    const bool made = BuildDefaultDevMode(&merged, printerName.c_str(), description, printer) &&
                      MergeDevMode(&merged, dm, description, printer);
    if (made) use(merged, description);
    FreeDescription(description);
    return made;
}

}  // namespace

JobCopiesFacts JobCopiesOf(HANDLE printer, const std::u16string& printerName, const DEVMODEW* dm) {
    JobCopiesFacts facts;
    WithMergedDevMode(printer, printerName, dm, [&](const DriverDevMode& merged, const PrinterDescription* d) {
        facts.copies = merged.dm.dmCopies;
        // As the driver takes them at each page: the printer's copies setting replaces the
        // job's when the job takes its copies from the printer and the value is one the
        // model's copies range holds (from 1).
        const OptionNode* range = GetFirstOption(d, FEATURE_COPIES);
        DWORD own = 0;
        if ((merged.priv.stg_mask & STG_COPIES) && range &&
            ReadPrinterData(printer, PD_SETTING_COPIES, &own, sizeof own) &&
            own >= DWORD(std::max<SHORT>(OptionI16(range, OPT_RANGE_MIN), 1)) &&
            own <= DWORD(std::max<SHORT>(OptionI16(range, OPT_RANGE_MAX), 0))) {
            facts.copies = static_cast<int>(own);
            facts.fromPrinter = true;
        }
    });
    return facts;
}

bool JobPaperLayout(HANDLE printer, const std::u16string& printerName, const DEVMODEW* dm, PaperLayout& layout) {
    // The layout record's columns at offset 28 and rows at 32, as the driver tiles the sheet.
    constexpr size_t kColumnsOffset = 28, kRowsOffset = 32;
    bool found = false;
    WithMergedDevMode(printer, printerName, dm, [&](const DriverDevMode& merged, const PrinterDescription* d) {
        const PaperOption* paper = FindPaperOption(d, static_cast<WORD>(merged.dm.dmPaperSize));
        if (!paper || paper->layoutIndex < 0) return;
        const OptionNode* option = GetFirstOption(d, FEATURE_NUP_LAYOUT);
        for (SHORT i = 0; option && i < paper->layoutIndex; ++i) option = NextOption(option);
        if (!option) return;
        layout.paper = OptionName(reinterpret_cast<const OptionNode*>(paper));
        layout.pictures = OptionU32(option, kColumnsOffset) * OptionU32(option, kRowsOffset);
        found = true;
    });
    return found;
}

int JobCopies(HANDLE printer, const std::u16string& printerName, const DEVMODEW* dm) {
    return JobCopiesOf(printer, printerName, dm).copies;
}

bool PrinterSplitChoice(HANDLE printer, int pictures, WORD& count, WORD& gap) {
    // The split-screen choices of the description: pictures a sheet takes at offset 24, the gap
    // between them at 26, as the main page reads them.
    constexpr size_t kCountOffset = 24, kGapOffset = 26;
    PrinterDescription* description = LoadPrinterDescription(printer);
    if (!description) return false;
    bool found = false;
    for (const OptionNode* option = GetFirstOption(description, FEATURE_SPLIT_SCREEN); option && !found;
         option = NextOption(option)) {
        if (OptionU16(option, kCountOffset) != pictures) continue;
        count = OptionU16(option, kCountOffset);
        gap = OptionU16(option, kGapOffset);
        found = true;
    }
    FreeDescription(description);
    return found;
}

std::string MediaMismatchText(HANDLE printer, const std::u16string& printerName, WORD paperId,
                              const std::u16string& formName) {
    const std::string text = "the printer's mounted medium does not fit the paper";
    // The job's paper: by its id, else by its form name.
    std::u16string paperName = formName;
    std::vector<PrinterPaper> papers;
    std::string error;
    if (PrinterPapers(printer, papers, error))
        for (const auto& paper : papers)
            if (paper.id == paperId) paperName = paper.name;
    peer::PrinterIdentity identity;
    BYTE mounted = MEDIA_ID_NONE;
    if (!peer::ResolvePrinter(printerName, identity, error) ||
        !ReadPrinterData(printer, PD_MOUNTED_MEDIA_ID, &mounted, sizeof mounted))
        return text + " (see \"printhost peer status\")";
    // The media by the printer's own names for them, as "printhost peer status" shows them.
    peer::PrinterTexts texts;
    texts.Load(printerName);
    std::string words = text;
    const std::string name = platform::ToUtf8(paperName);
    if (!name.empty()) words += " " + name;
    words += ": the printer holds " + texts.MediaName(identity, mounted);
    auto paper = std::find_if(identity.papers.begin(), identity.papers.end(), [&](const peer::Paper& p) {
        return platform::EqualsIgnoreCase(std::string_view(p.name), std::string_view(name));
    });
    if (paper == identity.papers.end()) return words;
    // Ids no paper's medium reports only fill the paper's list.
    std::vector<std::string> media;
    for (uint16_t id : paper->mediaIds) {
        const bool known = std::any_of(identity.papers.begin(), identity.papers.end(),
                                       [&](const peer::Paper& p) { return p.printerPaperId == id; });
        const std::string medium = known && id <= 0xFF ? texts.MediaName(identity, static_cast<uint8_t>(id)) : "";
        if (!medium.empty() && std::find(media.begin(), media.end(), medium) == media.end()) media.push_back(medium);
    }
    if (media.empty()) return words;
    words += ", the paper prints on ";
    for (size_t i = 0; i < media.size(); ++i)
        words += (i == 0 ? "" : i + 1 == media.size() ? " or " : ", ") + media[i];
    return words;
}

}  // namespace printhost
