// rc SCRIPT OUTPUT.cpp [DEPFILE]: compiles a resource script into a C++ source file that
// exports the resource block of the module it is built into (win_resource_block). With
// DEPFILE it also writes the files the output depends on.
#include <cstdio>
#include <fstream>

#include "script_parser.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: rc SCRIPT OUTPUT.cpp [DEPFILE]\n");
        return 2;
    }
    try {
        rc::Script script = rc::ParseScriptFile(argv[1]);
        std::vector<uint8_t> block = rc::WriteBlock(rc::CompileScript(script));
        std::ofstream out(argv[2], std::ios::binary);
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
        if (!out) throw rc::ScriptError(std::string("cannot write ") + argv[2]);
        if (argc == 4) {
            std::ofstream dep(argv[3]);
            dep << argv[2] << ":";
            for (const auto& f : script.files) dep << " " << f.path.string();
            for (const auto& f : script.included) dep << " " << f.string();
            dep << "\n";
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
