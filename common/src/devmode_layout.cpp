// Compile-time checks of the device mode layout live in the header; this unit makes sure
// the header stands on its own.
#include "common/devmode.h"
