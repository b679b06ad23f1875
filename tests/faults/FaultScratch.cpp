/*
 * Runs an extraction over backup bytes and gathers what happened in one Outcome that a test can
 * query or print. The bytes are first written to the scratch folder; then ExtractFile opens that
 * file and hands the engine a sink that fills the Outcome as entries start and end. The scratch
 * folder can afterwards be listed inside and outside its output folder. Free helpers work out what
 * a tar, deflate or cipher stream yields up to a given byte, build a stream that stops early, and
 * run code in a forked child.
 */
#include "FaultScratch.h"

#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

#include "engine/archive/ExtractSink.h"
#include "engine/archive/OutcomeText.h"

namespace fs = std::filesystem;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the enum's own
// namespace, here the global one. The enumerator's value indexes the table: a change to the order
// or number of enumerators needs the same change here. This goes for the four overloads below too.
void PrintTo(EngineErrc code, std::ostream* os) {
    static const char* const names[] = {"CannotOpen",        "NotABackup", "UnsupportedEncryption",
                                        "NeedsPassword",     "NoPassword", "WrongPassword",
                                        "KeyBlobUnreadable", "NoArchive",  "PayloadDamaged",
                                        "OutputFolder",      "Internal"};
    *os << names[static_cast<int>(code)];
}

void PrintTo(OutcomeKind kind, std::ostream* os) {
    static const char* const names[] = {"Written", "Renamed", "CutShort", "Failed", "Skipped"};
    *os << names[static_cast<int>(kind)];
}

void PrintTo(EndReason reason, std::ostream* os) {
    static const char* const names[] = {"Complete", "ArchiveDamaged", "PayloadDamaged", "Stopped",
                                        "NoEndMarker"};
    *os << names[static_cast<int>(reason)];
}

void PrintTo(CutReason reason, std::ostream* os) {
    static const char* const names[] = {"None", "ArchiveDamaged", "PayloadDamaged", "Stopped"};
    *os << names[static_cast<int>(reason)];
}

void PrintTo(SkipReason reason, std::ostream* os) {
    static const char* const names[] = {"None",   "NotRegular",   "Folder",    "LeavesFolder",
                                        "NoPath", "ExistingKept", "LinkTarget"};
    *os << names[static_cast<int>(reason)];
}

