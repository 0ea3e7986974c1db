#pragma once

#include <QList>
#include <QPair>
#include <QtGlobal>

class Session;

// Stored sessions an import run takes out to store others in their place. Their rows go inside
// the run's transaction; the sessions wait until the caller settles the run: deleted when it was
// kept, put back into their machines when it was rolled back (which brought their rows back).
class ReplacedSessions
{
public:
    ReplacedSessions() = default;
    // A run nobody settled was kept.
    ~ReplacedSessions() { settle(true); }
    ReplacedSessions(const ReplacedSessions &) = delete;
    ReplacedSessions &operator=(const ReplacedSessions &) = delete;

    // Deletes the session's rows and takes it out of its machine; false, with the session left
    // where it was, when its rows could not be deleted.
    bool take(Session *s);
    bool isEmpty() const { return m_taken.isEmpty(); }
    // After a kept run the taken sessions go; after a rollback they come back.
    void settle(bool kept);

private:
    QList<QPair<Session *, qint64>> m_taken; // with the row ids they had
};
