/*
 * Prints the usage text to the given stream when an argument asks for it. Every other argument is
 * ignored.
 */
#include "app/CommandLine.h"

#include <cstring>

const char kUsageText[] =
    "Usage: rz7300m [--help]\n"
    "\n"
    "Opens the RZ7300M client window. The program takes no other options.\n"
    "\n"
    "Files and environment:\n"
    "  ClientR7M.bin         start-up file, read from the current folder, else\n"
    "                        from /etc/ClientR7M.bin\n"
    "  RZ7300M_CONFIG_DIR    folder of the local settings file RZ7300M.conf\n"
    "                        (default $XDG_CONFIG_HOME/Vondrel, else\n"
    "                        ~/.config/Vondrel)\n"
    "  HOME                  the default storage folder is $HOME/RZ7300M\n";

bool PrintUsageIfAsked(int argc, char** argv, std::FILE* out)
{
    // The scan stops at argc or at the first null entry. The first match prints and returns, so a
    // repeated flag still prints the text once.
    for (int i = 1; i < argc && argv[i]; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsageText, out);
            return true;
        }
    }
    return false;
}
