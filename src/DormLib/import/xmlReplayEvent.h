#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

class QObject;
class QXmlStreamReader;
class QXmlStreamWriter;
class XmlRecorder;

// One recorded device call or signal: a time, ordered text attributes and an optional payload.
class XmlReplayEvent
{
public:
    typedef XmlReplayEvent *(*FactoryMethod)();

    XmlReplayEvent();
    virtual ~XmlReplayEvent() = default;

    virtual const QString &tag() const = 0;
    virtual QString matchKey() const { return QString(); }
    virtual bool outOfOrder() const { return false; }
    virtual void emitSignal(QObject *target);
    virtual bool carriesData() const { return false; }
    virtual void writeXml(QXmlStreamWriter &writer) const;
    virtual void readXml(QXmlStreamReader &reader);

    void set(const QString &name, const QString &value);
    void set(const QString &name, qint64 value);
    QString get(const QString &name) const;
    bool has(const QString &name) const { return m_values.contains(name); }
    const QStringList &keys() const { return m_keys; }
    void setData(const char *data, qint64 length);
    QByteArray getData() const;
    const QString &dataText() const { return m_data; }

    void copyIfFound(const XmlReplayEvent *other);
    void copy(const XmlReplayEvent &other);
    bool ok() const { return !m_values.contains(QStringLiteral("error")); }

    void writeBody(QXmlStreamWriter &writer) const;
    void write(QXmlStreamWriter &writer) const;
    void record(XmlRecorder *recorder) const;
    static void readBody(QXmlStreamReader &reader, XmlReplayEvent *event);
    QString toString() const;

    static bool registerClass(const QString &tag, FactoryMethod factory);
    static XmlReplayEvent *createInstance(const QString &tag);

    QDateTime m_time;
    XmlReplayEvent *m_next = nullptr;
    const char *m_signal = nullptr;

protected:
    QHash<QString, QString> m_values;
    QStringList m_keys;
    QString m_data;
};

// Gives each concrete event class its tag and factory.
template<typename T>
class XmlReplayBase : public XmlReplayEvent
{
public:
    const QString &tag() const override { return T::TAG; }
    static XmlReplayEvent *createInstance() { return new T(); }
};
