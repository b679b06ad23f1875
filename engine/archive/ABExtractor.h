#pragma once

// ABExtractor: one extraction of one Android backup file.
//
// The archive layer (ArchiveExtractor) reads the tar stream; the backup side
// (BackupStream) supplies that stream from the backup file. A typical run:
//
//   ABExtractor extractor;
//   extractor.input.open(backupPath, std::ios::binary);
//   extractor.Open([&](const void** block) { return extractor.ReadBlock(block); },
//                  [&] { return extractor.ReadHeader(); }, {});
//   extractor.Extract(outDir, [](const FPath& path) { ... });

#include <cstdint>

#include "engine/archive/ArchiveExtractor.h"
#include "engine/archive/CloneSeparator.h"
#include "engine/stream/BackupStream.h"

class ABExtractor : public ArchiveExtractor, public BackupStream {
public:
    ABExtractor();
    ~ABExtractor();

    // Binds this extractor's header and block readers as the stream callables
    // and opens the archive over them.
    bool OpenBackup();

    // Unpacks every entry under `outDir`, reporting each final relative path
    // to `onEntry` (which may be empty) before it is written. Returns the
    // number of entries written.
    std::int64_t Extract(const FPath& outDir, EntryCallback onEntry);

    // Whether a second copy of the first app goes under "clone/".
    bool separateClones = true;
};
