// rtmodelc SOURCE OUTPUT: compiles one model source into its printer description file.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "model_compiler.h"

// Exits with 2 on wrong usage, and with 1 on any read, compile or write failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: rtmodelc SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    model::CompileError error;
    // A line of 0 in this message means an error of the whole source, such as a source with no
    // feature.
    if (!model::CompileModelSource(text.str(), bytes, error)) {
        std::fprintf(stderr, "%s:%d: error: %s\n", argv[1], error.line, error.message.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failed flush count; a partly written output is then removed.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
