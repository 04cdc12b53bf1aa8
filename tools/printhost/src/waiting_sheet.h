// The split-screen sheet that waits for more pictures between jobs, as the driver's
// job-information file keeps it, and how printhost speaks of it.
#pragma once

#include <filesystem>
#include <string>

#include "windows.h"

namespace printhost {

struct WaitingSheet {
    bool waits = false;
    DWORD pictures = 0;    // pictures on it so far
    DWORD perSheet = 0;    // pictures a sheet takes
    DWORD sheetsSent = 0;  // sheets the accumulation has sent
    SHORT paperId = 0;     // the sheet's paper: the paper of its first picture
    std::u16string formName;
};

WaitingSheet ReadWaitingSheet(HANDLE printer);

// "1 picture waits for the rest of its sheet (1 of 2 pictures); the next split-screen print
// of 2 adds to it, ...".
std::string WaitingSheetWords(const WaitingSheet& sheet);

// The pictures that waited from earlier prints (`before`, as the job found them) and, as the
// page-spooling rules have it, were lost with the job's sheet once the job failed or was
// cancelled after its sheet went out (`after`, the record left at its end), in words
// ("; the picture that waited ... went with it"); "" when they wait still or none waited.
std::string LostWaitingPicturesWords(const WaitingSheet& before, const WaitingSheet& after);

// The waiting sheet's paper by the printer's name for it ("4x6"), or its form name.
std::string WaitingSheetPaper(HANDLE printer, const WaitingSheet& sheet);

// Whether a job of `pictures` pictures only places them on a split-screen sheet and sends
// nothing: it keeps its pictures for later jobs (`printNow` clear) and they do not fill the
// sheet, the waiting one (`before`) or a new one of `jobPerSheet` pictures.
bool OnlyPlaces(const WaitingSheet& before, DWORD jobPerSheet, bool printNow, size_t pictures);

// The jobs whose pictures wait on a printer's split-screen sheet, as printhost placed them
// (kept in the machine folder, the spooler holds no job for them): a job is remembered when it
// places pictures and sends nothing, and the printer's are forgotten when one of its prints
// sends the sheet they were on.
void RememberPlacedJob(const std::filesystem::path& machine, const std::string& printer, DWORD job);
void ForgetPlacedJobs(const std::filesystem::path& machine, const std::string& printer);
bool IsPlacedJob(const std::filesystem::path& machine, const std::string& printer, DWORD job);

// What a cancel of such a job says: its picture waits on the sheet, and how that sheet prints.
std::string PlacedJobWords(const std::string& printer, DWORD job, const WaitingSheet& sheet);

}  // namespace printhost
