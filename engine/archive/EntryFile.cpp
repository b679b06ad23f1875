#include "engine/archive/EntryFile.h"

#include <utility>

EntryFile::~EntryFile() {
    if (direct) {
        direct->Drop();  // after a failed write: the rest is not wanted
    }
}

bool EntryFile::CreateIn(const FolderHandle& folder, const char* name) {
    return file.CreateIn(folder, name) || Failed();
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
    // zero; a trailing hole still counts towards the size, and nothing lies
    // past it.
    if (!file.EndAt(size)) {
        return Failed();
    }
    // Linux keeps no creation time; access and modification times are set on
    // the open file, and closing it keeps them.
    file.SetTimes(accessSeconds, modifySeconds);
    return file.Close() || Failed();
}

void EntryFile::FinishBehind(std::int64_t size, std::int64_t accessSeconds,
                             std::int64_t modifySeconds, std::shared_ptr<const FolderHandle> folder,
                             DirectWriter::Done done) {
    DirectWriter* const writer = direct;
    direct = nullptr;  // the writer closes it, or removes it when it cannot
    writer->Finish(size, accessSeconds, modifySeconds,
                   [folder = std::move(folder), done = std::move(done)](bool written, int failure) {
                       done(written, failure);
                   });
}

void EntryFile::Abandon() {
    if (direct) {
        direct->Abandon();  // what came is kept, as with plain writes
        direct = nullptr;
        return;
    }
    if (!file.Close()) {
        file.Discard();  // it could not take its name: nothing of it stays
    }
}

void EntryFile::Discard() {
    if (direct) {
        direct->Drop();  // waits for the writes under way, then removes it
        direct = nullptr;
        return;
    }
    file.Discard();
}

bool EntryFile::Failed() {
    if (error == 0) {
        error = direct ? direct->Error() : file.Error();
    }
    return false;
}
