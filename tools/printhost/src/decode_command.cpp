// printhost decode: checks and explains printer job files with the job-stream decoder.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "printhost.h"

#ifdef PRINTHOST_HAS_JOBDECODE
#include "jobdecode/jobdecode.h"
#endif

namespace printhost {
namespace {

struct DecodeChoices {
    std::string out;
    bool noImages = false;
    std::vector<std::filesystem::path> files;
};

#ifdef PRINTHOST_HAS_JOBDECODE
// A file named as "printhost print" reports it, a Windows path of the machine
// ("C:\\Ports\\USB001\\000001.prn"), is that file of the machine.
std::filesystem::path HostFile(const std::filesystem::path& file) {
    const std::string text = file.string();
    const bool windows = text.size() > 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
                         (text[2] == '\\' || text[2] == '/');
    std::error_code ec;
    if (!windows || std::filesystem::exists(file, ec)) return file;
    std::filesystem::path host;
    return platform::MapPath(std::string_view(text), host) ? host : file;
}

// Why a file is no printer job ("" when it starts as one, or cannot be opened: the decoder
// says why then). The start of the file is enough to tell.
std::string NotAJob(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return "";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "";
    std::vector<uint8_t> start(64 * 1024);
    in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<size_t>(in.gcount()));
    if (start.empty()) return "it is empty, not a printer job";
    if (jobdecode::Decode(start).HasHead() || (start.size() >= 2 && start[0] == 'B' && start[1] == 'M')) return "";
    return "not a printer job (it does not start with a job head)";
}
#endif

int Decode(Context& c, const DecodeChoices& d) {
#ifdef PRINTHOST_HAS_JOBDECODE
    jobdecode::FileOptions options;
    options.images = !d.noImages;
    // Without --out the pages go to the current folder, never beside a job at the port:
    // the printer removes what is there with the job.
    std::filesystem::path base = d.out;
    if (base.empty() && options.images) {
        std::error_code ec;
        base = std::filesystem::current_path(ec);
        if (ec) {
            c.err << "printhost decode: cannot tell the current folder, where the pages go: " << ec.message()
                  << "; name a folder for them with --out DIR\n";
            return kFailed;
        }
    }
    int worst = kOk;
    std::vector<std::string> used;
    for (const auto& named : d.files) {
        const std::filesystem::path file = HostFile(named);
        // One job's pages go to DIR itself; otherwise each file's to a subfolder of its own,
        // the files that are no jobs counted too, so that a folder never depends on the others.
        if (!d.out.empty() && d.files.size() == 1) {
            options.out = base;
        } else {
            const std::string name = file.filename().string() + "-pages";
            std::string unique = name;
            for (int n = 2; std::find(used.begin(), used.end(), unique) != used.end(); ++n)
                unique = name + "-" + std::to_string(n);
            used.push_back(unique);
            options.out = base / unique;
        }
        if (const std::string why = NotAJob(file); !why.empty()) {
            c.err << "printhost decode: " << named.string() << ": " << why << "\n";
            worst = kUnreadable;
            continue;
        }
        // The folder the pages go to, made here so that one that cannot be made is told in words.
        if (std::error_code ec; options.images && std::filesystem::is_regular_file(file, ec)) {
            const std::filesystem::path& folder = options.out;
            std::filesystem::create_directories(folder, ec);
            if (ec) {
                c.err << "printhost decode: " << named.string() << ": " << FolderProblem(folder, ec) << "\n";
                worst = std::max(worst, kFailed);
                continue;
            }
        }
        // The decoder's codes are printhost's: 1 a faulty job, 2 a file that cannot be read.
        worst = std::max(worst, jobdecode::DecodeFiles({file}, options, "printhost decode", c.out, c.err));
    }
    return worst;
#else
    c.err << "printhost decode: this build has no job-stream decoder\n";
    return kFailed;
#endif
}

}  // namespace

void RegisterDecodeCommand(CLI::App& app, Program& program) {
    auto* decode = app.add_subcommand("decode", "check and explain printer job files");
    decode->footer(
        "Checks each job byte stream (framing, size lines, commands, raster) and reports its\n"
        "pages. FILE is a file of this computer or a Windows path of the machine, as \"printhost\n"
        "print\" names the job file. Page rasters are written as PNG files into a folder named\n"
        "after the file in the current folder (\"FILE-pages\", where the printer's clean-up of the\n"
        "job does not reach), or into DIR; with several files, into one such folder each, in DIR\n"
        "or the current folder; each page written is named. Each page is a new file of decode's\n"
        "own: the pages an earlier decode wrote there (as its record .jobdecode-pages there\n"
        "tells), unchanged since, are replaced or removed and counted, so that the folder holds\n"
        "one job's pages; a page name held by anything else (a file of yours, a link, a folder,\n"
        "the job file) stops the decode of that file before it writes, and nothing is removed.\n"
        "Each file is decoded on its own: 1 when a job is faulty or its pages cannot be written,\n"
        "2 when a file cannot be read or is not a printer job.");
    auto d = std::make_shared<DecodeChoices>();
    decode->add_option("--out", d->out, "where the page images go (else FILE-pages in the current folder)")->type_name("DIR");
    decode->add_flag("--no-images", d->noImages, "write no page images");
    decode->add_option("FILE", d->files, "the job files")
        ->type_name("")
        ->required();
    program.Bind(decode, Needs::Nothing, [d](Context& c) { return Decode(c, *d); });
}

}  // namespace printhost
