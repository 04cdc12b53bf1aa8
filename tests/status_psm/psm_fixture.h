// The status manager as the status monitor meets it: the package installed on the test's
// machine, RT310VEpsm.dll loaded from the driver folder with its 15 exports, the printer's
// status block served in this process on the virtual clock, and the printer data set as the
// printer's peer keeps it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "block_server.h"
#include "common/printer_access.h"
#include "installer/installer.h"
#include "platform/text.h"
#include "psm/psm_exports.h"
#include "temp_machine.h"
#include "windows.h"

namespace psm_test {

// The installed printer's name, used for the fixture's own open and for every manager and
// information open.
constexpr const char16_t* kPrinter = u"RT-310 Series";

// Holds one pointer per export, each null until Bind. The tests call the status manager only
// through these.
struct PsmExports {
    PSM_OpenPrinterStatusManagerFn OpenPrinterStatusManager = nullptr;
    PSM_OpenPrinterStatusInformationFn OpenPrinterStatusInformation = nullptr;
    PSM_ClosePrinterStatusManagerFn ClosePrinterStatusManager = nullptr;
    PSM_GetPrinterHandleFn GetPrinterHandle = nullptr;
    PSM_GetPrinterStatusFn GetPrinterStatus = nullptr;
    PSM_GetPollingIntervalFn GetPollingInterval = nullptr;
    PSM_IsExistJobFn IsExistJob = nullptr;
    PSM_CancelJobFn CancelJob = nullptr;
    PSM_GetDeviceIdFn GetDeviceId = nullptr;
    PSM_SetShowMessageFn SetShowMessage = nullptr;
    PSM_IsShowSmallWindowFn IsShowSmallWindow = nullptr;
    PSM_GetErrorMessageFn GetErrorMessage = nullptr;
    PSM_SetMessagePositionFn SetMessagePosition = nullptr;
    PSM_CanRetryPrintingFn CanRetryPrinting = nullptr;
    PSM_CanDisplayErrorMsgFn CanDisplayErrorMsg = nullptr;

    // Binds all 15 by name; false when any is missing.
    bool Bind(HMODULE module) {
        // Bind counts the null results rather than stopping at the first, so every pointer is
        // assigned, found or null.
        int missing = 0;
        auto bind = [&](auto& fn, const char* name) {
            // remove_reference_t yields the pointer type of the member that fn refers to, so one
            // lambda serves every signature.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(module, name));
            missing += fn == nullptr;
        };
        bind(OpenPrinterStatusManager, "PSM_OpenPrinterStatusManager");
        bind(OpenPrinterStatusInformation, "PSM_OpenPrinterStatusInformation");
        bind(ClosePrinterStatusManager, "PSM_ClosePrinterStatusManager");
        bind(GetPrinterHandle, "PSM_GetPrinterHandle");
        bind(GetPrinterStatus, "PSM_GetPrinterStatus");
        bind(GetPollingInterval, "PSM_GetPollingInterval");
        bind(IsExistJob, "PSM_IsExistJob");
        bind(CancelJob, "PSM_CancelJob");
        bind(GetDeviceId, "PSM_GetDeviceId");
        bind(SetShowMessage, "PSM_SetShowMessage");
        bind(IsShowSmallWindow, "PSM_IsShowSmallWindow");
        bind(GetErrorMessage, "PSM_GetErrorMessage");
        bind(SetMessagePosition, "PSM_SetMessagePosition");
        bind(CanRetryPrinting, "PSM_CanRetryPrinting");
        bind(CanDisplayErrorMsg, "PSM_CanDisplayErrorMsg");
        return missing == 0;
    }
};

// The installed machine, without the status manager loaded (the peer process tests).
class InstalledMachineTest : public testing_support::MachineTest {
protected:
    // Installs the package from the build output under model RT310VE and opens the printer with
    // full access. The driver folder is then derived from the path reported for RT310VE.DLL.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(installer::InitMachine(error)) << error;
        std::ostringstream log;
        ASSERT_TRUE(installer::Install({testing_support::BuildBinDir(), "RT310VE"}, log, error)) << error;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};  // the printer's data is written too
        ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, &all));
        WCHAR graphics[MAX_PATH] = {};
        ASSERT_TRUE(PathInDriverDirectory(printer, kPrinter, graphics, MAX_PATH, u"RT310VE.DLL"));
        driverFolder = graphics;
        // Cuts the backslash and file name off the reported path, leaving the folder that
        // InDriverFolder builds on.
        driverFolder.resize(driverFolder.size() - std::u16string(u"\\RT310VE.DLL").size());
    }
    void TearDown() override {
        if (printer) ClosePrinter(printer);
    }

    // An ASSERT inside a helper returns only from the helper, so the calling test keeps running
    // after a failed write.
    void SetDword(const char16_t* name, DWORD value) {
        ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    // Writes exactly bytes.size() bytes as REG_BINARY and adds no terminating zero. The device-id
    // test relies on this.
    void SetBytes(const char16_t* name, const std::string& bytes) {
        ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_BINARY,
                                  reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                  static_cast<DWORD>(bytes.size())),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    std::u16string InDriverFolder(const std::u16string& name) const { return driverFolder + u"\\" + name; }

    HANDLE printer = nullptr;
    std::u16string driverFolder;
};

