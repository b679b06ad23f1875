// Stands in for a test process that is ended from outside half-way through
// a GoogleTest case: it begins the case and is terminated with status 0,
// before GoogleTest could print its summary.

#include <windows.h>

#include <cstdio>

int main() {
    std::puts("[ RUN      ] Probe.EndedFromOutside");
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
