// Tar streams written by libarchive. Output is unbuffered, so the header that
// archive_write_header just produced is always the last block of `output`;
// GNU headers are patched there to carry the access time and the old GNU
// sparse map, which libarchive's gnutar writer does not write itself.

#include "TarBuilder.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "TarFields.h"
#include "ThreadLocale.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace tarfields;
using Region = TarEntry::Region;

TarEntry TarEntry::File(std::string name, std::string data, std::int64_t mtime,
                        std::int64_t atime) {
    TarEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.mtime = mtime;
    entry.atime = atime;
    return entry;
}

TarEntry TarEntry::Folder(std::string name) {
    TarEntry entry;
    entry.name = std::move(name);
    entry.type = Type::Folder;
    entry.permissions = 0755;
    return entry;
}

TarEntry TarEntry::Link(std::string name, std::string target) {
    TarEntry entry;
    entry.name = std::move(name);
    entry.type = Type::Symlink;
    entry.linkTarget = std::move(target);
    entry.permissions = 0777;
    return entry;
}

TarEntry TarEntry::HardLink(std::string name, std::string target) {
    TarEntry entry;
    entry.name = std::move(name);
    entry.type = Type::HardLink;
    entry.linkTarget = std::move(target);
    return entry;
}

namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using WriterPtr = std::unique_ptr<archive, WriterFree>;
using EntryPtr = std::unique_ptr<archive_entry, EntryFree>;

la_ssize_t AppendOutput(archive* /*a*/, void* clientData, const void* buffer, size_t length) {
    static_cast<std::string*>(clientData)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

void Check(archive* a, int status, const std::string& what) {
    if (status < ARCHIVE_WARN) {
        const char* message = archive_error_string(a);
        throw std::runtime_error(what + ": " + (message != nullptr ? message : "unknown error"));
    }
}

unsigned FileType(TarEntry::Type type) {
    switch (type) {
        case TarEntry::Type::File:
            return AE_IFREG;
        case TarEntry::Type::Folder:
            return AE_IFDIR;
        case TarEntry::Type::Symlink:
            return AE_IFLNK;
        case TarEntry::Type::HardLink:
            return AE_IFREG;
        case TarEntry::Type::Fifo:
            return AE_IFIFO;
        case TarEntry::Type::CharDevice:
            return AE_IFCHR;
        case TarEntry::Type::BlockDevice:
            return AE_IFBLK;
        case TarEntry::Type::Socket:
            return AE_IFSOCK;
    }
    throw std::invalid_argument("unknown entry type");
}

bool IsSparse(const TarEntry& entry) {
    return entry.type == TarEntry::Type::File && !entry.sparse.empty();
}

// The data regions of a sparse entry, checked against its data and size,
// without empty regions.
std::vector<Region> DataRegions(const TarEntry& entry) {
    std::vector<Region> regions;
    std::int64_t end = 0;
    std::int64_t total = 0;
    for (const Region& region : entry.sparse) {
        if (region.offset < end || region.length < 0 ||
            region.length > entry.sparseSize - region.offset) {
            throw std::invalid_argument("sparse regions of " + entry.name +
                                        " are unordered, overlap or pass sparseSize");
        }
        if (region.length > 0) {
            regions.push_back(region);
        }
        end = region.offset + region.length;
        total += region.length;
    }
    if (total != static_cast<std::int64_t>(entry.data.size())) {
        throw std::invalid_argument("data of sparse entry " + entry.name +
                                    " does not match its regions");
    }
    return regions;
}

void PutSparseSlot(char* slot, const Region& region) {
    PutNumber(slot, 12, region.offset);
    PutNumber(slot + 12, 12, region.length);
}

class TarWriter {
public:
    explicit TarWriter(TarFormat format);
    void Add(const TarEntry& entry);
    std::string Finish();

private:
    void WriteBytes(const char* data, std::size_t size);
    void WriteZeros(std::int64_t count);
    void WriteExpanded(const TarEntry& entry, const std::vector<Region>& regions);
    void PatchGnuHeader(const TarEntry& entry, const std::vector<Region>& regions);

    TarFormat format;
    std::string output;  // declared before `writer`, which writes into it until freed
    WriterPtr writer;
};

// Gives the entry a name. Under C.UTF-8 (Linux) the bytes are taken as they
// are. Windows has no UTF-8 locale, and the library would read narrow bytes
// in none of ours: there a name that is UTF-8 is given in its wide form, and
// only other bytes are copied raw.
template <typename Copy, typename CopyWide>
void CopyName(archive_entry* e, const std::string& name, Copy copy,
              [[maybe_unused]] CopyWide copyWide) {
#ifdef _WIN32
    const int size = static_cast<int>(name.size());
    const int need =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    if (need > 0 || name.empty()) {
        std::wstring wide(static_cast<std::size_t>(need), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), need);
        copyWide(e, wide.c_str());
        return;
    }
#endif
    copy(e, name.c_str());
}

