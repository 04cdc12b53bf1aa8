// printhost options when the printer's interface library cannot be loaded: the sheet's failure
// names the library and the loader's error, not the printer's description.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "printhost_fixture.h"

namespace {

using printhost_test::Has;
using printhost_test::InstalledPackageTest;

TEST_F(InstalledPackageTest, OptionsNamesAnInterfaceLibraryThatCannotBeLoaded) {
    const std::string library = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEUI.DLL";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"empty", ""}, {"text", "not a library"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(machine.Host(library), std::ios::binary | std::ios::trunc) << c.bytes;
        auto r = Ph({"options"});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Has(r.err, "the library \"" + library + "\" cannot be loaded (error 193: ")) << r.err;
        EXPECT_FALSE(Has(r.err, "description")) << r.err;
    }
}

}  // namespace
