// A driver configuration library that exports none of the entry points the spooler and GDI
// call: each asks for its export and gets the documented failure or nothing.
#include "windows.h"

WIN_EXPORT DWORD WINAPI TestBareLibraryVersion() { return 1; }
