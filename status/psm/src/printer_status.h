// The object behind a status manager handle: one printer opened for the status monitor (or
// for information only), with its status block client, its message settings, the driver's
// polling interval and small-window layout, and the texts it hands out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/status_link.h"
#include "status_interface.h"
#include "windows.h"

namespace psm {

// The five rectangles of the small message window, as the driver's escapes answer them.
struct SmallWindowLayout {
    struct Rect {
        LONG x, y, width, height;
    };
    Rect window, text, singleButton, firstOfTwo, secondOfTwo;
};
static_assert(sizeof(SmallWindowLayout) == 80);

// Who the status manager is: its module (for the resource library beside it) and its name.
struct ModuleIdentity {
    std::u16string path;  // the module's full Windows path
    std::u16string name;  // its file name without extension
};
ModuleIdentity IdentityOfModule(HMODULE module);

class CPrinterStatus {
public:
    // Opens a printer's status manager (or its information-only handle); NULL on any failure,
    // with everything taken released again.
    static std::unique_ptr<CPrinterStatus> Open(LPCWSTR printerName, BOOL informationOnly,
                                                const ModuleIdentity& self);
    ~CPrinterStatus();
    CPrinterStatus(const CPrinterStatus&) = delete;
    CPrinterStatus& operator=(const CPrinterStatus&) = delete;

    HANDLE PrinterHandle() const { return printer_; }
    DWORD PollingInterval() const { return pollingInterval_; }
    DWORD GetPrinterStatus();
    BOOL IsExistJob();
    BOOL CancelJob();
    const BYTE* GetDeviceId();
    BOOL SetShowMessage(BOOL show);
    BOOL IsShowSmallWindow() const;
    LPCWSTR GetErrorMessage(DWORD code);
    void SetMessagePosition(HWND dialog, UINT textId, UINT button1Id, UINT button2Id);
    BOOL CanRetryPrinting(DWORD code) const;
    BOOL CanDisplayErrorMsg(DWORD code) const;

    const MessageSettings& Settings() const { return settings_; }
    const SmallWindowLayout& Layout() const { return layout_; }
    HMODULE ResourceLibrary() const { return resourceLibrary_; }

private:
    CPrinterStatus() = default;
    bool OpenSteps(LPCWSTR printerName, const ModuleIdentity& self);
    void AskTheDriver(LPCWSTR printerName, LPCWSTR portName);
    void LoadResourceLibrary(const ModuleIdentity& self);
    // GetPrinterW level 2 into a buffer: FALSE unless the size query failed with
    // ERROR_INSUFFICIENT_BUFFER and the read then succeeded.
    bool ReadPrinterInfo2(std::vector<BYTE>& buffer) const;
    // Whether jobs wait for the printer outside the device: in the queue, or at the port.
    bool JobsWaiting() const;

    HANDLE printer_ = nullptr;
    DWORD pollingInterval_ = 1000;
    MessageSettings settings_{};
    SmallWindowLayout layout_{};
    DWORD lastStatus_ = 0;
    std::u16string printerName_, portName_, moduleName_, modulePath_;
    std::vector<BYTE> deviceId_;
    std::u16string messageText_;
    CStatusInterface block_;
    HMODULE resourceLibrary_ = nullptr;
    HINSTANCE previousResourceHandle_ = nullptr;
    HANDLE instanceMutex_ = nullptr;
    BOOL informationOnly_ = FALSE;
};

}  // namespace psm
