// The inflater on its own: pass boundaries, end of stream, errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "BackupBuilder.h"
#include "engine/stream/ZlibStream.h"

namespace {

const std::uint8_t* Bytes(std::string_view s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Feeds `piece` and takes passes of `room` bytes over it while they fill
// their room (as InflateStream does), then lets go of it; what they gave.
std::string InflatePiece(ZlibStream& inflater, std::string_view piece,
                         std::uint32_t room = 0x100000) {
    std::string joined;
    std::vector<std::uint8_t> out(room);
    inflater.Feed(Bytes(piece), static_cast<std::uint32_t>(piece.size()));
    for (;;) {
        const std::uint32_t produced = inflater.InflateSome(out.data(), room);
        joined.append(reinterpret_cast<const char*>(out.data()), produced);
        if (produced != room || inflater.Finished()) {
            break;
        }
    }
    inflater.Feed(nullptr, 0);
    return joined;
}

TEST(ZlibStream, OutputFillingWholePassesLosesNothing) {
    for (const std::size_t size : {std::size_t{0x100000}, std::size_t{0x200000}}) {
        ZlibStream inflater;
        ASSERT_TRUE(inflater.InitInflate(47));
        const std::string plain(size, 'q');
        EXPECT_EQ(InflatePiece(inflater, Deflate(plain, Compression::Zlib)), plain);
    }
}

TEST(ZlibStream, NothingComesOutAfterTheEndOfTheStream) {
    ZlibStream inflater;
    ASSERT_TRUE(inflater.InitInflate(47));
    const std::string packed = Deflate("hello", Compression::Gzip);
    EXPECT_EQ(InflatePiece(inflater, packed), "hello");
    EXPECT_TRUE(inflater.Finished());
    EXPECT_EQ(InflatePiece(inflater, packed), "");
}

// A pass over no input makes no progress: nothing comes out, and the stream
// goes on.
TEST(ZlibStream, NoInputGivesNothing) {
    ZlibStream inflater;
    ASSERT_TRUE(inflater.InitInflate(47));
    std::uint8_t out[64];
    EXPECT_EQ(inflater.InflateSome(out, sizeof out), 0u);
    EXPECT_FALSE(inflater.Finished());
    EXPECT_EQ(InflatePiece(inflater, ""), "");
    EXPECT_FALSE(inflater.Finished());
}

TEST(ZlibStream, AStreamNeverSetUpReportsAnErrorAndGivesNothing) {
    ZlibStream inflater;
    EXPECT_EQ(InflatePiece(inflater, Deflate("hello", Compression::Zlib)), "");
    EXPECT_EQ(inflater.Status(), Z_STREAM_ERROR);
    EXPECT_TRUE(inflater.Finished());
}

TEST(ZlibStream, CorruptDataStops) {
    ZlibStream inflater;
    ASSERT_TRUE(inflater.InitInflate(47));
    EXPECT_EQ(InflatePiece(inflater, "not zlib at all"), "");
    EXPECT_EQ(inflater.Status(), Z_DATA_ERROR);
}

// One stream fed in pieces of every size, both wrappers: the pieces' outputs
// join to the whole, and the end is seen once the trailer has gone in.
TEST(ZlibStream, AStreamFedInPiecesInflatesWhole) {
    std::string plain;
    for (int i = 0; plain.size() < 300000; ++i) {
        plain += "line " + std::to_string(i * 7919 % 10007) + " of some text\n";
    }
    for (const Compression kind : {Compression::Zlib, Compression::Gzip}) {
        const std::string packed = Deflate(plain, kind);
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{13}, std::size_t{4096}, packed.size()}) {
            ZlibStream inflater;
            ASSERT_TRUE(inflater.InitInflate(47));
            std::string joined;
            for (std::size_t at = 0; at < packed.size(); at += piece) {
                const std::size_t size = std::min(piece, packed.size() - at);
                joined += InflatePiece(inflater, std::string_view(packed).substr(at, size), 65536);
            }
            EXPECT_EQ(joined.size(), plain.size()) << "piece " << piece;
            EXPECT_TRUE(joined == plain) << "piece " << piece;
            EXPECT_EQ(inflater.Status(), Z_STREAM_END) << "piece " << piece;
        }
    }
}

