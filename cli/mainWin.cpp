// dravik.exe: unpacks Android backup files from the command line.
//
// The arguments come as UTF-16 (wmain, linked with -municode) and go on as
// UTF-8; every path is turned back into UTF-16 where the file system is
// reached, so no name passes through the ANSI code page.

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/ConsoleSession.h"
#include "cli/Dravik.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/Output.h"
#include "engine/TextCatalog.h"
#include "platform/TextConvert.h"

int wmain(int argc, wchar_t** argv) {
    // Bytes as they are, as on Linux: "\n" is not widened, and no Ctrl-Z
    // ends standard input early.
    for (const int descriptor : {0, 1, 2}) {
        _setmode(descriptor, _O_BINARY);
    }
    const ConsoleSession console;
    StartGettext();

    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::u16string wide(argv[i], argv[i] + std::char_traits<wchar_t>::length(argv[i]));
        arguments.push_back(Utf16ToUtf8(wide));
        // A lone surrogate (possible in a Windows file name) has no UTF-8
        // form; changed into U+FFFD it would name another file.
        if (Utf8ToUtf16(arguments.back()) != wide) {
            Output().Error(FillIn(Tr("%1 is not valid Unicode text"), {arguments.back()}));
            return kExitUsage;
        }
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return RunDravik(argc, pointers.data(), Output());
}
