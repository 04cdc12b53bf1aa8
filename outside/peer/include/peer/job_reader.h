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

// The tray file of a job's sheet ("000042-001.png"); the same name every time, so a sheet
// written again after a restart replaces itself.
std::filesystem::path SheetFile(const std::filesystem::path& tray, const std::filesystem::path& jobFile, size_t sheet);
// Writes a sheet into the tray (through a temporary file). False with a message.
bool WriteSheet(const jobdecode::Page& page, const std::filesystem::path& target, std::string& error);

// Progress of a job across restarts: the sheets already printed.
size_t ReadProgress(const std::filesystem::path& workFolder, const std::filesystem::path& jobFile);
bool WriteProgress(const std::filesystem::path& workFolder, const std::filesystem::path& jobFile, size_t sheets);
void ClearProgress(const std::filesystem::path& workFolder, const std::filesystem::path& jobFile);

}  // namespace peer
