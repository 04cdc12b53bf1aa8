#include "common/process_start.h"

#include <string>

#include "platform/text.h"

namespace {

WCHAR kUserDesktop[] = u"Winsta0\\Default";

}  // namespace

BOOL IsQuotableArgument(LPCWSTR text) { return platform::WideView(text).find(u'"') == std::u16string_view::npos; }

BOOL FormCommandLine(LPCWSTR program, LPCWSTR arguments, LPWSTR out, size_t outChars) {
    if (!program || !out || !IsQuotableArgument(program)) return FALSE;
    std::u16string line = u"\"" + std::u16string(platform::WideView(program)) + u"\" " +
                          std::u16string(platform::WideView(arguments));
    if (line.size() >= outChars) return FALSE;
    line.copy(out, line.size());
    out[line.size()] = 0;
    return TRUE;
}

BOOL StartProcessInUserSession(LPCWSTR program, LPCWSTR arguments, STARTUPINFOW* startup,
                               PROCESS_INFORMATION* processInfo) {
    if (!startup || !processInfo) return TRUE;
    WCHAR commandLine[PROCESS_COMMAND_LINE_CHARS];
    if (!FormCommandLine(program, arguments, commandLine, PROCESS_COMMAND_LINE_CHARS)) return TRUE;

    // Only the user's token, which the thread holds while it impersonates the printing
    // user: the process's own token (in a spooler its service account) never stands in
    // for it, so a thread without a token starts nothing.
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_ALL_ACCESS, TRUE, &token)) return TRUE;

    std::memset(startup, 0, sizeof *startup);
    GetStartupInfoW(startup);
    startup->lpDesktop = kUserDesktop;
    startup->lpTitle = nullptr;
    startup->dwFlags = STARTF_USESTDHANDLES;

    HANDLE primary = nullptr;
    if (DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
        // Only ever as the user: when the user's token is refused, nothing starts (a start
        // without the token would run the program with the spooler's own rights).
        CreateProcessAsUserW(primary, nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, startup,
                             processInfo);
        CloseHandle(primary);
    }
    CloseHandle(token);
    return TRUE;
}
