// printhost caps: the printer's capabilities as DeviceCapabilitiesW answers them, shown
// item by item, and the errors of a missing printer or configuration library.
#include <CLI/CLI.hpp>

#include <sstream>

#include "printhost.h"
#include "spoolui_fixture.h"

namespace {

using spoolui_test::Library;
using spoolui_test::SpoolUiTest;

// The code stays -1 unless RunProgram sets it.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// Runs "--machine <root> caps <args>" through printhost::RunProgram with the built printhost
// binary, registering only the caps command. The program's output and error streams are captured
// into strings.
Outcome RunCaps(const std::filesystem::path& machine, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    std::vector<std::string> line{"--machine", machine.string(), "caps"};
    line.insert(line.end(), args.begin(), args.end());
    Outcome o;
    o.code = printhost::RunProgram(line, testing_support::BuildBinDir() / "printhost", out, err,
                                   [](CLI::App& app, printhost::Program& program) {
                                       printhost::RegisterCapsCommand(app, program);
                                   });
    o.out = out.str();
    o.err = err.str();
    return o;
}

// This is the exact text caps prints for the fixture's single printer; both successful cases
// compare against it.
const char kShown[] =
    "Spool UI Printer\n"
    "  papers:\n"
    "    A4: 210.0 x 297.0 mm (id 9)\n"
    "    Letter: 215.9 x 279.4 mm (id 1)\n"
    "    6x8 Photo: 152.4 x 203.2 mm (id 300)\n"
    "  resolutions: 300 x 300 dpi, 600 x 600 dpi\n"
    "  bins: Roll (id 1)\n"
    "  copies: up to 99\n"
    "  landscape: portrait turned 90 degrees\n"
    "  duplex: no\n"
    "  collate: no\n"
    "  colour: yes\n"
    "  device mode: 220 + 8 bytes\n";

class CapsCommandTest : public SpoolUiTest {};

struct CapsCase {
    const char* name;
    std::vector<std::string> args;
    bool secondPrinter;
    int code;
    std::string out, err;
};

TEST_F(CapsCommandTest, ShowsWhatThePrinterAnswers) {
    const CapsCase cases[] = {
        {"named printer", {"--printer", "Spool UI Printer"}, false, printhost::kOk, kShown, ""},
        {"the only printer", {}, false, printhost::kOk, kShown, ""},
        {"unknown printer", {"--printer", "Nobody"}, false, printhost::kFailed, "",
         "printhost caps: no printer named \"Nobody\"\n"},
        {"several printers, none named", {}, true, printhost::kUsage, "",
         "printhost caps: the machine has several printers; name one with --printer\n"
         "(see \"printhost caps --help\")\n"},
    };
    // All cases share one machine and run in order. The case that adds a second printer must stay
    // last, because the added printer remains and would change the earlier single-printer
    // outcomes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.secondPrinter) AddPrinter(u"Second Printer");
        Outcome o = RunCaps(machine.root(), c.args);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
    }
}

class CapsWithoutLibraryTest : public SpoolUiTest {
protected:
    // The fixture is built with its configuration library missing, so caps should fail with the
    // error 126 text below.
    CapsWithoutLibraryTest() : SpoolUiTest(Library::Missing) {}
};

TEST_F(CapsWithoutLibraryTest, SaysTheConfigurationLibraryIsMissing) {
    Outcome o = RunCaps(machine.root(), {});
    EXPECT_EQ(o.code, printhost::kFailed);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "printhost caps: the driver of \"Spool UI Printer\" does not answer its capabilities (error 126: its "
              "configuration library is missing)\n");
}

}  // namespace
