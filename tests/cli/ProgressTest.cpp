// The progress bar on a terminal, with a slow reader: the backup comes
// through a FIFO a megabyte at a time, and the bar never shows bytes not yet
// fed nor files whose entries have not come; no total and no time left
// without a file size; every redraw clears the rest of its line and fits the
// terminal's width.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "PtyRunner.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kColumns = 60;

struct BarFigure {
    double mebibytes;
    long files;
};

// Every bar drawn in `screen` from `from` on.
std::vector<BarFigure> Figures(const std::string& screen, std::size_t from) {
    static const std::regex bar(R"((\d+\.\d)(?:/\d+\.\d)? MiB, (\d+) files?)");
    std::vector<BarFigure> figures;
    const std::string part = screen.substr(from);
    for (auto it = std::sregex_iterator(part.begin(), part.end(), bar);
         it != std::sregex_iterator(); ++it) {
        figures.push_back({std::stod((*it)[1]), std::stol((*it)[2])});
    }
    return figures;
}

// Runs `argv` on a terminal `kColumns` wide while writing `backup` into
// `fifo` one MiB at a time; after each MiB (and a pause for redraws) checks
// the bars drawn since against what was fed. Once `stallAt` bytes are fed,
// feeding stops for a while, and what the terminal shows meanwhile goes to
// `stalled`.
std::string FeedSlowly(const std::vector<std::string>& argv, const fs::path& fifo,
                       const std::string& backup, const std::vector<std::size_t>& headerEnds,
                       std::size_t stallAt = std::string::npos, std::string* stalled = nullptr) {
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = 24;
    const std::vector<std::string> environment = EnvironmentWith({});
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ExecInChild(argv, environment);
    }
    std::string screen;
    const auto drain = [&](std::chrono::milliseconds wait) {
        const auto until = Clock::now() + wait;
        while (Clock::now() < until) {
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) {
                    return false;
                }
                screen.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return true;
    };
    // Waits for dravik to open the FIFO (it fails with ENXIO until then).
    int feed = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (feed < 0 && Clock::now() < deadline) {
        feed = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (feed < 0 && !drain(std::chrono::milliseconds(20))) {
            break;  // dravik has gone without opening it
        }
    }
    EXPECT_GE(feed, 0) << screen;
    std::signal(SIGPIPE, SIG_IGN);
    std::size_t fed = feed < 0 ? backup.size() : 0;
    std::size_t checkedUpTo = 0;
    bool broken = false;
    while (fed < backup.size() && !broken && Clock::now() < deadline + std::chrono::seconds(40)) {
        const std::size_t chunk = std::min(kMiB, backup.size() - fed);
        std::size_t done = 0;
        while (done < chunk && !broken) {
            pollfd fds[2] = {{feed, POLLOUT, 0}, {master, POLLIN, 0}};
            poll(fds, 2, 50);
            if (fds[1].revents & POLLIN) {
                char buffer[4096];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) {
                    screen.append(buffer, static_cast<std::size_t>(n));
                }
            }
            if (fds[0].revents & POLLOUT) {
                const ssize_t n = write(feed, backup.data() + fed + done,
                                        std::min<std::size_t>(chunk - done, 65536));
                if (n > 0) {
                    done += static_cast<std::size_t>(n);
                } else if (n < 0 && errno != EAGAIN) {
                    broken = true;  // dravik stopped reading
                    break;
                }
            }
        }
        fed += chunk;
        drain(std::chrono::milliseconds(400));
        if (stalled != nullptr && fed >= stallAt && stalled->empty()) {
            const std::size_t from = screen.size();
            drain(std::chrono::milliseconds(2500));
            *stalled = screen.substr(from);
        }
        // What the reader may have: the bytes fed; the files whose headers
        // came whole.
        const long headersFed = std::count_if(headerEnds.begin(), headerEnds.end(),
                                              [fed](std::size_t end) { return end <= fed; });
        for (const BarFigure& figure : Figures(screen, checkedUpTo)) {
            EXPECT_LE(figure.mebibytes, static_cast<double>(fed) / kMiB + 0.05)
                << "fed " << fed << "\n"
                << screen.substr(checkedUpTo);
            EXPECT_LE(figure.files, headersFed) << "fed " << fed;
        }
        checkedUpTo = screen.size();
    }
    EXPECT_FALSE(broken) << screen;
    if (feed >= 0) {
        close(feed);
    }
    while (drain(std::chrono::milliseconds(200))) {
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    return screen;
}

