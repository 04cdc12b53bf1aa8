/*
 * Maps the running program's file name to one row of a fixed model table and checks the command
 * line against that row. The last row has an empty key and is the fallback: lookup never compares
 * against it, so every path yields some row.
 */
#include "model_table.h"

#include <iterator>

#include "platform/text.h"

namespace uninstall {
namespace {

// Lookup stops at the first key that matches. The fallback row must stay last, because
// RowForProgram returns it when nothing matches.
constexpr UninstallModelRow kRows[] = {
    {"rtb640uninst", "Qelo RT-B640L", "RTB640.inf", "RT-B640L Uninstaller", "/U /R /B640L", "USB\\Vid_9f2d&Pid_71c1"},
    {"rth15qcuninst", "Qelo RT-H15QC", "RTH15QC.inf", "RT-H15QC Uninstaller", "/U /R /H15QC", "USB\\Vid_9f2d&Pid_71c5"},
    {"hkt4300uninst", "Halde HKT-4300", "HKT4300.inf", "HKT-4300 Uninstaller", "/U /R /HKT4300",
     "USB\\Vid_8e4a&Pid_4c1e"},
    {"rtg450qcxuninst", "Qelo RT-G450QCX", "RTG450QCX.inf", "RT-G450QCX Uninstaller", "/U /R /G450QCX",
     "USB\\Vid_9f2d&Pid_71c4"},
    {"rtg450qcuninst", "Qelo RT-G450QC", "RTG450QC.inf", "RT-G450QC Uninstaller", "/U /R /G450QC",
     "USB\\Vid_9f2d&Pid_71c3"},
    {"lmv2200uninst", "Corvane LMV2200", "LMV2200.inf", "LMV2200 Uninstaller", "/U /R /LMV2200",
     "USB\\Vid_9f2d&Pid_71c3"},
    {"rt520knuninst", "Qelo RT-520KN/510KN", "RT520KN.inf", "RT-520KN/510KN Uninstaller", "/U /R /520KN",
     "USB\\Vid_9f2d&Pid_72a3"},
    {"rtx300qcuninst", "Qelo RT-E300QC/X300QC", "RTX300QC.inf", "RT-E300QC/X300QC Uninstaller", "/U /R /X300QC",
     "USB\\Vid_9f2d&Pid_72a7"},
    {"rt300veuninst", "Qelo RT-300 Series", "RT300VE.inf", "RT-300 Series Uninstaller", "/U /R /300VE",
     "USB\\Vid_9f2d&Pid_72a7"},
    {"rt310veuninst", "Qelo RT-310 Series", "RT310VE.inf", "RT-310 Series Uninstaller", "/U /R /310VE",
     "USB\\Vid_9f2d&Pid_73da"},
    {"", "Qelo RT-G450", "RTG450.inf", "RT-G450 Uninstaller", "/U /R /G450", "USB\\Vid_9f2d&Pid_71c6"},
};

}  // namespace

const UninstallModelRow& RowForProgram(std::string_view path) {
    // Both kinds of separator count. For example, "C:\\Tools/RTB640UNINST.EXE" gives
    // "RTB640UNINST.EXE", and cutting at the last dot leaves "RTB640UNINST", which matches the
    // first key.
    const size_t slash = path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    // The loop stops before the last row, so its empty key is never compared; an unmatched name,
    // even an empty one, falls through to it.
    for (size_t i = 0; i + 1 < std::size(kRows); ++i)
        if (platform::EqualsIgnoreCase(name, std::string_view(kRows[i].key))) return kRows[i];
    return kRows[std::size(kRows) - 1];
}

// The comparison is exact and case-sensitive with no trimming, so the switches followed by a
// trailing space are refused.
bool CommandLineAccepted(const UninstallModelRow& row, std::string_view tail) { return tail == row.Switches; }

}  // namespace uninstall
