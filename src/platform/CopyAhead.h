#pragma once

#include "platform/DataCopy.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A few threads that write small files' copies ahead of their turn, so that
// more than one copy is in flight while the calling thread puts the finished
// ones in place, one by one and in order.
//
// Jobs wait in the order they were added. The calling thread takes each one
// back in its turn: one no thread has started yet is handed back unstarted (the
// caller then makes the copy itself, as if there were no pool), one that is
// being written is waited for. A job is written by one thread at a time, and
// what it wrote is seen by the caller once it is taken back. While the job in
// its turn is still being written, the calling thread writes the last job no
// thread has started, rather than wait. Each thread copies data with a
// DataCopier of its own.
class CopyAhead
{
public:
    class Job
    {
    public:
        virtual ~Job() = default;
        // Writes the copy ahead, on a thread of the pool.
        virtual void write(DataCopier& data) = 0;
        // The job is not to be put in place: whatever it wrote goes.
        virtual void drop() = 0;

    private:
        friend class CopyAhead;
        enum class State { Waiting, Writing, Written };
        State m_state = State::Waiting; // under the pool's lock
    };

    explicit CopyAhead(int threads);
    ~CopyAhead();
    CopyAhead(const CopyAhead&) = delete;
    CopyAhead& operator=(const CopyAhead&) = delete;

    // Whether any thread could be started.
    bool running() const { return !m_threads.empty(); }
    void add(std::unique_ptr<Job> job);
    // How many jobs were added and not taken back or dropped.
    size_t pending() const;

    // What take gives back: the job, and whether a thread had started it.
    struct Taken
    {
        std::unique_ptr<Job> job;
        bool started = false; // else no thread touched it
        bool written = false; // it was written whole before it was taken
    };
    // The first job that matches, in the order they were added; the jobs
    // before it are dropped (their rows are passed over). None matching:
    // nothing changes. A job started is only handed back once written: before
    // the wait, atTurn runs (on the calling thread, while the job may still
    // be written).
    Taken take(const std::function<bool(const Job&)>& matches, const std::function<void(Job&)>& atTurn);
    // Drops every job: waits for those being written, and drops what they wrote.
    void dropAll();

private:
    void work();
    // Waits until job is written, if a thread started it. Under lock.
    void settle(std::unique_lock<std::mutex>& lock, Job& job);

    mutable std::mutex m_lock;
    std::condition_variable m_jobAdded;
    std::condition_variable m_jobWritten;
    // Every job not taken back, in order; the threads take the first Waiting one.
    std::deque<std::unique_ptr<Job>> m_jobs;
    size_t m_waiting = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
    // For the jobs the calling thread writes itself while its turn waits.
    DataCopier m_callerData;
};
