// printhost accounts: the machine's user accounts, who is logged on, and the restart and
// shutdown requests programs made.
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/store.h"
#include "platform/text.h"
#include "printhost.h"
#include "windows.h"

namespace printhost {
namespace {

// Filled from the command line by the add, logon and logoff subcommands. One instance is shared by
// all three, and only the subcommand that runs reads it.
struct AccountChoice {
    std::string name;
    bool admin = false;
};

// Compares without regard to case, so "Alice" matches "alice". The logged-on list is fetched
// afresh on each call, so ListAccounts asks once per account.
bool LoggedOn(const std::u16string& name) {
    for (const auto& n : platform::LoggedOnAccounts())
        if (platform::EqualsIgnoreCase(std::u16string_view(n), std::u16string_view(name))) return true;
    return false;
}

// Prints one line per account with its name, SID, role, and "logged on" when LoggedOn finds it.
// With no accounts it prints nothing and still returns kOk.
int ListAccounts(Context& c) {
    for (const auto& a : platform::Accounts()) {
        c.out << platform::ToUtf8(a.name) << "  " << a.sid << "  " << (a.administrator ? "administrator" : "user")
              << (LoggedOn(a.name) ? "  logged on" : "") << "\n";
    }
    return kOk;
}

int Add(Context& c, const AccountChoice& choice) {
    platform::Account added;
    if (!platform::AddAccount(platform::ToUtf16(choice.name), choice.admin, &added)) {
        // Read straight after the failed call, before any output is written.
        const DWORD error = GetLastError();
        // An existing name is a plain failure. A malformed name counts as a usage error. Any other
        // code is reported by its number.
        if (error == ERROR_USER_EXISTS) {
            c.err << "printhost accounts add: an account named \"" << choice.name << "\" exists\n";
            return kFailed;
        }
        if (error == ERROR_INVALID_ACCOUNT_NAME)
            return UsageError(c, "accounts add", "\"" + choice.name + "\" is no valid account name");
        c.err << "printhost accounts add: cannot add \"" << choice.name << "\" (error " << error << ")\n";
        return kFailed;
    }
    // Prints the name as returned in added, not as typed.
    c.out << "Added " << (choice.admin ? "administrator " : "user ") << platform::ToUtf8(added.name) << " (" << added.sid
          << ")\n";
    return kOk;
}

int LogOnOff(Context& c, const AccountChoice& choice, bool on) {
    const std::u16string name = platform::ToUtf16(choice.name);
    // One path serves both directions: on picks the platform call and the words used in the
    // messages.
    if (!(on ? platform::LogOnAccount(name) : platform::LogOffAccount(name))) {
        const DWORD error = GetLastError();
        // ERROR_NO_SUCH_USER names the missing account; any other error is shown by its number.
        c.err << "printhost accounts " << (on ? "logon" : "logoff") << ": "
              << (error == ERROR_NO_SUCH_USER ? "no account named \"" + choice.name + "\""
                                              : "failed (error " + std::to_string(error) + ")")
              << "\n";
        return kFailed;
    }
    c.out << (on ? "Logged on " : "Logged off ") << choice.name << "\n";
    return kOk;
}

int Restarts(Context& c) {
    auto requests = platform::store::ShutdownRequests();
    if (requests.empty()) c.out << "No restart or shutdown was requested.\n";
    for (const auto& r : requests) {
        // Masks off the force bits so only the action is left. For example, EWX_REBOOT | EWX_FORCE
        // gives EWX_REBOOT and reads "restart". Any action other than reboot or logoff is shown as
        // "shutdown".
        const UINT action = r.flags & ~(EWX_FORCE | EWX_FORCEIFHUNG);
        const char* what = action == EWX_REBOOT ? "restart" : action == EWX_LOGOFF ? "logoff" : "shutdown";
        char reason[16];
        // Formats the reason as 0x and eight hex digits; a reason of 5 prints "0x00000005". Those
        // 10 characters plus the terminator fit in 16 bytes.
        std::snprintf(reason, sizeof reason, "0x%08X", r.reason);
        // The flags are printed unmasked and in decimal, so the force bits stay visible here.
        c.out << what << " requested by " << r.account << " (flags " << r.flags << ", reason " << reason << ")\n";
    }
    return kOk;
}

}  // namespace

void RegisterAccountsCommand(CLI::App& app, Program& program) {
    auto* accounts = app.add_subcommand("accounts", "the machine's user accounts and logons");
    auto* list = accounts->add_subcommand("list", "list the accounts (the default)");
    auto* add = accounts->add_subcommand("add", "add a user account");
    auto* logon = accounts->add_subcommand("logon", "log an account on at the machine");
    auto* logoff = accounts->add_subcommand("logoff", "log an account off");
    auto* restarts = accounts->add_subcommand("restarts", "the restarts and shutdowns that programs asked for");
    // Held by shared_ptr so the lambdas below that capture it keep it alive after registration
    // returns. CLI11 writes the parsed NAME and --admin into it before the bound action reads it.
    auto choice = std::make_shared<AccountChoice>();
    add->add_option("NAME", choice->name, "the account's name")->type_name("")->required();
    add->add_flag("--admin", choice->admin, "make it an administrator");
    logon->add_option("NAME", choice->name, "the account's name")->type_name("")->required();
    logoff->add_option("NAME", choice->name, "the account's name")->type_name("")->required();
    // Binding the parent as well makes a bare "accounts" list the accounts, just as "list" does.
    program.Bind(accounts, Needs::Machine, [](Context& c) { return ListAccounts(c); });
    program.Bind(list, Needs::Machine, [](Context& c) { return ListAccounts(c); });
    program.Bind(add, Needs::Machine, [choice](Context& c) { return Add(c, *choice); });
    program.Bind(logon, Needs::Machine, [choice](Context& c) { return LogOnOff(c, *choice, true); });
    program.Bind(logoff, Needs::Machine, [choice](Context& c) { return LogOnOff(c, *choice, false); });
    program.Bind(restarts, Needs::Machine, [](Context& c) { return Restarts(c); });
}

}  // namespace printhost
