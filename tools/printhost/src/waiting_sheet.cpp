#include "waiting_sheet.h"

#include <fstream>
#include <memory>
#include <sstream>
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

bool OnlyPlaces(const WaitingSheet& before, DWORD jobPerSheet, bool printNow, size_t pictures) {
    const DWORD perSheet = before.waits ? before.perSheet : jobPerSheet;
    if (perSheet <= 1 || printNow) return false;
    return (before.waits ? before.pictures : 0) + pictures < perSheet;
}

namespace {

// One line a job: the printer's name, a tab, the job number.
std::filesystem::path PlacedJobsFile(const std::filesystem::path& machine) { return machine / "placed-jobs.txt"; }

std::vector<std::pair<std::string, DWORD>> ReadPlacedJobs(const std::filesystem::path& machine) {
    std::vector<std::pair<std::string, DWORD>> jobs;
    std::ifstream in(PlacedJobsFile(machine));
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos) continue;
        try {
            jobs.emplace_back(line.substr(0, tab), static_cast<DWORD>(std::stoul(line.substr(tab + 1))));
        } catch (const std::exception&) {
            // A line that is not one of ours is left out.
        }
    }
    return jobs;
}

void WritePlacedJobs(const std::filesystem::path& machine, const std::vector<std::pair<std::string, DWORD>>& jobs) {
    std::error_code ec;
    if (jobs.empty()) {
        std::filesystem::remove(PlacedJobsFile(machine), ec);
        return;
    }
    std::ostringstream text;
    for (const auto& [printer, job] : jobs) text << printer << '\t' << job << '\n';
    std::ofstream(PlacedJobsFile(machine), std::ios::trunc) << text.str();
}

}  // namespace

void RememberPlacedJob(const std::filesystem::path& machine, const std::string& printer, DWORD job) {
    auto jobs = ReadPlacedJobs(machine);
    jobs.emplace_back(printer, job);
    WritePlacedJobs(machine, jobs);
}

void ForgetPlacedJobs(const std::filesystem::path& machine, const std::string& printer) {
    auto jobs = ReadPlacedJobs(machine);
    const size_t before = jobs.size();
    std::erase_if(jobs, [&](const auto& entry) { return entry.first == printer; });
    if (jobs.size() != before) WritePlacedJobs(machine, jobs);
}

bool IsPlacedJob(const std::filesystem::path& machine, const std::string& printer, DWORD job) {
    for (const auto& [name, number] : ReadPlacedJobs(machine))
        if (name == printer && number == job) return true;
    return false;
}

std::string PlacedJobWords(const std::string& printer, DWORD job, const WaitingSheet& sheet) {
    const std::string count = std::to_string(sheet.perSheet);
    return "job " + std::to_string(job) + " on \"" + printer +
           "\" sent nothing to cancel: its picture waits on the split-screen sheet (" +
           std::to_string(sheet.pictures) + " of " + count + " pictures), which is no job yet; the sheet prints " +
           "when the next split-screen print of " + count + " fills it, or at once with one that has --print-now " +
           "(\"printhost print --split " + count + " --print-now PICTURE\")\n";
}

}  // namespace printhost
