/*
 * Loads the status manager library found beside the program by swapping the executable's name
 * ending, binds its fourteen exports by name, and opens a manager only when every export was
 * found. The destructor closes that manager before unloading the library, because the close
 * function lives inside it.
 */
#include "status_wrapper.h"

#include <cwctype>

CPrinterStatusWrapper::~CPrinterStatusWrapper() {
    // The close call goes first, because its code is in the library freed next.
    if (m_hStatus && m_pClosePrinterStatusManager) m_pClosePrinterStatusManager(m_hStatus);
    m_hStatus = nullptr;
    if (m_hLibrary) FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
}

std::u16string CPrinterStatusWrapper::OwnPath() {
    WCHAR path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Zero means failure and MAX_PATH means the path was cut off. Both give an empty path, which
    // makes Load fail.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::u16string(path, n);
}

std::u16string CPrinterStatusWrapper::SiblingPath(const std::u16string& programPath, const std::u16string& replacement) {
    std::u16string path = programPath;
    // Lower-casing the whole path first lets "SM.EXE" match, and the result is lower-case
    // throughout.
    for (auto& c : path) c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
    const std::u16string from = u"sm.exe";
    // The search resumes after the inserted text. So "c:\p\abcsm.exe" with "psm.dll" gives
    // "c:\p\abcpsm.dll", and a path with no "sm.exe" comes back only lower-cased.
    for (size_t at = path.find(from); at != std::u16string::npos; at = path.find(from, at + replacement.size()))
        path.replace(at, from.size(), replacement);
    return path;
}

BOOL CPrinterStatusWrapper::Load(LPCWSTR printerName) {
    const std::u16string own = OwnPath();
    if (own.empty()) return FALSE;
    m_hLibrary = LoadLibraryW(SiblingPath(own, u"psm.dll").c_str());
    if (!m_hLibrary) return FALSE;
    int missing = 0;
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(m_hLibrary, name));
        // Every export is still looked up after a miss. The count only decides the result.
        missing += fn == nullptr;
    };
    bind(m_pOpenPrinterStatusManager, "PSM_OpenPrinterStatusManager");
    bind(m_pGetPrinterHandle, "PSM_GetPrinterHandle");
    bind(m_pClosePrinterStatusManager, "PSM_ClosePrinterStatusManager");
    bind(m_pGetPrinterStatus, "PSM_GetPrinterStatus");
    bind(m_pGetDeviceId, "PSM_GetDeviceId");
    bind(m_pIsExistJob, "PSM_IsExistJob");
    bind(m_pCancelJob, "PSM_CancelJob");
    bind(m_pSetShowMessage, "PSM_SetShowMessage");
    bind(m_pGetErrorMessage, "PSM_GetErrorMessage");
    bind(m_pSetMessagePosition, "PSM_SetMessagePosition");
    bind(m_pIsShowSmallWindow, "PSM_IsShowSmallWindow");
    bind(m_pCanRetryPrinting, "PSM_CanRetryPrinting");
    bind(m_pCanDisplayErrorMsg, "PSM_CanDisplayErrorMsg");
    bind(m_pGetPollingInterval, "PSM_GetPollingInterval");
    // On a missing export the library stays loaded with no manager open, and the destructor frees
    // it.
    if (missing) return FALSE;
    m_hStatus = m_pOpenPrinterStatusManager(printerName);
    return m_hStatus != nullptr;
}
