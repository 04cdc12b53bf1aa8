/*
 * Runs the peer with the command line and exits with its result.
 */
#include "peer/peer.h"

int main(int argc, char** argv) { return peer::PeerMain(argc, argv); }
