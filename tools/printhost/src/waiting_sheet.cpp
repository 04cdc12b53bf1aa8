/*
 * Reads and describes the split-screen sheet that waits on a printer, holding pictures that were
 * spooled but not yet sent because the sheet is not full. ReadWaitingSheet takes that state from
 * the printer's job record (JobInfo), and the Words functions turn it, together with the print
 * that joins it, into messages. DropBrokenWaitingPictures removes pages that were not written
 * whole and writes the record back. A text file in the machine folder remembers the jobs whose
 * pictures only waited, and each line there is tied to the identity of the store that numbered the
 * job.
 */
#include "waiting_sheet.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "common/job_info.h"
#include "graphics_job/job_state.h"
#include "platform/store.h"
#include "platform/text.h"
#include "printer_papers.h"

namespace printhost {

// A sheet with waits false comes back when the record cannot be read or nothing waits; sheetsSent
// is filled whenever the record reads. Pictures wait only when more pages were spooled than placed
// and a sheet takes more than one: 7 spooled, 4 placed, 4 a sheet gives 3 pictures of 4.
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

// Returns "" when nothing waits, the temporary folder cannot be named, no page was dropped, or the
// record changed in the meantime; otherwise returns a line that names the dropped pictures.
std::string DropBrokenWaitingPictures(HANDLE printer) {
    auto info = std::make_unique<JobInfo>();
    if (!ReadJobInfo(info.get(), nullptr, printer) || info->pages_spooled <= info->pages_placed) return "";
    WCHAR folder[MAX_PATH];
    // GetTempPathW returns the length it needs when the buffer is too small, so a result of
    // MAX_PATH or more means no path was written.
    if (GetTempPathW(MAX_PATH, folder) >= MAX_PATH) return "";
    const DWORD waited = info->pages_spooled - info->pages_placed;
    const JobInfo found = *info;
    DWORD dropped[JOBINFO_MAX_TILES];
    const DWORD count = graphics_job::DropBrokenWaitingPages(info.get(), folder, dropped, JOBINFO_MAX_TILES);
    if (count == 0) return "";
    // A job that ended meanwhile replaced the record (and took its pages): that one stays.
    auto now = std::make_unique<JobInfo>();
    // A byte-for-byte comparison with the copy taken before the drop shows whether anything
    // changed the record since it was read; only an unchanged record is replaced by the edited
    // one.
    if (!ReadJobInfo(now.get(), nullptr, printer) || std::memcmp(now.get(), &found, sizeof found) != 0) return "";
    const bool waits = info->pages_spooled > info->pages_placed;
    // When the drop left no page waiting, null is passed instead of the edited record.
    WriteJobInfo(waits ? info.get() : nullptr, nullptr, printer);
    std::string which;
    // At most JOBINFO_MAX_TILES numbers are named, which is the size of `dropped`; they are joined
    // as "3, 5 and 6".
    const DWORD named = std::min<DWORD>(count, JOBINFO_MAX_TILES);
    for (DWORD i = 0; i < named; ++i)
        which += (i == 0 ? "" : i + 1 == named ? " and " : ", ") + std::to_string(dropped[i]);
    // For example, 4 pictures waited and 1 was dropped, which ends the line with "3 pictures still
    // wait".
    const DWORD left = waited - count;
    return std::string(count == 1 ? "picture " : "pictures ") + which + " of the " + std::to_string(waited) +
           " that waited on the split-screen sheet " + (count == 1 ? "was" : "were") +
           " not written whole (its print was stopped as it wrote " + (count == 1 ? "it" : "them") + ") and " +
           (count == 1 ? "is" : "are") + " dropped; " +
           (left == 0 ? std::string("no picture waits now")
                      : left == 1 ? std::string("1 picture still waits") : std::to_string(left) + " pictures still wait") +
           "\n";
}

// For 3 of 4: "3 pictures wait for the rest of their sheet (3 of 4 pictures); the next print ...".
std::string WaitingSheetWords(const WaitingSheet& sheet) {
    const std::string count =
        " (" + std::to_string(sheet.pictures) + " of " + std::to_string(sheet.perSheet) + " pictures)";
    return (sheet.pictures == 1 ? "1 picture waits for the rest of its sheet"
                                : std::to_string(sheet.pictures) + " pictures wait for the rest of their sheet") +
           count + "; the next print to the printer adds its pictures to it, whatever its --split and --paper, "
                   "and one with --print-now sends the sheet as it stands";
}

// Empty unless pictures waited before, and empty while a sheet still waits with no more sheets
// sent than before. Otherwise the earlier pictures left with this job's sheet.
std::string LostWaitingPicturesWords(const WaitingSheet& before, const WaitingSheet& after) {
    if (!before.waits || before.pictures == 0) return "";
    if (after.waits && after.sheetsSent <= before.sheetsSent) return "";
    return before.pictures == 1 ? "; the picture that waited for its sheet from an earlier split-screen print was on "
                                  "this job's sheet and went with it"
                                : "; the " + std::to_string(before.pictures) +
                                      " pictures that waited for their sheet from earlier split-screen prints were on "
                                      "this job's sheet and went with it";
}

// The paper's name comes from the printer's paper list by id. The form name recorded in the job is
// used when the list cannot be read or has no paper with that id.
std::string WaitingSheetPaper(HANDLE printer, const WaitingSheet& sheet) {
    std::vector<PrinterPaper> papers;
    std::string error;
    if (PrinterPapers(printer, papers, error))
        for (const auto& paper : papers)
            if (paper.id == static_cast<WORD>(sheet.paperId)) return platform::ToUtf8(paper.name);
    return platform::ToUtf8(sheet.formName);
}

namespace {

// "1 picture of job 3", "3 pictures of jobs 3 and 4"; "of an earlier print" when the jobs are
// not known.
std::string EarlierPicturesWords(DWORD pictures, const std::vector<DWORD>& jobs) {
    std::string words = pictures == 1 ? "1 picture" : std::to_string(pictures) + " pictures";
    if (jobs.empty()) return words + (pictures == 1 ? " of an earlier print" : " of earlier prints");
    words += jobs.size() == 1 ? " of job " : " of jobs ";
    for (size_t i = 0; i < jobs.size(); ++i)
        words += (i == 0 ? "" : i + 1 == jobs.size() ? " and " : ", ") + std::to_string(jobs[i]);
    return words;
}

}  // namespace

std::string JoinedSheetWords(const WaitingSheet& before, const std::string& sheetPaper,
                             const std::vector<DWORD>& earlierJobs, const JoiningPrint& print) {
    // The pictures that went on the sheet that waited; any more go on sheets after it, alike:
    // the job keeps the sheet's paper and split.
    const size_t room = before.perSheet > before.pictures ? before.perSheet - before.pictures : 0;
    // With 4 pictures a sheet, 1 waiting and a print of 5, the room is 3: 3 joined and 2 come
    // after, giving "the first 3 pictures".
    const size_t joined = std::min(print.pictures, room);
    const size_t after = print.pictures - joined;
    // The pronoun for the print's pictures that the ignored options and copies do not apply to;
    // "any of them" is used when some went on later sheets.
    const std::string them = print.pictures == 1 ? "it" : after > 0 ? "any of them" : "them";
    std::string words = print.pictures == 1 ? "the picture"
                        : joined == print.pictures ? "the pictures"
                        : joined == 1              ? "the first picture"
                                                   : "the first " + std::to_string(joined) + " pictures";
    words += " joined the split-screen sheet that waited, of " + sheetPaper + " paper and " +
             std::to_string(before.perSheet) + " pictures a sheet";
    if (after > 0)
        words += std::string("; ") + (after == 1 ? "the other picture goes" : "the other " + std::to_string(after) +
                                                                                " pictures go") +
                 " on a sheet after it, of the same paper and split";
    // The --paper and --split this print asked for are named as not applying; the verb is "do"
    // only when both were given.
    std::string ignored;
    if (!print.paper.empty()) ignored = "--paper " + print.paper;
    if (print.split != 0) ignored += (ignored.empty() ? "" : " and ") + std::string("--split ") + std::to_string(print.split);
    if (!ignored.empty())
        words += ": a sheet keeps the paper and the split of its first picture, so " + ignored +
                 (print.paper.empty() || print.split == 0 ? " does" : " do") + " not apply to " + them;
    const std::string rule = ": a sheet prints the copies of the print that sends it\n";
    words += "\nthe sheet held " + EarlierPicturesWords(before.pictures, earlierJobs);
    // A print that sends the sheet prints it in its own copies, earlier pictures included.
    // Otherwise a nonzero --copies is reported as not applying, because the sheet still waits.
    if (print.sendsSheet) {
        const std::string copies = print.sheetCopies == 1 ? "1 copy" : std::to_string(print.sheetCopies) + " copies";
        words += "; this print sends it, in " + copies;
        if (print.sheetCopies > 1) words += before.pictures == 1 ? ", the earlier picture on each" : ", the earlier pictures on each";
        // Its own pictures that wait on a sheet after it go out with a later print's copies.
        if (print.waitingAfter > 0 && print.copies != 0)
            words += std::string("; ") +
                     (print.waitingAfter == 1 ? "its last picture waits"
                                              : "its last " + std::to_string(print.waitingAfter) + " pictures wait") +
                     " on the next sheet, so --copies " + std::to_string(print.copies) + " does not apply to " +
                     (print.waitingAfter == 1 ? "it" : "them");
        return words + rule;
    }
    // Zero copies means no --copies was given, so there is nothing to explain about it.
    if (print.copies == 0) return words + "\n";
    return words + "; it waits for more pictures, so --copies " + std::to_string(print.copies) +
           " does not apply to " + them + rule;
}

std::string NoPortFileWords(size_t pictures) {
    return std::string("no port file: ") + (pictures == 1 ? "the picture waits" : "the pictures wait") +
           " on the split-screen sheet, and the print that sends the sheet makes one";
}

// Whether the print only adds pictures to a sheet that it does not fill, so that nothing is sent.
// A waiting sheet keeps its own split. With 4 a sheet and 1 waiting, 2 new pictures give true (3 <
// 4) and 3 give false; --print-now, or one picture a sheet, always gives false.
bool OnlyPlaces(const WaitingSheet& before, DWORD jobPerSheet, bool printNow, size_t pictures) {
    const DWORD perSheet = before.waits ? before.perSheet : jobPerSheet;
    if (perSheet <= 1 || printNow) return false;
    return (before.waits ? before.pictures : 0) + pictures < perSheet;
}

namespace {

// One line a job: the printer's name, a tab, the job number, for a job that also sent
// sheets a tab and "sent", and a tab and "store=" with the identity of the machine's store
// that numbered the job: a line of a former store speaks for no job of the present one.
std::filesystem::path PlacedJobsFile(const std::filesystem::path& machine) { return machine / "placed-jobs.txt"; }

constexpr std::string_view kSentMark = "\tsent";
constexpr std::string_view kStoreMark = "\tstore=";

// The identity of the machine's store, "" when it cannot be read.
std::string StoreIdentity() {
    // Any exception while reading the identity gives "", which matches no store line written with
    // a non-empty identity.
    try {
        return platform::store::Identity();
    } catch (const std::exception&) {
        return {};
    }
}

struct PlacedJob {
    std::string printer;
    DWORD job = 0;
    bool sent = false;  // the job sent sheets too: there was a job to cancel
    std::string store;  // the identity of the store that numbered it ("" on lines written before)
};

// A missing file reads as no jobs. Each line is taken apart from its end: the last "\tstore="
// first, then "\tsent", then the last tab, which separates the printer from the number, so a
// printer name that holds tabs stays whole. The store identity is read at most once, and only when
// a line carries a store mark. Lines without a mark keep an empty store and are kept.
std::vector<PlacedJob> ReadPlacedJobs(const std::filesystem::path& machine) {
    std::vector<PlacedJob> jobs;
    std::ifstream in(PlacedJobsFile(machine));
    std::optional<std::string> current;
    for (std::string line; std::getline(in, line);) {
        std::string store;
        if (const size_t at = line.rfind(kStoreMark); at != std::string::npos) {
            store = line.substr(at + kStoreMark.size());
            line.resize(at);
            if (!current) current = StoreIdentity();
            if (store != *current) continue;  // a former store's job
        }
        const bool sent = line.ends_with(kSentMark);
        if (sent) line.resize(line.size() - kSentMark.size());
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos) continue;
        try {
            jobs.push_back({line.substr(0, tab), static_cast<DWORD>(std::stoul(line.substr(tab + 1))), sent, store});
        } catch (const std::exception&) {
            // A line that is not one of ours is left out.
        }
    }
    return jobs;
}

// An empty list removes the file instead of leaving it empty, and a failed removal is ignored.
// Lines are written in the order ReadPlacedJobs takes them apart: printer, number, sent, store.
void WritePlacedJobs(const std::filesystem::path& machine, const std::vector<PlacedJob>& jobs) {
    std::error_code ec;
    if (jobs.empty()) {
        std::filesystem::remove(PlacedJobsFile(machine), ec);
        return;
    }
    std::ostringstream text;
    for (const auto& entry : jobs)
        text << entry.printer << '\t' << entry.job << (entry.sent ? kSentMark : std::string_view())
             << (entry.store.empty() ? std::string() : std::string(kStoreMark) + entry.store) << '\n';
    // The file is truncated and written whole each time.
    std::ofstream(PlacedJobsFile(machine), std::ios::trunc) << text.str();
}

}  // namespace

