#include "engine/archive/EntryFile.h"

#include <cstring>

EntryFile::EntryFile(const Diagnostics& report, bool verbose, const std::string& path)
    : report(report), verbose(verbose), path(path) {}

EntryFile::~EntryFile() {
    if (direct) {
        direct->Drop();  // after a failed write: the rest is not wanted
    }
}

bool EntryFile::Open() {
    return file.Open(path);
}

bool EntryFile::OpenIn(int folder, const char* name) {
    return file.OpenIn(folder, name);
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
                             std::int64_t modifySeconds, std::function<void(bool written)> count) {
    DirectWriter* const writer = direct;
    direct = nullptr;
    writer->Finish(size, accessSeconds, modifySeconds,
                   [&report = report, verbose = verbose, path = path, count = std::move(count)](
                       bool written, int error) {
                       if (!written && verbose) {
                           report.Print("write file err:%s(%s) \n", path.c_str(),
                                        std::strerror(error));
                       }
                       count(written);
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

bool EntryFile::Failed() {
    if (verbose) {
        const int error = direct ? direct->Error() : file.Error();
        report.Print("write file err:%s(%s) \n", path.c_str(), std::strerror(error));
    }
    return false;
}
