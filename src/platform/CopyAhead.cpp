/*
 * Runs a queue of copy jobs shared between the calling thread and a few pool threads. One mutex
 * guards the deque, the job states and m_waiting, which must equal the number of jobs in state
 * Waiting, so each change of state to or from Waiting moves the count under the same lock. Pool
 * threads claim jobs from the front but leave them in the deque; take and dropAll remove them, on
 * the calling thread. Job code (write, drop and atTurn) runs with the lock released.
 */
#include "platform/CopyAhead.h"

#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <system_error>

CopyAhead::CopyAhead(int threads)
{
    // A stop signal is the calling thread's to take (its handler asks the
    // run to stop): the copying threads start with every signal blocked.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // No more threads to be had: the copies go with those there are.
    }
    // A new thread inherits the mask of the thread that creates it, so the caller's own mask can
    // come back once all are started.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

CopyAhead::~CopyAhead()
{
    dropAll();
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock, so that a thread between testing its condition and going to sleep
        // cannot miss the wake-up.
        m_stopping = true;
    }
    m_jobAdded.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void CopyAhead::add(std::unique_ptr<Job> job)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_jobs.push_back(std::move(job));
        ++m_waiting;
    }
    m_jobAdded.notify_one();
}

size_t CopyAhead::pending() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_jobs.size();
}

void CopyAhead::work()
{
    DataCopier data;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_jobAdded.wait(lock, [this] { return m_stopping || m_waiting > 0; });
        if (m_stopping)
            return;
        const auto next = std::find_if(m_jobs.begin(), m_jobs.end(), [](const std::unique_ptr<Job>& job) {
            return job->m_state == Job::State::Waiting;
        });
        if (next == m_jobs.end())
            continue;
        // The job stays where it is (only the calling thread takes jobs out,
        // and not one being written): the pointer holds.
        Job* const job = next->get();
        job->m_state = Job::State::Writing;
        --m_waiting;
        lock.unlock();
        job->write(data);
        lock.lock();
        job->m_state = Job::State::Written;
        m_jobWritten.notify_all();
    }
}

void CopyAhead::settle(std::unique_lock<std::mutex>& lock, Job& job)
{
    // Returns at once for a Waiting job too, so callers first mark those Written to keep threads
    // off them.
    m_jobWritten.wait(lock, [&job] { return job.m_state != Job::State::Writing; });
}

CopyAhead::Taken CopyAhead::take(const std::function<bool(const Job&)>& matches,
                                 const std::function<void(Job&)>& atTurn)
{
    Taken taken;
    std::vector<std::unique_ptr<Job>> passed;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const auto found =
            std::find_if(m_jobs.begin(), m_jobs.end(),
                         [&matches](const std::unique_ptr<Job>& job) { return matches(*job); });
        if (found == m_jobs.end())
            return taken;
        // found and job are used again after the lock has been released, so atTurn must not add or
        // take jobs here: a push_back invalidates deque iterators.
        const auto count = std::distance(m_jobs.begin(), found);
        // No thread starts the passed-over jobs any more.
        for (auto it = m_jobs.begin(); it != found; ++it) {
            // Written here only means no thread may start it: drop is later called on jobs whose
            // write never ran.
            if ((*it)->m_state == Job::State::Waiting) {
                (*it)->m_state = Job::State::Written;
                --m_waiting;
            }
        }
        Job& job = **found;
        if (job.m_state == Job::State::Waiting) {
            job.m_state = Job::State::Written;
            --m_waiting;
        } else {
            taken.started = true;
            // Read before atTurn, so a job finished during atTurn still counts as not written.
            taken.written = job.m_state == Job::State::Written;
            lock.unlock();
            atTurn(job);
            lock.lock();
        }
        // Rather than wait for the job in turn, the calling thread writes the
        // job furthest ahead that no thread has started.
        while (job.m_state == Job::State::Writing) {
            // With A and B being written and C and D waiting, a caller whose turn is A writes D,
            // looks at A again, then writes C, and only then sleeps.
            const auto last =
                std::find_if(m_jobs.rbegin(), m_jobs.rend(), [](const std::unique_ptr<Job>& each) {
                    return each->m_state == Job::State::Waiting;
                });
            if (last == m_jobs.rend()) {
                settle(lock, job);
                break;
            }
            Job& other = **last;
            other.m_state = Job::State::Writing;
            --m_waiting;
            lock.unlock();
            other.write(m_callerData);
            lock.lock();
            // No notify is needed, as only the calling thread waits on m_jobWritten.
            other.m_state = Job::State::Written;
        }
        // A passed-over job may still be in write, and drop must not run beside it.
        for (auto it = m_jobs.begin(); it != found; ++it)
            settle(lock, **it);
        for (qsizetype i = 0; i < count; ++i) {
            passed.push_back(std::move(m_jobs.front()));
            m_jobs.pop_front();
        }
        taken.job = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    for (const std::unique_ptr<Job>& job : passed)
        job->drop();
    return taken;
}

void CopyAhead::dropAll()
{
    std::deque<std::unique_ptr<Job>> all;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // All are marked before the first wait, which releases the lock: otherwise threads would
        // start later jobs meanwhile.
        for (const std::unique_ptr<Job>& job : m_jobs) {
            if (job->m_state == Job::State::Waiting) {
                job->m_state = Job::State::Written;
                --m_waiting;
            }
        }
        for (const std::unique_ptr<Job>& job : m_jobs)
            settle(lock, *job);
        all.swap(m_jobs);
    }
    for (const std::unique_ptr<Job>& job : all)
        job->drop();
}
