/*
 * Passes the command line to tool::Main and returns its exit status.
 */
#include "tool/k5tool.h"

int main(int argc, char** argv) { return tool::Main(argc, argv); }
