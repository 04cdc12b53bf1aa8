// The description that the sheets of one process share: loaded once, counted per user,
// kept loaded at count 0 until the library detaches; a description loaded while the cache
// is in use by no one else is freed on release.
#include "model_data.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

class ModelDataTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        Printer();
        ui::DetachLibrary();  // what earlier tests of this process left cached
        leaks = LeakBaseline{};
        ui::AttachLibrary(nullptr);
    }
    void TearDown() override {
        ui::DetachLibrary();
        leaks.Expect();
        UiLibraryTest::TearDown();
    }
    LeakBaseline leaks;
};

TEST_F(ModelDataTest, OneDescriptionIsSharedAndCounted) {
    EXPECT_EQ(ui::CachedModelData(), nullptr);
    PrinterDescription* first = ui::AcquireModelData(Printer());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ui::CachedModelData(), first);
    EXPECT_EQ(ui::ModelDataUseCount(), 1u);
    PrinterDescription* second = ui::AcquireModelData(Printer());
    EXPECT_EQ(second, first);
    EXPECT_EQ(ui::ModelDataUseCount(), 2u);
    ui::ReleaseModelData(second);
    ui::ReleaseModelData(first);
    EXPECT_EQ(ui::ModelDataUseCount(), 0u);
    EXPECT_EQ(ui::CachedModelData(), first) << "kept loaded at count 0";
    EXPECT_EQ(ui::AcquireModelData(Printer()), first);
    EXPECT_EQ(ui::ModelDataUseCount(), 1u);
    ui::ReleaseModelData(first);
    ui::FreeModelDataCache();
    EXPECT_EQ(ui::CachedModelData(), nullptr);
    EXPECT_EQ(ui::ModelDataUseCount(), 0u);
}

TEST_F(ModelDataTest, UnloadableDescriptionIsNotCached) {
    machine.WriteFile(std::string(kDriverFolder) + "RT310VE.DAT", "broken");
    EXPECT_EQ(ui::AcquireModelData(Printer()), nullptr);
    EXPECT_EQ(ui::CachedModelData(), nullptr);
    EXPECT_EQ(ui::ModelDataUseCount(), 0u);
    ui::ReleaseModelData(nullptr);
}

TEST_F(ModelDataTest, LockMayBeEnteredAgainByItsThread) {
    ui::EnterModelDataLock();
    PrinterDescription* d = ui::AcquireModelData(Printer());
    EXPECT_NE(d, nullptr);
    ui::ReleaseModelData(d);
    ui::LeaveModelDataLock();
}

TEST_F(ModelDataTest, AttachingTwiceKeepsTheCache) {
    PrinterDescription* d = ui::AcquireModelData(Printer());
    ASSERT_NE(d, nullptr);
    ui::AttachLibrary(nullptr);
    EXPECT_EQ(ui::CachedModelData(), d) << "a second attach loses nothing";
    ui::ReleaseModelData(d);
}

}  // namespace
}  // namespace ui_test
