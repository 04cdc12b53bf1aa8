// The resource look-up's choice among the languages a resource is there in: the language
// asked for (the thread's UI language unless a call names one), another of its primary
// language, a neutral one, English, and else the first there is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/text.h"
#include "windows.h"

namespace {

constexpr LANGID kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID kEnglishUk = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK);
constexpr LANGID kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
constexpr LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);

// Puts the thread's UI language back when a test ends.
class LanguageTest : public testing::Test {
protected:
    void TearDown() override { SetThreadUILanguage(0); }
};

std::string String(UINT id) {
    WCHAR text[64] = {};
    LoadStringW(nullptr, id, text, 64);
    return platform::ToUtf8(platform::WideView(text));
}

TEST_F(LanguageTest, StringsFollowTheThreadsLanguageThenNeutralThenEnglish) {
    // The blocks: 16 in Japanese, English (US) and neutral; 32 in Japanese and English (US);
    // 48 in Japanese only; 64 in Japanese and English (UK).
    struct Case {
        const char* name;
        LANGID thread;
        UINT id;
        const char* text;
    } cases[] = {
        {"its own language", kJapanese, 16, "Japanese 16"},
        {"English (US) itself", kEnglishUs, 16, "English 16"},
        {"English (UK): another English before neutral", kEnglishUk, 16, "English 16"},
        {"English (US): English (UK) is of its primary language", kEnglishUs, 64, "British 64"},
        {"German: neutral before English", kGerman, 16, "neutral 16"},
        {"German: English when there is no neutral", kGerman, 32, "English 32"},
        {"German: English of another country before Japanese", kGerman, 64, "British 64"},
        {"German: the only one there is", kGerman, 48, "Japanese 48"},
        {"Japanese over English", kJapanese, 32, "Japanese 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetThreadUILanguage(c.thread), c.thread);
        EXPECT_EQ(GetThreadUILanguage(), c.thread);
        EXPECT_EQ(String(c.id), c.text);
    }
}

// The first string of an RT_STRING block the look-up chose.
std::string FirstOfBlock(HRSRC block) {
    if (!block) return "(none)";
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, block)));
    WORD length = 0;
    std::memcpy(&length, data, 2);
    std::u16string text(length, u'\0');
    std::memcpy(text.data(), data + 2, 2u * length);
    return platform::ToUtf8(text);
}

TEST_F(LanguageTest, ALanguageNamedInTheCallComesBeforeTheThreads) {
    SetThreadUILanguage(kEnglishUs);
    struct Case {
        const char* name;
        WORD language;
        const char* first;
    } cases[] = {
        {"Japanese named", kJapanese, "Japanese 16"},
        {"neutral: the thread's language", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), "English 16"},
        {"German named: neutral", kGerman, "neutral 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0xDEADBEEF);
        HRSRC block = FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(2), c.language);
        EXPECT_EQ(FirstOfBlock(block), c.first);
        EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
    }
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(9), kJapanese), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(LanguageTest, EachThreadHasItsOwnLanguageEnglishAtFirst) {
    EXPECT_EQ(GetThreadUILanguage(), kEnglishUs);
    EXPECT_EQ(SetThreadUILanguage(kJapanese), kJapanese);
    LANGID other = 0;
    std::string otherText;
    std::thread([&] {
        other = GetThreadUILanguage();
        otherText = String(16);
    }).join();
    EXPECT_EQ(other, kEnglishUs);
    EXPECT_EQ(otherText, "English 16");
    EXPECT_EQ(String(16), "Japanese 16");
    // 0 goes back to the default.
    EXPECT_EQ(SetThreadUILanguage(0), kEnglishUs);
    EXPECT_EQ(String(16), "English 16");
}

}  // namespace
