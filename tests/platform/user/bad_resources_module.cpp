// A module whose resource block claims more entries than it holds.
#include <cstdint>

extern "C" __attribute__((visibility("default"), aligned(8))) const unsigned char win_resource_data[] = {
    'W', 'R', 'E', 'S', 1, 0, 0, 0, 200, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0,
};
extern "C" __attribute__((visibility("default"))) const uint32_t win_resource_size = sizeof(win_resource_data);
