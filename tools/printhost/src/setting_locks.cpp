#include "setting_locks.h"

#include "waiting_sheet.h"

namespace printhost {

namespace {

// The controls of the split-screen choices, alike on the main page and the layout page.
constexpr int kMarginsCheck = 501;
constexpr int kInterpolationList = 503;
constexpr int kPicturesList = 512;
constexpr int kOrderList = 514;
constexpr int kPrintNowCheck = 515;

}  // namespace

std::string SettingLockReason(HANDLE printer, int controlId) {
    // Print now is locked only while a sheet takes one picture (a waiting sheet shows its own
    // split, which has more).
    if (controlId == kPrintNowCheck)
        return "; Print now applies only to split-screen printing: it is free while Pictures is \"2 pictures\" or "
               "\"4 pictures\" (give -o \"Pictures=2 pictures\" before it)";
    const bool split = controlId == kMarginsCheck || controlId == kInterpolationList ||
                       controlId == kPicturesList || controlId == kOrderList;
    if (!split) return "";
    const WaitingSheet sheet = ReadWaitingSheet(printer);
    if (sheet.waits) {
        const std::string count = std::to_string(sheet.perSheet);
        return std::string("; ") + (sheet.pictures == 1 ? "1 picture waits" : std::to_string(sheet.pictures) + " pictures wait") +
               " for the rest of a split-screen sheet (" + std::to_string(sheet.pictures) + " of " + count +
               " pictures), and until that sheet prints the pages keep its pictures, order, interpolation and "
               "margins for the prints that join it; the prints that fill it (every print to the printer joins it), "
               "or one with --print-now (\"printhost print --split " + count +
               " --print-now PICTURE\"), prints it and frees the setting";
    }
    if (controlId == kOrderList)
        return "; the order is that of 4 pictures a sheet: it is free while Pictures is \"4 pictures\" (give "
               "-o \"Pictures=4 pictures\" before it)";
    if (controlId == kInterpolationList)
        return "; the interpolation is that of enlarged or shared pictures: it is free while Enlarge is on or "
               "pictures share a sheet";
    return "";
}

}  // namespace printhost
