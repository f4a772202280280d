// explorer: this platform's shell window on the namespace extensions
// registered under My Computer (see platform/shell/ShellHost.h).
#include "platform/shell/ShellHost.h"

int main(int argc, char** argv) { return plat::shell::RunShellHost(argc, argv); }
