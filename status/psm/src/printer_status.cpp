// Opening and closing a printer's status manager, its status, jobs, device id and cancel.
#include "printer_status.h"

#include "afx/afxwin.h"
#include "common/printer_access.h"
#include "instance_guard.h"
#include "platform/port_jobs.h"
#include "status_codes.h"

namespace psm {
namespace {

constexpr INT kEscPollingInterval = 32002;
constexpr INT kEscFirstLayoutRect = 32010;  // window, text, single button, first and second of two

}  // namespace

ModuleIdentity IdentityOfModule(HMODULE module) {
    ModuleIdentity self;
    WCHAR path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return self;
    self.path.assign(path, n);
    size_t slash = self.path.find_last_of(u"\\/");
    self.name = slash == std::u16string::npos ? self.path : self.path.substr(slash + 1);
    size_t dot = self.name.find_last_of(u'.');
    if (dot != std::u16string::npos) self.name.resize(dot);
    return self;
}

std::unique_ptr<CPrinterStatus> CPrinterStatus::Open(LPCWSTR printerName, BOOL informationOnly,
                                                     const ModuleIdentity& self) {
    if (!printerName || !printerName[0]) return nullptr;
    std::unique_ptr<CPrinterStatus> status(new CPrinterStatus);
    status->informationOnly_ = informationOnly;
    status->printerName_ = printerName;
    status->moduleName_ = self.name;
    status->modulePath_ = self.path;
    if (!status->OpenSteps(printerName, self)) return nullptr;  // the destructor releases what was taken
    return status;
}

bool CPrinterStatus::OpenSteps(LPCWSTR printerName, const ModuleIdentity& self) {
    if (!informationOnly_) {
        instanceMutex_ = CreateInstanceGuard(printerName_);
        if (!instanceMutex_) return false;  // another manager serves the printer
    }
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer_, nullptr)) {
        printer_ = nullptr;
        return false;
    }
    std::vector<BYTE> info;
    if (ReadPrinterInfo2(info)) {
        const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        if (p2->pPortName) portName_ = p2->pPortName;
        AskTheDriver(p2->pPrinterName ? p2->pPrinterName : printerName, p2->pPortName);
    }
    LoadResourceLibrary(self);
    if (!block_.Open(ModelCodeOfModuleName(moduleName_) + portName_, printerName, informationOnly_)) return false;
    block_.ReadSettings(settings_);
    DWORD usb = 0;
    return ReadPrinterData(printer_, PD_IS_USB_PORT, &usb, sizeof usb) && usb != 0;
}

void CPrinterStatus::AskTheDriver(LPCWSTR printerName, LPCWSTR portName) {
    HDC ic = CreateICW(u"WINSPOOL", printerName, portName, nullptr);
    if (!ic) return;
    WORD interval = static_cast<WORD>(kDefaultPollingInterval);
    int answer = ExtEscape(ic, kEscPollingInterval, 0, nullptr, sizeof interval, reinterpret_cast<LPSTR>(&interval));
    pollingInterval_ = PollingIntervalFromEscape(answer, interval);
    SmallWindowLayout::Rect* rects[] = {&layout_.window, &layout_.text, &layout_.singleButton, &layout_.firstOfTwo,
                                        &layout_.secondOfTwo};
    for (int i = 0; i < 5; ++i)
        ExtEscape(ic, kEscFirstLayoutRect + i, 0, nullptr, sizeof(SmallWindowLayout::Rect),
                  reinterpret_cast<LPSTR>(rects[i]));
    DeleteDC(ic);
}

void CPrinterStatus::LoadResourceLibrary(const ModuleIdentity& self) {
    CString path(self.path.c_str());
    path.MakeLower();
    if (path.Replace(u"psm.dll", u"res.dll") == 0) return;
    resourceLibrary_ = LoadLibraryW(path);
    if (!resourceLibrary_) return;
    previousResourceHandle_ = AfxGetResourceHandle();
    AfxSetResourceHandle(resourceLibrary_);
}

CPrinterStatus::~CPrinterStatus() {
    if (resourceLibrary_) {
        // The framework's resource module goes back to what it was, unless someone has
        // chosen another since.
        if (AfxGetResourceHandle() == resourceLibrary_) AfxSetResourceHandle(previousResourceHandle_);
        FreeLibrary(resourceLibrary_);
    }
    if (instanceMutex_) {
        ReleaseMutex(instanceMutex_);
        CloseHandle(instanceMutex_);
    }
    block_.Close();
    if (printer_) ClosePrinter(printer_);
}

