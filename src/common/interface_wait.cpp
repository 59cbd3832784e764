#include "common/interface_wait.h"

#include "common/busy_indicator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace InterfaceWait {
namespace {

struct Task {
    std::function<void()> job;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    bool wakeInterface = false;
    bool givenUp = false;            // under the queue's mutex
    std::function<void()> afterJob;  // run once a given-up job has ended
};

// The jobs waiting for the worker. Shared with every worker thread, so a
// thread left with a given-up job never refers to the Worker object.
struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::shared_ptr<Task>> tasks;
    bool stopping = false;
    int givenUpRunning = 0;
};

// The one thread that does the slow work, a job at a time, in order. A
// running job that was given up keeps its thread; a new one takes over the
// queue.
class Worker {
public:
    static Worker& instance()
    {
        static Worker worker;
        return worker;
    }

    void post(std::shared_ptr<Task> task)
    {
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->tasks.push_back(std::move(task));
        }
        m_queue->ready.notify_all();
    }

    // False when the job has already ended: its answer stands.
    bool giveUp(const std::shared_ptr<Task>& task)
    {
        std::lock_guard lock(m_queue->mutex);
        if (task->done.load(std::memory_order_acquire))
            return false;
        task->givenUp = true;
        auto& tasks = m_queue->tasks;
        if (auto it = std::find(tasks.begin(), tasks.end(), task); it != tasks.end()) {
            tasks.erase(it); // never started: nothing to end
            return true;
        }
        // Running (only the serving thread runs a job nobody gave up): that
        // thread stays with it and ends with it, a new one serves the queue.
        ++m_queue->givenUpRunning;
        m_thread.detach();
        startThread();
        return true;
    }

    int givenUpRunning()
    {
        std::lock_guard lock(m_queue->mutex);
        return m_queue->givenUpRunning;
    }

    ~Worker()
    {
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->stopping = true;
        }
        m_queue->ready.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        // Threads left with given-up jobs end on their own, when the
        // driver gives their calls back.
    }

private:
    Worker() { startThread(); }

    void startThread()
    {
        m_thread = std::thread([queue = m_queue] { loop(*queue); });
    }

    static void loop(Queue& queue)
    {
        while (true) {
            std::shared_ptr<Task> task;
            {
                std::unique_lock lock(queue.mutex);
                queue.ready.wait(lock, [&] { return queue.stopping || !queue.tasks.empty(); });
                if (queue.tasks.empty())
                    return; // stopping, nothing left to do
                task = std::move(queue.tasks.front());
                queue.tasks.pop_front();
            }
            try {
                task->job();
            } catch (...) {
                task->failure = std::current_exception();
            }
            task->job = nullptr; // its captures die here, not on another thread later
            bool givenUp = false;
            {
                std::lock_guard lock(queue.mutex);
                givenUp = task->givenUp;
                task->done.store(true, std::memory_order_release);
            }
            if (givenUp) {
                if (task->afterJob) {
                    try {
                        task->afterJob();
                    } catch (...) {
                        // Nobody waits for this job any more.
                    }
                    task->afterJob = nullptr;
                }
                std::lock_guard lock(queue.mutex);
                --queue.givenUpRunning;
                return; // another thread serves the queue now
            }
            // Wakes the interface thread from its wait for events.
            if (task->wakeInterface) {
                if (QCoreApplication* app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
            }
        }
    }

    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
    std::thread m_thread; // the thread serving the queue
};

QWidget* activeModal()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeModalWidget() : nullptr;
}

// The modal dialog that was showing when each wait in progress began,
// innermost last.
std::vector<QPointer<QWidget>> g_modalAtStart;

// Drops user input for the whole application while a wait runs. A dialog
// that a timer opened during the wait runs its own event loop on top of the
// wait's, and the wait cannot end before it closes: input goes to it (Qt's
// modality keeps it from every other window).
class InputDrop : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!isUserInput(*event))
            return false;
        if (BusyIndicator::current().takesInput(receiver))
            return false; // the way out of the wait
        QWidget* modal = activeModal();
        return modal == nullptr || modal == g_modalAtStart.back().data();
    }
};

int g_waits = 0;     // waits in progress on the interface thread (nested ones count)
int g_indicated = 0; // of those, the ones whose indicator is showing
InputDrop* g_drop = nullptr;
int g_giveUpDelayMs = kGiveUpDelayMs;

bool onInterfaceThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

class WaitScope;
// The waits in progress, innermost last: only the innermost one, whose
// event loop runs, speaks through the indicator.
std::vector<WaitScope*> g_scopes;

