// qelvor: the Dravik dialog.

#include <cstdio>
#include <cstdlib>

#include "app/CqelvorApp.h"
#include "app/RunningJobs.h"

int main(int argc, char** argv) {
    CqelvorApp app(argc, argv);
    app.InitInstance();
    if (RunningJobs().load() > 0) {
        // The jobs were stopped and have ended; what is left of a job thread
        // ends with the process, before anything it might call on is torn down.
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    }
    return EXIT_SUCCESS;
}
