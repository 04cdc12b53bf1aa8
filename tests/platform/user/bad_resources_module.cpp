// A module whose resource block claims more entries than it holds.
#include <cstdint>

namespace {
alignas(8) const unsigned char kBlock[] = {
    'W', 'R', 'E', 'S', 1, 0, 0, 0, 200, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0,
};
}  // namespace

extern "C" __attribute__((visibility("default"))) const unsigned char* win_resource_block(uint32_t* size) {
    *size = sizeof(kBlock);
    return kBlock;
}
