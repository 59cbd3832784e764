#include "db/statement_deadline.h"

#include "db/connection.h"

#include <QLoggingCategory>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcDeadline, "station.db.deadline")

namespace {

using Clock = std::chrono::steady_clock;

// Every armed deadline and the thread that watches them. Made once and
// never destroyed: the thread may still wait when the program ends.
class Watch {
public:
    static Watch& instance()
    {
        static Watch* watch = new Watch;
        return *watch;
    }

    std::uint64_t arm(Connection& connection, Clock::time_point due)
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t id = ++m_lastId;
        m_armed.emplace(id, Armed{due, &connection});
        m_changed.notify_all();
        return id;
    }

    void disarm(std::uint64_t id)
    {
        // Under the lock: once this returns, the watch no longer touches
        // the connection, which the caller may then close.
        std::lock_guard lock(m_mutex);
        m_armed.erase(id);
    }

private:
    struct Armed {
        Clock::time_point due;
        Connection* connection;
    };

    Watch()
    {
        std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            if (m_armed.empty()) {
                m_changed.wait(lock);
                continue;
            }
            auto first = m_armed.begin();
            for (auto it = m_armed.begin(); it != m_armed.end(); ++it)
                if (it->second.due < first->second.due)
                    first = it;
            // A copy: the entry may go while this waits.
            const Clock::time_point due = first->second.due;
            if (Clock::now() < due) {
                m_changed.wait_until(lock, due);
                continue;
            }
            // Cut with the lock held, so the statement's thread cannot
            // close the connection meanwhile; the cut itself never blocks.
            const bool cut = first->second.connection->cutLink();
            qCWarning(lcDeadline).noquote() << (cut ? "a statement outlasted its time-out: its link is cut"
                                                    : "a statement outlasted its time-out; it has no link to cut");
            m_armed.erase(first);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint64_t, Armed> m_armed;
    std::uint64_t m_lastId = 0;
};

} // namespace

StatementDeadline::StatementDeadline(Connection& connection, int timeoutSeconds)
{
    if (timeoutSeconds > 0)
        m_id = Watch::instance().arm(connection, Clock::now() + std::chrono::seconds(timeoutSeconds) + kGrace);
}

StatementDeadline::~StatementDeadline()
{
    if (m_id != 0)
        Watch::instance().disarm(m_id);
}
