// Document events: the message settings are latched when a printer device context is
// created and handed to the status link, with the status monitor started, once the
// document has started.
#include "common/devmode.h"
#include "common/devmode_ops.h"
#include "common/printer_access.h"
#include "common/status_link.h"
#include "exports.h"
#include "monitor_start.h"

namespace ui {

namespace {

#define LATCHED_NAME_CHARS 512

// The input of DOCUMENTEVENT_CREATEDCPRE.
struct CreateDcPreInput {
    LPWSTR driverName;
    LPWSTR deviceName;
    PDEVMODEW devMode;
    BOOL informationOnly;
};

struct LatchedMessageSettings {
    SHORT mode;
    SHORT x;
    SHORT y;
    WORD show;
    SHORT selectedOnly;
    DWORD codeMask;
};

LatchedMessageSettings g_latched{};
WCHAR g_latchedDeviceName[LATCHED_NAME_CHARS] = {};

// The private part of a device mode of this driver; NULL for any other.
const DevModePrivate* DriverPrivate(const DEVMODEW* dm) {
    if (!dm || dm->dmSize < DEVMODE_SIZE_320 || dm->dmDriverExtra < DEVMODE_PRIVATE_SIZE) return nullptr;
    const auto* priv = reinterpret_cast<const DevModePrivate*>(reinterpret_cast<const BYTE*>(dm) + dm->dmSize);
    return priv->signature == PRIVATE_DEVMODE_SIGNATURE ? priv : nullptr;
}

void CreateDcPre(ULONG inputBytes, void* input, ULONG outputBytes, void* output) {
    if (!input || inputBytes < sizeof(CreateDcPreInput)) return;
    const auto* in = static_cast<const CreateDcPreInput*>(input);
    if (output && outputBytes >= sizeof(PDEVMODEW)) *static_cast<PDEVMODEW*>(output) = in->devMode;
    if (in->deviceName) CopyWideBounded(g_latchedDeviceName, in->deviceName, LATCHED_NAME_CHARS);
    // Only this driver's private part carries the settings; others keep the last ones.
    if (const DevModePrivate* p = DriverPrivate(in->devMode))
        g_latched = {static_cast<SHORT>(p->msg_mode), p->msg_horizontal, p->msg_vertical, p->msg_dispmsg,
                     static_cast<SHORT>(p->adv_dispmsg_sel), p->adv_dispmsg_mask};
}

void StartDocPost(HANDLE printer) {
    HANDLE token = RevertToPrinterSelf();
    if (g_latched.show != 0) {
        MessageSettings settings{g_latched.mode, g_latched.x, g_latched.y, g_latched.selectedOnly,
                                 static_cast<LONG>(g_latched.codeMask)};
        StartStatusMonitor(printer, settings, g_latchedDeviceName);
    }
    if (token) ImpersonatePrinterClient(token);
}

}  // namespace

}  // namespace ui

extern "C" int WINAPI DrvDocumentEvent(HANDLE printer, HDC, int event, ULONG inputBytes, void* input, ULONG outputBytes,
                                       void* output) {
    switch (event) {
        case DOCUMENTEVENT_CREATEDCPRE:
            ui::CreateDcPre(inputBytes, input, outputBytes, output);
            return DOCUMENTEVENT_SUCCESS;
        case DOCUMENTEVENT_STARTDOCPOST:
            ui::StartDocPost(printer);
            return DOCUMENTEVENT_SUCCESS;
        case DOCUMENTEVENT_CREATEDCPOST:
        case DOCUMENTEVENT_RESETDCPOST:
        case DOCUMENTEVENT_STARTDOCPRE:
        case DOCUMENTEVENT_STARTPAGE:
        case DOCUMENTEVENT_ENDDOCPRE:
            return DOCUMENTEVENT_SUCCESS;
        default:
            return DOCUMENTEVENT_UNSUPPORTED;
    }
}
