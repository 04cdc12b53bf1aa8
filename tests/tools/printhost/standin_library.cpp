// A library that loads and does nothing: fake builds use copies of it for the package's
// libraries and programs, which the installer takes only as loadable images of this system.
extern "C" __attribute__((visibility("default"))) int StandInLibrary() { return 1; }
