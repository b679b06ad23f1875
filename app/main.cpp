// qelvor: the Dravik dialog.

#include <cstdio>
#include <cstdlib>

#include "app/CqelvorApp.h"
#include "app/RunningJobs.h"

int main(int argc, char** argv) {
    CqelvorApp app(argc, argv);
    app.InitInstance();
    if (RunningJobs().load() > 0) {
        // The window is gone: a job still running ends with the process,
        // before anything it might still call on is torn down.
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    }
    return EXIT_SUCCESS;
}
