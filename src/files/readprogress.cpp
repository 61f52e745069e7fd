/*
 * Each thread keeps its innermost listener in a thread-local pointer that Scope sets and restores.
 * report calls the listener only when both the pointer and the function are non-empty.
 */
#include "readprogress.h"

namespace {

thread_local const ReadProgress::Listener *currentListener = nullptr;

} // namespace

ReadProgress::Scope::Scope(const Listener *listener) : m_previous(currentListener)
{
    currentListener = listener;
}

ReadProgress::Scope::~Scope()
{
    currentListener = m_previous;
}

void ReadProgress::report(qint64 read, qint64 size)
{
    if (currentListener && *currentListener)
        (*currentListener)(read, size);
}
