// The model source compiler: any text either compiles into a description file that the
// driver's loader takes, or is refused with a message.
#include <string_view>
#include <vector>

#include "common/description.h"
#include "fuzz_support.h"
#include "model_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputCopy input(data, size);
    std::vector<uint8_t> out;
    model::CompileError error;
    const std::string_view source(reinterpret_cast<const char*>(input.data()), input.size());
    if (!model::CompileModelSource(source, out, error)) {
        if (error.message.empty()) __builtin_trap();
        return 0;
    }
    if (PrinterDescription* d = LoadDescriptionImage(out.data(), out.size())) FreeDescription(d);
    return 0;
}
