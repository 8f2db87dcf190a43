/*
 * Program entry: passes the command line to studio_main and returns its status.
 */
#include "studio_main.h"

int main(int argc, char** argv) { return vexlor::studio::studio_main(argc, argv); }
