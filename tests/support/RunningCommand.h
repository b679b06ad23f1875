#pragma once

// A program started in a session of its own (no controlling terminal), its
// standard input a pipe that the test feeds while it runs, its output
// collected as it comes: for backups piped into dravik, and signals sent
// part way. Every wait blocks until something happens or its time is up
// (the output on a condition variable, the end on a process descriptor).

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommandRunner.h"

class RunningCommand {
public:
    explicit RunningCommand(const std::vector<std::string>& argv);
    ~RunningCommand();  // kills a program still running
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

    bool Started() const { return pid > 0; }

    // Writes `bytes` to the program's standard input; false when it stopped
    // reading (it ended, or closed its input).
    bool Feed(const std::string& bytes);
    void CloseInput();
    void Signal(int signal);
    // Whether standard output (error) holds `text` within `timeout`.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    bool WaitForError(const std::string& text, std::chrono::milliseconds timeout);

    enum class Input { Close, KeepOpen };
    // Closes the input (or, with KeepOpen, leaves it open until the program
    // has ended, so that it never reads an end it was not given), waits for
    // the end (killing the program after `timeout`) and gives what it
    // printed and its status.
    CommandResult Wait(std::chrono::seconds timeout = std::chrono::seconds(60),
                       Input input = Input::Close);

private:
    void Collect();
    bool WaitFor(const std::string& stream, const std::string& text,
                 std::chrono::milliseconds timeout);

    pid_t pid = -1;
    int process = -1;  // the pidfd, readable once the program has ended
    int input = -1;
    int outRead = -1;
    int errRead = -1;
    std::string out;
    std::string err;
    std::mutex outputMutex;  // over `out`, `err` and `collected` while the collector runs
    std::condition_variable grew;
    bool collected = false;  // both streams ended
    std::thread collector;
};

// Starts `argv` with `bytes` fed to its standard input as it reads them, and
// waits for its end.
CommandResult RunPiped(const std::vector<std::string>& argv, const std::string& bytes);
