#include "engine/archive/EntryFile.h"

#include <utility>

EntryFile::~EntryFile() {
    if (direct) {
        direct->Drop();  // after a failed write: the rest is not wanted
    }
}

std::error_code EntryFile::CreateIn(const FolderHandle& folder, const char* name) {
    return file.CreateIn(folder, name);
}

void EntryFile::WriteThrough(DirectWriter& writer) {
    direct = &writer;
    direct->Begin(std::move(file));
}

std::error_code EntryFile::Write(const void* data, std::size_t size, std::int64_t offset) {
    return direct ? direct->Write(data, size, offset) : file.WriteAt(data, size, offset);
}

std::error_code EntryFile::Finish(std::int64_t size, std::int64_t accessSeconds,
                                  std::int64_t modifySeconds) {
    // Each block was written at its own offset, so holes in sparse data stay
    // zero; a trailing hole still counts towards the size, and nothing lies
    // past it.
    if (const std::error_code ended = file.EndAt(size)) {
        return ended;
    }
    // Linux keeps no creation time; access and modification times are set on
    // the open file, and closing it keeps them.
    file.SetTimes(accessSeconds, modifySeconds);
    return file.Close();
}

void EntryFile::FinishBehind(std::int64_t size, std::int64_t accessSeconds,
                             std::int64_t modifySeconds, std::shared_ptr<const FolderHandle> folder,
                             DirectWriter::Done done) {
    DirectWriter* const writer = direct;
    direct = nullptr;  // the writer closes it, or removes it when it cannot
    writer->Finish(size, accessSeconds, modifySeconds,
                   [folder = std::move(folder), done = std::move(done)](std::error_code failure) {
                       done(failure);
                   });
}

void EntryFile::Abandon() {
    if (direct) {
        direct->Abandon();  // what came is kept, as with plain writes
        direct = nullptr;
        return;
    }
    if (file.Close()) {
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
