/*
 * Builds text and database pages out of random numbers and a fixed list of made-up words. The
 * public functions draw from the caller's generator and append to the caller's string, so the
 * output depends on the generator's state and each draw shifts the ones after it. Word picks from
 * the vocabulary, which is built on first use from its own generator and so takes no draws from
 * the caller's. Adding, removing or reordering a draw changes the generated bytes.
 */
#include "TextPieces.h"

#include <array>
#include <cstdio>
#include <vector>

namespace text_pieces {
namespace {

constexpr std::size_t kWordCount = 1024;
constexpr std::size_t kPageSize = 4096;

// Words made of syllables from a fixed seed: the same list on every run.
const std::vector<std::string>& Vocabulary() {
    static const std::vector<std::string> words = [] {
        static constexpr std::array<const char*, 24> syllables = {
            "ka", "lo",  "mi",  "ren", "ta",  "sil", "vor", "ne", "qua", "dri", "pe", "ust",
            "on", "bel", "cha", "fi",  "gra", "hu",  "ix",  "jo", "mer", "sto", "ul", "zen"};
        Xoshiro rng(0x5eed0001);
        std::vector<std::string> list;
        list.reserve(kWordCount);
        // Repeated words are kept, so the list has exactly kWordCount entries but may hold fewer
        // distinct ones.
        while (list.size() < kWordCount) {
            std::string word;
            const auto parts = rng.Between(1, 4);
            for (std::uint64_t i = 0; i < parts; ++i) {
                word += syllables[rng.Below(syllables.size())];
            }
            list.push_back(std::move(word));
        }
        return list;
    }();
    return words;
}

void AppendNumber(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so it fits with its terminator.
    char buffer[24];
    const int length =
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    out.append(buffer, static_cast<std::size_t>(length));
}

void AppendWords(Xoshiro& rng, std::string& out, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i != 0) {
            out += ' ';
        }
        out += Word(rng);
    }
}

}  // namespace

const std::string& Word(Xoshiro& rng) {
    // Skewed towards the start of the list, as word frequencies are.
    const auto& words = Vocabulary();
    // The inner draw picks a bound from 1 to 1024 and the outer one an index below it. Index 0 is
    // possible under every bound, index 1023 only under bound 1024. The + 1 keeps the bound from
    // being zero.
    return words[rng.Below(rng.Below(words.size()) + 1)];
}

void ProseLine(Xoshiro& rng, std::string& out) {
    AppendWords(rng, out, rng.Between(6, 16));
    if (rng.Percent(30)) {
        out += ' ';
        AppendNumber(out, rng.Below(100000));
    }
    out += rng.Percent(20) ? ".\n\n" : ".\n";
}

void XmlLine(Xoshiro& rng, std::string& out) {
    // Cases 2 and 3 both reach the default, so about half the lines are strings.
    switch (rng.Below(4)) {
        case 0:
            out += "    <boolean name=\"";
            out += Word(rng);
            out += rng.Percent(50) ? "_enabled\" value=\"true\" />\n"
                                   : "_shown\" value=\"false\" />\n";
            break;
        case 1:
            out += "    <long name=\"last_";
            out += Word(rng);
            out += "_time\" value=\"";
            // Milliseconds here; JsonRecord draws from the same time span in seconds.
            AppendNumber(out, 1700000000000ULL + rng.Below(40000000000ULL));
            out += "\" />\n";
            break;
        default:
            out += "    <string name=\"";
            out += Word(rng);
            out += '_';
            out += Word(rng);
            out += "\">";
            AppendWords(rng, out, rng.Between(1, 8));
            out += "</string>\n";
            break;
    }
}

void JsonRecord(Xoshiro& rng, std::string& out) {
    out += "{\"id\":";
    AppendNumber(out, rng.Below(10000000));
    out += ",\"title\":\"";
    AppendWords(rng, out, rng.Between(2, 6));
    out += "\",\"time\":";
    AppendNumber(out, 1700000000 + rng.Below(40000000));
    out += ",\"read\":";
    out += rng.Percent(50) ? "true" : "false";
    out += ",\"tags\":[\"";
    out += Word(rng);
    out += "\",\"";
    out += Word(rng);
    out += "\"]},\n";
}

void LogLine(Xoshiro& rng, std::uint64_t& clock, std::string& out) {
    // The step is 0 to 1999 ms, so times never run backwards but two lines can share one.
    clock += rng.Below(2000);
    const std::uint64_t seconds = clock / 1000;
    char stamp[64];
    // A clock of 90061001 gives seconds = 90061 and prints as 03-02 01:01:01.001. The day returns
    // to 01 after 28 days while the month stays 03.
    const int length = std::snprintf(
        stamp, sizeof stamp, "03-%02llu %02llu:%02llu:%02llu.%03llu %5llu %5llu %c ",
        static_cast<unsigned long long>(1 + seconds / 86400 % 28),
        static_cast<unsigned long long>(seconds / 3600 % 24),
        static_cast<unsigned long long>(seconds / 60 % 60),
        static_cast<unsigned long long>(seconds % 60),
        static_cast<unsigned long long>(clock % 1000),
        static_cast<unsigned long long>(1000 + rng.Below(30000)),
        static_cast<unsigned long long>(1000 + rng.Below(30000)), "VDIWE"[rng.Below(5)]);
    out.append(stamp, static_cast<std::size_t>(length));
    out += Word(rng);
    out += ": ";
    AppendWords(rng, out, rng.Between(3, 12));
    out += '\n';
}

void DatabasePage(Xoshiro& rng, std::uint64_t pageNumber, std::string& out) {
    std::string page(kPageSize, '\0');
    std::size_t head = 0;
    if (pageNumber == 0) {
        static constexpr char kHeader[] = "SQLite format 3";
        // sizeof counts the terminating zero, so this fills bytes 0 to 15 and the page size starts
        // at byte 16.
        page.replace(0, sizeof kHeader, kHeader, sizeof kHeader);
        page[16] = 0x10;  // page size 4096, big-endian
        page[18] = 1;
        page[19] = 1;
        // The file header takes the first 100 bytes of page 0, so the b-tree header starts after
        // it.
        head = 100;
    }
    page[head] = 0x0d;  // leaf table page
    // Records are packed from the end of the page towards its header, as
    // SQLite lays them out; the gap in between stays zero.
    std::size_t end = kPageSize;
    // The cell pointers start after the 8-byte leaf header and grow upwards, towards the records.
    std::size_t pointer = head + 8;
    // The target is 2048 to 3686 bytes of records; the last record may overshoot it.
    const std::size_t fill = kPageSize * rng.Between(50, 90) / 100;
    std::string record;
    while (kPageSize - end < fill) {
        record.clear();
        record += static_cast<char>(rng.Below(128));
        record += static_cast<char>(rng.Below(128));
        AppendNumber(record, rng.Below(1u << 30));
        record += Word(rng);
        record += ' ';
        AppendWords(rng, record, rng.Between(1, 10));
        // The record and its two-byte pointer must both fit in the gap. Without this check the
        // records could overwrite the pointers.
        if (record.size() + pointer + 2 >= end) {
            break;
        }
        end -= record.size();
        page.replace(end, record.size(), record);
        // Offsets are stored high byte first: 4000 is 0x0FA0, written as 0x0F, 0xA0.
        page[pointer++] = static_cast<char>(end >> 8);
        page[pointer++] = static_cast<char>(end & 0xff);
    }
    out += page;
}

}  // namespace text_pieces
