#include <cstring>

#include "engine/archive/ArchiveExtractor.h"
#include "platform/OutputFile.h"

bool ArchiveExtractor::WriteEntry(FPath& full) {
    if (extractDirectories && (archive_entry_filetype(entry) & AE_IFDIR) != 0) {
        if (!full.IsDirectory()) {
            full.CreateDirectories();
        }
        if (!full.IsDirectory()) {
            if (verbose) {
                diagnostics.Print("create directory err:%s \n", full.Utf8().c_str());
            }
            return false;
        }
        ++fileCount;
        return true;
    }

    // Folders come into being as parents of the files written into them.
    // A folder this extraction has made or found is not asked about again.
    const FPath parent = full.Parent();
    if (!knownFolders.contains(parent.Text())) {
        if (parent.IsDirectory() || !parent.CreateDirectories()) {
            knownFolders.insert(parent.Text());
        }
    }
    if (!WriteFileData(full)) {
        return false;
    }
    ++fileCount;
    return true;
}

bool ArchiveExtractor::WriteFileData(const FPath& full) {
    const std::string path = full.Utf8();
    OutputFile file;
    if (!file.Open(path)) {
        return false;
    }
    const auto writeFailed = [&] {
        if (verbose) {
            diagnostics.Print("write file err:%s(%s) \n", path.c_str(),
                              std::strerror(file.Error()));
        }
        return false;
    };

    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            // Each block is written at its own offset, so holes in sparse
            // data stay zero; a trailing hole still counts towards the size,
            // which the library reports with the end of the data.
            if (!file.ExtendTo(offset)) {
                return writeFailed();
            }
            // Linux keeps no creation time; access and modification times
            // are set on the open file, and closing it keeps them.
            file.SetTimes(archive_entry_atime(entry), archive_entry_mtime(entry));
            break;
        }
        if (status != ARCHIVE_OK) {
            if (verbose) {
                const char* error = archive_error_string(reader.get());
                diagnostics.Print("archive_read_data_block(%s) \n", error ? error : "(null)");
            }
            file.Close();
            return false;
        }
        if (!file.WriteAt(block, size, offset)) {
            return writeFailed();
        }
    }
    if (!file.Close()) {
        return writeFailed();
    }
    return true;
}
