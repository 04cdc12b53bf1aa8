// printhost options and the split-screen settings: a settings file loaded while a split-screen
// sheet waits stores the file's split settings as the user's own, shown once the sheet is
// printed; a split-screen setting the pages lock says why and what frees it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printhost_fixture.h"

namespace {

using printhost_test::Has;

using OptionsSplitTest = printhost_test::SplitScreenPrinterTest;

// The pages show the waiting sheet's split settings, locked, while it waits; a load then makes
// the file's split settings the user's own, which the pages show once the sheet is printed.
TEST_F(OptionsSplitTest, ALoadWhileASheetWaitsStoresTheFilesSplitSettings) {
    StartPeer();
    const std::string four = (files / "four.KTF").string();
    auto save = Ph({"options", "-o", "Pictures=4 pictures", "-o", "Order=Columns first", "-o",
                    "Interpolation=Bicubic", "--save", four});
    ASSERT_EQ(save.code, 0) << save.err;
    ASSERT_EQ(Ph({"options", "-o", "Pictures=Off", "-o", "Interpolation=Bilinear"}).code, 0);
    const std::string picture = Picture("p.png", 400, 300).string();
    auto placed = Ph({"print", "--split", "2", picture});
    ASSERT_TRUE(Has(placed.out, "placed")) << placed.out << placed.err;

    auto load = Ph({"options", "--load", four});
    EXPECT_EQ(load.code, 0) << load.err;
    EXPECT_TRUE(Has(load.out, "Stored the loaded settings")) << load.out;
    EXPECT_TRUE(Has(load.out, "the loaded split-screen settings are stored and show once the waiting "
                              "split-screen sheet is printed"))
        << load.out;
    EXPECT_EQ(Listed("Pictures"), "2 pictures");  // the waiting sheet's, while it waits

    auto now = Ph({"print", "--split", "2", "--print-now", picture});
    ASSERT_TRUE(Has(now.out, "printed 1 sheet")) << now.out << now.err;
    EXPECT_EQ(Listed("Pictures"), "4 pictures");
    EXPECT_EQ(Listed("Order"), "Columns first");
    EXPECT_EQ(Listed("Interpolation"), "Bicubic");
}

// A split-screen setting the pages lock says why and what frees it, and what it names frees it.
TEST_F(OptionsSplitTest, ALockedSplitSettingSaysWhyAndWhatFreesIt) {
    const struct {
        const char* name;
        std::vector<std::string> locked;
        std::string why;
        std::vector<std::string> freed;
    } cases[] = {
        {"Print now with one picture a sheet",
         {"-o", "Pictures=Off", "-o", "Print now=on"},
         "is locked and cannot be changed; Print now applies only to split-screen printing: it is free while "
         "Pictures is \"2 pictures\" or \"4 pictures\" (give -o \"Pictures=2 pictures\" before it)\n",
         {"-o", "Pictures=2 pictures", "-o", "Print now=on"}},
        {"Order with two pictures a sheet",
         {"-o", "Pictures=2 pictures", "-o", "Order=Columns first"},
         "is locked and cannot be changed; the order is that of 4 pictures a sheet: it is free while Pictures is "
         "\"4 pictures\" (give -o \"Pictures=4 pictures\" before it)\n",
         {"-o", "Pictures=4 pictures", "-o", "Order=Columns first"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> locked = {"options"}, freed = {"options"};
        locked.insert(locked.end(), c.locked.begin(), c.locked.end());
        freed.insert(freed.end(), c.freed.begin(), c.freed.end());
        auto refused = Ph(locked);
        EXPECT_EQ(refused.code, 1);
        EXPECT_TRUE(Has(refused.err, c.why)) << refused.err;
        EXPECT_EQ(Listed("Pictures"), "Off");  // nothing stored
        auto taken = Ph(freed);
        EXPECT_EQ(taken.code, 0) << taken.err;
        ASSERT_EQ(Ph({"options", "-o", "Pictures=Off"}).code, 0);
    }
}

// A save while a sheet waits writes the pages' split settings, the waiting sheet's, and says so.
TEST_F(OptionsSplitTest, ASaveWhileASheetWaitsSaysItHoldsTheSheetsSplitSettings) {
    StartPeer();
    ASSERT_EQ(Ph({"options", "-o", "Pictures=4 pictures"}).code, 0);
    auto placed = Ph({"print", "--split", "2", Picture("p.png", 400, 300).string()});
    ASSERT_TRUE(Has(placed.out, "placed")) << placed.out << placed.err;
    const std::string file = (files / "saved.KTF").string();
    auto save = Ph({"options", "--save", file});
    ASSERT_EQ(save.code, 0) << save.out << save.err;
    EXPECT_TRUE(Has(save.out, "A split-screen sheet waits, and the pages show its pictures, order, interpolation and "
                              "margins until it prints: the file holds those, not your own split-screen settings"))
        << save.out;
    // The sheet's 2 pictures (the split-screen choice 1), not the user's 4 (choice 2).
    EXPECT_TRUE(Has(printhost_test::Slurp(file), "main_splitscreen=1")) << printhost_test::Slurp(file);
}

}  // namespace