TarWriter::TarWriter(TarFormat tarFormat) : format(tarFormat), writer(archive_write_new()) {
    archive* a = writer.get();
    if (a == nullptr) {
        throw std::bad_alloc();
    }
    switch (format) {
        case TarFormat::Ustar:
            Check(a, archive_write_set_format_ustar(a), "ustar format");
            break;
        case TarFormat::Pax:
            Check(a, archive_write_set_format_pax(a), "pax format");
            break;
        case TarFormat::Gnu:
            Check(a, archive_write_set_format_gnutar(a), "gnutar format");
            break;
    }
#ifdef _WIN32
    // Without a UTF-8 locale the library would store names in no encoding of
    // ours: ustar and GNU names are written as UTF-8 bytes, as Android does.
    if (format != TarFormat::Pax) {
        archive_write_set_options(a, "hdrcharset=UTF-8");
    }
#endif
    Check(a, archive_write_set_bytes_per_block(a, 0), "unbuffered output");
    Check(a, archive_write_open(a, &output, nullptr, AppendOutput, nullptr), "open");
}

void TarWriter::Add(const TarEntry& entry) {
    if (entry.type == TarEntry::Type::Socket) {
        return;  // tar has no type for sockets and every libarchive tar writer refuses them
    }
    archive* a = writer.get();
    const bool sparse = IsSparse(entry);
    const std::vector<Region> regions = sparse ? DataRegions(entry) : std::vector<Region>{};

    EntryPtr header(archive_entry_new());
    archive_entry* e = header.get();
    if (e == nullptr) {
        throw std::bad_alloc();
    }
    CopyName(e, entry.name, archive_entry_copy_pathname, archive_entry_copy_pathname_w);
    archive_entry_set_filetype(e, FileType(entry.type));
    archive_entry_set_perm(e, static_cast<decltype(archive_entry_perm(e))>(entry.permissions));
    archive_entry_set_mtime(e, entry.mtime, 0);
    if (entry.atime != 0) {
        archive_entry_set_atime(e, entry.atime, 0);
    } else {
        archive_entry_unset_atime(e);
    }
    if (entry.type == TarEntry::Type::Symlink) {
        CopyName(e, entry.linkTarget, archive_entry_copy_symlink, archive_entry_copy_symlink_w);
    }
    if (entry.type == TarEntry::Type::HardLink) {
        CopyName(e, entry.linkTarget, archive_entry_copy_hardlink, archive_entry_copy_hardlink_w);
    }
    std::int64_t size = 0;
    if (entry.type == TarEntry::Type::File) {
        // A GNU sparse header records the stored bytes; the others the full size.
        size = sparse && format != TarFormat::Gnu ? entry.sparseSize
                                                  : static_cast<std::int64_t>(entry.data.size());
    }
    archive_entry_set_size(e, size);
    if (sparse && format == TarFormat::Pax) {
        for (const Region& region : regions) {
            archive_entry_sparse_add_entry(e, region.offset, region.length);
        }
    }

    Check(a, archive_write_header(a, e), "header of " + entry.name);
    if (format == TarFormat::Gnu) {
        PatchGnuHeader(entry, regions);
    }
    if (entry.type == TarEntry::Type::File) {
        if (sparse && format != TarFormat::Gnu) {
            WriteExpanded(entry, regions);
        } else {
            WriteBytes(entry.data.data(), entry.data.size());
        }
    }
    Check(a, archive_write_finish_entry(a), "end of " + entry.name);
}

