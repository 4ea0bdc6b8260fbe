#include "LongWorkWaiter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include "LongWork.h"
#include "Window.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a work may take before the GUI thread handles events while it waits: a work that
// ends sooner costs a hand-over to the worker and back. The moment is what is left of it since
// the GUI thread last handled events, so that a command running one short work after another
// still paints every so often.
constexpr Clock::duration kQuietWait = std::chrono::milliseconds(40);

struct Job {
    const std::function<void()>* work = nullptr;
    QAbstractEventDispatcher* wake = nullptr;  // the waiting thread's
    bool handlingEvents = false;  // the waiting thread handles events: wake it at the end
    std::exception_ptr error;
    std::atomic<bool> done{false};
};

// The one thread that runs the works, one at a time.
class Worker : public QThread {
public:
    ~Worker() override {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        handed_.notify_one();
        wait();
    }

    void Hand(Job& job) {
        {
            const std::lock_guard lock(mutex_);
            job_ = &job;
        }
        handed_.notify_one();
    }

    // True once the job has ended; waits for it at most `limit`.
    bool WaitFor(const Job& job, Clock::duration limit) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, limit, [&job] { return job.done.load(); });
    }

    // The waiting thread goes on to handle events until the job has ended, and is to be woken
    // then; false when it has ended already.
    bool HandleEventsMeanwhile(Job& job) {
        const std::lock_guard lock(mutex_);
        job.handlingEvents = !job.done.load();
        return job.handlingEvents;
    }

protected:
    void run() override {
        std::unique_lock lock(mutex_);
        for (;;) {
            handed_.wait(lock, [this] { return job_ || stop_; });
            if (!job_)
                return;
            Job* job = std::exchange(job_, nullptr);
            lock.unlock();
            try {
                (*job->work)();
            } catch (...) {
                job->error = std::current_exception();
            }
            lock.lock();
            // The job belongs to the waiting thread, which may go on as soon as it is done.
            QAbstractEventDispatcher* wake = job->handlingEvents ? job->wake : nullptr;
            job->done.store(true);
            ended_.notify_all();
            if (wake)
                wake->wakeUp();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable handed_;
    std::condition_variable ended_;
    Job* job_ = nullptr;
    bool stop_ = false;
};

// Discards the user's input to every object of the application while it is installed.
class InputDiscarder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::NonClientAreaMouseButtonPress:
            case QEvent::NonClientAreaMouseButtonRelease:
            case QEvent::NonClientAreaMouseButtonDblClick:
            case QEvent::NonClientAreaMouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TouchCancel:
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease:
            case QEvent::NativeGesture:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::InputMethod:
                return true;
            case QEvent::ShortcutOverride:
                // Taken by the window: no shortcut is looked for, and the key press that
                // follows is discarded as well.
                e->accept();
                return true;
            case QEvent::Close:
            case QEvent::Quit:
                // The close box and the platform's quit command; closes made by code pass.
                if (!e->spontaneous())
                    return false;
                e->ignore();
                return true;
            default:
                return false;
        }
    }
};

std::unique_ptr<Worker> worker;
// When the GUI thread last handled events (its event dispatcher woke up).
Clock::time_point lastServiced;
QMetaObject::Connection awakeConnection;

void Wait(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!worker || !app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    Job job;
    job.work = &work;
    job.wake = QAbstractEventDispatcher::instance();
    worker->Hand(job);
    const Clock::duration unserviced = Clock::now() - lastServiced;
    const Clock::duration quiet =
        unserviced >= kQuietWait ? Clock::duration::zero() : kQuietWait - unserviced;
    if (!worker->WaitFor(job, quiet) && worker->HandleEventsMeanwhile(job)) {
        const ActivationHold hold;
        InputDiscarder discarder;
        app->installEventFilter(&discarder);
        while (!job.done.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        app->removeEventFilter(&discarder);
        lastServiced = Clock::now();
    }
    // The worker wrote the error before it marked the job done.
    if (job.error)
        std::rethrow_exception(job.error);
}

}  // namespace

namespace LongWorkWaiter {

void Install() {
    if (worker)
        return;
    worker = std::make_unique<Worker>();
    worker->setObjectName(QStringLiteral("long work"));
    worker->start();
    lastServiced = Clock::now();
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        awakeConnection = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                                           [] { lastServiced = Clock::now(); });
    LongWork::SetWaiter(Wait);
}

void Uninstall() {
    if (!worker)
        return;
    LongWork::SetWaiter({});
    QObject::disconnect(awakeConnection);
    worker.reset();
}

}  // namespace LongWorkWaiter
