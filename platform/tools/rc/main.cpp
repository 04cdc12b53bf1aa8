// rc SCRIPT OUTPUT.cpp [DEPFILE]: compiles a resource script into a C++ source file that
// exports the resource block of the module it is built into (win_resource_block). With
// DEPFILE it also writes the files the output depends on.
//
// The output is written only when its text changes, so that a build which runs the compiler
// again (a newer compiler, a touched script) recompiles and relinks nothing when the block
// came out the same.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "script_parser.h"

namespace {

// A path as a make-style depfile spells it: blanks, '#' and '\' before those escaped.
std::string DepfilePath(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

std::string Slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `text` to `path` unless the file already holds exactly that.
void WriteIfChanged(const char* path, const std::string& text) {
    if (Slurp(path) == text) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw rc::ScriptError(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: rc SCRIPT OUTPUT.cpp [DEPFILE]\n");
        return 2;
    }
    try {
        rc::Script script = rc::ParseScriptFile(argv[1]);
        std::vector<uint8_t> block = rc::WriteBlock(rc::CompileScript(script));
        std::ostringstream out;
        out << "// Made by the resource compiler from " << argv[1] << "; do not edit.\n"
            << "#include <cstdint>\n"
            << "namespace {\nalignas(8) const unsigned char kBlock[] = {\n";
        for (size_t i = 0; i < block.size(); ++i) {
            out << static_cast<unsigned>(block[i]) << ',';
            if (i % 24 == 23) out << '\n';
        }
        out << "};\n}  // namespace\n"
            << "extern \"C\" __attribute__((visibility(\"default\"))) const unsigned char* "
               "win_resource_block(uint32_t* size) {\n"
            << "    *size = " << block.size() << "u;\n    return kBlock;\n}\n";
        WriteIfChanged(argv[2], out.str());
        if (argc == 4) {
            // The script itself comes first: for a script that reads no other file the
            // depfile would be empty, which ninja takes for a missing one and so runs the
            // compiler again (and recompiles and relinks the module) on every build.
            std::ostringstream dep;
            dep << DepfilePath(argv[2]) << ": " << DepfilePath(argv[1]);
            for (const auto& f : script.files) dep << " " << DepfilePath(f.path.string());
            for (const auto& f : script.included) dep << " " << DepfilePath(f.string());
            dep << "\n";
            std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
            file << dep.str();
            if (!file) throw rc::ScriptError(std::string("cannot write ") + argv[3]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