class PsmTest : public InstalledMachineTest {
protected:
    // When the base setup has failed, the peer and library steps are skipped. The peer starts
    // before the library loads, so a block exists for the first open.
    void SetUp() override {
        InstalledMachineTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(peer.Start());
        Load(u"RT310VEpsm.dll");
    }
    // Frees the status manager and then the resource library, stops the peer, and closes the
    // printer. Handles declared in a test body have already closed by this point, while the
    // library was still loaded.
    void TearDown() override {
        if (library) FreeLibrary(library);
        if (resources) FreeLibrary(resources);
        peer.Stop();
        InstalledMachineTest::TearDown();
    }
    void Load(const std::u16string& name) {
        library = LoadLibraryW(InDriverFolder(name).c_str());
        ASSERT_NE(library, nullptr) << platform::ToUtf8(name);
        ASSERT_TRUE(psm.Bind(library));
        resources = LoadLibraryW(InDriverFolder(u"RT310VERES.DLL").c_str());
        ASSERT_NE(resources, nullptr);
    }
    // A string of the resource library, as the status manager should hand it out.
    std::u16string ResourceString(UINT id) const {
        // LoadStringW with a length of 0 stores a read-only pointer to the resource text in text
        // and returns its length. The text has no terminating zero, so the length is what builds
        // the string.
        LPCWSTR text = nullptr;
        int n = LoadStringW(resources, id, reinterpret_cast<LPWSTR>(&text), 0);
        return n > 0 ? std::u16string(text, n) : std::u16string();
    }
    // Settings as the interface library writes them before the monitor opens its manager.
    void WriteSettings(LONG mode, LONG x = 0, LONG y = 0, LONG selectedOnly = 0, LONG mask = 0) {
        // The fields are written in the order mode, x, y, selectedOnly, mask.
        peer.WriteSettings(MessageSettings{mode, x, y, selectedOnly, mask});
    }

    // clock is declared before peer because peer keeps a reference to it. Members are destroyed in
    // reverse order, so peer's Stop can still cancel its actor on a live clock.
    platform::VirtualClockScope clock;
    BlockServer peer{clock};
    HMODULE library = nullptr;
    HMODULE resources = nullptr;
    PsmExports psm;
};

// Closes a handle at the end of a scope.
class Handle {
public:
    // Keeps a reference to the exports table, so the fixture's psm must outlive the Handle.
    // Manager and information handles alike are closed through ClosePrinterStatusManager.
    Handle(const PsmExports& psm, PrinterStatusHandle h) : psm_(psm), h_(h) {}
    ~Handle() { Close(); }
    // Nulling h_ after closing means an explicit Close, as in the one-manager test, is not
    // repeated by the destructor.
    void Close() {
        if (h_) psm_.ClosePrinterStatusManager(h_);
        h_ = nullptr;
    }
    PrinterStatusHandle get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    const PsmExports& psm_;
    PrinterStatusHandle h_;
};

}  // namespace psm_test
