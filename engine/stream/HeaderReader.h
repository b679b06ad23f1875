#pragma once

// HeaderReader: the header of a backup read in two steps, its plain lines
// and then (for an encrypted backup) its key lines, so that opening can
// refuse a backup before reading further. Every field is read here once.

#include <istream>
#include <stop_token>

#include "engine/stream/BackupHeader.h"
#include "engine/stream/HeaderLine.h"
#include "engine/stream/KeyUnwrap.h"

class HeaderReader {
public:
    // A read that fails after `stop` was requested was ended by it: it is
    // told as the stop it is.
    explicit HeaderReader(std::istream& input, std::stop_token stop = {});

    // Reads from the start through the encryption line into `header`; stops
    // right after the line where the magic line was expected when it is not
    // there. Throws EngineError: CannotOpen (a read error, with errno),
    // Stopped, NotABackup.
    void ReadFields(BackupHeader& header);
    // Reads the five lines that follow the encryption line, and the count
    // of `header` from them. Throws EngineError: CannotOpen, Stopped.
    KeyLines ReadKeyLines(BackupHeader& header);

private:
    void CheckReadable() const;

    HeaderLineReader lines;
    std::stop_token stop;
};
