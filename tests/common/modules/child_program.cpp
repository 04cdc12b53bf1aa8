// A program that the process-start tests start: it ends at once with exit code 7.
#include "windows.h"

extern "C" int wmain(int, WCHAR**) { return 7; }
