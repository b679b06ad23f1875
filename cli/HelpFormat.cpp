#include "cli/HelpFormat.h"

#include "cli/Gettext.h"

void UseDravikHelp(CLI::App& dravik) {
    auto formatter = std::make_shared<CLI::Formatter>();
    formatter->label("Usage", Tr("Usage"));
    formatter->label("OPTIONS", Tr("OPTIONS"));
    formatter->label("SUBCOMMAND", Tr("COMMAND"));
    formatter->label("SUBCOMMANDS", Tr("COMMAND"));
    formatter->label("Positionals", Tr("Arguments"));
    formatter->label("REQUIRED", "");
    formatter->label("TEXT", "");
    formatter->column_width(34);
    dravik.formatter(formatter);
    dravik.set_help_flag("-h,--help", Tr("Show this help and exit"))->group(OptionsGroup());
}

const char* OptionsGroup() {
    return Tr("Options");
}

std::string ExtractExitStatuses() {
    return std::string(Tr("Exit status:")) + "\n" +
           Tr("  0         the archive was read to its end and every file was written") + "\n" +
           Tr("  1         the backup opened, but an entry failed or was cut short, the archive\n"
              "            ended early, or a PATTERN or --app matched nothing") +
           "\n" +
           Tr("  2         the backup could not be opened (missing or unreadable, a folder, not\n"
              "            a backup, unsupported encryption, no or wrong password, no archive),\n"
              "            or OUTDIR cannot be made or used") +
           "\n" + Tr("  64        usage error") + "\n" +
           Tr("  130, 143  stopped by SIGINT or SIGTERM (what was done is reported first)");
}

std::string ListExitStatuses() {
    return std::string(Tr("Exit status:")) + "\n" + Tr("  0   the archive was read to its end") +
           "\n" + Tr("  1   the archive ended early, or a PATTERN or --app matched nothing") +
           "\n" +
           Tr("  2   the backup could not be opened: missing or unreadable, a folder, not a\n"
              "      backup, unsupported encryption, no or wrong password, no archive") +
           "\n" + Tr("  64  usage error");
}

std::string InfoExitStatuses() {
    return std::string(Tr("Exit status:")) + "\n" + Tr("  0   every backup's header was read") +
           "\n" +
           Tr("  2   a backup could not be read, is a folder, is not an Android backup, or refused "
              "the password given") +
           "\n" + Tr("  64  usage error");
}

std::string GeneralFooter() {
    return std::string(
               Tr("An encrypted backup needs its password: the first line of --password-file "
                  "FILE,\nor, on a terminal, typed at the prompt (three tries). The password is "
                  "never shown.")) +
           "\n\n" +
           Tr("'dravik COMMAND --help' tells each command's options and exit statuses; 'man "
              "dravik' tells the rest.");
}
