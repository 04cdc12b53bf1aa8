// The printer's papers, as its driver offers them to applications: the paper list of the
// printer's description, in its order, by the names the printer gives them.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace printhost {

struct PrinterPaper {
    std::u16string name;  // the form name, as DC_PAPERNAMES gives it
    WORD id = 0;          // the paper id, as DC_PAPERS gives it (the device mode's dmPaperSize)
    LONG width = 0;       // 0.1 mm, the shorter side first as DC_PAPERSIZE gives it
    LONG height = 0;
};

// The papers of `printer`; false with a message when its description cannot be read. Reads
// the installed description the way the driver does; DeviceCapabilitiesW (DC_PAPERNAMES,
// DC_PAPERS, DC_PAPERSIZE) answers the same once the interface library exists.
bool PrinterPapers(HANDLE printer, std::vector<PrinterPaper>& papers, std::string& error);

// The copies a job of `printer` may ask for: the range of its description's copies setting
// (what the main page's Copies takes). False when the description has none.
bool PrinterCopies(HANDLE printer, int& low, int& high);
// The copies of each sheet a job of `printer` with the device mode `dm` prints: the job's
// copies as the driver merges them onto its default device mode, or the printer's own copies
// setting ("PRT SETTING COPIES") when the job takes its copies from the printer and the
// printer holds a value the model takes (`fromPrinter`). 1 when the printer's description
// cannot be read.
struct JobCopiesFacts {
    int copies = 1;
    bool fromPrinter = false;
};
JobCopiesFacts JobCopiesOf(HANDLE printer, const std::u16string& printerName, const DEVMODEW* dm);
int JobCopies(HANDLE printer, const std::u16string& printerName, const DEVMODEW* dm);
// The multi-picture layout of the paper a job of `printer` with the device mode `dm` prints
// on: the paper's name and the pictures its sheet places. A layout paper's sheet takes that
// many pictures also when split screen is asked (its layout wins). False when the paper has
// no layout.
struct PaperLayout {
    std::u16string paper;
    DWORD pictures = 0;
};
bool JobPaperLayout(HANDLE printer, const std::u16string& printerName, const DEVMODEW* dm, PaperLayout& layout);
// The printer's split-screen choice of `pictures` pictures a sheet, as its main page offers it:
// the picture count and the gap between the pictures. False when it offers none.
bool PrinterSplitChoice(HANDLE printer, int pictures, WORD& count, WORD& gap);

// Why the printer refused a page of the paper `paperId` (or `formName`, when no paper has
// that id) for its loaded medium: the medium it holds and the ones the paper prints on, by
// the names "printhost peer status" gives them.
std::string MediaMismatchText(HANDLE printer, const std::u16string& printerName, WORD paperId,
                              const std::u16string& formName);

}  // namespace printhost
