/*
 * Keeps up to 64 names of files inside open folders in static storage, so that a termination
 * handler can unlink them without allocating. add claims a free slot by compare-exchange and
 * publishes the name by writing its first byte last; remove clears that byte before freeing the
 * slot, so removeAllNow skips any slot whose name is not complete. A termination signal either
 * ends the process at once or, while holdTermination's count is above zero, is only recorded for
 * releaseTermination and endIfRequested.
 */
#include "temporaryfileregistry.h"

#include <atomic>
#include <cstring>

#ifndef Q_OS_WIN
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kSlots = 64;
constexpr int kNameSize = 256;

struct Slot
{
    std::atomic_bool used{false};
    int folder = -1;
    char name[kNameSize];
};

Slot g_slots[kSlots];
// g_holding counts nested holds; g_heldSignal keeps the last signal noted during a hold, zero
// meaning none.
std::atomic_int g_holding{0};
std::atomic_int g_heldSignal{0};

#ifndef Q_OS_WIN
// Unlinks, restores the default action and raises the signal again, so the process ends with that
// signal's own status.
void endNow(int signalNumber)
{
    TemporaryFileRegistry::removeAllNow();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void onTermination(int signalNumber)
{
    if (g_holding.load() > 0) {
        g_heldSignal.store(signalNumber);
        return;
    }
    endNow(signalNumber);
}
#endif

} // namespace

int TemporaryFileRegistry::add(int folder, const QByteArray &name)
{
    // A slash is refused because the name is unlinked relative to its folder; names of up to 255
    // bytes fit with their terminating zero.
    if (name.isEmpty() || name.size() >= kNameSize || name.contains('/'))
        return -1;
    for (int slot = 0; slot < kSlots; ++slot) {
        bool expected = false;
        if (!g_slots[slot].used.compare_exchange_strong(expected, true))
            continue;
        // The first byte goes in last: a handler running meanwhile sees an empty name.
        char *target = g_slots[slot].name;
        g_slots[slot].folder = folder;
        std::memcpy(target + 1, name.constData() + 1, size_t(name.size() - 1));
        target[name.size()] = '\0';
        // Keeps the store of the first byte from being moved before the rest of the name as seen
        // by a handler on this thread.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        target[0] = name.at(0);
        return slot;
    }
    return -1;
}

void TemporaryFileRegistry::remove(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // Cleared before the slot is freed, so a handler never unlinks a name in a slot that add is
    // already rewriting.
    g_slots[slot].name[0] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_slots[slot].used.store(false);
}

void TemporaryFileRegistry::removeAllNow()
{
#ifndef Q_OS_WIN
    for (Slot &slot : g_slots) {
        if (slot.used.load() && slot.name[0] != '\0')
            ::unlinkat(slot.folder, slot.name, 0);
    }
#endif
}

void TemporaryFileRegistry::removeOnTermination()
{
#ifndef Q_OS_WIN
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onTermination;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
#endif
}

void TemporaryFileRegistry::holdTermination()
{
    g_holding.fetch_add(1);
}

int TemporaryFileRegistry::releaseTermination()
{
    g_holding.fetch_sub(1);
    // The noted signal is returned but not cleared, even while other holds remain.
    return g_heldSignal.load();
}

void TemporaryFileRegistry::endIfRequested()
{
#ifndef Q_OS_WIN
    const int signalNumber = g_heldSignal.load();
    // Acts only once every hold is released.
    if (signalNumber != 0 && g_holding.load() == 0)
        endNow(signalNumber);
#endif
}
