// Runs printhost's "peer" command on its own, for the tests: the arguments are those after
// "peer"; the machine comes from PRINTHOST_MACHINE.
#include <string>
#include <vector>

#include "peer_command.h"

int main(int argc, char** argv) { return RunPeerCommand(std::vector<std::string>(argv + 1, argv + argc)); }
