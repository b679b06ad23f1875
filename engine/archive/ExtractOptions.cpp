#include "engine/archive/ExtractOptions.h"

#include <thread>

std::size_t ExtractOptions::DefaultWriterThreads() {
    // Creating small files is bound by system calls, and the loop itself
    // mostly waits on them: two lanes keep two cores busy, more only queue
    // behind the same folder locks. With one core the loop writes itself.
    return std::thread::hardware_concurrency() > 1 ? 2 : 0;
}