// Files of 600 KiB, stored without compression, so that an entry's header
// lies at a known place in the backup.
struct StoredBackup {
    std::string bytes;
    std::vector<std::size_t> headerEnds;
};

StoredBackup TwelveStoredFiles() {
    std::vector<TarEntry> entries;
    for (int i = 0; i < 12; ++i) {
        std::string data(600 * 1024, static_cast<char>('a' + i));
        entries.push_back(TarEntry::File("files/" + std::to_string(i) + ".bin", data));
    }
    BackupLayout layout;
    layout.compression = Compression::None;
    StoredBackup backup{BuildBackup(layout, BuildTar(TarFormat::Ustar, entries)), {}};
    std::size_t at = BuildHeader(layout).size();
    for (const TarEntry& entry : entries) {
        backup.headerEnds.push_back(at + 512);
        at += 512 + (entry.data.size() + 511) / 512 * 512;
    }
    return backup;
}

TEST(Progress, FollowsWhatWasFedThroughAFifo) {
    TempFolder dir;
    const StoredBackup backup = TwelveStoredFiles();
    const fs::path fifo = dir / "backup.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string screen =
        FeedSlowly({DravikPath(), "extract", fifo.string(), (dir / "out").string()}, fifo,
                   backup.bytes, backup.headerEnds);

    ASSERT_FALSE(Figures(screen, 0).empty()) << screen;
    // No file size, so no total, no share and no time left.
    EXPECT_EQ(screen.find('%'), std::string::npos) << screen;
    EXPECT_EQ(screen.find(" left"), std::string::npos) << screen;
    // Each redraw starts at the line's start, clears what an earlier one
    // left, and fits the terminal.
    std::size_t start = 0;
    while ((start = screen.find('\r', start)) != std::string::npos) {
        const std::size_t end = screen.find_first_of("\r\n", start + 1);
        const std::string drawn = screen.substr(
            start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        start = start + 1;
        if (drawn.find("MiB") == std::string::npos) {
            continue;
        }
        ASSERT_TRUE(drawn.ends_with("\x1b[K")) << drawn;
        EXPECT_LT(drawn.size() - 3, static_cast<std::size_t>(kColumns)) << drawn;
    }
    EXPECT_EQ(fs::file_size(dir / "out/files/11.bin"), 600u * 1024);
}

// A pipe that goes silent: the bar goes on being drawn, with the bytes read
// so far and the rate, and still no total and no time left.
TEST(Progress, AStalledPipeStillShowsBytesAndRate) {
    TempFolder dir;
    const StoredBackup backup = TwelveStoredFiles();
    const fs::path fifo = dir / "backup.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string stalled;
    FeedSlowly({DravikPath(), "extract", fifo.string(), (dir / "out").string()}, fifo, backup.bytes,
               backup.headerEnds, 2 * kMiB, &stalled);
    const std::vector<BarFigure> figures = Figures(stalled, 0);
    ASSERT_FALSE(figures.empty()) << stalled;
    EXPECT_GE(figures.back().mebibytes, 1.0) << stalled;
    EXPECT_NE(stalled.find(" MiB/s"), std::string::npos) << stalled;
    EXPECT_EQ(stalled.find('%'), std::string::npos) << stalled;
    EXPECT_EQ(stalled.find(" left"), std::string::npos) << stalled;
}

}  // namespace
