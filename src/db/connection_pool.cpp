/*
 * Keeps given-back database connections in one process-wide deque, oldest at the front, each
 * tagged with a key made from the login time-out and the connection string. acquire() takes the
 * newest entry with the caller's key, drops it and looks again if it is stale or known dead, and
 * opens a new connection when none is left. Lease::release() puts a reusable connection back and
 * pushes out the oldest once the deque passes capacity. A sweeper thread, started by the first
 * give-back, drops expired entries with the mutex released. Every shared field sits behind
 * Pool::mutex.
 */
#include "db/connection_pool.h"

#include "common/interface_wait.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Waiting {
    QString key;
    std::shared_ptr<Connection> connection;
};

bool expired(const Connection& connection, std::chrono::milliseconds idleLimit)
{
    return std::chrono::steady_clock::now() - connection.lastUsed() > idleLimit;
}

struct Pool {
    std::mutex mutex;
    std::deque<Waiting> waiting; // oldest first
    int capacity = ConnectionPool::kDefaultCapacity;
    std::chrono::milliseconds idleLimit = ConnectionPool::kDefaultIdleLimit;
    ConnectionPool::Counters counters;

    // The thread that closes connections once they have waited too long.
    // It starts with the first connection that waits.
    std::condition_variable changed;
    bool stopping = false;
    std::thread sweeper;

    // Sets stopping under the lock so the sweeper cannot miss it between its check and its wait,
    // then wakes and joins it; the thread captures this, so it must end before the members go.
    ~Pool()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (sweeper.joinable())
            sweeper.join();
    }

    // Called with the mutex held, after a connection came to wait.
    void wakeSweeper()
    {
        if (!sweeper.joinable())
            sweeper = std::thread([this] { sweep(); });
        changed.notify_all();
    }

    void sweep()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (waiting.empty()) {
                changed.wait(lock);
                continue;
            }
            // The oldest waits longest: it is the first to go. Closing may
            // talk to the server; this thread does it, holding nothing.
            if (expired(*waiting.front().connection, idleLimit)) {
                std::shared_ptr<Connection> stale = std::move(waiting.front().connection);
                waiting.pop_front();
                ++counters.closedIdle;
                lock.unlock();
                stale.reset();
                lock.lock();
                continue;
            }
            // Sleeps until just past the front's deadline; the extra millisecond makes the strict
            // check in expired() true on waking. With idleLimit 60 s and lastUsed t, it wakes at t
            // + 60.001 s; a give-back or setIdleLimit() wakes it earlier and the deadline is
            // worked out again.
            changed.wait_until(lock, waiting.front().connection->lastUsed() + idleLimit
                                         + std::chrono::milliseconds(1));
        }
    }
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

// The login time-out is set before a connect, so it is part of what a
// waiting connection must match.
QString keyOf(const QString& connectionString, const Connection::Options& options)
{
    // A login time-out of 300 and the string "DSN=lab" give the key "300|DSN=lab".
    return QString::number(options.loginTimeoutSeconds) + QLatin1Char('|') + connectionString;
}

// Closing may talk to the server (a logout): the worker does it, not the
// interface.
void close(std::shared_ptr<Connection> connection)
{
    // A null pointer posts nothing; otherwise the reference moves into the posted job, which drops
    // it there.
    if (connection)
        InterfaceWait::post([connection = std::move(connection)]() mutable { connection.reset(); });
}

} // namespace

ConnectionPool::Lease ConnectionPool::acquire(const QString& connectionString, const Connection::Options& options)
{
    const QString key = keyOf(connectionString, options);
    Lease lease;
    lease.m_key = key;
    while (true) {
        std::shared_ptr<Connection> candidate;
        {
            std::lock_guard lock(pool().mutex);
            auto& waiting = pool().waiting;
            // Searches from the newest end, so the connection given back last is reused and older
            // ones are left to expire.
            for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
                if (it->key == key) {
                    candidate = std::move(it->connection);
                    // std::next(it).base() is the forward iterator to the element it points at;
                    // erasing is fine because the loop breaks at once.
                    waiting.erase(std::next(it).base());
                    break;
                }
            }
        }
        if (!candidate)
            break;
        // idleLimit() takes the mutex itself, so this check must run after the lock above is gone.
        // A stale or dead candidate is dropped and the search repeated, so several may be closed
        // before one is reused or a new one opened.
        if (expired(*candidate, idleLimit()) || candidate->knownDead()) {
            candidate.reset(); // this thread already does the slow work
            continue;
        }
        candidate->beginCall(options);
        lease.m_connection = std::move(candidate);
        std::lock_guard lock(pool().mutex);
        ++pool().counters.reused;
        return lease;
    }
    lease.m_connection = Connection::open(connectionString, options);
    std::lock_guard lock(pool().mutex);
    ++pool().counters.opened;
    return lease;
}

ConnectionPool::Lease& ConnectionPool::Lease::operator=(Lease&& other) noexcept
{
    // Without this check, release() would give the connection back and the move that follows would
    // leave this lease empty.
    if (this != &other) {
        release();
        m_connection = std::move(other.m_connection);
        m_key = std::move(other.m_key);
    }
    return *this;
}

ConnectionPool::Lease::~Lease()
{
    release();
}

void ConnectionPool::Lease::release()
{
    std::shared_ptr<Connection> connection = std::move(m_connection);
    m_connection.reset();
    if (!connection)
        return;
    std::shared_ptr<Connection> dropped;
    {
        std::lock_guard lock(pool().mutex);
        Pool& p = pool();
        if (!connection->reusable() || p.capacity <= 0) {
            dropped = std::move(connection);
        } else {
            connection->touch();
            p.waiting.push_back({m_key, std::move(connection)});
            // With capacity 2 and two waiting, this push makes three, and the front, the longest
            // waiting, is closed.
            if (static_cast<int>(p.waiting.size()) > p.capacity) {
                dropped = std::move(p.waiting.front().connection);
                p.waiting.pop_front();
            }
            p.wakeSweeper();
        }
    }
    close(std::move(dropped));
}

void ConnectionPool::clear()
{
    std::deque<Waiting> waiting;
    {
        std::lock_guard lock(pool().mutex);
        waiting.swap(pool().waiting);
    }
    for (Waiting& entry : waiting)
        close(std::move(entry.connection));
}

int ConnectionPool::capacity()
{
    std::lock_guard lock(pool().mutex);
    return pool().capacity;
}

void ConnectionPool::setCapacity(int connections)
{
    {
        std::lock_guard lock(pool().mutex);
        // Negative values are stored as 0; the clear() that follows closes every waiting
        // connection, not only those past the new capacity.
        pool().capacity = std::max(0, connections);
    }
    clear();
}

std::chrono::milliseconds ConnectionPool::idleLimit()
{
    std::lock_guard lock(pool().mutex);
    return pool().idleLimit;
}

void ConnectionPool::setIdleLimit(std::chrono::milliseconds limit)
{
    std::lock_guard lock(pool().mutex);
    pool().idleLimit = limit;
    pool().changed.notify_all();
}

int ConnectionPool::waiting()
{
    std::lock_guard lock(pool().mutex);
    return static_cast<int>(pool().waiting.size());
}

ConnectionPool::Counters ConnectionPool::counters()
{
    std::lock_guard lock(pool().mutex);
    return pool().counters;
}
