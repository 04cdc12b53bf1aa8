// A test library with no ordinal table and none of the template entries.
#include "windows.h"

WIN_EXPORT INT WINAPI SomethingElse() { return 7; }
