// dravik: unpacks Android backup files from the command line.

#include "cli/Dravik.h"
#include "cli/Gettext.h"
#include "cli/Output.h"

int main(int argc, char** argv) {
    StartGettext();
    return RunDravik(argc, argv, Output());
}
