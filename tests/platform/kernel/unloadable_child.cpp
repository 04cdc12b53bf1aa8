// A program the system's loader refuses in a machine: it needs a library that lies in no
// folder the loader searches (tests copy it in place of a program of the package).
extern "C" int NeededLibraryValue();

int main() { return NeededLibraryValue() == 7 ? 0 : 1; }
