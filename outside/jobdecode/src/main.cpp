/*
 * Entry point: passes the arguments to JobDecodeMain and exits with its result.
 */
#include "jobdecode/jobdecode.h"

int main(int argc, char** argv) { return JobDecodeMain(argc, argv); }
