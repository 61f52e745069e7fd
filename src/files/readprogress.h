#ifndef READPROGRESS_H
#define READPROGRESS_H

#include <QtGlobal>

#include <functional>

// How far the reading of a log has come, for a window that would otherwise show one step for
// a log of a million lines: told by the reading thread once a block, to the listener of the
// innermost Scope on that thread. A thread without a scope tells no one.
class ReadProgress
{
public:
    using Listener = std::function<void(qint64 read, qint64 size)>;

    class Scope
    {
    public:
        // A null listener hears nothing; scopes nest.
        explicit Scope(const Listener *listener);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        const Listener *m_previous;
    };

    // read of size bytes of the file being read.
    static void report(qint64 read, qint64 size);
};

#endif // READPROGRESS_H
