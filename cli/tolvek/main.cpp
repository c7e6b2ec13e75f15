// The diagnostic program's entry.
#include "cli/tolvek/include/runframe.h"

int main(int argc, char** argv) { return mainWrapper(argc, argv); }