namespace faults {

Scratch::Scratch() {
    fs::create_directories(out);
}

Outcome Scratch::Extract(const std::string& bytes, const Options& options) {
    return ExtractInto(out, bytes, options);
}

// Each call writes to the same backup path, while files already in outFolder stay, so a second
// call can meet what the first one extracted.
Outcome Scratch::ExtractInto(const fs::path& outFolder, const std::string& bytes,
                             const Options& options) {
    WriteFile(backup, bytes);
    return ExtractFile(backup, outFolder, options);
}

namespace {

// Keeps a reference, so the Outcome must outlive the sink. A started entry goes into `reported`,
// an ended one into `outcomes`; a skipped entry shows up only in the latter.
class Collector : public ExtractSink {
public:
    explicit Collector(Outcome& outcome) : outcome(outcome) {}
    void EntryStarting(const EntryInfo& entry) override {
        outcome.reported.push_back(entry.path.Utf8());
    }
    void EntryEnded(const EntryOutcome& entry) override { outcome.outcomes.push_back(entry); }

private:
    Outcome& outcome;
};

}  // namespace

// An EngineError becomes openError and openDetail; any other exception reaches the caller.
// Whatever was recorded before the error stays in the Outcome.
Outcome ExtractFile(const fs::path& backup, const fs::path& outFolder, const Options& options) {
    Outcome outcome;
    PayloadOptions payload;
    // Zero leaves the default chunk size of PayloadOptions in place.
    if (options.chunkSize != 0) {
        payload.chunkSize = options.chunkSize;
    }
    ExtractOptions extract;
    extract.extractFolders = options.extractFolders;
    // Each request takes the next password and is counted. With two passwords listed, a third
    // request gets an empty string and passwordsAsked becomes 3.
    const PasswordProvider passwords = [&outcome, &options] {
        const auto next = static_cast<std::size_t>(outcome.passwordsAsked++);
        return next < options.passwords.size() ? options.passwords[next] : std::string();
    };
    try {
        ABExtractor extractor = ABExtractor::Open(backup.string(), passwords, payload);
        outcome.header = extractor.Header();
        Collector sink(outcome);
        outcome.totals = extractor.Extract(FPath::FromUtf8(outFolder.string()), extract, sink);
        // Set last, so an EngineError thrown by Extract leaves it false as well, even though the
        // header is already filled in.
        outcome.opened = true;
    } catch (const EngineError& error) {
        outcome.openError = error.Code();
        outcome.openDetail = error.what();
    }
    return outcome;
}

// With duplicate names the first entry wins; later ones have to be read from `outcomes` by index.
// The pointer leads into this Outcome and must not be used after it is gone.
const EntryOutcome* Outcome::Of(const std::string& name) const {
    for (const EntryOutcome& entry : outcomes) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<OutcomeKind> Outcome::Kinds() const {
    std::vector<OutcomeKind> kinds;
    for (const EntryOutcome& entry : outcomes) {
        kinds.push_back(entry.kind);
    }
    return kinds;
}

std::string Outcome::Text() const {
    std::string text;
    if (openError) {
        text += "not opened (" + ::testing::PrintToString(*openError) + "): " + openDetail + "\n";
    }
    for (const EntryOutcome& entry : outcomes) {
        // An empty description stands for a plainly written entry, which gets its own line here so
        // that the listing has one for every outcome.
        const std::string line = DescribeOutcome(entry);
        text += (line.empty() ? "written " + entry.path.Utf8() : line) + "\n";
    }
    if (opened) {
        text += DescribeTotals(totals) + "\n";
        if (const std::string end = DescribeEnd(totals, "the backup"); !end.empty()) {
            text += end + "\n";
        }
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, const Outcome& outcome) {
    return os << outcome.Text();
}

std::vector<std::string> Scratch::Tree() const {
    return ListTree(out);
}

std::vector<std::string> Scratch::Escaped() const {
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(Root());
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (path == out) {
            // Keeps the walk from descending into the output folder, whose contents would
            // otherwise all count as escaped.
            it.disable_recursion_pending();
            continue;
        }
        // These are part of the scratch layout. They are left out of the list but still walked, so
        // a stray file is reported as, say, "nest/escaped".
        if (path == backup || path == Root() / "nest" || path == Root() / "nest/deep") {
            continue;
        }
        paths.push_back(path.lexically_relative(Root()).generic_string());
    }
    // Directory iteration has no fixed order, and the tests compare whole lists.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Covers the output folder too. The iterator does not follow links to directories by default, so a
// link is listed itself and nothing behind it is.
std::vector<std::string> Scratch::Symlinks() const {
    std::vector<std::string> links;
    for (const auto& item : fs::recursive_directory_iterator(Root())) {
        if (item.is_symlink()) {
            links.push_back(item.path().lexically_relative(Root()).generic_string());
        }
    }
    return links;
}

std::string Text(std::size_t size, unsigned seed) {
    std::string text;
    for (std::size_t i = seed; text.size() < size; ++i) {
        text += "line " + std::to_string(i * 7919 % 1021) + " of the notes\n";
    }
    text.resize(size);
    return text;
}

// Sizes must be stored as octal digits in the header. A 5-byte file at offset 0 gives start 0,
// data 512 to 517 and end 1024, the data being padded to whole blocks. The walk stops at the first
// zero block or when less than a block is left.
std::vector<Span> EntrySpans(const std::string& tar) {
    constexpr std::size_t kBlock = 512;
    std::vector<Span> spans;
    std::size_t pos = 0;
    std::size_t entryStart = std::string::npos;
    while (pos + kBlock <= tar.size()) {
        const char* header = tar.data() + pos;
        if (std::all_of(header, header + kBlock, [](char c) { return c == '\0'; })) {
            break;
        }
        const std::string sizeField(header + 124, 12);
        const std::size_t size = std::strtoull(sizeField.c_str(), nullptr, 8);
        const char type = header[156];
        if (entryStart == std::string::npos) {
            entryStart = pos;
        }
        const std::size_t dataStart = pos + kBlock;
        const std::size_t padded = (size + kBlock - 1) / kBlock * kBlock;
        pos = dataStart + padded;
        // entryStart is kept, so the span of the next entry begins at its first pax or GNU
        // long-name header.
        if (type == 'x' || type == 'g' || type == 'L' || type == 'K') {
            continue;  // belongs to the entry that follows
        }
        spans.push_back({entryStart, dataStart, dataStart + size, pos});
        entryStart = std::string::npos;
    }
    return spans;
}

std::size_t InflatablePrefix(const std::string& packed, std::size_t length) {
    z_stream stream{};
    // 47 is 32 + 15: the largest window, with zlib or gzip recognised from the header.
    if (inflateInit2(&stream, 47) != Z_OK) {
        throw std::runtime_error("inflateInit2");
    }
    std::string input = packed.substr(0, length);
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    std::vector<Bytef> scratch(1 << 16);
    std::size_t produced = 0;
    for (;;) {
        stream.next_out = scratch.data();
        stream.avail_out = static_cast<uInt>(scratch.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        produced += scratch.size() - stream.avail_out;
        // A full buffer with Z_OK may mean more output is waiting, so only then does the loop go
        // on. Bytes produced before an error have already been counted.
        if (status != Z_OK || stream.avail_out != 0) {
            break;
        }
    }
    inflateEnd(&stream);
    return produced;
}

// The final step is never run, so padding is neither checked nor removed. OpenSSL holds back the
// last block when the input ends on a block boundary: 32 bytes give 16, while 40 give 32. `length`
// must not exceed the size of `cipher`.
std::string DecryptablePrefix(const Encryption& enc, const std::string& cipher,
                              std::size_t length) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    const auto* key = reinterpret_cast<const unsigned char*>(enc.masterKey.data());
    const auto* iv = reinterpret_cast<const unsigned char*>(enc.masterIv.data());
    if (!context || EVP_DecryptInit(context.get(), EVP_aes_256_cbc(), key, iv) != 1) {
        throw std::runtime_error("EVP_DecryptInit");
    }
    std::string plain(length + 16, '\0');
    int produced = 0;
    if (length > 0 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &produced,
                          reinterpret_cast<const unsigned char*>(cipher.data()),
                          static_cast<int>(length)) != 1) {
        throw std::runtime_error("EVP_DecryptUpdate");
    }
    plain.resize(static_cast<std::size_t>(produced));
    return plain;
}

// A crash in `body` ends only the child; its text comes back through a pipe.
ChildResult RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe");
    }
    // Otherwise the child would inherit buffered output and could write it a second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork");
    }
    if (pid == 0) {
        close(fds[0]);
        int status = 0;
        std::string text;
        try {
            text = body();
        } catch (const std::exception& error) {
            text = error.what();
            status = 3;
        }
        const char* data = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], data, left);
            if (n <= 0) {
                break;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        close(fds[1]);
        // Leaves without running exit handlers or the destructors of objects copied from the
        // parent.
        _exit(status);
    }
    // The read loop below sees end of file only once every write end is closed, this one included.
    close(fds[1]);
    ChildResult result;
    char buffer[4096];
    // Reading comes before waitpid: a child with more text than the pipe holds would block in
    // write while the parent waited for it.
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        result.text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit code is passed on as it is, 3 meaning that `body` threw; death by signal 11 gives
    // 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The sync flush brings out all the input on a byte boundary but writes no final block and no
// trailer, so the result inflates in full yet never reaches its end.
std::string DeflateUnfinished(const std::string& data, Compression kind) {
    z_stream stream{};
    // 31 is 15 + 16, which asks zlib for a gzip wrapper; plain 15 gives a zlib one.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED,
                     kind == Compression::Gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string input = data;
    std::string packed(deflateBound(&stream, static_cast<uLong>(input.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int status = deflate(&stream, Z_SYNC_FLUSH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked after deflateEnd, so that throwing does not leak the stream's state. Leftover input
    // would mean the output buffer was too small.
    if (status != Z_OK || stream.avail_in != 0) {
        throw std::runtime_error("deflate");
    }
    return packed;
}

}  // namespace faults
