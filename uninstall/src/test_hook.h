// The uninstaller's test hook: lets a test, or printhost, run the real program without a
// screen. Nothing happens unless the environment names it when the program starts:
//
//   PRINTHOST_UNINSTALL_ANSWERS  words answering the program's windows, in order:
//                                "<template>:<button>" clicks the button of the next dialog
//                                of that template; "box:<answer>" answers the next message box.
//                                Or one word for a person at the terminal: "terminal:ask"
//                                writes the question dialog and every message box to standard
//                                output and takes each answer (y or n) from standard input;
//                                "terminal:yes" writes them and answers Yes to every question.
//   PRINTHOST_UNINSTALL_LOG      a file that the main dialog's title and every message box
//                                (caption, text, answer) are written to, one line each, and
//                                at the end the program's live windows, handles, GDI objects
//                                and allocations counted from its start.
#pragma once

#include <string>

#include "windows.h"

namespace uninstall_hook {

void Install();
void Remove();
// Writes one line to the log when there is one.
void Log(const std::string& line);
// Called before each message box the program shows: at the terminal, the box is written
// out and its answer taken there.
void BeforeMessageBox(const std::string& text, const std::string& caption, UINT type);

}  // namespace uninstall_hook
