#include "app/ExtractJob.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

#include "app/JobLog.h"
#include "app/Messages.h"
#include "app/OpenFailureText.h"
#include "app/RunningJobs.h"
#include "engine/archive/ABExtractor.h"
#include "engine/archive/OutcomeText.h"
#include "engine/archive/OutputFolder.h"
#include "engine/stream/PasswordTries.h"
#include "platform/FileChecks.h"
#include "platform/Folders.h"

namespace {

// How many times the password box is shown before the job gives up.
constexpr int kPasswordTries = 3;

// The input checks

// What the two fields ask for, once they have passed the checks.
struct JobRequest {
    std::string backup;
    std::string folder;
    bool createFolder = false;  // missing, and to be made once the backup has opened
};

// The two fields checked in turn; at the first problem, its message and
// nothing. A missing output folder is offered for creation (see OnExtract).
std::optional<JobRequest> CheckFields(JobWindow& window, bool askToCreate) {
    const TextCatalog& catalog = window.Catalog();
    const auto warn = [&](const char* english, const std::string& path) {
        window.ShowWarning(Translated(catalog, english) + (path.empty() ? "" : "\n") + path);
    };
    JobRequest request;
    request.backup = window.FieldText(JobField::BackupFile);
    if (request.backup.empty()) {
        warn(messages::kChooseBackup, "");
        return std::nullopt;
    }
    request.folder = window.FieldText(JobField::OutputFolder);
    if (request.folder.empty()) {
        warn(messages::kChooseFolder, "");
        return std::nullopt;
    }
    if (!PathExists(request.backup)) {
        warn(messages::kBackupMissing, request.backup);
        return std::nullopt;
    }
    if (IsFolder(request.backup)) {
        warn(messages::kBackupIsFolder, request.backup);
        return std::nullopt;
    }
    if (!IsFolder(request.folder)) {
        if (PathExists(request.folder)) {
            warn(messages::kFolderIsFile, request.folder);
            return std::nullopt;
        }
        if (askToCreate &&
            !window.AskYesNo(Translated(catalog, messages::kFolderMissing) + "\n" + request.folder +
                             "\n\n" + Translated(catalog, messages::kCreateFolder))) {
            return std::nullopt;
        }
        request.createFolder = true;
    }
    return request;
}

// The job's thread

// The key's derivations as the job's status holds them, for the window to
// tell the one that takes long.
class JobDerivation : public DerivationSink {
public:
    explicit JobDerivation(JobStatus& status) : status(status) {}

