// torvik: pack, list, test, unpack and classify archives with the Torvik32 engine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"

namespace {

// This text is printed for any help spelling, whether it appears as the command or anywhere among
// the arguments after it.
const char kHelp[] =
    "Usage: torvik <command> [options] <arguments>\n"
    "\n"
    "Commands:\n"
    "  pack [-f zip|trv] [-o] [-q] ARCHIVE PATH...\n"
    "        pack files and folders into a new Zip or Torvik archive; the format\n"
    "        follows -f or the archive's extension (.zip, .trv). An existing\n"
    "        archive is kept and a numbered name used, unless -o replaces it.\n"
    "  list ARCHIVE\n"
    "        size, packed size, method, date and path of every item, and totals.\n"
    "  test [-q] ARCHIVE\n"
    "        decode every item and check it, writing nothing you keep; stops at\n"
    "        the first damaged item and names it.\n"
    "  unpack [-C DIR] [-o|-n] [-q] ARCHIVE [MEMBER|PATTERN...]\n"
    "        unpack into DIR (default: the current folder), only the members\n"
    "        named (or matching a shell pattern) when any are given. A file\n"
    "        that exists is kept and the item written under a numbered name;\n"
    "        -o replaces it, -n skips the item.\n"
    "  classify FILE...\n"
    "        name the format of each file.\n"
    "  version\n"
    "        the engine's version.\n"
    "\n"
    "Options:\n"
    "  -q    no progress line (it is shown only on a terminal, for work that\n"
    "        takes longer than a second)\n"
    "\n"
    "Exit status: 0 when everything succeeded, 1 when some item or the archive\n"
    "failed, 2 for a command line that could not be understood.\n";

}  // namespace

int main(int argc, char** argv)
{
    using namespace cli;
    // args holds everything after the program name. Its first entry is the command word, which is
    // taken out before dispatch, so each command sees only its own arguments.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) usageError("a command is needed");
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    // A -h or --help anywhere after the command wins over the command itself: "torvik unpack a.zip
    // -h" prints help and unpacks nothing.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return kOk;
        }
    // version needs no reader or writer, only the engine's version string.
    if (command == "version" || command == "--version") {
        std::printf("torvik, Torvik32 engine %s\n", getEngineVersionString());
        return kOk;
    }
    if (command == "pack") return pack(args);
    if (command == "list") return list(args);
    if (command == "test") return test(args);
    if (command == "unpack") return unpack(args);
    if (command == "classify") return classify(args);
    // usageError prints the message with a hint and exits with kUsage (2), so control never falls
    // off the end of main.
    usageError("unknown command '" + command + "'");
}
