#ifndef EXPORTLEFTOVERS_H
#define EXPORTLEFTOVERS_H

#include <memory>
#include <utility>
#include <vector>

// What an export leaves to its caller instead of freeing: its rows, sessions and figures. A
// log of a million distinct names holds millions of small allocations, and freeing them name
// by name, in an order that is no order of their addresses, costs about a third of the time
// it took to read them; a program about to end can leave them to the system instead. Destroyed,
// it frees what it keeps as the export would have.
class ExportLeftovers
{
public:
    template <typename T> void keep(T &&value)
    {
        m_kept.push_back(std::make_shared<std::decay_t<T>>(std::forward<T>(value)));
    }

    bool isEmpty() const { return m_kept.empty(); }

private:
    std::vector<std::shared_ptr<void>> m_kept;
};

#endif // EXPORTLEFTOVERS_H
