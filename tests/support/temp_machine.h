// A fresh, empty machine folder for one test; removed again afterwards, with the shared
// memory of its named kernel objects.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

class TempMachine {
public:
    TempMachine();
    ~TempMachine();
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Host path of a Windows path inside this machine ("C:\Temp\a.txt").
    std::filesystem::path Host(const std::string& windowsPath) const;
    // Writes a file at a Windows path, creating its folders.
    void WriteFile(const std::string& windowsPath, const std::string& bytes) const;
    std::string ReadFile(const std::string& windowsPath) const;

private:
    std::filesystem::path root_;
};

// A test fixture owning a TempMachine.
class MachineTest : public ::testing::Test {
protected:
    TempMachine machine;
};

// Folder of the built programs and deliverables.
std::filesystem::path BuildBinDir();

}  // namespace testing_support
