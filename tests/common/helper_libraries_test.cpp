// Binding the outside helper libraries from beside the driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/helper_libraries.h"
#include "temp_machine.h"
#include "test_printer.h"

namespace {

using testing_support::PrinterHandle;

// Each test starts with the three TEMPLATE_MODULE_* variables unset and a test printer installed
// and opened, and printer_ holds that handle until the test ends.
class HelperLibrariesTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        // The variables are cleared before anything loads, so counts left by an earlier test in
        // the same process never reach a Counter reading here.
        unsetenv("TEMPLATE_MODULE_START");
        unsetenv("TEMPLATE_MODULE_STARTS");
        unsetenv("TEMPLATE_MODULE_FINISHES");
        ASSERT_TRUE(testing_support::InstallTestPrinter());
        printer_ = std::make_unique<PrinterHandle>(testing_support::OpenTestPrinter());
        // Asserting here stops the test before any binding call is made with a printer that did
        // not open.
        ASSERT_TRUE(*printer_);
    }
    void TearDown() override {
        // The variables are cleared again so that tests run later in the process do not inherit
        // counts or a start value from this one.
        unsetenv("TEMPLATE_MODULE_START");
        unsetenv("TEMPLATE_MODULE_STARTS");
        unsetenv("TEMPLATE_MODULE_FINISHES");
    }
    // Puts a built test module beside the driver under the given file name.
    void Place(const std::string& module, const std::string& fileName) {
        // Test modules are built as libcommon_test_<module>.so; a missing build fails here and
        // prints the path it looked for.
        std::filesystem::path built = testing_support::BuildBinDir() / ("libcommon_test_" + module + ".so");
        ASSERT_TRUE(std::filesystem::exists(built)) << built;
        // The driver-side file name is mapped to its place on the host, and the folder is created
        // first so that the first Place into a fresh machine succeeds.
        std::filesystem::path target = machine.Host(testing_support::DriverFilePath(fileName));
        std::filesystem::create_directories(target.parent_path());
        // Overwriting lets a later Place swap the module behind a name, which OrdinalBindings
        // relies on when it replaces RT310VEVMRQ.DLL.
        std::filesystem::copy_file(built, target, std::filesystem::copy_options::overwrite_existing);
    }
    static int Counter(const char* name) {
        const char* v = std::getenv(name);
        // An unset variable counts as 0, so a module that never ran reads the same as one that ran
        // zero times.
        return v ? std::atoi(v) : 0;
    }
    HANDLE printer() const { return printer_->get(); }
    std::unique_ptr<PrinterHandle> printer_;
};

TEST_F(HelperLibrariesTest, OrdinalBindings) {
    ImageAdjustLibrary adjust;
    // Filling the struct with 0x77 shows that a failed load writes module and params[35] back to
    // zero instead of leaving the old bytes.
    std::memset(&adjust, 0x77, sizeof adjust);
    EXPECT_FALSE(LoadImageAdjustLibrary(printer(), &adjust));
    EXPECT_EQ(adjust.module, nullptr);
    EXPECT_EQ(adjust.params[35], 0);

    Place("adjust_module", "RT310VEKLX.DLL");
    ASSERT_TRUE(LoadImageAdjustLibrary(printer(), &adjust));
    BYTE row[6] = {0, 10, 20, 255, 254, 253};
    // The expected bytes match 255 minus the input at both ends that are checked: 0 becomes 255
    // and 253 becomes 2.
    adjust.entry(row, 2, 1, 0, 0, 2, 1, adjust.params, 1);
    EXPECT_EQ(row[0], 255);
    EXPECT_EQ(row[5], 2);
    // Free clears both module and entry, so the struct can be loaded again afterwards.
    EXPECT_TRUE(FreeImageAdjustLibrary(&adjust));
    EXPECT_EQ(adjust.module, nullptr);
    EXPECT_EQ(adjust.entry, nullptr);

    // A module without ordinal 1 binds nothing.
    Place("no_entry_module", "RT310VEVMRQ.DLL");
    ResizeLibrary resize;
    EXPECT_FALSE(LoadResizeLibrary(printer(), &resize));
    EXPECT_EQ(resize.module, nullptr);
    EXPECT_EQ(resize.entry, nullptr);
    // Placing a module that does have ordinal 1 under the same name turns the same load call into
    // a success.
    Place("adjust_module", "RT310VEVMRQ.DLL");
    EXPECT_TRUE(LoadResizeLibrary(printer(), &resize));
    EXPECT_TRUE(FreeResizeLibrary(&resize));

    // Without a printer no stem can be formed.
    EXPECT_FALSE(LoadResizeLibrary(nullptr, &resize));
    // Freeing a binding whose load failed still reports success.
    EXPECT_TRUE(FreeResizeLibrary(&resize));
}

TEST_F(HelperLibrariesTest, TemplateBinding) {
    // Each case sets the start value in the environment, places a module, and gives the start and
    // finish counts expected after the load alone.
    const struct {
        const char* what;
        const char* module;
        const char* start;
        bool bound;
        int starts, finishes;
    } cases[] = {
        {"complete and ready", "template_module", "1", true, 1, 0},
        {"not ready", "template_module", "0", false, 1, 1},
        {"an entry missing", "template_incomplete", "1", false, 0, 1},
        {"no entries at all", "no_entry_module", "1", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counters are cleared for every case, because the process environment carries them
        // over from the previous case.
        unsetenv("TEMPLATE_MODULE_STARTS");
        unsetenv("TEMPLATE_MODULE_FINISHES");
        setenv("TEMPLATE_MODULE_START", c.start, 1);
        // Every case overwrites the same file name, so each load sees only that case's module.
        Place(c.module, "RT310VEZIZA.DLL");
        TemplateLibrary binding;
        EXPECT_EQ(LoadTemplateLibrary(printer(), &binding), c.bound ? TRUE : FALSE);
        EXPECT_EQ(Counter("TEMPLATE_MODULE_STARTS"), c.starts);
        EXPECT_EQ(Counter("TEMPLATE_MODULE_FINISHES"), c.finishes);
        EXPECT_EQ(binding.module != nullptr, c.bound);
        EXPECT_TRUE(FreeTemplateLibrary(&binding));
        // Freeing adds exactly one finish when the load bound the module, and none when it did
        // not, since a failed load has already cleaned up.
        EXPECT_EQ(Counter("TEMPLATE_MODULE_FINISHES"), c.finishes + (c.bound ? 1 : 0));
        EXPECT_EQ(binding.module, nullptr);
    }
}

TEST_F(HelperLibrariesTest, ResourceLibraryFromTheStem) {
    // Nothing has been placed yet, so there is no resource library to load.
    EXPECT_EQ(LoadResourceLibrary(printer()), nullptr);
    // A module with no entry points is enough here, because the resource library is loaded without
    // binding any function.
    Place("no_entry_module", "RT310VERES.DLL");
    HMODULE module = LoadResourceLibrary(printer());
    ASSERT_NE(module, nullptr);
    // The caller owns the returned module and must free it.
    FreeLibrary(module);
    EXPECT_EQ(LoadResourceLibrary(nullptr), nullptr);
    // A name that was never placed beside the driver loads nothing.
    EXPECT_EQ(LoadStemLibrary(printer(), u"NONE.DLL"), nullptr);
}

}  // namespace
