#pragma once

// Shared by the history store tests: a private scratch folder, the sqlite3 command-line tool as a
// second process on the same database, and waiting for a store's queue to be worked off.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "history/action_history_records.h"
#include "history/alarm_event.h"
#include "history/trend_records.h"
#include "support/file_text.h"
#include "support/spawn_arguments.h"
#include "support/test_programs.h"

extern char** environ;

class HistoryScratch {
public:
    HistoryScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rididod-history-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~HistoryScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    HistoryScratch(const HistoryScratch&) = delete;
    HistoryScratch& operator=(const HistoryScratch&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The alarm event, audit record and trend sample the store tests append, numbered.
inline hmi::AlarmEvent NumberedAlarm(std::uint64_t seq) {
    hmi::AlarmEvent event;
    event.seq = seq;
    event.rule = 1;
    event.kind = 0;
    event.time = "2024-05-01 08:00:00";
    event.address = "D100";
    event.content = "温度高";
    return event;
}

inline hmi::ActionEvent NumberedAudit(std::uint64_t tick) {
    hmi::ActionEvent entry;
    entry.tick_ms = tick;
    entry.time = "2024-05-01 08:00:00";
    entry.source = "操作员";
    entry.message = "写入";
    return entry;
}

inline hmi::TrendSample SampleAt(std::int64_t time_ms) {
    hmi::TrendSample sample;
    sample.time_ms = time_ms;
    sample.tag = 1;
    sample.good = true;
    sample.value = 1.5;
    sample.name = "温度";
    return sample;
}

inline std::string GoldenFile(const std::string& name) {
    return ReadText(std::filesystem::path(RIDIDOD_SOURCE_DIR) / "tests/history/golden" / name);
}

// Waits (bounded) for a future the store satisfies on its worker.
template <typename T>
T Await(std::future<T> future) {
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the store did not answer within 60 s";
        return T{};
    }
    return future.get();
}

// Once the queue has emptied, a query queued is answered after the append under way: only an
// append held by another program's lock lets queries pass.
template <typename Store>
void WaitForQueuedAppends(Store& store) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (store.Stats().pending > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Await(store.Query({}));
}

// The sqlite3 command-line tool on `database`, reading statements from a pipe.
class SqliteShell {
public:
    explicit SqliteShell(const std::filesystem::path& database) {
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::vector<std::string> argv = {"/usr/bin/sqlite3", "-batch", database.string()};
        auto arguments = SpawnArguments(argv);
        const std::vector<std::string> environment_text = MarkedEnvironment();
        auto environment = SpawnArguments(environment_text);
        if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, arguments.data(), environment.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        output_ = output[0];
    }
    ~SqliteShell() { Finish(); }
    SqliteShell(const SqliteShell&) = delete;
    SqliteShell& operator=(const SqliteShell&) = delete;

    bool started() const { return pid_ > 0; }

    void Send(const std::string& statements) {
        std::size_t done = 0;
        while (input_ >= 0 && done < statements.size()) {
            const ssize_t written = write(input_, statements.data() + done, statements.size() - done);
            if (written <= 0) {
                break;
            }
            done += static_cast<std::size_t>(written);
        }
    }

    // Reads output until `marker` has been printed (or 30 s pass, or the tool ends); true when it
    // was, with what came before it in `before`.
    bool ReadUntil(const std::string& marker, std::string* before = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (output_ >= 0 && received_.find(marker) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(output_, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        const std::size_t at = received_.find(marker);
        if (before != nullptr) {
            *before = received_.substr(0, at);
        }
        received_.erase(0, at == std::string::npos ? received_.size() : at + marker.size());
        return at != std::string::npos;
    }

    // Closes its input and waits for it to end; returns everything it printed meanwhile.
    std::string Finish() {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
        std::string rest;
        ReadUntil("\x01never printed\x01", &rest);
        if (output_ >= 0) {
            close(output_);
            output_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return rest;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string received_;
};

// Runs statements in a fresh sqlite3 process and returns what it printed.
inline std::string RunSqlite(const std::filesystem::path& database, const std::string& statements) {
    SqliteShell shell(database);
    EXPECT_TRUE(shell.started());
    shell.Send(statements + "\n");
    return shell.Finish();
}

// A second process holding the database's write lock (BEGIN IMMEDIATE) until Release().
class SqliteWriteLock {
public:
    explicit SqliteWriteLock(const std::filesystem::path& database) : shell_(database) {
        shell_.Send(".timeout 10000\nBEGIN IMMEDIATE;\nSELECT 'locked';\n");
        held_ = shell_.ReadUntil("locked\n");
    }
    bool held() const { return held_; }
    void Release() {
        shell_.Send("COMMIT;\n");
        shell_.Finish();
    }

private:
    SqliteShell shell_;
    bool held_ = false;
};
