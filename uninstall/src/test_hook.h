// The uninstaller's test hook: lets a test run the real program headless. Nothing happens
// unless the environment names it when the program starts:
//
//   PRINTHOST_UNINSTALL_ANSWERS  words answering the program's windows, in order:
//                                "<template>:<button>" clicks the button of the next dialog
//                                of that template; "box:<answer>" answers the next message box.
//   PRINTHOST_UNINSTALL_LOG      a file that the main dialog's title and every message box
//                                (caption, text, answer) are written to, one line each.
#pragma once

#include <string>

namespace uninstall_hook {

void Install();
void Remove();
// Writes one line to the log when there is one.
void Log(const std::string& line);

}  // namespace uninstall_hook
