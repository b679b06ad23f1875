// make_bench_backup: writes one of the benchmark's backups.
//
//   make_bench_backup --profile NAME [--scale F] --out PATH
//   make_bench_backup --version
//
// The same profile and scale always give the same file, byte for byte. The
// version names the generator's output: it changes whenever any profile's
// bytes change, and the benchmark script regenerates cached backups then.

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "BackupFileWriter.h"
#include "Profiles.h"
#include "TarStream.h"

namespace {

constexpr char kGeneratorVersion[] = "make_bench_backup 1";

struct Options {
    std::string profile;
    double scale = 1.0;
    std::string out;
};

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(stderr,
                 "make_bench_backup: %s\n"
                 "usage: make_bench_backup --profile mixed|small|compressible|large "
                 "[--scale F] --out PATH\n"
                 "       make_bench_backup --version\n",
                 problem);
    std::exit(64);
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
            options.scale = std::strtod(value, &end);
            if (*end != '\0' || !(options.scale > 0.0 && options.scale <= 1.0)) {
                Usage("--scale takes a number above 0 and at most 1");
            }
        } else if (arg == "--out") {
            options.out = value;
        } else {
            Usage("unknown option");
        }
    }
    if (!IsProfileName(options.profile)) {
        Usage("unknown or missing --profile");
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
        const std::vector<FileEntry> entries = BuildProfile(options.profile, options.scale);
        BackupFileWriter backup(options.out);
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
