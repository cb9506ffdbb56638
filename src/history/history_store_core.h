#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "history/history_database.h"
#include "history/history_database_path.h"
#include "history/sql_statement.h"
#include "platform/thread_name.h"

namespace hmi {

// What differs between the stores in the common machinery.
struct HistoryStoreSettings {
    const char* folder = "";
    const char* history_name = "";  // what the operator lacks while the database is refused
    std::size_t queue_limit = 0;
    const char* failure_prefix = "";
    const char* unsaved_text = "";
    const char* queue_full_text = "";
    // After a failed append, every other append queued for the same database is dropped (and
    // counted); otherwise they stay queued and are tried in turn.
    bool drop_queued_appends_after_failure = false;
    // An append that met a database locked by another connection stays at the front of the queue
    // and is tried again, so events survive an editor and a runtime sharing one project; queries
    // and exports queued behind it run meanwhile (readers of a WAL database are not blocked).
    bool retry_busy_appends = false;
    // The most appended items the worker commits in one transaction, of appends queued one behind
    // the other for one database: at hundreds of events a second a commit each, every one waiting
    // for the disk, cannot keep up and the queue fills.
    std::size_t items_per_commit = 1;
    HistoryDatabaseSettings database;
};

// The machinery every history store shares: one worker thread owning one SQLite connection, one
// bounded queue of jobs, results through futures. The GUI thread only validates, copies and
// signals. A Job carries: `database` (path copied when queued), `target` (export), `page` and
// `export_result` (promises; a job with neither is an append) and AppendedItems().
template <typename Job, typename StoreStats>
class HistoryStoreCore {
public:
    using Page = typename Job::Page;

    HistoryStoreCore(const HistoryStoreSettings& settings, std::size_t retained_rows)
        : settings_(settings), retained_rows_(retained_rows), connection_(settings.database) {}
    virtual ~HistoryStoreCore() = default;
    HistoryStoreCore(const HistoryStoreCore&) = delete;
    HistoryStoreCore& operator=(const HistoryStoreCore&) = delete;

    // Later jobs go to the databases of `project_file`; jobs already queued keep their path.
    void SetProjectPath(const std::filesystem::path& project_file) {
        std::filesystem::path database = HistoryDatabasePath(project_file, settings_.folder);
        std::lock_guard lock(mutex_);
        database_path_ = std::move(database);
    }

    std::filesystem::path DatabasePath() const {
        std::lock_guard lock(mutex_);
        return database_path_;
    }

    // The refusal of the database (see HistoryRefusal) the operator has not been told yet, with
    // what it costs: given once, and again only when the refusal changed or the database was used
    // in between.
    std::optional<std::string> TakeUntoldRefusal() {
        std::lock_guard lock(mutex_);
        return std::exchange(untold_refusal_, std::nullopt);
    }

    StoreStats Stats() const {
        std::lock_guard lock(mutex_);
        StoreStats copy = stats_;
        // Items still to be saved, those the worker holds now too, and each query or export.
        std::size_t waiting = working_items_;
        for (const Job& job : queue_) waiting += std::max<std::size_t>(job.AppendedItems(), 1);
        copy.pending = waiting;
        return copy;
    }

protected:
    virtual void RunAppend(const Job& job) = 0;
    // Several appends in one transaction; a store whose `items_per_commit` is above 1 gives it.
    virtual void RunAppends(const std::vector<Job>& jobs) {
        for (const Job& job : jobs) RunAppend(job);
    }
    virtual Page RunQuery(const Job& job) = 0;
    virtual std::string RunExport(const Job& job) = 0;

public:
    // Starts the shutdown drain without waiting for it, so that several stores drain within one
    // grace period. Jobs still queued when the grace has passed are given up and counted.
    void RequestStop() {
        {
            std::lock_guard lock(mutex_);
            if (!stop_) {
                stop_ = true;
                stop_deadline_ = std::chrono::steady_clock::now() + kShutdownGrace;
            }
        }
        wake_.notify_one();
    }

    // Drains the queue (within the grace) and ends the worker; the statistics then hold what was
    // not saved.
    StoreStats Shutdown() {
        StopWorker();
        return Stats();
    }

protected:
    // The worker calls the functions above, so a store starts it once whole and stops it (the
    // queue drained) before its own members go.
    void StartWorker() {
        worker_ = std::thread([this] { WorkerLoop(); });
    }