// Small passes over pieces of a stream: a whole stream inflates whole to its
// end, a damaged one stops at the damage with less than the whole.
TEST(ZlibStream, SmallPassesOverPiecesStopAtTheDamage) {
    std::string plain;
    for (int i = 0; plain.size() < 300000; ++i) {
        plain += "entry " + std::to_string(i * 7919 % 10007) + " of a long listing\n";
    }
    const std::string whole = Deflate(plain, Compression::Zlib);
    std::string damaged = whole;
    for (std::size_t at = damaged.size() / 3; at < damaged.size() / 3 + 64; ++at) {
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
    }
    for (const std::string* packed : {&whole, static_cast<const std::string*>(&damaged)}) {
        ZlibStream inflater;
        ASSERT_TRUE(inflater.InitInflate(47));
        std::string joined;
        for (std::size_t at = 0; at < packed->size(); at += 5000) {
            joined += InflatePiece(inflater, std::string_view(*packed).substr(at, 5000), 4096);
        }
        if (packed == &whole) {
            EXPECT_TRUE(joined == plain);
            EXPECT_EQ(inflater.Status(), Z_STREAM_END);
        } else {
            EXPECT_FALSE(joined == plain);
            EXPECT_EQ(inflater.Status(), Z_DATA_ERROR);
        }
    }
}

// Input fed once stays with the inflater while small passes take its output
// piece by piece, and is used up when the stream ends.
TEST(ZlibStream, FedInputLastsAcrossBoundedPasses) {
    std::string plain;
    for (int i = 0; plain.size() < 300000; ++i) {
        plain += "row " + std::to_string(i * 7919 % 10007) + " of a table\n";
    }
    for (const Compression kind : {Compression::Zlib, Compression::Gzip}) {
        const std::string packed = Deflate(plain, kind);
        ZlibStream inflater;
        ASSERT_TRUE(inflater.InitInflate(47));
        inflater.Feed(Bytes(packed), static_cast<std::uint32_t>(packed.size()));
        std::string joined;
        std::uint8_t out[1000];
        while (inflater.Status() == Z_OK) {
            const std::uint32_t produced = inflater.InflateSome(out, sizeof out);
            joined.append(reinterpret_cast<const char*>(out), produced);
            if (joined.size() == 5000) {
                EXPECT_TRUE(inflater.HasInput());
            }
        }
        EXPECT_EQ(inflater.Status(), Z_STREAM_END);
        EXPECT_TRUE(joined == plain);
        EXPECT_FALSE(inflater.HasInput());
    }
}

TEST(ZlibStream, AStreamAskingForADictionaryStops) {
    z_stream deflater{};
    ASSERT_EQ(deflateInit(&deflater, 9), Z_OK);
    const std::string dictionary = "a preset dictionary";
    ASSERT_EQ(deflateSetDictionary(&deflater, reinterpret_cast<const Bytef*>(dictionary.data()),
                                   static_cast<uInt>(dictionary.size())),
              Z_OK);
    std::string plain = "a preset dictionary helps";
    std::string packed(256, '\0');
    deflater.next_in = reinterpret_cast<Bytef*>(plain.data());
    deflater.avail_in = static_cast<uInt>(plain.size());
    deflater.next_out = reinterpret_cast<Bytef*>(packed.data());
    deflater.avail_out = static_cast<uInt>(packed.size());
    ASSERT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
    packed.resize(deflater.total_out);
    deflateEnd(&deflater);

    ZlibStream inflater;
    ASSERT_TRUE(inflater.InitInflate(47));
    EXPECT_EQ(InflatePiece(inflater, packed), "");
    EXPECT_EQ(inflater.Status(), Z_NEED_DICT);
    EXPECT_TRUE(inflater.Finished());
}

// A refused set-up leaves no inflater: every pass fails.
TEST(ZlibStream, WindowBitsOutsideZlibsRangeAreRefused) {
    for (const std::int32_t bits : {7, 48, -16, 100}) {
        ZlibStream inflater;
        EXPECT_FALSE(inflater.InitInflate(bits)) << bits;
        EXPECT_EQ(InflatePiece(inflater, Deflate("hello", Compression::Zlib)), "") << bits;
        EXPECT_EQ(inflater.Status(), Z_STREAM_ERROR) << bits;
    }
}

}  // namespace
