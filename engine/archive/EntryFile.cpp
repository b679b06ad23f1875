#include "engine/archive/EntryFile.h"

#include <cstring>

EntryFile::EntryFile(const Diagnostics& report, bool verbose, const std::string& path)
    : report(report), verbose(verbose), path(path) {}

bool EntryFile::Open() {
    return file.Open(path);
}

bool EntryFile::OpenIn(int folder, const char* name) {
    return file.OpenIn(folder, name);
}

bool EntryFile::Write(const void* data, std::size_t size, std::int64_t offset) {
    return file.WriteAt(data, size, offset) || Failed();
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

void EntryFile::Abandon() {
    file.Close();
}

bool EntryFile::Failed() {
    if (verbose) {
        report.Print("write file err:%s(%s) \n", path.c_str(), std::strerror(file.Error()));
    }
    return false;
}