std::string TarWriter::Finish() {
    Check(writer.get(), archive_write_close(writer.get()), "close");
    writer.reset();
    return std::move(output);
}

// Each call stays within one data region or hole: libarchive 3.6's pax writer
// misreads a single write that crosses from one sparse block into the next.
void TarWriter::WriteBytes(const char* data, std::size_t size) {
    while (size > 0) {
        const la_ssize_t written = archive_write_data(writer.get(), data, std::min(size, kChunk));
        if (written <= 0) {
            Check(writer.get(), ARCHIVE_FATAL, "data");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void TarWriter::WriteZeros(std::int64_t count) {
    static const std::string zeros(kChunk, '\0');
    while (count > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, kChunk));
        WriteBytes(zeros.data(), chunk);
        count -= static_cast<std::int64_t>(chunk);
    }
}

// Feeds the whole file, holes as zeros: the pax writer drops the holes, the
// ustar writer (which has no sparse form) stores them.
void TarWriter::WriteExpanded(const TarEntry& entry, const std::vector<Region>& regions) {
    std::int64_t position = 0;
    const char* data = entry.data.data();
    for (const Region& region : regions) {
        WriteZeros(region.offset - position);
        WriteBytes(data, static_cast<std::size_t>(region.length));
        data += region.length;
        position = region.offset + region.length;
    }
    WriteZeros(entry.sparseSize - position);
}

// Adds the access time and, for sparse entries, turns the regular file header
// into an old GNU sparse header ('S') followed by its extension blocks.
void TarWriter::PatchGnuHeader(const TarEntry& entry, const std::vector<Region>& regions) {
    if (output.size() < kBlockSize) {
        throw std::logic_error("no GNU header to patch");
    }
    char* h = output.data() + output.size() - kBlockSize;
    if (std::memcmp(h + kMagic, "ustar  ", 8) != 0) {
        throw std::logic_error("unexpected GNU header layout for " + entry.name);
    }
    if (entry.atime != 0) {
        PutNumber(h + kGnuAtime, 12, entry.atime);
    }
    std::string extensions;
    if (IsSparse(entry)) {
        std::vector<Region> map = regions;
        if (map.empty() || map.back().offset + map.back().length < entry.sparseSize) {
            map.push_back({entry.sparseSize, 0});  // marks the end of a trailing hole
        }
        h[kTypeflag] = 'S';
        PutNumber(h + kGnuRealSize, 12, entry.sparseSize);
        std::size_t next = 0;
        for (; next < map.size() && next < kHeaderSlots; ++next) {
            PutSparseSlot(h + kGnuSparse + next * kSparseSlotSize, map[next]);
        }
        h[kGnuIsExtended] = next < map.size() ? 1 : 0;
        while (next < map.size()) {
            std::string block(kBlockSize, '\0');
            for (std::size_t slot = 0; slot < kExtensionSlots && next < map.size();
                 ++slot, ++next) {
                PutSparseSlot(block.data() + slot * kSparseSlotSize, map[next]);
            }
            block[kExtensionIsExtended] = next < map.size() ? 1 : 0;
            extensions += block;
        }
    }
    SetChecksum(h);
    output += extensions;
}

}  // namespace

std::string BuildTar(TarFormat format, const std::vector<TarEntry>& entries) {
    // libarchive converts names through the thread's locale. Under C.UTF-8,
    // UTF-8 names pass through unchanged whatever the process locale is, and
    // names that are not valid UTF-8 are stored as raw bytes.
    ThreadLocale utf8("C.UTF-8");
    TarWriter writer(format);
    for (const TarEntry& entry : entries) {
        writer.Add(entry);
    }
    return writer.Finish();
}
