// Drawing the images of statics and buttons.
#pragma once

#include "win/user.h"

namespace platform::user {

// Copies a bitmap or icon (type IMAGE_BITMAP or IMAGE_ICON) to dc at x, y.
void DrawImage(HDC dc, INT x, INT y, HANDLE image, UINT type);

}  // namespace platform::user
