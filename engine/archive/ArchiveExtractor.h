#pragma once

// ArchiveExtractor: the archive layer of an extraction. It knows the archive
// library and callables only: the archive bytes come through three stream
// callables, every entry passes a per-entry hook, and entries are written to
// disk by the extractor itself (never by the library's disk writer).
//
//   Open            the library reader over the stream callables
//   ExtractEntries  the entry loop: filter, derive the path, hook, write
//   EntryPath       the current entry's relative, sanitised path
//   WriteEntry      the current entry onto disk with its times: small files
//                   through the writer lanes (WriterLanes), large ones
//                   around the page cache (DirectWriter), others directly

#include <archive.h>
#include <archive_entry.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/Diagnostics.h"
#include "engine/archive/ArchiveReader.h"
#include "engine/archive/WriterLanes.h"
#include "paths/FPath.h"
#include "platform/DirectWriter.h"

class ArchiveExtractor {
public:
    using StatusCallable = std::function<int()>;
    using ReadCallable = std::function<std::int64_t(const void**)>;
    using NameFilter = std::function<bool(std::string&)>;
    using PathFilter = std::function<bool(FPath&)>;

    ArchiveExtractor();
    ~ArchiveExtractor();
    ArchiveExtractor(const ArchiveExtractor&) = delete;
    ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

    // Opens the library reader over the three callables; true when the
    // archive stream is open and positioned before its first entry. Called
    // once per object.
    bool Open(ReadCallable read, StatusCallable open, StatusCallable close);

    // Writes every entry that passes the filters under `outDir`; returns
    // `fileCount`. Requires a successful Open.
    std::int64_t ExtractEntries(const FPath& outDir);

    // Options
    bool verbose = true;
    bool utf8Names = true;
    bool extractDirectories = false;
    // Off: entries pass the filters and hooks as usual, but nothing is
    // written and nothing counted (a listing).
    bool writeFiles = true;
    // Threads that write small files beside the entry loop (0: the loop
    // writes every file itself). Entry order, the files written and the
    // counts are the same either way.
    std::size_t writerThreads = DefaultWriterThreads();
    static std::size_t DefaultWriterThreads();
    // Files of at least this many bytes are written with direct I/O, around
    // the page cache (DirectWriter); 0: never. The files are the same.
    std::int64_t directWriteFrom = 1024 * 1024;

    // Results
    std::int64_t fileCount = 0;    // kept up to date while the loop runs
    std::int64_t failedCount = 0;  // entries that reached the writer and were not written
    int endStatus = ARCHIVE_EOF;   // the header status that ended the entry loop

    // Stream callables and per-entry hooks
    StatusCallable openCallback;
    StatusCallable closeCallback;
    ReadCallable readCallback;
    NameFilter nameFilter;
    PathFilter pathFilter;

    Diagnostics diagnostics;

    // Size in bytes of the entry being handled; meaningful inside the hooks.
    std::int64_t EntrySize() const;

protected:
    FPath EntryPath() const;
    bool WriteEntry(FPath& full);

private:
    // Entries up to this size go to the writer lanes, read whole.
    static constexpr std::int64_t kLaneFileBytes = 64 * 1024;

    // How the data of a file ended: written, failed, or left to the direct
    // writer to finish (and count).
    enum class FileOutcome { Written, Failed, Behind };

    bool AcceptPath(FPath& path);
    FileOutcome WriteFileData(const FPath& full);
    void QueueFileData(const FPath& full);
    void ReportDataError() const;
    // Waits until the lanes and the direct writer have written every file
    // handed to them (then no queued path is pending).
    void DrainWriters();
    // The same, only when a file may still be pending under `folder`'s name
    // or the name of a folder above it.
    void DrainWritersBeforeFolder(const FPath& folder);
    // Waits for the lanes and the direct writer to write everything, stops
    // the lanes and adds their counts.
    void FinishWriters();
    void UpdateCounts();

    ArchiveReader reader;
    struct archive_entry* entry = nullptr;
    // Folders that this extraction has created or found in place.
    std::unordered_set<std::u16string> knownFolders;
    std::unique_ptr<WriterLanes> lanes;
    // Files the direct writer finished on its own thread.
    std::atomic<std::int64_t> writtenBehind{0};
    std::atomic<std::int64_t> failedBehind{0};
    // Its buffers serve every large file in turn; declared after everything
    // a file it finishes reports to, so it stops first.
    DirectWriter directWriter;
    QueuedFile nextQueuedFile;  // filled, then swapped for a used one by Submit
    // Hashes of the paths that another thread may still be writing (a
    // collision only costs a wait).
    std::unordered_set<std::size_t> queuedPaths;
    std::int64_t writtenHere = 0;  // entries this thread wrote
    std::int64_t failedHere = 0;   // entries this thread found unwritable
};
