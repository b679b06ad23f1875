#pragma once

// Xoshiro256**: a small, fast pseudo-random generator, seeded through
// SplitMix64 so that any 64-bit seed gives a well-mixed state. The same seed
// gives the same sequence on every machine.

#include <array>
#include <cstdint>

class Xoshiro {
public:
    explicit Xoshiro(std::uint64_t seed) {
        for (std::uint64_t& word : state) {
            seed += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }

    std::uint64_t Next() {
        const std::uint64_t result = Rotl(state[1] * 5, 7) * 9;
        const std::uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = Rotl(state[3], 45);
        return result;
    }

    // A value in [0, bound); bound must not be zero.
    std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

    // A value in [low, high].
    std::uint64_t Between(std::uint64_t low, std::uint64_t high) {
        return low + Below(high - low + 1);
    }

    // True with the given chance, in percent.
    bool Percent(unsigned chance) { return Below(100) < chance; }

private:
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::array<std::uint64_t, 4> state{};
};