    void DerivationBegan(std::int64_t rounds) override {
        status.rounds.store(rounds, std::memory_order_relaxed);
        status.roundsDone.store(0, std::memory_order_relaxed);
        const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        status.derivingSince.store(now != 0 ? now : 1, std::memory_order_relaxed);
    }
    void RoundsDone(std::int64_t done, std::int64_t) override {
        status.roundsDone.store(done, std::memory_order_relaxed);
    }
    void DerivationEnded() override { status.derivingSince.store(0, std::memory_order_relaxed); }

private:
    JobStatus& status;
};

// Appends the closing lines of a run to its log; its summary.
JobSummary CloseLog(JobWindow& window, const RunEnding& ending) {
    std::string closing;
    for (const std::string& text : ending.lines) {
        closing += text + "\r\n";
    }
    window.AppendLog(closing);
    return ending.summary;
}

// What the user did in the password box, for the message after it.
struct PasswordAnswers {
    bool cancelled = false;
    bool lastEmpty = false;
};

// The provider behind the password box: each attempt shows the box, the
// first saying that the backup is encrypted, later ones that the last
// password was wrong. An empty answer is no attempt: the box comes again,
// saying that it was empty, without using up one of the tries (the engine
// would refuse it, and a box that goes on Enter without a word would leave
// the user guessing).
PasswordProvider PasswordBox(JobWindow& window, const std::string& backup,
                             PasswordAnswers& answers) {
    const TextCatalog& catalog = window.Catalog();
    return ProviderFrom(
        [&window, &catalog, &answers, backup](int attempt) -> std::optional<std::string> {
            const char* headline = attempt == 0 ? messages::kEncrypted : messages::kWrongPassword;
            // One named result, so that it is not moved from (a short string
            // moved from keeps its bytes); the provider wipes it.
            std::optional<std::string> answer;
            for (;;) {
                const std::string prompt = Translated(catalog, headline) + "\n" + backup + "\n\n" +
                                           Translated(catalog, messages::kPasswordPrompt);
                std::string password;
                if (!window.AskPassword(prompt, password)) {
                    answers.cancelled = true;
                    break;
                }
                answers.lastEmpty = password.empty();
                if (!password.empty()) {
                    answer.emplace(password);
                    WipeText(password);
                    break;
                }
                headline = messages::kEmptyAnswer;
            }
            return answer;
        },
        kPasswordTries);
}

// The job proper.
JobSummary RunJob(const JobRequest& request, JobWindow& window, JobStatus& status) {
    const TextCatalog& catalog = window.Catalog();
    const auto line = [&](const std::string& text) { window.AppendLog(text + "\r\n"); };
    const JobSummary notOpened;
    const std::string& backupPath = request.backup;
    status.backupSize.store(FileSize(backupPath), std::memory_order_relaxed);

    PasswordAnswers answers;
    std::optional<ABExtractor> backup;
    try {
        // Cancel reaches the key's derivation, which a header may make last
        // an hour.
        JobDerivation derivation(status);
        backup.emplace(ABExtractor::Open(backupPath, PasswordBox(window, backupPath, answers), {},
                                         DerivationWatch{status.stop.get_token(), &derivation}));
    } catch (const EngineError& error) {
        if (error.Code() == EngineErrc::Stopped) {
            // Ends as a stop during the extraction does, with nothing written.
            ExtractTotals stopped;
            stopped.end = EndReason::Stopped;
            return CloseLog(window, EndOfRun(stopped, backupPath, catalog));
        }
        if (answers.cancelled) {
            line(Translated(catalog, messages::kPasswordCancelled));
        } else {
            if (error.Code() == EngineErrc::WrongPassword) {
                line(Translated(catalog, messages::kPasswordRefused, kPasswordTries));
            }
            window.ShowWarning(OpenFailureText(error, backupPath, answers.lastEmpty, catalog));
        }
        return notOpened;
    }
    const std::string& folderPath = request.folder;
    if (request.createFolder && !IsFolder(folderPath)) {
        if (const std::error_code error = CreateFolders(folderPath); error) {
            window.ShowWarning(Translated(catalog, messages::kCannotCreateFolder) + "\n" +
                               folderPath + "\n" + DescribeSystemError(error.value(), catalog));
            return notOpened;
        }
    }
    FolderAlias alias;
    const std::optional<FPath> outFolder = OutputFolderPath(folderPath, alias);
    if (!outFolder) {
        window.ShowWarning(Translated(catalog, messages::kCannotUseFolder) + "\n" + folderPath);
        return notOpened;
    }

    if (backup->Header().Encrypted()) {
        line(Translated(catalog, messages::kPasswordAccepted));
    }
    line(Translated(catalog, messages::kOpened));
    line(Translated(catalog, messages::kStarting));
    ExtractTotals totals;
    JobLog log(status, catalog);
    try {
        totals = backup->Extract(*outFolder, ExtractOptions(), log, status.stop.get_token());
    } catch (const EngineError& error) {
        window.ShowWarning(OpenFailureText(error, backupPath, false, catalog));
        return notOpened;
    }
    status.filesWritten.store(totals.written, std::memory_order_relaxed);
    return CloseLog(window, EndOfRun(totals, backupPath, catalog));
}

// The body of a job's thread. The window is told that the job has ended
// whatever happens in between.
void ExtractJob(const std::string& backup, const std::string& folder, bool createFolder,
                const std::shared_ptr<JobWindow>& window,
                const std::shared_ptr<JobStatus>& status) {
    JobSummary summary;
    try {
        summary = RunJob(JobRequest{backup, folder, createFolder}, *window, *status);
    } catch (...) {
        // Anything escaping the engine or a thread that cannot start ends
        // like a backup that cannot be opened.
        try {
            window->ShowWarning(Translated(window->Catalog(), messages::kOpenFailed) + "\n" +
                                backup);
        } catch (...) {
        }
    }
    try {
        window->JobEnded(summary);
    } catch (...) {
    }
}

}  // namespace

void OnExtract(const std::shared_ptr<JobWindow>& window, bool askToCreate) {
    window->ClearLog();
    std::optional<JobRequest> request = CheckFields(*window, askToCreate);
    if (!request) {
        return;
    }
    auto status = std::make_shared<JobStatus>();
    window->JobStarted(status);
    const std::string backup = request->backup;
    try {
        StartJob(status->stop, [request = std::move(*request), window, status] {
            ExtractJob(request.backup, request.folder, request.createFolder, window, status);
        });
    } catch (const std::exception&) {
        window->ShowWarning(Translated(window->Catalog(), messages::kOpenFailed) + "\n" + backup);
        window->JobEnded(JobSummary());
    }
}