// The list is read, appended to and rewritten, so the lines of a former store, which reading
// skips, vanish from the file. The same job given twice is kept twice.
void RememberPlacedJob(const std::filesystem::path& machine, const std::string& printer, DWORD job, bool sent) {
    auto jobs = ReadPlacedJobs(machine);
    jobs.push_back({printer, job, sent, StoreIdentity()});
    WritePlacedJobs(machine, jobs);
}

// The file is rewritten only when a line was removed, and the lines of a former store go with that
// rewrite.
void ForgetPlacedJobs(const std::filesystem::path& machine, const std::string& printer) {
    auto jobs = ReadPlacedJobs(machine);
    const size_t before = jobs.size();
    std::erase_if(jobs, [&](const PlacedJob& entry) { return entry.printer == printer; });
    if (jobs.size() != before) WritePlacedJobs(machine, jobs);
}

// Every remembered job of the printer, whether or not it also sent sheets.
std::vector<DWORD> PlacedJobs(const std::filesystem::path& machine, const std::string& printer) {
    std::vector<DWORD> jobs;
    for (const auto& entry : ReadPlacedJobs(machine))
        if (entry.printer == printer) jobs.push_back(entry.job);
    return jobs;
}

// True only for a job that sent nothing, so a job that also sent sheets still counts as one that
// can be cancelled.
bool IsPlacedJob(const std::filesystem::path& machine, const std::string& printer, DWORD job) {
    for (const auto& entry : ReadPlacedJobs(machine))
        if (entry.printer == printer && entry.job == job && !entry.sent) return true;
    return false;
}

// For a sheet of 4 holding 1: "job 5 on "Office" sent nothing to cancel: its picture waits on the
// split-screen sheet (1 of 4 pictures) ... --split 4 --print-now PICTURE".
std::string PlacedJobWords(const std::string& printer, DWORD job, const WaitingSheet& sheet) {
    const std::string count = std::to_string(sheet.perSheet);
    return "job " + std::to_string(job) + " on \"" + printer +
           "\" sent nothing to cancel: its picture waits on the split-screen sheet (" +
           std::to_string(sheet.pictures) + " of " + count + " pictures), which is no job yet; the sheet prints " +
           "when the pictures of the next prints fill it (every print to the printer joins it, whatever its --split "
           "and --paper), or at once with one that has --print-now " +
           "(\"printhost print --split " + count + " --print-now PICTURE\")\n";
}

}  // namespace printhost
