#include "ProfileRun.h"

#include <cstdio>

#include "HeaderLength.h"
#include "RunFolder.h"

namespace fs = std::filesystem;

namespace {

void RemoveTree(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error) {
        throw std::runtime_error("cannot remove " + path.string() + ": " + error.message());
    }
}

}  // namespace

ProfileRun RunProfile(const RunSettings& settings) {
    ProfileRun run;
    run.settings = settings;
    const std::uint64_t headerBytes = CompressedBackupHeaderBytes(settings.backup);
    run.payload = ProbePayload(settings.backup, headerBytes);
    fs::create_directories(settings.workFolder);

    const auto& contenders = AllContenders();
    const std::size_t count = contenders.size();
    for (int round = 0; round < settings.rounds; ++round) {
        std::vector<ChildResult> roundResults(count);
        std::optional<fs::path> dravikOut;
        // Each round starts one contender later, so that over the rounds every
        // contender runs in every position. What runs just before matters on
        // a virtual machine: memory freed by deleting an output and then left
        // idle (inflate-only writes nothing) is slow to fill again.
        for (std::size_t step = 0; step < count; ++step) {
            const std::size_t index = (step + static_cast<std::size_t>(round)) % count;
            const Contender& contender = contenders[index];
            const fs::path out = FreshRunFolder(settings.workFolder / ("out-" + contender.name));
            const ChildResult result = RunChild(CommandLine(
                contender.id, settings.dravik, settings.backup, headerBytes, out.string()));
            if (result.exitCode != 0) {
                run.failures.push_back(contender.name + " in round " + std::to_string(round + 1) +
                                       ": " + result.Describe());
            }
            roundResults[index] = result;
            // The first round keeps dravik's output until the GNU tar pipeline
            // has run, to compare the two; every other output goes before the
            // next contender starts.
            if (round == 0 && contender.id == ContenderId::Dravik) {
                dravikOut = out;
                continue;
            }
            if (round == 0 && contender.id == ContenderId::GnuTar && dravikOut) {
                run.check = CompareTrees(out, *dravikOut);
                RemoveTree(*dravikOut);
            }
            RemoveTree(out);
        }
        std::printf("  round %d:", round + 1);
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            std::printf("  %s %.2f s", contenders[i].name.c_str(), roundResults[i].seconds);
        }
        std::printf("\n");
        std::fflush(stdout);
        run.results.push_back(std::move(roundResults));
    }
    return run;
}
