// The inflater on its own: pass boundaries, end of stream, errors.

#include <gtest/gtest.h>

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

TEST(ZlibStream, CorruptDataStopsWithoutTheFailingPass) {
    ZlibStream inflater;
    ASSERT_TRUE(inflater.InitInflate(47));
    EXPECT_EQ(inflater.Inflate(Bytes("not zlib at all"), 15), "");
    EXPECT_EQ(inflater.lastStatus, Z_DATA_ERROR);
}

}  // namespace
