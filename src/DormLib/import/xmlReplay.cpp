#include "DormLib/import/xmlReplay.h"

#include "DormLib/import/xmlRecorder.h"
#include "DormLib/import/xmlReplayEvent.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

XmlReplay::XmlReplay(QFile *file, const QString &tag)
    : m_tag(tag)
    , m_file(file)
{
    qDebug() << "Replaying from" << QFileInfo(*file).canonicalFilePath();
    QXmlStreamReader reader(file);
    deserialize(reader);
}

XmlReplay::XmlReplay(QXmlStreamReader &reader, const QString &tag)
    : m_tag(tag)
{
    deserialize(reader);
}

XmlReplay::XmlReplay(XmlReplay *parent, const QString &id, const QString &tag)
    : m_tag(tag)
    , m_parent(parent)
{
    QXmlStreamReader *reader = parent ? parent->openSubstream(this, id) : nullptr;
    if (!reader) {
        qWarning() << "Not replaying" << id;
        return;
    }
    deserialize(*reader);
    delete reader;
}

XmlReplay::~XmlReplay()
{
    XmlReplayEvent *event = m_first;
    while (event) {
        XmlReplayEvent *next = event->m_next;
        delete event;
        event = next;
    }
    if (m_parent) {
        delete m_file;
    }
}

QXmlStreamReader *XmlReplay::openSubstream(XmlReplay *child, const QString &id)
{
    if (!m_file) {
        qWarning() << "String-based substreams are not supported";
        return nullptr;
    }
    QString name = substreamFilename(m_file, id);
    child->m_file = new QFile(name);
    if (!child->m_file->open(QFile::ReadOnly)) {
        qWarning() << "Unable to open" << name << "for reading";
        return nullptr;
    }
    qDebug() << "Replaying from" << name;
    return new QXmlStreamReader(child->m_file);
}

XmlReplay *XmlReplay::closeSubstream()
{
    XmlReplay *parent = m_parent;
    delete this;
    return parent;
}

void XmlReplay::deserialize(QXmlStreamReader &reader)
{
    if (!reader.readNextStartElement()) {
        if (reader.hasError()) {
            qWarning() << "unreadable replay XML:" << reader.errorString();
        }
        return;
    }
    if (reader.name() == m_tag) {
        m_valid = true;
        deserializeEvents(reader);
    } else {
        qWarning() << "unexpected payload in replay XML:" << reader.name().toString();
        reader.skipCurrentElement();
    }
}

void XmlReplay::deserializeEvents(QXmlStreamReader &reader)
{
    while (reader.readNextStartElement()) {
        XmlReplayEvent *event = XmlReplayEvent::createInstance(reader.name().toString());
        if (!event) {
            reader.skipCurrentElement();
            continue;
        }
        XmlReplayEvent::readBody(reader, event);
        event->m_next = nullptr;
        if (m_last) {
            m_last->m_next = event;
        } else {
            m_first = event;
        }
        m_last = event;
        m_eventIndex[event->tag()][event->matchKey()].append(event);
    }
    // A recording cut off by a crash lacks its closing tags: the events read so far are kept.
    if (reader.hasError()) {
        qWarning() << "damaged replay XML:" << reader.errorString() << "at line" << reader.lineNumber();
        m_valid = false;
    }
}

XmlReplayEvent *XmlReplay::getNextEvent(const QString &tag, const QString &key)
{
    if (m_mutex.tryLock()) {
        qWarning() << "XML replay" << tag << "object not locked by event handler!";
        m_mutex.unlock();
    }
    auto tagIt = m_eventIndex.find(tag);
    if (tagIt == m_eventIndex.end()) {
        return nullptr;
    }
    auto keyIt = tagIt->find(key);
    if (keyIt == tagIt->end()) {
        return nullptr;
    }
    int &pos = m_indexPosition[tag][key];
    if (pos >= keyIt->size()) {
        return nullptr;
    }
    XmlReplayEvent *event = keyIt->takeAt(pos);
    if (event->outOfOrder()) {
        seekToTime(event->m_time);
    }
    if (event->m_next && event->m_next->m_signal) {
        m_pendingSignal = event->m_next;
    }
    return event;
}

void XmlReplay::seekToTime(const QDateTime &time)
{
    for (auto tagIt = m_eventIndex.begin(); tagIt != m_eventIndex.end(); ++tagIt) {
        for (auto keyIt = tagIt->begin(); keyIt != tagIt->end(); ++keyIt) {
            const QList<XmlReplayEvent *> &queue = keyIt.value();
            int pos = 0;
            while (pos < queue.size() && !queue[pos]->outOfOrder() && queue[pos]->m_time < time) {
                ++pos;
            }
            m_indexPosition[tagIt.key()][keyIt.key()] = pos;
        }
    }
}

void XmlReplay::processPendingSignal(QObject *target)
{
    if (!m_pendingSignal) {
        return;
    }
    XmlReplayEvent *pending = m_pendingSignal;
    m_pendingSignal = nullptr;
    XmlReplayEvent *dequeued = getNextEvent(pending->tag(), pending->matchKey());
    if (dequeued != pending) {
        qWarning() << "triggered signal doesn't match dequeued signal!" << static_cast<void *>(pending)
                   << static_cast<void *>(dequeued);
    }
    pending->emitSignal(target);
}

XmlReplayLocker::XmlReplayLocker(QObject *target, XmlReplay *replay)
    : m_target(target)
    , m_replay(replay)
{
    if (m_replay) {
        m_replay->mutex().lock();
    }
}

XmlReplayLocker::~XmlReplayLocker()
{
    if (m_replay) {
        m_replay->processPendingSignal(m_target);
        m_replay->mutex().unlock();
    }
}
