// A command library that records each sheet it is handed (the sheet's device mode fields,
// size, boxes, drawing area, lamination data, band and pixels) for tests that drive the page
// output directly; it can be told to refuse the page start.
#include <cstring>
#include <vector>

#include "command/cmnd.h"
#include "common/devmode.h"
#include "recorded_sheet.h"

namespace {

int g_handle;
std::vector<RecordedSheet> g_sheets;
DWORD g_startPageAnswer = 1;

}  // namespace

WIN_EXPORT HANDLE WINAPI CmndEnableExtPDEV(DEVMODEW*, HANDLE, BYTE*) { return &g_handle; }
WIN_EXPORT DWORD WINAPI CmndDisableExtPDEV(HANDLE) { return 1; }
WIN_EXPORT DWORD WINAPI CmndStartDoc(HANDLE, void*, const char*, DWORD) { return 1; }
WIN_EXPORT DWORD WINAPI CmndEndDoc(HANDLE) { return 1; }
WIN_EXPORT DWORD WINAPI CmndStartPage(HANDLE, DEVMODEW* devMode, const LONG size[2], const CmndPageBoxes* boxes,
                                      BOOL landscape, WORD angle, const BYTE* lamiData, DWORD lamiLength) {
    if (g_startPageAnswer == 0) return 0;
    RecordedSheet sheet;
    const auto* dm = reinterpret_cast<const DriverDevMode*>(devMode);
    sheet.cutAct = dm->priv.cutcount_act;
    sheet.cutDiv = dm->priv.cutcount_div;
    sheet.flags = dm->priv.flags;
    sheet.width = size[0];
    sheet.height = size[1];
    sheet.count = boxes->count;
    std::memcpy(sheet.bounding, boxes->bounding, sizeof sheet.bounding);
    sheet.boundingUnion = boxes->boundingUnion;
    sheet.drawing = boxes->drawing;
    sheet.landscape = landscape;
    sheet.angle = angle;
    if (lamiData) sheet.lamination.assign(lamiData, lamiData + lamiLength);
    g_sheets.push_back(std::move(sheet));
    return 1;
}
WIN_EXPORT DWORD WINAPI CmndEndPage(HANDLE) { return 1; }
WIN_EXPORT DWORD WINAPI CmndSendBand(HANDLE, const BYTE* bits, const CmndBandInfo* info) {
    if (g_sheets.empty()) return 0;
    RecordedSheet& sheet = g_sheets.back();
    sheet.stride = info->stride;
    sheet.bandFlags = info->flags;
    sheet.content = info->content;
    sheet.pixels.assign(bits, bits + size_t(info->stride) * size_t(info->height));
    return 1;
}

// The sheets recorded so far.
WIN_EXPORT const std::vector<RecordedSheet>* WINAPI RecordedSheets() { return &g_sheets; }
WIN_EXPORT void WINAPI SetStartPageAnswer(DWORD answer) { g_startPageAnswer = answer; }
