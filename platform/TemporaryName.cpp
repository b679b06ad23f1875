#include "platform/TemporaryName.h"

#include <cstdint>
#include <random>

std::string TemporaryName() {
    // Seeded once per thread from the system's randomness; the name need not
    // be secret, only unlikely to be met (it is created exclusively anyway).
    thread_local std::mt19937_64 random{(std::uint64_t{std::random_device{}()} << 32) ^
                                        std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".dravik-";
    std::uint64_t bits = random();
    for (int i = 0; i < 12; ++i) {
        name += kLetters[bits % 36];
        bits /= 36;
    }
    return name;
}
