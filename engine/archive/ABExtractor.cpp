#include "engine/archive/ABExtractor.h"

ABExtractor::ABExtractor() : BackupStream(ArchiveExtractor::diagnostics) {}

// The backup side goes first (block, input file, cipher, inflater), then the
// archive layer closes its reader while every callable still exists.
ABExtractor::~ABExtractor() = default;

bool ABExtractor::OpenBackup() {
    return Open([this](const void** block) { return ReadBlock(block); },
                [this] { return ReadHeader(); }, {});
}

std::int64_t ABExtractor::Extract(const FPath& outDir, EntryCallback onEntry) {
    pathFilter = CloneSeparator(separateClones, ArchiveExtractor::diagnostics, std::move(onEntry));
    return ExtractEntries(outDir);
}
