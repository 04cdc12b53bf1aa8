// The split-screen sheet that waits for more pictures between jobs, as the driver's
// job-information file keeps it, and how printhost speaks of it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

// Pictures that the printer's waiting sheet names but whose page files are not whole (a print
// killed, or a disk that filled, as it wrote them) are dropped, and the sheet keeps the whole
// ones. Which were dropped, in words ("picture 2 of the 2 that waited ... is dropped; 1 picture
// still waits"); "" when none was.
std::string DropBrokenWaitingPictures(HANDLE printer);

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

// What a print whose pictures joined the sheet that waited is told of it.
struct JoiningPrint {
    size_t pictures = 0;      // the print's pictures
    std::string paper;        // --paper as given when it is not the sheet's paper, else ""
    int split = 0;            // --split as given when it is not the sheet's split, else 0
    int copies = 0;           // --copies as given, else 0
    bool sendsSheet = false;  // the print sent the sheet out
    int sheetCopies = 1;      // the copies of each sheet the print sends
    size_t waitingAfter = 0;  // the print's pictures that wait on a next sheet once it is done
};

// The joined sheet (`before`, as the print found it; of the paper `sheetPaper`, with the
// pictures of the jobs `earlierJobs`), what of the print's options does not apply to its
// pictures, and how many copies the sheet prints: a sheet keeps the paper and the split of its
// first picture and prints the copies of the print that sends it. Two lines.
std::string JoinedSheetWords(const WaitingSheet& before, const std::string& sheetPaper,
                             const std::vector<DWORD>& earlierJobs, const JoiningPrint& print);

// Where the port file of a print that only places its pictures is: there is none.
std::string NoPortFileWords(size_t pictures);

// The jobs whose pictures wait on a printer's split-screen sheet, as printhost placed them
// (kept in the machine folder): a job is remembered when it places pictures and sends nothing
// (the spooler holds no job for them), or when it sent sheets and left pictures waiting
// (`sent`), and the printer's are forgotten when one of its prints sends the sheet they were on.
void RememberPlacedJob(const std::filesystem::path& machine, const std::string& printer, DWORD job,
                       bool sent = false);
void ForgetPlacedJobs(const std::filesystem::path& machine, const std::string& printer);
// Whether `job` only placed its pictures: it sent nothing.
bool IsPlacedJob(const std::filesystem::path& machine, const std::string& printer, DWORD job);
// The printer's remembered jobs, sent or not, in the order they were placed.
std::vector<DWORD> PlacedJobs(const std::filesystem::path& machine, const std::string& printer);

// What a cancel of such a job says: its picture waits on the sheet, and how that sheet prints.
std::string PlacedJobWords(const std::string& printer, DWORD job, const WaitingSheet& sheet);

}  // namespace printhost
