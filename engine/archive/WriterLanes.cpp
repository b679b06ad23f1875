#include "engine/archive/WriterLanes.h"

#include <cerrno>
#include <functional>
#include <string_view>

#include "engine/archive/EntryFile.h"
#include "platform/WorkerThread.h"

WriterLanes::WriterLanes(std::shared_ptr<const FolderHandle> root, OutcomeQueue& finished)
    : root(std::move(root)), finished(finished) {}

std::error_code WriterLanes::Start(std::size_t count) {
    lanes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Lane& lane = *lanes.emplace_back(std::make_unique<Lane>());
        if (const std::error_code error =
                StartWorkerThread(lane.worker, [this, &lane] { Run(lane); })) {
            StopAll();  // the lanes that did start
            lanes.clear();
            return error;
        }
    }
    return {};
}

WriterLanes::~WriterLanes() {
    StopAll();
}

void WriterLanes::StopAll() {
    for (const auto& lane : lanes) {
        {
            const std::lock_guard<std::mutex> lock(lane->mutex);
            lane->stopping = true;
            lane->flushing = true;
        }
        lane->changed.notify_all();
    }
    for (const auto& lane : lanes) {
        if (lane->worker.joinable()) {
            lane->worker.join();
        }
    }
}

WriterLanes::Lane& WriterLanes::LaneOf(std::string_view path) const {
    // By the folder: a run of files in one folder stays in one lane.
    const std::size_t index =
        std::hash<std::string_view>{}(path.substr(0, path.rfind('/') + 1)) % lanes.size();
    return *lanes[index];
}

void WriterLanes::Submit(QueuedFile& file) {
    Lane& lane = LaneOf(file.path);
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock(lane.mutex);
        if (!HasRoom(lane)) {
            // A full queue is worth waking the lane for, whatever its batch.
            lane.flushing = true;
            lane.submitWaiting = true;
            lane.changed.notify_all();
            lane.changed.wait(lock, [&lane] { return HasRoom(lane); });
            lane.submitWaiting = false;
            lane.flushing = false;
        }
        lane.queuedBytes += file.bytes.size();
        lane.queue.push_back(std::move(file));
        if (lane.spare.empty()) {
            file = QueuedFile();
        } else {
            file = std::move(lane.spare.back());
            lane.spare.pop_back();
        }
        wake = lane.sleeping && HasWork(lane);
    }
    file.Clear();
    if (wake) {
        lane.changed.notify_all();
    }
}

void WriterLanes::Drain() {
    for (const auto& lane : lanes) {
        const std::lock_guard<std::mutex> lock(lane->mutex);
        lane->flushing = true;
        lane->changed.notify_all();
    }
    for (const auto& lane : lanes) {
        std::unique_lock<std::mutex> lock(lane->mutex);
        lane->changed.wait(lock, [&lane] { return lane->queue.empty() && !lane->busy; });
        lane->flushing = false;
    }
}

void WriterLanes::DrainLaneOf(std::string_view path) {
    Lane& lane = LaneOf(path);
    std::unique_lock<std::mutex> lock(lane.mutex);
    lane.flushing = true;
    lane.changed.notify_all();
    lane.changed.wait(lock, [&lane] { return lane.queue.empty() && !lane.busy; });
    lane.flushing = false;
}

bool WriterLanes::HasRoom(const Lane& lane) {
    return lane.queue.empty() ||
           (lane.queue.size() < kQueuedFiles && lane.queuedBytes < kQueuedBytes);
}

bool WriterLanes::HasWork(const Lane& lane) {
    return lane.flushing ? !lane.queue.empty() : lane.queue.size() >= kWakeBatch;
}

void WriterLanes::Run(Lane& lane) {
    std::vector<QueuedFile> batch;
    std::string lastFolder;
    FolderHandle folder;
    for (;;) {
        bool roomMade = false;
        {
            std::unique_lock<std::mutex> lock(lane.mutex);
            // The batch just written keeps its buffers for the loop to reuse.
            for (QueuedFile& written : batch) {
                if (lane.spare.size() < kSpareFiles && written.bytes.capacity() <= kSpareBytes) {
                    lane.spare.push_back(std::move(written));
                }
            }
            batch.clear();
            if (lane.queue.empty()) {
                // Out of work: say so (Drain may be waiting), then sleep until
                // a batch has gathered or everything is wanted.
                lane.busy = false;
                lane.changed.notify_all();
                lane.sleeping = true;
                lane.changed.wait(lock, [&lane] { return lane.stopping || HasWork(lane); });
                lane.sleeping = false;
                if (lane.queue.empty()) {
                    return;  // stopping, and everything queued is written
                }
            }
            // Everything queued is taken at once: one lock per batch.
            batch.swap(lane.queue);
            lane.queuedBytes = 0;
            lane.busy = true;
            roomMade = lane.submitWaiting;
        }
        if (roomMade) {
            lane.changed.notify_all();
        }

        for (QueuedFile& file : batch) {
            try {
                WriteFile(file, lastFolder, folder);
            } catch (...) {
                file.outcome.kind = OutcomeKind::Failed;  // out of memory
                file.outcome.systemError = ENOMEM;
            }
            // The outcome moves out; the rest of the file keeps its buffers.
            try {
                finished.Push(std::move(file.outcome));
            } catch (...) {
                // Out of memory for the outcome: nothing left to tell it with.
            }
        }
    }
}

void WriterLanes::WriteFile(QueuedFile& file, std::string& lastFolder, FolderHandle& folder) const {
    EntryOutcome& outcome = file.outcome;
    const auto failed = [&outcome](int error) {
        outcome.kind = OutcomeKind::Failed;
        outcome.systemError = error;
    };
    // Files often come in runs of one folder: the handle on it serves them
    // all. The entry loop made the folder; it is opened again here through
    // folders only, so a link put there meanwhile fails the file.
    const std::size_t slash = file.path.rfind('/');
    const std::string_view parent(file.path.data(), slash == std::string::npos ? 0 : slash);
    if (!folder.IsOpen() || lastFolder != parent) {
        lastFolder.assign(parent);
        if (const int error = folder.OpenBelow(root, parent); error != 0) {
            return failed(error);
        }
    }
    EntryFile out;
    if (const std::error_code created = out.CreateIn(
            folder, file.path.c_str() + (slash == std::string::npos ? 0 : slash + 1))) {
        return failed(created.value());
    }
    for (const QueuedFile::Piece& piece : file.pieces) {
        if (const std::error_code written =
                out.Write(file.bytes.data() + piece.start, piece.length, piece.offset)) {
            out.Discard();
            return failed(written.value());
        }
    }
    if (!file.dataComplete) {
        // The bytes that came are kept when the archive broke off; a stop
        // leaves nothing half written.
        if (outcome.cut == CutReason::Stopped) {
            out.Discard();
        } else {
            out.Abandon();
        }
        outcome.kind = OutcomeKind::CutShort;
        return;
    }
    if (const std::error_code finished =
            out.Finish(file.size, file.accessSeconds, file.modifySeconds)) {
        out.Discard();
        failed(finished.value());
    }
}
