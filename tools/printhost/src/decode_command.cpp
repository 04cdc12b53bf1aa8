// printhost decode: checks and explains printer job files with the job-stream decoder.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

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

int Decode(Context& c, const DecodeChoices& d) {
#ifdef PRINTHOST_HAS_JOBDECODE
    jobdecode::FileOptions options;
    options.out = d.out;
    options.images = !d.noImages;
    // The decoder's codes are printhost's: 1 a faulty job, 2 a file that cannot be read.
    return jobdecode::DecodeFiles(d.files, options, "printhost decode", c.out, c.err);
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
        "pages. Page rasters are written as PNG files beside each file (in \"FILE-pages\"), or\n"
        "into DIR; with several files, into one subfolder of DIR per file (\"FILE-pages\").\n"
        "Each file is decoded on its own: 1 when a job is faulty, 2 when a file cannot be read.");
    auto d = std::make_shared<DecodeChoices>();
    decode->add_option("--out", d->out, "where the page images go")->type_name("DIR");
    decode->add_flag("--no-images", d->noImages, "write no page images");
    decode->add_option("FILE", d->files, "the job files")
        ->type_name("")
        ->required();
    program.Bind(decode, Needs::Nothing, [d](Context& c) { return Decode(c, *d); });
}

}  // namespace printhost
