#ifndef LOGGEDMESSAGES_H
#define LOGGEDMESSAGES_H

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

// While it lives, turns a logging category's debug messages on and keeps them instead of
// printing them: lets a test see which way the code went, as the category tells it. One at a
// time, on the test's own thread.
class LoggedMessages
{
public:
    explicit LoggedMessages(const char *category);
    ~LoggedMessages();
    LoggedMessages(const LoggedMessages &) = delete;
    LoggedMessages &operator=(const LoggedMessages &) = delete;

    const QStringList &messages() const { return m_messages; }
    // How many messages kept contain text.
    int count(const QString &text) const;

private:
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QByteArray m_category;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};

#endif // LOGGEDMESSAGES_H
