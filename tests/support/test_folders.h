// Where the files of a test program go: inside the build folder, whatever the environment it
// was started with names.
//
// Before any test runs, a test program whose TMPDIR, HOME or PRINTHOST_MACHINE lies outside
// the build folder's test-tmp (the user's own folders, or nothing) makes a folder of its own
// there and points them into it: temporary files to its "tmp", HOME to its "home", the
// machine of code that takes it from the environment to its "machine". The folder goes when
// the program ends, with the shared memory of that machine's named kernel objects. A value
// inside test-tmp is kept: a test that started this program chose it, and owns it.
#pragma once

#include <filesystem>

namespace testing_support {

// The build folder's folder for the files of tests: "<build>/test-tmp".
std::filesystem::path TestFilesFolder();

}  // namespace testing_support