bool CPrinterStatus::ReadPrinterInfo2(std::vector<BYTE>& buffer) const {
    DWORD needed = 0;
    if (GetPrinterW(printer_, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
        return false;
    buffer.assign(needed, 0);
    return GetPrinterW(printer_, 2, buffer.data(), needed, &needed) != FALSE;
}

DWORD CPrinterStatus::GetPrinterStatus() {
    if (!printer_) return 0;
    if (!(block_.Flags() & SMF_MANAGER_ATTACHED)) block_.Refresh();
    DWORD value = 0;
    if (!ReadPrinterData(printer_, PD_PRINTER_STATUS, &value, sizeof value)) value = 0;
    lastStatus_ = StatusWithBlockOverrides(value, block_.Flags());
    return lastStatus_;
}

BOOL CPrinterStatus::IsExistJob() {
    // A printer that cannot be read (deleted, or its machine's store gone) has no job, also
    // when the block still says the device has one; nor has one whose driver's files went
    // (uninstalled, or the whole machine removed), this library's own file among them.
    if (!modulePath_.empty() && GetFileAttributesW(modulePath_.c_str()) == INVALID_FILE_ATTRIBUTES) return FALSE;
    std::vector<BYTE> info;
    if (!ReadPrinterInfo2(info)) return FALSE;
    if (reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->cJobs != 0) return TRUE;
    if (block_.Flags() & SMF_DEVICE_JOB) return TRUE;
    // A job stays in the queue while its data waits at the port; a file at the port that no
    // queue lists is a job of the printer all the same.
    const std::optional<DWORD> atPort = platform::spool::JobsAtPort(printer_);
    return atPort && *atPort != 0;
}

BOOL CPrinterStatus::CancelJob() {
    if (informationOnly_) return FALSE;
    if (block_.Flags() & (SMF_MEDIA_MISMATCH | SMF_CHART_REFUSED)) {
        // The graphics library refused the page; the user's cancel acknowledges it.
        block_.ChangeFlags(0, SMF_MEDIA_MISMATCH | SMF_CHART_REFUSED);
        return FALSE;
    }
    const DWORD status = GetPrinterStatus();
    if (status == kStatusOffline && !(block_.Flags() & SMF_DEVICE_JOB)) {
        if (JobsWaiting()) block_.RunCancel(kSpoolerCancelBits);
        return FALSE;
    }
    if (!(block_.Flags() & SMF_DEVICE_JOB)) {
        // Nothing on the device. A fault that keeps the printer from taking the jobs waiting
        // at its port holds them there: the user's Cancel takes them on the spooler side, and
        // succeeds only when none is left. Without a fault nothing is held: nothing to cancel.
        if (status < kStatusErrorFirst || !JobsWaiting()) return TRUE;
        block_.RunCancel(kSpoolerCancelBits);
        return !(block_.Flags() & SMF_DEVICE_JOB) && !JobsWaiting();
    }
    return block_.RunCancel(kDeviceCancelBits);
}

bool CPrinterStatus::JobsWaiting() const {
    std::vector<BYTE> info;
    if (ReadPrinterInfo2(info) && reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->cJobs != 0) return true;
    const std::optional<DWORD> atPort = platform::spool::JobsAtPort(printer_);
    return atPort && *atPort != 0;
}

const BYTE* CPrinterStatus::GetDeviceId() {
    if (!printer_) return nullptr;
    if (!(block_.Flags() & SMF_MANAGER_ATTACHED)) block_.Refresh();
    DWORD type = 0, size = 0;
    GetPrinterDataW(printer_, const_cast<LPWSTR>(PD_DEVICE_ID), &type, nullptr, 0, &size);
    if (size == 0) return nullptr;
    // One byte more than the value, zero, so that the text always ends within the buffer.
    deviceId_.assign(size_t(size) + 1, 0);
    DWORD read = 0;
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(PD_DEVICE_ID), &type, deviceId_.data(), size, &read) !=
            ERROR_SUCCESS ||
        read > size) {
        deviceId_.clear();
        return nullptr;
    }
    return deviceId_.data();
}

BOOL CPrinterStatus::SetShowMessage(BOOL show) {
    if (informationOnly_) return show;
    if (show) block_.ChangeFlags(SMF_MESSAGE_SHOWN, 0);
    else block_.ChangeFlags(0, SMF_MESSAGE_SHOWN);
    return show;
}

}  // namespace psm
