// Mouse input as the pointer delivers it: to the capturing window when there is one.
#pragma once

#include "win/user.h"

namespace platform::user {

// Posts a mouse message for a pointer over `under` at `client` (its client coordinates): to
// the thread's capturing window when there is one, in that window's client coordinates,
// else to `under`.
void PostMouseInput(HWND under, UINT message, WPARAM keys, POINT client);

}  // namespace platform::user
