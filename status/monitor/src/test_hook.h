// The status monitor's test hook: lets a test run the real program headless and see what it
// showed. Nothing happens unless the environment names it when the program starts:
//
//   PRINTHOST_MONITOR_ANSWERS  words answering the program's windows, in order:
//                              "<template>:<button>" answers the next modal dialog of that
//                              template by clicking the button; "box:<answer>" answers the
//                              next message box; "main:<command>" sends the command to the
//                              main dialog once it is initialised (its buttons).
//                              A scripted user in the program gives the answers.
//   PRINTHOST_MONITOR_LOG      a file that each message dialog, message box and debug
//                              button's result is written to, one line each.
//
// A shipping start reads two environment variables and nothing else happens.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace monitor_hook {

// Reads the environment; makes the scripted user when answers are given.
void Install();
void Remove();
// Writes one line to the log when there is one.
void Log(const std::string& line);
bool Logging();
// The main dialog's commands asked for, in order.
std::vector<UINT> MainCommands();

}  // namespace monitor_hook
