// The printer's reading of one delivered job: the job files waiting at the port in order,
// the decoding and checking of a job, the media check, and where its printed sheets go.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "jobdecode/jobdecode.h"
#include "peer/identity.h"

namespace peer {

// The job files waiting in a port folder, oldest (lowest job id) first. Files still being
// written (the spooler's ".partial") are not jobs yet. An empty list when the folder is gone.
std::vector<std::filesystem::path> WaitingJobs(const std::filesystem::path& portFolder);

struct CheckedJob {
    uint32_t errorStatus = 0;  // 0 when the printer can print it, else the status it raises
    std::string message;       // why not
    jobdecode::Job job;
    std::string paper;         // the paper the job head names
    std::vector<int> mediaIds;  // the media the job's paper prints on
};

// Reads and checks a job file: a sound printer job stream (else "PRINTER STATUS" 257) for a
// paper of this model (else 276).
CheckedJob ReadJob(const std::filesystem::path& file, const std::vector<Paper>& papers);

// True when the mounted medium is one the job's paper prints on.
bool MediaFits(const CheckedJob& job, uint8_t mounted);

// The sheets of a job: each page is printed as many times as its copy count says (a count of
// 0 prints the page once). Sheets are numbered from 0 in printing order: every copy of the
// first page, then every copy of the next.
struct SheetOfJob {
    size_t page = 0;      // from 0
    uint32_t copy = 1;    // from 1
    uint32_t copies = 1;  // of that page
};
uint32_t CopiesOf(const jobdecode::Page& page);
size_t SheetCount(const jobdecode::Job& job);
// The page and copy of sheet `index` (below SheetCount).
SheetOfJob SheetAt(const jobdecode::Job& job, size_t index);

// The tray file of a sheet, named by job id, page and copy ("000042-001-2.png": job 42,
// page 1, copy 2); the same name every time, so a sheet written again after a restart
// replaces itself.
std::filesystem::path SheetFile(const std::filesystem::path& tray, const std::filesystem::path& jobFile,
                                const SheetOfJob& sheet);
// Writes a sheet into the tray (through a temporary file). False with a message.
bool WriteSheet(const jobdecode::Page& page, const std::filesystem::path& target, std::string& error);

// Progress of a job across restarts: the sheets already printed. The record names the job
// file it counts (its file number, size and time), so that a record of an older job of the
// same file name counts nothing for a newer one.
size_t ReadProgress(const std::filesystem::path& workFolder, const std::filesystem::path& jobFile);
bool WriteProgress(const std::filesystem::path& workFolder, const std::filesystem::path& jobFile, size_t sheets);
void ClearProgress(const std::filesystem::path& workFolder, const std::filesystem::path& jobFile);

}  // namespace peer
