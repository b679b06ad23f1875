#pragma once

// HashSlots: a map from hashes (64 bits, or 32 where a slot must be small) to
// small values in one flat table
// (open addressing, linear probing), so that a lookup among hundreds of
// thousands of paths touches one cache line rather than a bucket and a node.
// The hashes are the keys: two texts with one hash are one key, which the
// callers accept (a collision costs a wait or a needless number).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename Value, typename Key = std::uint64_t>
class HashSlots {
public:
    HashSlots() { Reset(kFirstCapacity); }

    // The value at `key`; null when there is none.
    Value* Find(Key key) {
        Slot& slot = Probe(Stored(key));
        return slot.key != 0 ? &slot.value : nullptr;
    }
    const Value* Find(Key key) const { return const_cast<HashSlots*>(this)->Find(key); }
    bool Contains(Key key) const { return Find(key) != nullptr; }

    // Puts `value` at `key` unless a value is there: the value at `key`, and
    // whether it was put there now.
    std::pair<Value*, bool> Insert(Key key, const Value& value) {
        if ((count + 1) * 2 > slots.size()) {
            Grow();
        }
        const Key stored = Stored(key);
        Slot& slot = Probe(stored);
        if (slot.key != 0) {
            return {&slot.value, false};
        }
        slot.key = stored;
        slot.value = value;
        ++count;
        return {&slot.value, true};
    }

    bool Empty() const { return count == 0; }
    std::size_t Size() const { return count; }
    // Empties the table and lets its storage go.
    void Clear() { Reset(kFirstCapacity); }

private:
    struct Slot {
        Key key = 0;  // 0: empty
        Value value{};
    };

    static constexpr std::size_t kFirstCapacity = 1024;  // a power of two

    static Key Stored(Key key) { return key != 0 ? key : 1; }

    Slot& Probe(Key stored) {
        const std::size_t mask = slots.size() - 1;
        // The low bits of std::hash of an integer are the integer: mix first.
        std::size_t at =
            static_cast<std::size_t>((std::uint64_t{stored} * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
        while (slots[at].key != 0 && slots[at].key != stored) {
            at = (at + 1) & mask;
        }
        return slots[at];
    }

    void Reset(std::size_t capacity) {
        slots.assign(capacity, Slot());
        count = 0;
    }

    void Grow() {
        std::vector<Slot> old = std::move(slots);
        Reset(old.size() * 2);
        for (const Slot& slot : old) {
            if (slot.key != 0) {
                Probe(slot.key) = slot;
                ++count;
            }
        }
    }

    std::vector<Slot> slots;
    std::size_t count = 0;
};
