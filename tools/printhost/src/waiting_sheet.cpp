#include "waiting_sheet.h"

#include <memory>
#include <vector>

#include "common/job_info.h"
#include "platform/text.h"
#include "printer_papers.h"

namespace printhost {

WaitingSheet ReadWaitingSheet(HANDLE printer) {
    WaitingSheet sheet;
    auto info = std::make_unique<JobInfo>();
    if (!ReadJobInfo(info.get(), nullptr, printer)) return sheet;
    sheet.sheetsSent = info->sheets_sent;
    if (info->pages_spooled <= info->pages_placed || info->tiles_per_sheet <= 1) return sheet;
    sheet.waits = true;
    sheet.pictures = info->pages_spooled - info->pages_placed;
    sheet.perSheet = info->tiles_per_sheet;
    sheet.paperId = info->devmode.dm.dmPaperSize;
    const WCHAR* form = info->devmode.dm.dmFormName;
    size_t length = 0;
    while (length < CCHFORMNAME && form[length]) ++length;
    sheet.formName.assign(form, form + length);
    return sheet;
}

std::string WaitingSheetWords(const WaitingSheet& sheet) {
    const std::string count =
        " (" + std::to_string(sheet.pictures) + " of " + std::to_string(sheet.perSheet) + " pictures)";
    return (sheet.pictures == 1 ? "1 picture waits for the rest of its sheet"
                                : std::to_string(sheet.pictures) + " pictures wait for the rest of their sheet") +
           count + "; the next split-screen print of " + std::to_string(sheet.perSheet) +
           " adds to it, and one with --print-now sends the sheet as it stands";
}

std::string LostWaitingPicturesWords(const WaitingSheet& before, const WaitingSheet& after) {
    if (!before.waits || before.pictures == 0) return "";
    if (after.waits && after.sheetsSent <= before.sheetsSent) return "";
    return before.pictures == 1 ? "; the picture that waited for its sheet from an earlier split-screen print was on "
                                  "this job's sheet and went with it"
                                : "; the " + std::to_string(before.pictures) +
                                      " pictures that waited for their sheet from earlier split-screen prints were on "
                                      "this job's sheet and went with it";
}

std::string WaitingSheetPaper(HANDLE printer, const WaitingSheet& sheet) {
    std::vector<PrinterPaper> papers;
    std::string error;
    if (PrinterPapers(printer, papers, error))
        for (const auto& paper : papers)
            if (paper.id == static_cast<WORD>(sheet.paperId)) return platform::ToUtf8(paper.name);
    return platform::ToUtf8(sheet.formName);
}

}  // namespace printhost
