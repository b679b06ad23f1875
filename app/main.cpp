// qelvor: the Dravik dialog.

#include <cstdlib>

#include "app/CqelvorApp.h"

int main(int argc, char** argv) {
    CqelvorApp app(argc, argv);
    // Returns once every job it started has ended and its thread is joined.
    app.InitInstance();
    return EXIT_SUCCESS;
}
