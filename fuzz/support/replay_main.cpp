// The replay driver of a fuzz target for ordinary builds (no fuzzing engine): runs the
// target once over every file of the folders and files given, in a fixed order.
//
//   fuzz_NAME [--known-failures LIST] PATH...
//
// LIST names reproducers that still fail (one path a line, relative to the corpus folder,
// '#' starts a comment); they are skipped and counted. Fails when no input was found.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ReadKnownFailures(const fs::path& list) {
    std::vector<std::string> entries;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        size_t start = 0;
        while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
        if (start < line.size()) entries.push_back(line.substr(start));
    }
    return entries;
}

// True when `file` ends with the listed relative path, component for component.
bool IsListed(const fs::path& file, const std::vector<std::string>& known) {
    const std::string generic = file.generic_string();
    for (const std::string& entry : known) {
        if (generic.size() >= entry.size() && generic.compare(generic.size() - entry.size(), entry.size(), entry) == 0 &&
            (generic.size() == entry.size() || generic[generic.size() - entry.size() - 1] == '/'))
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> known;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--known-failures") == 0 && i + 1 < argc) {
            known = ReadKnownFailures(argv[++i]);
            continue;
        }
        const fs::path path = argv[i];
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else if (fs::is_regular_file(path, ec)) {
            files.push_back(path);
        } else {
            std::fprintf(stderr, "replay: %s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    size_t ran = 0, skipped = 0;
    for (const fs::path& file : files) {
        if (IsListed(file, known)) {
            std::printf("skipped (known failure): %s\n", file.c_str());
            ++skipped;
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "replay: %s: cannot read\n", file.c_str());
            return 2;
        }
        std::printf("running: %s (%zu bytes)\n", file.c_str(), bytes.size());
        std::fflush(stdout);
        // An exact-size block, so that the sanitizers see any read past the input's end.
        std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), input.get());
        LLVMFuzzerTestOneInput(input.get(), bytes.size());
        ++ran;
    }
    std::printf("replayed %zu inputs, skipped %zu known failures\n", ran, skipped);
    if (ran == 0 && skipped == 0) {
        std::fprintf(stderr, "replay: no inputs found\n");
        return 2;
    }
    return 0;
}