    void StopWorker() {
        RequestStop();
        if (worker_.joinable()) {
            worker_.join();
        }
    }

    bool Enqueue(Job job) {
        {
            std::lock_guard lock(mutex_);
            if (!database_path_.empty()) job.database = database_path_;
            if (!database_path_.empty() && JoinsTheLastAppend(job)) return true;
            if (database_path_.empty() || queue_.size() + taken_behind_ >= settings_.queue_limit) {
                stats_.not_saved += job.AppendedItems();
                stats_.last_error = database_path_.empty() ? settings_.unsaved_text : settings_.queue_full_text;
                // Said where the operator looks, once for each run of refusals.
                if (!database_path_.empty() && job.AppendedItems() > 0 && !queue_full_told_) {
                    queue_full_told_ = true;
                    untold_refusal_ = std::string(settings_.queue_full_text) + "。已有" +
                                      std::to_string(stats_.not_saved) + "条" + settings_.history_name + "未保存";
                }
                return false;
            }
            if (job.AppendedItems() > 0) queue_full_told_ = false;
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
        return true;
    }

    // Under the mutex: an append that a store's jobs can carry together joins the append still
    // waiting at the end of the queue, so that the queue bounds jobs, not the events of a burst.
    bool JoinsTheLastAppend(Job& job) {
        if constexpr (requires { queue_.back().Absorb(job); }) {
            if (!queue_.empty() && !queue_.back().page && !queue_.back().export_result && !job.page &&
                !job.export_result && queue_.back().Absorb(job)) {
                queue_full_told_ = false;
                return true;
            }
        }
        return false;
    }

    std::future<Page> EnqueueQuery(Job job, bool valid, const char* refusal) {
        job.page = std::make_shared<std::promise<Page>>();
        std::future<Page> result = job.page->get_future();
        const auto promise = job.page;
        if (!valid || !Enqueue(std::move(job))) {
            Page page;
            page.error = refusal;
            promise->set_value(std::move(page));
        }
        return result;
    }

    std::future<std::string> EnqueueExport(Job job, bool valid, const char* refusal) {
        job.export_result = std::make_shared<std::promise<std::string>>();
        std::future<std::string> result = job.export_result->get_future();
        const auto promise = job.export_result;
        if (!valid || !Enqueue(std::move(job))) {
            promise->set_value(refusal);
        }
        return result;
    }

    // An item refused before queueing.
    void CountRefused(std::uint64_t items, const char* text) {
        std::lock_guard lock(mutex_);
        stats_.not_saved += items;
        stats_.last_error = text;
    }

    template <typename Update>
    void UpdateStats(Update update) {
        std::lock_guard lock(mutex_);
        update(stats_);
    }

    // Inside the append's transaction: keeps the newest retained rows of the events table and
    // answers how many the rule removed.
    int PruneEvents() {
        SqlStatement prune(connection(), "DELETE FROM events WHERE id <= (SELECT max(id)-? FROM events)",
                           fallback_error());
        prune.BindInt64(1, static_cast<std::int64_t>(retained_rows()));
        prune.Step();
        return sqlite3_changes(connection());
    }

    // After the append's commit: `saved` events saved, `evicted` removed by the retention rule.
    void CountSavedEvents(std::size_t saved, int evicted) {
        UpdateStats([saved, evicted](auto& stats) {
            stats.saved += saved;
            stats.evicted += static_cast<std::uint64_t>(evicted);
        });
    }

    // Reads up to `limit` rows of a page query that asked for one more; true when there are more.
    template <typename Row, typename ReadRow>
    static bool ReadPageRows(SqlStatement& select, std::int64_t limit, std::vector<Row>& rows, ReadRow read_row) {
        while (select.Step()) {
            if (static_cast<std::int64_t>(rows.size()) >= limit) return true;
            rows.push_back(read_row(select));
        }
        return false;
    }

    std::size_t retained_rows() const { return retained_rows_; }
    sqlite3* connection() const { return connection_.get(); }
    const char* fallback_error() const { return settings_.database.fallback_error; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kBusyRetryPause = std::chrono::milliseconds(50);
    static constexpr auto kShutdownGrace = std::chrono::seconds(10);
    static constexpr const char* kGivenUpAtShutdown = "关闭时数据库仍被占用，未保存";
    static constexpr const char* kReadOnlyText = "数据库文件只读，未写入：";

    void WorkerLoop() {
        hmi::platform::NameCurrentThread("history store");
        for (;;) {
            std::vector<Job> jobs(1);
            {
                std::unique_lock lock(mutex_);
                if (!TakeNextJob(lock, jobs.front())) {
                    break;
                }
                TakeAppendsBehind(jobs);
                for (const Job& job : jobs) working_items_ += job.AppendedItems();
            }
            try {
                connection_.Open(jobs.front().database);
                if (jobs.size() == 1) {
                    Run(jobs.front());
                } else {
                    RunAppends(jobs);
                }
                if (jobs.front().AppendedItems() > 0) {
                    retry_at_.reset();
                    refusal_told_.clear();
                }
            } catch (const std::exception& error) {
                const auto* sqlite_error = dynamic_cast<const SqliteError*>(&error);
                // A refused or read-only database refuses every append alike.
                const bool whole_database = dynamic_cast<const HistoryRefusal*>(&error) != nullptr ||
                                            (sqlite_error != nullptr && sqlite_error->IsReadOnly());
                if (SeveralAppends(jobs) && !whole_database && (sqlite_error == nullptr || !sqlite_error->IsBusy())) {
                    // One append of the transaction failed: each is tried again alone, so that
                    // only the failing one is lost.
                    std::lock_guard lock(mutex_);
                    SplitJoinedAppends(jobs);
                    for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) queue_.push_front(std::move(*job));
                    taken_behind_ = 0;
                    working_items_ = 0;
                    appends_alone_ = jobs.size();
                } else {
                    HandleFailure(jobs, error);
                }
            }
            std::lock_guard lock(mutex_);
            taken_behind_ = 0;
            working_items_ = 0;
        }
        connection_.Close();
    }

    static bool SeveralAppends(const std::vector<Job>& jobs) {
        return jobs.size() > 1 || jobs.front().AppendedItems() > 1;
    }

    // The appends that joined into one job, each a job of its own again.
    static void SplitJoinedAppends(std::vector<Job>& jobs) {
        if constexpr (requires { std::move(jobs.front()).Split(); }) {
            std::vector<Job> single;
            for (Job& job : jobs) {
                std::vector<Job> parts = std::move(job).Split();
                single.insert(single.end(), std::make_move_iterator(parts.begin()),
                              std::make_move_iterator(parts.end()));
            }
            jobs = std::move(single);
        }
    }

    // Under the mutex: the appends for the same database queued right behind the append taken,
    // up to the store's items per commit.
    void TakeAppendsBehind(std::vector<Job>& jobs) {
        const Job& first = jobs.front();
        if (first.AppendedItems() == 0 || first.page || first.export_result) {
            return;
        }
        if (appends_alone_ > 0) {
            --appends_alone_;
            return;
        }
        const std::filesystem::path database = first.database;
        std::size_t items = first.AppendedItems();
        while (!queue_.empty()) {
            Job& next = queue_.front();
            if (next.AppendedItems() == 0 || next.page || next.export_result || next.database != database ||
                items + next.AppendedItems() > settings_.items_per_commit) {
                break;
            }
            items += next.AppendedItems();
            jobs.push_back(std::move(next));
            queue_.pop_front();
        }
        taken_behind_ = jobs.size() - 1;
    }

    // Waits for a job that may run now and moves it out of the queue; false when the worker is
    // done. An append held by another program's lock keeps its place (appends stay in order) until
    // its retry is due, and only queries and exports may pass it meanwhile.
    bool TakeNextJob(std::unique_lock<std::mutex>& lock, Job& job) {
        for (;;) {
            if (queue_.empty()) {
                if (stop_) {
                    return false;
                }
                wake_.wait(lock);
                continue;
            }
            const auto now = Clock::now();
            if (stop_ && now >= stop_deadline_) {
                GiveUpQueue(lock);
                return false;
            }
            auto next = queue_.begin();
            if (retry_at_ && now < *retry_at_) {
                next = std::find_if(queue_.begin(), queue_.end(),
                                    [](const Job& queued) { return queued.page || queued.export_result; });
                if (next == queue_.end()) {
                    wake_.wait_until(lock, stop_ ? std::min(*retry_at_, stop_deadline_) : *retry_at_);
                    continue;
                }
            }
            job = std::move(*next);
            queue_.erase(next);
            return true;
        }
    }

    // The shutdown grace has passed: every job left is answered and counted without being tried.
    void GiveUpQueue(std::unique_lock<std::mutex>& lock) {
        const std::string message = std::string(settings_.failure_prefix) + kGivenUpAtShutdown;
        std::deque<Job> left;
        left.swap(queue_);
        for (const Job& queued : left) {
            stats_.not_saved += queued.AppendedItems();
        }
        stats_.last_error = message;
        lock.unlock();
        for (Job& queued : left) {
            AnswerFailed(queued, message);
        }
        lock.lock();
    }

    void Run(const Job& job) {
        if (job.page) {
            job.page->set_value(RunQuery(job));
        } else if (job.export_result) {
            job.export_result->set_value(RunExport(job));
        } else {
            RunAppend(job);
        }
    }

    static void AnswerFailed(Job& job, const std::string& message) {
        if (job.page) {
            Page page;
            page.error = message;
            job.page->set_value(std::move(page));
        } else if (job.export_result) {
            job.export_result->set_value(message);
        }
    }

    // The jobs failed together (several appends of one transaction, or one job of any kind).
    void HandleFailure(std::vector<Job>& jobs, const std::exception& error) {
        const auto* sqlite_error = dynamic_cast<const SqliteError*>(&error);
        // SQLite's own words name no file: the refusal names the one that keeps it read-only, and
        // is told as a refused database is, until a write succeeds again.
        const bool read_only = sqlite_error != nullptr && sqlite_error->IsReadOnly();
        const std::string message =
            std::string(settings_.failure_prefix) +
            (read_only ? std::string(kReadOnlyText) + connection_.ReadOnlyFile() : std::string(error.what()));
        std::size_t items = 0;
        for (const Job& job : jobs) items += job.AppendedItems();
        const bool held =
            items > 0 && settings_.retry_busy_appends && sqlite_error != nullptr && sqlite_error->IsBusy();
        // A held append leaves nothing of its transaction open, so the connection (and with it
        // the readers that may pass the append) is kept; any other failure starts afresh.
        if (!held) {
            connection_.Close();
        }
        std::unique_lock lock(mutex_);
        stats_.last_error = message;
        if ((read_only || dynamic_cast<const HistoryRefusal*>(&error) != nullptr) && message != refusal_told_) {
            refusal_told_ = message;
            untold_refusal_ = message + "。问题解决前" + settings_.history_name + "不会被记录";
        }
        if (held) {
            for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) queue_.push_front(std::move(*job));
            taken_behind_ = 0;
            working_items_ = 0;
            retry_at_ = Clock::now() + kBusyRetryPause;
            return;
        }
        retry_at_.reset();
        stats_.not_saved += items;
        if (items > 0 && settings_.drop_queued_appends_after_failure) {
            for (auto queued = queue_.begin(); queued != queue_.end();) {
                if (queued->AppendedItems() > 0 && queued->database == jobs.front().database) {
                    stats_.not_saved += queued->AppendedItems();
                    queued = queue_.erase(queued);
                } else {
                    ++queued;
                }
            }
        }
        lock.unlock();
        for (Job& job : jobs) AnswerFailed(job, message);
    }

    const HistoryStoreSettings& settings_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::filesystem::path database_path_;
    StoreStats stats_;
    // Under the mutex: a refusal not yet taken by TakeUntoldRefusal().
    std::optional<std::string> untold_refusal_;
    // Under the mutex: a full queue's refusal was told and no append was taken since.
    bool queue_full_told_ = false;
    // Worker only: the last refusal told, forgotten once an append is saved.
    std::string refusal_told_;
    bool stop_ = false;
    Clock::time_point stop_deadline_;
    // Worker only: set while the append at the front of the queue waits for another program's
    // lock to go.
    std::optional<Clock::time_point> retry_at_;
    // Worker only: appends still to be committed one by one after their shared commit failed.
    std::size_t appends_alone_ = 0;
    // Under the mutex: appends the worker took behind the one it works on; they still count
    // against the queue limit, so grouping lets no more events in than before.
    std::size_t taken_behind_ = 0;
    // Under the mutex: the appended items of the jobs the worker holds now.
    std::size_t working_items_ = 0;
    const std::size_t retained_rows_;
    HistoryConnection connection_;
    std::thread worker_;
};

}  // namespace hmi
