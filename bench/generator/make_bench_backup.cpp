// make_bench_backup: writes one of the benchmark's backups.
//
//   make_bench_backup --profile NAME [--scale F] [--zeros-size SIZE] --out PATH
//   make_bench_backup --version
//
// --zeros-size sets the size of the zeros profile's big file (default 9 GiB):
// bytes, or a number with K, M or G for KiB, MiB or GiB, e.g. 64M or 1G.
// The same profile, scale and size always give the same file, byte for byte.
// The version names the generator's output: it changes whenever any profile's
// bytes change, and the benchmark script regenerates cached backups then.

#include <charconv>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "BackupFileWriter.h"
#include "Profiles.h"
#include "TarStream.h"

namespace {

constexpr char kGeneratorVersion[] = "make_bench_backup 1";

struct Options {
    std::string profile;
    ProfileSettings settings;
    bool zerosSizeGiven = false;
    std::string out;
};

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(
        stderr,
        "make_bench_backup: %s\n"
        "usage: make_bench_backup --profile mixed|small|compressible|large|zeros|folders|tiny "
        "[--scale F]\n"
        "                         [--zeros-size SIZE] --out PATH\n"
        "       make_bench_backup --version\n",
        problem);
    std::exit(64);
}

// A size in bytes, with an optional K, M or G (binary multiples); nullopt
// when the text is not one or the size is 0.
std::optional<std::uint64_t> ParseSize(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest == text.data()) {
        return std::nullopt;
    }
    const std::string_view unit(rest, static_cast<std::size_t>(end - rest));
    int shift = 0;
    if (unit == "K" || unit == "KiB") {
        shift = 10;
    } else if (unit == "M" || unit == "MiB") {
        shift = 20;
    } else if (unit == "G" || unit == "GiB") {
        shift = 30;
    } else if (!unit.empty()) {
        return std::nullopt;
    }
    if (value == 0 || value > (std::numeric_limits<std::uint64_t>::max() >> shift)) {
        return std::nullopt;
    }
    return value << shift;
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            std::printf("%s\n", kGeneratorVersion);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            Usage("missing value");
        }
        const char* value = argv[++i];
        if (arg == "--profile") {
            options.profile = value;
        } else if (arg == "--scale") {
            char* end = nullptr;
            double& scale = options.settings.scale;
            scale = std::strtod(value, &end);
            if (*end != '\0' || !(scale > 0.0 && scale <= 1.0)) {
                Usage("--scale takes a number above 0 and at most 1");
            }
        } else if (arg == "--zeros-size") {
            const auto size = ParseSize(value);
            if (!size) {
                Usage("--zeros-size takes a size above 0: bytes, or a number with K, M or G");
            }
            options.settings.zerosBytes = *size;
            options.zerosSizeGiven = true;
        } else if (arg == "--out") {
            options.out = value;
        } else {
            Usage("unknown option");
        }
    }
    if (!IsProfileName(options.profile)) {
        Usage("unknown or missing --profile");
    }
    if (options.zerosSizeGiven && options.profile != "zeros") {
        Usage("--zeros-size is for the zeros profile");
    }
    if (options.out.empty()) {
        Usage("missing --out");
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    // Names go into pax headers as UTF-8 whatever the caller's locale is.
    std::setlocale(LC_ALL, "C.UTF-8");
    const auto start = std::chrono::steady_clock::now();
    try {
        const std::vector<FileEntry> entries = BuildProfile(options.profile, options.settings);
        BackupFileWriter backup(options.out, CompressionLevel(options.profile));
        TarStream tar(backup);
        for (const FileEntry& entry : entries) {
            tar.Add(entry);
        }
        tar.Close();
        backup.Finish();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%s: %s, %zu files, %.1f MiB of tar in %.1f MiB, %.1f s\n", options.out.c_str(),
                    options.profile.c_str(), entries.size(),
                    static_cast<double>(backup.PayloadBytes()) / (1 << 20),
                    static_cast<double>(backup.FileBytes()) / (1 << 20), took.count());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_bench_backup: %s\n", error.what());
        return 1;
    }
    return 0;
}
