#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

class QSerialPortInfo;
class QXmlStreamReader;
class QXmlStreamWriter;

// One serial port's description, as the platform gave it or as a recording holds it.
class SerialPortInfo
{
public:
    SerialPortInfo() = default;
    explicit SerialPortInfo(const QSerialPortInfo &other);
    // From the text of one "serial" element.
    explicit SerialPortInfo(const QString &data);

    static QList<SerialPortInfo> availablePorts();

    QString portName() const { return text(QStringLiteral("portName")); }
    QString systemLocation() const { return text(QStringLiteral("systemLocation")); }
    QString description() const { return text(QStringLiteral("description")); }
    QString manufacturer() const { return text(QStringLiteral("manufacturer")); }
    QString serialNumber() const { return text(QStringLiteral("serialNumber")); }
    bool hasVendorIdentifier() const { return m_info.contains(QStringLiteral("vendorIdentifier")); }
    bool hasProductIdentifier() const { return m_info.contains(QStringLiteral("productIdentifier")); }
    quint16 vendorIdentifier() const { return quint16(m_info.value(QStringLiteral("vendorIdentifier")).toUInt()); }
    quint16 productIdentifier() const { return quint16(m_info.value(QStringLiteral("productIdentifier")).toUInt()); }
    QString value(const QString &key) const { return text(key); }

    QString toString() const;
    void write(QXmlStreamWriter &writer) const;
    void read(QXmlStreamReader &reader);

    bool operator==(const SerialPortInfo &other) const { return m_info == other.m_info; }
    bool operator!=(const SerialPortInfo &other) const { return !(*this == other); }

private:
    QString text(const QString &key) const { return m_info.value(key).toString(); }

    QHash<QString, QVariant> m_info;
};

QXmlStreamWriter &operator<<(QXmlStreamWriter &writer, const SerialPortInfo &info);
QXmlStreamReader &operator>>(QXmlStreamReader &reader, SerialPortInfo &info);
