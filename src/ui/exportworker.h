#ifndef EXPORTWORKER_H
#define EXPORTWORKER_H

#include "exportjob.h"

#include <QObject>
#include <QThread>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class ExportEnvironment;

// Runs one export at a time on a thread of its own and hands its steps and its outcome to the
// thread this object lives on. Everything the two threads share passes through one mailbox
// under a standard mutex, which a thread checker sees, unlike Qt's own locks; the queued call
// that wakes this thread carries nothing. The thread is a QThread all the same: the text
// layout of the report starts timers, which need the event dispatcher such a thread has.
class ExportWorker : public QObject
{
    Q_OBJECT

public:
    explicit ExportWorker(QObject *parent = nullptr);
    // Waits for a running export: it works on what it was given by reference. Set its cancel
    // flag first for it to stop at its next step.
    ~ExportWorker() override;

    // Starts request on environment, which must outlive the export; false while an export's
    // end is still to be handed over.
    bool start(const ExportEnvironment &environment, const ExportRequest &request,
               const std::shared_ptr<std::atomic_bool> &cancel);
    // From start until finished has been emitted.
    bool isBusy() const { return m_thread != nullptr; }
    // Waits up to msecs for the export's thread to end; true when it has (or none runs).
    bool waitForEnd(int msecs);

signals:
    void progressed(const ExportJob::Progress &step);
    void finished(const ExportOutcome &outcome);

private:
    void work(const ExportEnvironment &environment, const ExportRequest &request,
              const std::shared_ptr<std::atomic_bool> &cancel);
    // Called with the mailbox locked: asks for one delivery, unless one is asked for already.
    void wakeUpLocked();
    Q_INVOKABLE void deliver();

    // Waits for the thread's end, then takes m_mutex once: Qt's wait is hidden from a thread
    // checker, the mutex shows it that the thread's last writes come before what follows.
    void endThread();

    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    // The mailbox, under m_mutex.
    QVector<ExportJob::Progress> m_steps;
    ExportOutcome m_outcome;
    bool m_done = false;
    bool m_deliveryAsked = false;
};

#endif // EXPORTWORKER_H
