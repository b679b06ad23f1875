#include "cli/UsageError.h"

#include <cstdio>
#include <cstring>

#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/Output.h"
#include "engine/TextCatalog.h"

namespace {

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : ", ") + word;
    }
    return text;
}

// The text after the first ": ", or all of it.
std::string AfterColon(const std::string& text) {
    const std::size_t colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

// The text up to `end`, when the text ends with it.
std::optional<std::string> Before(const std::string& text, const std::string& end) {
    if (text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0) {
        return text.substr(0, text.size() - end.size());
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CommandNotKnown(int argc, char** argv,
                                           const std::vector<std::string>& commands) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            continue;
        }
        if (!word.empty() && word[0] == '-') {
            if (word == "-h" || word == "--help" || word == "--version") {
                return std::nullopt;  // the help or the version, whatever follows
            }
            continue;
        }
        for (const std::string& command : commands) {
            if (word == command) {
                return std::nullopt;
            }
        }
        return FillIn(Tr("'%1' is not a dravik command; the commands are %2"),
                      {word, Joined(commands)});
    }
    return FillIn(Tr("no command given; the commands are %1"), {Joined(commands)});
}

std::string DescribeParseError(const CLI::ParseError& error) {
    const std::string text = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        return FillIn(Tr("unexpected argument: %1"), {AfterColon(text)});
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        if (const std::optional<std::string> name = Before(text, " is required")) {
            return FillIn(Tr("%1 is missing"), {*name});
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos) {
            return FillIn(Tr("%1 needs a value"), {text.substr(0, colon)});
        }
    }
    if (DravikCatalog().SpeaksEnglish()) {
        return text;
    }
    return Tr("the command line cannot be understood");
}

int ReportUsageError(const std::string& message, const std::string& command, const Output& output) {
    output.Error(message);
    const std::string help = command.empty() ? "dravik --help" : "dravik " + command + " --help";
    output.ErrorStreamLine(FillIn(Tr("Try '%1' for more."), {help}));
    return kExitUsage;
}
