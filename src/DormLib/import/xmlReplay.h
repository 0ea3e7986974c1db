#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

class QDateTime;
class QFile;
class QObject;
class QXmlStreamReader;
class XmlReplayEvent;

// Reads a whole recording and hands its events out by tag and key, in file order per queue.
class XmlReplay
{
public:
    XmlReplay(QFile *file, const QString &tag);
    XmlReplay(QXmlStreamReader &reader, const QString &tag);
    XmlReplay(XmlReplay *parent, const QString &id, const QString &tag);
    virtual ~XmlReplay();

    XmlReplay *closeSubstream();
    // Borrowed: the replay keeps the event.
    XmlReplayEvent *getNextEvent(const QString &tag, const QString &key = QString());
    void seekToTime(const QDateTime &time);
    void processPendingSignal(QObject *target);

    QMutex &mutex() { return m_mutex; }
    // False when the document was missing, of another root, damaged or cut off; the events before the fault are kept.
    bool isValid() const { return m_valid; }

protected:
    QXmlStreamReader *openSubstream(XmlReplay *child, const QString &id);
    void deserialize(QXmlStreamReader &reader);
    void deserializeEvents(QXmlStreamReader &reader);

    QString m_tag;
    QFile *m_file = nullptr;
    QHash<QString, QHash<QString, QList<XmlReplayEvent *>>> m_eventIndex;
    QHash<QString, QHash<QString, int>> m_indexPosition;
    XmlReplayEvent *m_first = nullptr;
    XmlReplayEvent *m_last = nullptr;
    XmlReplayEvent *m_pendingSignal = nullptr;
    QMutex m_mutex;
    XmlReplay *m_parent = nullptr;
    bool m_valid = false;
};

// Holds a replay's lock for one device call; on release delivers a pending replayed signal to target.
class XmlReplayLocker
{
public:
    XmlReplayLocker(QObject *target, XmlReplay *replay);
    ~XmlReplayLocker();
    XmlReplayLocker(const XmlReplayLocker &) = delete;
    XmlReplayLocker &operator=(const XmlReplayLocker &) = delete;

private:
    QObject *m_target;
    XmlReplay *m_replay;
};
