/*
 * Captures one logging category's debug messages in memory while an instance lives. The static
 * handler reaches the live instance through a file-level pointer and passes every other message to
 * the handler it replaced.
 */
#include "loggedmessages.h"

#include <QLoggingCategory>

#include <algorithm>

namespace {

// The static handler keep has no object, so it reaches the live instance through this pointer.
LoggedMessages *current = nullptr;

} // namespace

LoggedMessages::LoggedMessages(const char *category) : m_category(category)
{
    Q_ASSERT(!current);
    current = this;
    QLoggingCategory::setFilterRules(QString::fromLatin1(m_category) + ".debug=true");
    // The replaced handler is kept so the destructor can restore it and keep can forward other
    // categories' messages.
    m_previous = qInstallMessageHandler(&LoggedMessages::keep);
}

LoggedMessages::~LoggedMessages()
{
    qInstallMessageHandler(m_previous);
    QLoggingCategory::setFilterRules(QString());
    current = nullptr;
}

int LoggedMessages::count(const QString &text) const
{
    return int(std::count_if(m_messages.cbegin(), m_messages.cend(),
                             [&text](const QString &message) { return message.contains(text); }));
}

void LoggedMessages::keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category is compared as text, since QByteArray's equality with a char pointer compares
    // contents.
    if (current && context.category && current->m_category == context.category) {
        current->m_messages << message;
        return;
    }
    if (current && current->m_previous)
        current->m_previous(type, context, message);
}
