// The inflater on its own: pass boundaries, end of stream, errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "BackupBuilder.h"
#include "engine/stream/ZlibStream.h"

namespace {

const std::uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(ZlibStream, OutputFillingWholeScratchBuffersLosesNothing) {
    for (const std::size_t size : {std::size_t{0x100000}, std::size_t{0x200000}}) {
        ZlibStream inflater;
        ASSERT_TRUE(inflater.InitInflate(47));
        const std::string plain(size, 'q');
        const std::string packed = Deflate(plain, Compression::Zlib);
        EXPECT_EQ(inflater.Inflate(Bytes(packed), static_cast<std::uint32_t>(packed.size())),
                  plain);
    }
}

TEST(ZlibStream, NothingComesOutAfterTheEndOfTheStream) {
    ZlibStream inflater;
    ASSERT_TRUE(inflater.InitInflate(47));
    const std::string packed = Deflate("hello", Compression::Gzip);
    EXPECT_EQ(inflater.Inflate(Bytes(packed), static_cast<std::uint32_t>(packed.size())), "hello");
    EXPECT_TRUE(inflater.Finished());
    EXPECT_EQ(inflater.Inflate(Bytes(packed), static_cast<std::uint32_t>(packed.size())), "");
}

TEST(ZlibStream, NoInputGivesNothing) {
    ZlibStream inflater;
    ASSERT_TRUE(inflater.InitInflate(47));
    EXPECT_EQ(inflater.Inflate(nullptr, 10), "");
    EXPECT_EQ(inflater.Inflate(Bytes("x"), 0), "");
}

TEST(ZlibStream, AStreamNeverSetUpReportsAnErrorAndGivesNothing) {
    ZlibStream inflater;
    const std::string packed = Deflate("hello", Compression::Zlib);
    EXPECT_EQ(inflater.Inflate(Bytes(packed), static_cast<std::uint32_t>(packed.size())), "");
    EXPECT_EQ(inflater.lastStatus, Z_STREAM_ERROR);
    EXPECT_TRUE(inflater.Finished());
}

TEST(ZlibStream, CorruptDataStops) {
    ZlibStream inflater;
    ASSERT_TRUE(inflater.InitInflate(47));
    EXPECT_EQ(inflater.Inflate(Bytes("not zlib at all"), 15), "");
    EXPECT_EQ(inflater.lastStatus, Z_DATA_ERROR);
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
            inflater.outChunk = 65536;
            ASSERT_TRUE(inflater.InitInflate(47));
            std::string joined;
            for (std::size_t at = 0; at < packed.size(); at += piece) {
                const std::size_t size = std::min(piece, packed.size() - at);
                joined += inflater.Inflate(Bytes(packed) + at, static_cast<std::uint32_t>(size));
            }
            EXPECT_EQ(joined.size(), plain.size()) << "piece " << piece;
            EXPECT_TRUE(joined == plain) << "piece " << piece;
            EXPECT_EQ(inflater.lastStatus, Z_STREAM_END) << "piece " << piece;
        }
    }
}

// A block kept from earlier calls takes whole passes straight into its
// storage. Its output, the end, and what a failing pass leaves out are the
// same as through the scratch buffer, for a whole stream and a damaged one.
TEST(ZlibStream, PassesIntoAKeptBlockGiveWhatTheScratchBufferGives) {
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
        const auto inflateAll = [&](bool keptBlock) {
            ZlibStream inflater;
            inflater.outChunk = 4096;
            EXPECT_TRUE(inflater.InitInflate(47));
            ByteBuffer block;
            block.Resize(1 << 20);  // storage as a block kept from earlier calls has
            std::string joined;
            for (std::size_t at = 0; at < packed->size(); at += 5000) {
                const auto size =
                    static_cast<std::uint32_t>(std::min<std::size_t>(5000, packed->size() - at));
                if (keptBlock) {
                    inflater.InflateInto(Bytes(*packed) + at, size, block);
                    joined += block.View();
                } else {
                    joined += inflater.Inflate(Bytes(*packed) + at, size);
                }
            }
            return std::make_pair(joined, inflater.lastStatus);
        };
        const auto throughScratch = inflateAll(false);
        const auto inPlace = inflateAll(true);
        EXPECT_TRUE(inPlace.first == throughScratch.first);
        EXPECT_EQ(inPlace.second, throughScratch.second);
        if (packed == &whole) {
            EXPECT_TRUE(inPlace.first == plain);
            EXPECT_EQ(inPlace.second, Z_STREAM_END);
        } else {
            EXPECT_FALSE(inPlace.first == plain);
            EXPECT_EQ(inPlace.second, Z_DATA_ERROR);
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
        while (inflater.lastStatus == Z_OK) {
            const std::uint32_t produced = inflater.InflateSome(out, sizeof out);
            joined.append(reinterpret_cast<const char*>(out), produced);
            if (joined.size() == 5000) {
                EXPECT_TRUE(inflater.HasInput());
            }
        }
        EXPECT_EQ(inflater.lastStatus, Z_STREAM_END);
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
    EXPECT_EQ(inflater.Inflate(Bytes(packed), static_cast<std::uint32_t>(packed.size())), "");
    EXPECT_EQ(inflater.lastStatus, Z_NEED_DICT);
    EXPECT_TRUE(inflater.Finished());
}

TEST(ZlibStream, WindowBitsOutsideZlibsRangeAreRefused) {
    for (const std::int32_t bits : {7, 48, -16, 100}) {
        ZlibStream inflater;
        EXPECT_FALSE(inflater.InitInflate(bits)) << bits;
        EXPECT_EQ(inflater.mode, ZlibStream::None) << bits;
    }
}

}  // namespace
