// A test stand-in of an ordinal-1 helper library: the entry inverts the row it is given.
#include "windows.h"

WIN_EXPORT INT WINAPI TestRowEntry(BYTE* row, INT width, INT, INT, INT, INT, INT, INT*, INT) {
    for (INT i = 0; i < width * 3; ++i) row[i] = static_cast<BYTE>(255 - row[i]);
    return 1;
}

WIN_ORDINAL_TABLE({1, "TestRowEntry"});
