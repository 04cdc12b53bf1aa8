// "make install": the installed printhost runs from any folder and installs the package it
// was installed with.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "run_printhost.h"
#include "temp_machine.h"

namespace fs = std::filesystem;

namespace {

class InstalledTest : public testing_support::MachineTest {};

using printhost_test::Quoted;
using printhost_test::Shell;

// Installs the build into a fresh prefix with cmake, then runs that copy from an unrelated folder
// with LD_LIBRARY_PATH unset and HOME pointed there. The program must then find its library under
// prefix/lib/printhost and its package from where it was installed, not from the build. The
// machine it makes is machine.root()/m.
TEST_F(InstalledTest, InstalledPrinthostFindsItsLibraryAndPackage) {
    fs::path prefix = machine.root() / "prefix", elsewhere = machine.root() / "elsewhere";
    fs::create_directories(elsewhere);
    // cmake's output goes to a log that is shown only when the install fails.
    ASSERT_EQ(Shell("cmake --install " + Quoted(RT_BINARY_DIR) + " --prefix " + Quoted(prefix) + " > " +
                    Quoted(machine.root() / "install.log") + " 2>&1"),
              0)
        << printhost_test::Slurp(machine.root() / "install.log");
    fs::path program = prefix / "bin" / "printhost";
    ASSERT_TRUE(fs::exists(program));
    EXPECT_TRUE(fs::exists(prefix / "lib" / "printhost" / "libplatform.so"));

    // From another folder, with no build on the library path.
    std::string run = "cd " + Quoted(elsewhere) + " && env -u LD_LIBRARY_PATH HOME=" + Quoted(elsewhere) + " " +
                      Quoted(program) + " --machine " + Quoted(machine.root() / "m");
    // Each command writes out.txt into elsewhere, the working folder, so each later command
    // overwrites the file the previous check read.
    EXPECT_EQ(Shell(run + " --version > out.txt 2>&1"), 0) << printhost_test::Slurp(elsewhere / "out.txt");
    // rfind at position 0 succeeds only if the output begins with "printhost 1.00".
    EXPECT_EQ(printhost_test::Slurp(elsewhere / "out.txt").rfind("printhost 1.00", 0), 0u);
    EXPECT_EQ(Shell(run + " init > out.txt 2>&1"), 0) << printhost_test::Slurp(elsewhere / "out.txt");
    // "install" without --from takes the package installed beside the program.
    EXPECT_EQ(Shell(run + " install > out.txt 2>&1"), 0) << printhost_test::Slurp(elsewhere / "out.txt");
    std::string out = printhost_test::Slurp(elsewhere / "out.txt");
    EXPECT_NE(out.find("copied RT310VE.DLL"), std::string::npos) << out;
    EXPECT_NE(out.find("copied RT310VE.DAT"), std::string::npos) << out;
    EXPECT_NE(out.find("Installed."), std::string::npos) << out;
    // The command library is looked for in the machine's own folder tree, where drive C is a
    // folder named C under the machine root.
    EXPECT_TRUE(fs::exists(machine.root() / "m" / "C" / "Windows" / "System32" / "spool" / "drivers" / "x64" / "3" /
                           "RT310VECMND.DLL"));
}

}  // namespace
