#pragma once

// WriterLanes: threads that write small files while the entry loop reads on,
// so that creating many small files is spread over the cores.
//
// A file always goes to the lane its folder hashes to, so two entries with
// the same path are written in their archive order, a lane can keep its
// handle on a folder for a run of files, and two lanes never wait for each
// other on one folder. A later file of the same path needs no wait: it goes
// to the same lane, after the earlier one. A lane opens each folder beneath
// the output folder, never through a link, and creates files by name in it
// (see OutputFile). The entry loop calls Drain before it makes a folder of a
// name that a queued file may still be written under, and DrainLaneOf
// before it writes such a file itself, so that such changes happen in
// archive order. Each lane holds a bounded queue; Submit waits while it is
// full.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/archive/OutcomeQueue.h"
#include "engine/archive/QueuedFile.h"
#include "platform/FolderHandle.h"

class WriterLanes {
public:
    // Lanes that write below the output folder `root` (each queued file's
    // path is relative to it); each file's outcome goes to `finished`.
    WriterLanes(std::shared_ptr<const FolderHandle> root, OutcomeQueue& finished);
    // Starts `count` lanes; the system's error when a thread cannot start,
    // and then none runs.
    std::error_code Start(std::size_t count);
    // Writes what is queued, then stops the lanes.
    ~WriterLanes();
    WriterLanes(const WriterLanes&) = delete;
    WriterLanes& operator=(const WriterLanes&) = delete;

    // Queues `file` and hands back an emptied one to fill next.
    void Submit(QueuedFile& file);
    // Returns once every file submitted so far is written (or has failed).
    void Drain();
    // Returns once every file submitted so far to the lane that `path`
    // (UTF-8, as in QueuedFile) goes to is written: the files of that path
    // among them.
    void DrainLaneOf(std::string_view path);

    static constexpr std::size_t kQueuedFiles = 256;
    static constexpr std::size_t kQueuedBytes = 4u << 20;
    // A lane that ran out of work sleeps until this many files wait for it
    // (or Drain asks for the rest): waking a thread costs more than writing
    // a small file.
    static constexpr std::size_t kWakeBatch = 32;
    // Written files kept for their buffers, per lane; a file whose data
    // buffer grew larger than this is freed instead.
    static constexpr std::size_t kSpareFiles = 64;
    static constexpr std::size_t kSpareBytes = 16 * 1024;

private:
    struct Lane {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<QueuedFile> queue;
        std::vector<QueuedFile> spare;  // written files, their buffers kept for reuse
        std::size_t queuedBytes = 0;
        bool busy = false;
        bool sleeping = false;
        bool flushing = false;  // Drain, a full queue or the destructor: write everything
        bool submitWaiting = false;
        bool stopping = false;
        std::thread worker;
    };

    Lane& LaneOf(std::string_view path) const;
    void Run(Lane& lane);
    static bool HasRoom(const Lane& lane);
    static bool HasWork(const Lane& lane);
    void StopAll();
    // Writes `file` and fills in its outcome. `folder` is the lane's handle
    // on the folder it wrote into last (`lastFolder`, relative), kept for the
    // next file there.
    void WriteFile(QueuedFile& file, std::string& lastFolder, FolderHandle& folder) const;

    const std::shared_ptr<const FolderHandle> root;
    OutcomeQueue& finished;
    std::vector<std::unique_ptr<Lane>> lanes;
};
