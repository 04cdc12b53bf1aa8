// The built resize helper library as the driver binds it: a file named after the model,
// an ordinal table whose entry 1 is the resize call, and that call with a bottom-up source.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_machine.h"
#include "win/module.h"
#include "win/types.h"

namespace {

using ResizeEntry = INT(WINAPI*)(const BYTE*, INT, INT, INT, INT, INT, INT, INT, BYTE*, INT, INT, INT, INT);

class VmrqLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = testing_support::BuildBinDir() / "helpers" / (std::string(MODEL_CODE_NAME) + "VMRQ.DLL");
        ASSERT_TRUE(std::filesystem::exists(path_)) << path_;
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_ != nullptr) dlclose(handle_);
    }

    // The entry the ordinal table gives for `ordinal`, as the module loader finds it.
    void* ByOrdinal(WORD ordinal) {
        auto* table = static_cast<const WinOrdinalEntry*>(dlsym(handle_, WIN_ORDINAL_TABLE_SYMBOL));
        if (table == nullptr) return nullptr;
        for (; table->ordinal != 0; ++table)
            if (table->ordinal == ordinal) return dlsym(handle_, table->name);
        return nullptr;
    }

    std::filesystem::path path_;
    void* handle_ = nullptr;
};

TEST_F(VmrqLibrary, OrdinalOneIsTheResizeCall) {
    EXPECT_NE(ByOrdinal(1), nullptr);
    EXPECT_EQ(ByOrdinal(2), nullptr);
}

// A 3 x 2 bottom-up B,G,R picture handed over as the driver does: the address of its last
// stored row (the top row) and the stride negated; the output is top-down.
TEST_F(VmrqLibrary, WalksABottomUpSourceTopToBottom) {
    auto resize = reinterpret_cast<ResizeEntry>(ByOrdinal(1));
    ASSERT_NE(resize, nullptr);
    const int stride = 12;  // 9 bytes of pixels, padded to 12
    std::vector<BYTE> source(2 * stride, 0);
    const BYTE bottom[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const BYTE top[9] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    std::memcpy(&source[0], bottom, 9);
    std::memcpy(&source[stride], top, 9);
    for (int mode : {0, 1, 2}) {
        std::vector<BYTE> out(2 * 9, 0xEE);
        ASSERT_NE(resize(&source[stride], 3, 2, 0, 0, 3, 2, -stride, out.data(), 3, 2, 9, mode), 0) << mode;
        EXPECT_EQ(0, std::memcmp(out.data(), top, 9)) << mode;
        EXPECT_EQ(0, std::memcmp(out.data() + 9, bottom, 9)) << mode;
    }
}

TEST_F(VmrqLibrary, RefusedCallAnswersZero) {
    auto resize = reinterpret_cast<ResizeEntry>(ByOrdinal(1));
    ASSERT_NE(resize, nullptr);
    BYTE pixel[3] = {1, 2, 3};
    BYTE out[3] = {0, 0, 0};
    EXPECT_EQ(resize(pixel, 1, 1, 0, 0, 2, 1, 3, out, 1, 1, 3, 1), 0);  // rectangle wider than the picture
    EXPECT_EQ(resize(pixel, 1, 1, 0, 0, 1, 1, 3, out, 1, 1, 3, 7), 0);  // unknown mode
    EXPECT_EQ(out[0], 0);
}

// Through the platform's loader, as the driver binds it: the file beside the driver,
// loaded by its Windows path, entry by ordinal 1.
class VmrqBinding : public testing_support::MachineTest {};

TEST_F(VmrqBinding, LoadsBesideTheDriverAndResolvesOrdinalOne) {
    const std::string name = std::string(MODEL_CODE_NAME) + "VMRQ.DLL";
    const std::string windowsPath = "C:\\Drivers\\" + name;
    const std::filesystem::path host = machine.Host(windowsPath);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::copy_file(testing_support::BuildBinDir() / "helpers" / name, host);

    const std::u16string wide(windowsPath.begin(), windowsPath.end());
    HMODULE module = LoadLibraryW(wide.c_str());
    ASSERT_NE(module, nullptr);
    auto resize = reinterpret_cast<ResizeEntry>(GetProcAddress(module, MAKEINTRESOURCEA(1)));
    ASSERT_NE(resize, nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(2)), nullptr);

    // A 1 x 1 picture enlarged to 2 x 2 in every mode: four copies of the pixel.
    const BYTE pixel[3] = {10, 20, 30};
    for (int mode : {0, 1, 2}) {
        BYTE out[12] = {};
        ASSERT_NE(resize(pixel, 1, 1, 0, 0, 1, 1, 3, out, 2, 2, 6, mode), 0);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], pixel[i % 3]) << mode;
    }
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
