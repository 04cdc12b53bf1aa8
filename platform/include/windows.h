// The Windows interfaces of this platform, in one include, as the package's code expects.
// Each area has its own header under win/; add an area's header here when it lands.
#pragma once

#include "win/types.h"
#include "win/errors.h"
#include "win/devmode.h"
#include "platform/handles.h"
