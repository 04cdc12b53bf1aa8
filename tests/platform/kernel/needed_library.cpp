// A library the unloadable program needs; the tests never put it where the loader looks.
extern "C" __attribute__((visibility("default"))) int NeededLibraryValue() { return 7; }
