#include "DormLib/import/xmlReplayEvent.h"

#include "DormLib/import/xmlRecorder.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// Created on first use so that registration during static initialisation works in any order.
static QHash<QString, XmlReplayEvent::FactoryMethod> &eventRegistry()
{
    static QHash<QString, XmlReplayEvent::FactoryMethod> registry;
    return registry;
}

XmlReplayEvent::XmlReplayEvent()
    : m_time(QDateTime::currentDateTime())
{
}

void XmlReplayEvent::emitSignal(QObject *target)
{
    if (m_signal && target) {
        QMetaObject::invokeMethod(target, m_signal, Qt::QueuedConnection);
    }
}

void XmlReplayEvent::writeXml(QXmlStreamWriter &writer) const
{
    for (const QString &key : m_keys) {
        writer.writeAttribute(key, m_values.value(key));
    }
    if (!m_data.isEmpty()) {
        writer.writeCharacters(m_data);
    }
}

void XmlReplayEvent::readXml(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attribs = reader.attributes();
    for (const QXmlStreamAttribute &attr : attribs) {
        if (attr.name() != QLatin1String("time")) {
            set(attr.name().toString(), attr.value().toString());
        }
    }
    if (carriesData()) {
        m_data = reader.readElementText();
    } else {
        reader.skipCurrentElement();
    }
}

void XmlReplayEvent::set(const QString &name, const QString &value)
{
    if (!m_values.contains(name)) {
        m_keys.append(name);
    }
    m_values[name] = value;
}

void XmlReplayEvent::set(const QString &name, qint64 value)
{
    set(name, QString::number(value));
}

QString XmlReplayEvent::get(const QString &name) const
{
    auto it = m_values.constFind(name);
    if (it == m_values.constEnd()) {
        qWarning().noquote() << toString() << "missing attribute:" << name;
        return QString();
    }
    return it.value();
}

void XmlReplayEvent::setData(const char *data, qint64 length)
{
    if (!data || length <= 0) {
        m_data.clear();
        return;
    }
    m_data = QString::fromLatin1(QByteArray(data, int(length)).toHex(' ').toUpper());
}

QByteArray XmlReplayEvent::getData() const
{
    if (m_data.isEmpty()) {
        qWarning() << "replaying event with missing data" << toString();
        return QByteArray();
    }
    return QByteArray::fromHex(m_data.toLatin1());
}

void XmlReplayEvent::copyIfFound(const XmlReplayEvent *other)
{
    if (other) {
        m_values = other->m_values;
        m_keys = other->m_keys;
        m_data = other->m_data;
    }
}

void XmlReplayEvent::copy(const XmlReplayEvent &other)
{
    copyIfFound(&other);
    m_time = other.m_time;
}

void XmlReplayEvent::writeBody(QXmlStreamWriter &writer) const
{
    // Written with the offset in force at that moment, so local times read back unambiguously.
    QDateTime fixed = m_time.toOffsetFromUtc(m_time.offsetFromUtc());
    writer.writeAttribute(QStringLiteral("time"), fixed.toString(Qt::ISODateWithMs));
    writeXml(writer);
}

void XmlReplayEvent::write(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(tag());
    writeBody(writer);
    writer.writeEndElement();
}

void XmlReplayEvent::record(XmlRecorder *recorder) const
{
    if (!recorder) {
        return;
    }
    QMutexLocker lock(&recorder->mutex());
    write(recorder->writer());
    recorder->flush();
}

void XmlReplayEvent::readBody(QXmlStreamReader &reader, XmlReplayEvent *event)
{
    const QXmlStreamAttributes attribs = reader.attributes();
    if (attribs.hasAttribute(QStringLiteral("time"))) {
        event->m_time = QDateTime::fromString(attribs.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    } else {
        qWarning() << "Missing timestamp in" << reader.name().toString() << "tag, using current time";
        event->m_time = QDateTime::currentDateTime();
    }
    event->readXml(reader);
}

QString XmlReplayEvent::toString() const
{
    QString out;
    QXmlStreamWriter writer(&out);
    write(writer);
    return out;
}

bool XmlReplayEvent::registerClass(const QString &tag, FactoryMethod factory)
{
    auto &registry = eventRegistry();
    if (registry.contains(tag)) {
        qWarning() << "Event class already registered for tag" << tag;
        return false;
    }
    registry.insert(tag, factory);
    return true;
}

XmlReplayEvent *XmlReplayEvent::createInstance(const QString &tag)
{
    auto factory = eventRegistry().value(tag, nullptr);
    if (!factory) {
        qWarning() << "No event class registered for XML tag" << tag;
        return nullptr;
    }
    return factory();
}