// One wait in progress. The first installs the input filter, the last
// removes it, and an indicator a wait showed is hidden with it. While it is
// the innermost wait it keeps the indicator's count of seconds and, when it
// may be given up and has lasted long enough, offers the way out.
class WaitScope {
public:
    // giveUp: what the way out does; empty for a wait that cannot be given up.
    WaitScope(const QString& text, std::function<void()> giveUp) : m_text(text), m_giveUp(std::move(giveUp))
    {
        m_started.start();
        g_modalAtStart.emplace_back(activeModal());
        if (g_waits++ == 0) {
            g_drop = new InputDrop;
            QCoreApplication::instance()->installEventFilter(g_drop);
        }
        g_scopes.push_back(this);
        m_indicatorDelay.setSingleShot(true);
        QObject::connect(&m_indicatorDelay, &QTimer::timeout, &m_indicatorDelay, [this] {
            m_indicatorDue = true;
            refresh();
        });
        m_indicatorDelay.start(kIndicatorDelayMs);
        if (m_giveUp) {
            m_giveUpDelay.setSingleShot(true);
            m_giveUpDelay.setTimerType(Qt::PreciseTimer); // never before its time
            QObject::connect(&m_giveUpDelay, &QTimer::timeout, &m_giveUpDelay, [this] {
                m_giveUpDue = true;
                refresh();
            });
            m_giveUpDelay.start(g_giveUpDelayMs);
        }
        m_seconds.setInterval(1000);
        QObject::connect(&m_seconds, &QTimer::timeout, &m_seconds, [this] { refresh(); });
        m_seconds.start();
    }
    ~WaitScope()
    {
        g_scopes.pop_back();
        BusyIndicator& indicator = BusyIndicator::current();
        if (m_offered)
            indicator.offerGiveUp({});
        // The wait around this one speaks again, before this one's
        // indicator may go.
        if (!g_scopes.empty())
            g_scopes.back()->refresh();
        if (m_indicated && --g_indicated == 0)
            indicator.hide();
        if (--g_waits == 0) {
            delete g_drop; // removes the filter
            g_drop = nullptr;
        }
        g_modalAtStart.pop_back();
    }

    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    void refresh()
    {
        if (!m_indicatorDue || g_scopes.back() != this)
            return;
        BusyIndicator& indicator = BusyIndicator::current();
        if (!m_indicated) {
            m_indicated = true;
            if (g_indicated++ == 0)
                indicator.show(m_text);
        }
        indicator.showWaited(static_cast<int>(m_started.elapsed() / 1000));
        if (m_giveUpDue && !m_offered) {
            m_offered = true;
            indicator.offerGiveUp(m_giveUp);
        }
    }

    QString m_text;
    std::function<void()> m_giveUp;
    QElapsedTimer m_started;
    QTimer m_indicatorDelay;
    QTimer m_giveUpDelay;
    QTimer m_seconds;
    bool m_indicatorDue = false;
    bool m_giveUpDue = false;
    bool m_indicated = false;
    bool m_offered = false;
};

// Waits on the interface thread until the task is done or `stop` is set,
// keeping the screens alive.
void waitFor(const Task& task, const bool& stop)
{
    while (!task.done.load(std::memory_order_acquire) && !stop)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int giveUpDelayMs()
{
    return g_giveUpDelayMs;
}

void setGiveUpDelayMs(int ms)
{
    g_giveUpDelayMs = ms;
}

void run(const std::function<void()>& job, const QString& waitingText)
{
    if (!onInterfaceThread()) {
        job();
        return;
    }
    auto task = std::make_shared<Task>();
    task->job = job;
    task->wakeInterface = true;

    WaitScope scope(waitingText, {});
    Worker::instance().post(task);
    waitFor(*task, false);

    if (task->failure)
        std::rethrow_exception(task->failure);
}

void runMayGiveUp(std::function<void()> job, const QString& waitingText, GiveUp giveUp)
{
    if (!onInterfaceThread()) {
        job();
        return;
    }
    auto task = std::make_shared<Task>();
    task->job = std::move(job);
    task->wakeInterface = true;
    task->afterJob = std::move(giveUp.afterJob);

    bool givenUp = false;
    {
        WaitScope scope(waitingText, [&] {
            if (givenUp || !Worker::instance().giveUp(task))
                return; // the job ended first: its answer stands
            givenUp = true;
            if (giveUp.now)
                giveUp.now();
        });
        Worker::instance().post(task);
        waitFor(*task, givenUp);
    }
    if (givenUp)
        throw GivenUp(giveUp.said);
    if (task->failure)
        std::rethrow_exception(task->failure);
}

int givenUpJobsRunning()
{
    if (!QCoreApplication::instance())
        return 0;
    return Worker::instance().givenUpRunning();
}

void post(std::function<void()> job)
{
    if (!QCoreApplication::instance()) {
        job();
        return;
    }
    auto task = std::make_shared<Task>();
    task->job = std::move(job);
    Worker::instance().post(std::move(task));
}

bool waiting()
{
    return g_waits > 0;
}

bool isUserInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
    case QEvent::NativeGesture:
    case QEvent::InputMethod:
        return true;
    case QEvent::Close:
        // The window system asking a window to close; the station's own
        // closing of a screen is not spontaneous.
        return event.spontaneous();
    default:
        return false;
    }
}

} // namespace InterfaceWait
