#include "engine/archive/EntryFile.h"

EntryFile::EntryFile(const std::string& path) : path(path) {}

EntryFile::~EntryFile() {
    if (direct) {
        direct->Drop();  // after a failed write: the rest is not wanted
    }
}

bool EntryFile::Open() {
    opened = file.Open(path);
    return opened || Failed();
}

bool EntryFile::OpenIn(const FolderHandle& folder, const char* name) {
    opened = file.OpenIn(folder, name);
    return opened;
}

void EntryFile::WriteThrough(DirectWriter& writer) {
    direct = &writer;
    direct->Begin(std::move(file));
}

bool EntryFile::Write(const void* data, std::size_t size, std::int64_t offset) {
    const bool written =
        direct ? direct->Write(data, size, offset) : file.WriteAt(data, size, offset);
    return written || Failed();
}

bool EntryFile::Finish(std::int64_t size, std::int64_t accessSeconds, std::int64_t modifySeconds) {
    // Each block was written at its own offset, so holes in sparse data stay
    // zero; a trailing hole still counts towards the size.
    if (!file.ExtendTo(size)) {
        return Failed();
    }
    // Linux keeps no creation time; access and modification times are set on
    // the open file, and closing it keeps them.
    file.SetTimes(accessSeconds, modifySeconds);
    return file.Close() || Failed();
}

void EntryFile::FinishBehind(std::int64_t size, std::int64_t accessSeconds,
                             std::int64_t modifySeconds, DirectWriter::Done done) {
    DirectWriter* const writer = direct;
    direct = nullptr;
    opened = false;  // the writer closes it; a file it could not finish goes there
    writer->Finish(size, accessSeconds, modifySeconds,
                   [path = std::string(path), done = std::move(done)](bool written, int failure) {
                       if (!written) {
                           RemoveOutputFile(path);
                       }
                       done(written, failure);
                   });
}

void EntryFile::Abandon() {
    if (direct) {
        direct->Abandon();  // what came is kept, as with plain writes
        direct = nullptr;
        return;
    }
    file.Close();
}

void EntryFile::Discard() {
    if (direct) {
        direct->Drop();  // waits for the writes under way and closes
        direct = nullptr;
    } else {
        file.Close();
    }
    if (opened) {
        // Windows removes only a closed file (its handle was opened without
        // the right to delete), so the removal comes after the close.
        RemoveOutputFile(path);
        opened = false;
    }
}

bool EntryFile::Failed() {
    if (error == 0) {
        error = direct ? direct->Error() : file.Error();
    }
    return false;
}
