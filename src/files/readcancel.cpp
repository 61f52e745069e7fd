/*
 * Each thread keeps its innermost cancel flag in a thread-local pointer. A Scope puts its flag in
 * and restores the one it replaced when destroyed.
 */
#include "readcancel.h"

namespace {

thread_local const std::atomic_bool *currentFlag = nullptr;

} // namespace

ReadCancel::Scope::Scope(const std::atomic_bool *flag) : m_previous(currentFlag)
{
    currentFlag = flag;
}

ReadCancel::Scope::~Scope()
{
    currentFlag = m_previous;
}

const std::atomic_bool *ReadCancel::current()
{
    return currentFlag;
}

// A thread with no scope, or whose innermost scope has a null flag, never reports a cancel.
bool ReadCancel::requested()
{
    return currentFlag && currentFlag->load(std::memory_order_relaxed);
}
