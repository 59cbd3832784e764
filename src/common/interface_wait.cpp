#include "common/interface_wait.h"

#include "common/busy_indicator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <QEvent>
#include <QThread>
#include <QTimer>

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
};

// The one thread that does the slow work, a job at a time, in order.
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
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(task));
        }
        m_ready.notify_one();
    }

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Worker() : m_thread([this] { loop(); }) {}

    void loop()
    {
        while (true) {
            std::shared_ptr<Task> task;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    return; // stopping, nothing left to do
                task = std::move(m_queue.front());
                m_queue.pop_front();
            }
            try {
                task->job();
            } catch (...) {
                task->failure = std::current_exception();
            }
            task->job = nullptr; // its captures die here, not on another thread later
            task->done.store(true, std::memory_order_release);
            // Wakes the interface thread from its wait for events.
            if (task->wakeInterface) {
                if (QCoreApplication* app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::shared_ptr<Task>> m_queue;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the members above exist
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
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!isUserInput(*event))
            return false;
        QWidget* modal = activeModal();
        return modal == nullptr || modal == g_modalAtStart.back().data();
    }
};

int g_waits = 0;     // waits in progress on the interface thread (nested ones count)
int g_indicated = 0; // of those, the ones whose indicator is showing
InputDrop* g_drop = nullptr;

bool onInterfaceThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Counts one wait in progress; the first installs the input filter, the
// last removes it, and an indicator a wait showed is hidden with it.
class WaitScope {
public:
    WaitScope()
    {
        g_modalAtStart.emplace_back(activeModal());
        if (g_waits++ == 0) {
            g_drop = new InputDrop;
            QCoreApplication::instance()->installEventFilter(g_drop);
        }
    }
    ~WaitScope()
    {
        if (m_indicated && --g_indicated == 0)
            BusyIndicator::current().hide();
        if (--g_waits == 0) {
            delete g_drop; // removes the filter
            g_drop = nullptr;
        }
        g_modalAtStart.pop_back();
    }
    void indicate(const QString& text)
    {
        if (m_indicated)
            return;
        m_indicated = true;
        if (g_indicated++ == 0)
            BusyIndicator::current().show(text);
    }

private:
    bool m_indicated = false;
};

} // namespace

void run(const std::function<void()>& job, const QString& waitingText)
{
    if (!onInterfaceThread()) {
        job();
        return;
    }
    auto task = std::make_shared<Task>();
    task->job = job;
    task->wakeInterface = true;

    WaitScope scope;
    QTimer indicatorDelay;
    indicatorDelay.setSingleShot(true);
    QObject::connect(&indicatorDelay, &QTimer::timeout, &indicatorDelay,
                     [&scope, &waitingText] { scope.indicate(waitingText); });
    indicatorDelay.start(kIndicatorDelayMs);

    Worker::instance().post(task);
    while (!task->done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    if (task->failure)
        std::rethrow_exception(task->failure);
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
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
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
