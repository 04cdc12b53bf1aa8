// The library flavour: one application object per library, bound to its module when the
// library attaches, separate from the program's.
#include <gtest/gtest.h>

#include "framework_fixture.h"

namespace framework_test {
namespace {

using FrameworkLibrary = FrameworkTest;

TEST_F(FrameworkLibrary, LibraryApplicationIsBoundToItsModuleAndNamedByItsTitle) {
    auto appOf = reinterpret_cast<CWinApp* (*)()>(GetProcAddress(library, "TestLibraryApp"));
    auto initialised = reinterpret_cast<BOOL (*)()>(GetProcAddress(library, "TestLibraryInitialised"));
    ASSERT_TRUE(appOf && initialised);
    CWinApp* libraryApp = appOf();
    EXPECT_TRUE(initialised());
    EXPECT_EQ(libraryApp->m_hInstance, library);
    EXPECT_TRUE(libraryApp->m_isLibrary);
    ASSERT_NE(libraryApp->m_pszAppName, nullptr);
    EXPECT_EQ(std::u16string(libraryApp->m_pszAppName), u"Framework Test Library");
    // The program's application stays the program's.
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetInstanceHandle(), program);
    CString s;
    EXPECT_TRUE(s.LoadString(libraryApp->m_hInstance, 128));
    EXPECT_EQ(s, u"Library string 128");
}

TEST_F(FrameworkLibrary, UnloadRunsExitInstanceOnce) {
    auto count = reinterpret_cast<void (*)(int*)>(GetProcAddress(library, "TestLibraryCountExits"));
    ASSERT_NE(count, nullptr);
    static int exits = 0;
    exits = 0;
    count(&exits);
    HMODULE again = LoadLibraryW(u"C:\\Mods\\FwLib.dll");  // a second reference: no detach yet
    EXPECT_EQ(again, library);
    FreeLibrary(again);
    EXPECT_EQ(exits, 0);
    FreeLibrary(library);
    library = nullptr;
    EXPECT_EQ(exits, 1);
}

TEST_F(FrameworkLibrary, ResourceHandleMovesStringLoadsToTheLibrary) {
    CString s;
    EXPECT_TRUE(s.LoadString(128));
    EXPECT_EQ(s, u"Program string 128");
    AfxSetResourceHandle(library);
    EXPECT_EQ(AfxGetResourceHandle(), library);
    EXPECT_TRUE(s.LoadString(128));
    EXPECT_EQ(s, u"Library string 128");
    EXPECT_FALSE(s.LoadString(7000));  // the program's string is not looked for in the library
    AfxSetResourceHandle(nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), program);
}

}  // namespace
}  // namespace framework_test
