/*
 * Runs one export on a thread of its own and passes its steps and outcome back through a mailbox
 * under m_mutex. work fills the mailbox, and wakeUpLocked queues one deliver call. deliver empties
 * the mailbox and emits each step; once the export is done, it ends the thread and emits finished.
 */
#include "exportworker.h"

#include <chrono>
#include <utility>

ExportWorker::ExportWorker(QObject *parent) : QObject(parent) {}

ExportWorker::~ExportWorker()
{
    endThread();
}

void ExportWorker::endThread()
{
    if (!m_thread)
        return;
    // Waits without the lock, since the thread's last step takes m_mutex to store its outcome.
    m_thread->wait();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread.reset();
}

bool ExportWorker::start(const ExportEnvironment &environment, const ExportRequest &request,
                         const std::shared_ptr<std::atomic_bool> &cancel)
{
    if (m_thread)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.clear();
        m_done = false;
        m_deliveryAsked = false;
    }
    // The thread uses environment by reference, so it must outlive the export; request is copied.
    m_thread.reset(QThread::create(
        [this, &environment, request, cancel] { work(environment, request, cancel); }));
    m_thread->start();
    return true;
}

bool ExportWorker::waitForEnd(int msecs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_thread ||
           m_ended.wait_for(lock, std::chrono::milliseconds(msecs), [this] { return m_done; });
}

void ExportWorker::work(const ExportEnvironment &environment, const ExportRequest &request,
                        const std::shared_ptr<std::atomic_bool> &cancel)
{
    const auto progress = [this](const ExportJob::Progress &step) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.append(step);
        wakeUpLocked();
    };
    ExportOutcome outcome = ExportJob::run(environment, request, progress, cancel.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outcome = std::move(outcome);
    m_done = true;
    wakeUpLocked();
    m_ended.notify_all();
}

void ExportWorker::wakeUpLocked()
{
    // Steps that come before deliver runs share one queued call: three quick steps give one
    // deliver and three progressed signals.
    if (m_deliveryAsked)
        return;
    m_deliveryAsked = true;
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void ExportWorker::deliver()
{
    QVector<ExportJob::Progress> steps;
    ExportOutcome outcome;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        steps.swap(m_steps);
        // Cleared under the lock, so that a step that comes after the swap asks for a new
        // delivery.
        m_deliveryAsked = false;
        done = m_done;
        if (done)
            outcome = std::move(m_outcome);
    }
    for (const ExportJob::Progress &step : qAsConst(steps))
        emit progressed(step);
    if (!done)
        return;
    // The thread has handed its outcome over and is ending.
    endThread();
    emit finished(outcome);
}
