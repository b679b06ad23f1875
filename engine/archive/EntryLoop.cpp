#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/archive/ArchiveExtractor.h"
#include "platform/ScopedUtf8Locale.h"
#include "platform/TextConvert.h"

namespace {

// At most one leading "." and, after it, at most one "/" are dropped:
// ./apps/a and /apps/a give apps/a, .profile gives profile.
template <typename Char>
std::basic_string_view<Char> StripLeading(std::basic_string_view<Char> name) {
    if (!name.empty() && name.front() == Char('.')) {
        name.remove_prefix(1);
    }
    if (!name.empty() && name.front() == Char('/')) {
        name.remove_prefix(1);
    }
    return name;
}

}  // namespace

std::int64_t ArchiveExtractor::ExtractEntries(const FPath& outDir) {
    if (!reader) {
        return fileCount;
    }
    // Names in pax headers are UTF-8 and the library converts them to the
    // thread's locale; under a UTF-8 locale nothing can fail to convert.
    std::optional<ScopedUtf8Locale> utf8;
    if (utf8Names) {
        utf8.emplace();
    }

    if (writeFiles && writerThreads > 0 && !lanes) {
        try {
            lanes = std::make_unique<WriterLanes>(writerThreads, diagnostics, verbose);
        } catch (const std::system_error&) {
            lanes.reset();  // no threads to be had: this thread writes everything
        }
    }

    int status = ARCHIVE_OK;
    for (;;) {
        status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_RETRY) {
            status = archive_read_next_header(reader.get(), &entry);
        }
        if (status != ARCHIVE_OK) {
            break;
        }
        if (!extractDirectories && (archive_entry_filetype(entry) & AE_IFREG) == 0) {
            continue;
        }
        FPath path = EntryPath();
        if (!AcceptPath(path)) {
            continue;
        }
        if (!writeFiles) {
            continue;
        }
        FPath full = outDir;
        full.Append(path);
        if (!WriteEntry(full)) {
            ++failedHere;
        }
        UpdateCounts();
    }
    entry = nullptr;
    FinishWriters();
    endStatus = status;
    if (status != ARCHIVE_EOF && verbose) {
        const char* error = archive_error_string(reader.get());
        diagnostics.Print("archive_read_next_header err:%d(%s) \n", status,
                          error ? error : "(null)");
    }
    return fileCount;
}

bool ArchiveExtractor::AcceptPath(FPath& path) {
    // No entry is ever written outside the output folder: ".." elements are
    // refused before and after the hook.
    if (path.empty() || path.HasParentElement()) {
        return false;
    }
    if (pathFilter) {
        if (!pathFilter(path)) {
            return false;
        }
    } else if (nameFilter) {
        std::string text = path.Utf8();
        if (!nameFilter(text)) {
            return false;
        }
        path = FPath::FromUtf8(text);
    }
    return !path.empty() && !path.HasParentElement();
}

void ArchiveExtractor::UpdateCounts() {
    fileCount = writtenHere + writtenBehind.load(std::memory_order_relaxed) +
                (lanes ? lanes->Written() : 0);
    failedCount =
        failedHere + failedBehind.load(std::memory_order_relaxed) + (lanes ? lanes->Failed() : 0);
}

void ArchiveExtractor::FinishWriters() {
    DrainWriters();
    if (lanes) {
        writtenHere += lanes->Written();
        failedHere += lanes->Failed();
        lanes.reset();
    }
    UpdateCounts();
}

std::size_t ArchiveExtractor::DefaultWriterThreads() {
    // Creating small files is bound by system calls, and the loop itself
    // mostly waits on them: two lanes keep two cores busy, more only queue
    // behind the same folder locks. With one core the loop writes itself.
    return std::thread::hardware_concurrency() > 1 ? 2 : 0;
}

std::int64_t ArchiveExtractor::EntrySize() const {
    return entry != nullptr ? archive_entry_size(entry) : 0;
}

FPath ArchiveExtractor::EntryPath() const {
    if (const char* narrow = archive_entry_pathname(entry)) {
        const std::string_view name = StripLeading(std::string_view(narrow));
        if (utf8Names) {
            return FPath::FromUtf8(name);
        }
        // A name the locale cannot convert leaves the entry without a path.
        return FPath::FromNative(name).value_or(FPath());
    }
    if (const wchar_t* wide = archive_entry_pathname_w(entry)) {
        return FPath(WideToUtf16(StripLeading(std::wstring_view(wide))));
    }
    return FPath();
}
