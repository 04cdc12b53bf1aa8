// A library that loads and does nothing: fake builds use copies of it for the package's
// libraries and programs, which the installer takes only as loadable images of this system
// that export what the package's callers look up in each library (installer/library_calls.h).
#define STANDIN_EXPORT(name) \
    extern "C" __attribute__((visibility("default"))) int name() { return 1; }

STANDIN_EXPORT(StandInLibrary)
// The graphics library.
STANDIN_EXPORT(DrvQueryDriverInfo)
STANDIN_EXPORT(DrvEnableDriver)
STANDIN_EXPORT(DrvDisableDriver)
// The command library.
STANDIN_EXPORT(CmndEnableExtPDEV)
STANDIN_EXPORT(CmndDisableExtPDEV)
STANDIN_EXPORT(CmndStartDoc)
STANDIN_EXPORT(CmndEndDoc)
STANDIN_EXPORT(CmndStartPage)
STANDIN_EXPORT(CmndEndPage)
STANDIN_EXPORT(CmndSendBand)
// The interface library.
STANDIN_EXPORT(DrvDocumentPropertySheets)
STANDIN_EXPORT(DrvDevicePropertySheets)
STANDIN_EXPORT(DrvDeviceCapabilities)
STANDIN_EXPORT(DrvConvertDevMode)
STANDIN_EXPORT(DrvDocumentEvent)
STANDIN_EXPORT(DrvPrinterEvent)
STANDIN_EXPORT(DrvDriverEvent)
STANDIN_EXPORT(DevQueryPrintEx)
// The status manager.
STANDIN_EXPORT(PSM_OpenPrinterStatusManager)
STANDIN_EXPORT(PSM_OpenPrinterStatusInformation)
STANDIN_EXPORT(PSM_GetPrinterHandle)
STANDIN_EXPORT(PSM_ClosePrinterStatusManager)
STANDIN_EXPORT(PSM_GetPrinterStatus)
STANDIN_EXPORT(PSM_GetDeviceId)
STANDIN_EXPORT(PSM_IsExistJob)
STANDIN_EXPORT(PSM_CancelJob)
STANDIN_EXPORT(PSM_SetShowMessage)
STANDIN_EXPORT(PSM_GetErrorMessage)
STANDIN_EXPORT(PSM_SetMessagePosition)
STANDIN_EXPORT(PSM_IsShowSmallWindow)
STANDIN_EXPORT(PSM_CanRetryPrinting)
STANDIN_EXPORT(PSM_CanDisplayErrorMsg)
STANDIN_EXPORT(PSM_GetPollingInterval)
// The resource library and the helper libraries.
STANDIN_EXPORT(win_resource_block)
STANDIN_EXPORT(ZizaStartDll)
STANDIN_EXPORT(ZizaFinishDll)
STANDIN_EXPORT(ZizaCreateIMG)
STANDIN_EXPORT(ZizaSelectFolder)
STANDIN_EXPORT(ZizaIsValidFile)
extern "C" __attribute__((visibility("default"))) const int win_ordinal_table[] = {0};
