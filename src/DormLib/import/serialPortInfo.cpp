#include "DormLib/import/serialPortInfo.h"

#include "DormLib/import/deviceConnectionManager.h"

#include <QDebug>
#include <QSerialPortInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

static const QString kVendor = QStringLiteral("vendorIdentifier");
static const QString kProduct = QStringLiteral("productIdentifier");

SerialPortInfo::SerialPortInfo(const QSerialPortInfo &other)
{
    if (other.isNull()) {
        return;
    }
    m_info.insert(QStringLiteral("portName"), other.portName());
    m_info.insert(QStringLiteral("systemLocation"), other.systemLocation());
    m_info.insert(QStringLiteral("description"), other.description());
    m_info.insert(QStringLiteral("manufacturer"), other.manufacturer());
    m_info.insert(QStringLiteral("serialNumber"), other.serialNumber());
    if (other.hasVendorIdentifier()) {
        m_info.insert(kVendor, other.vendorIdentifier());
    }
    if (other.hasProductIdentifier()) {
        m_info.insert(kProduct, other.productIdentifier());
    }
}

SerialPortInfo::SerialPortInfo(const QString &data)
{
    QXmlStreamReader reader(data);
    reader.readNextStartElement();
    reader >> *this;
}

QList<SerialPortInfo> SerialPortInfo::availablePorts()
{
    return DeviceConnectionManager::instance().getAvailableSerialPorts();
}

QString SerialPortInfo::toString() const
{
    QString out;
    QXmlStreamWriter writer(&out);
    write(writer);
    return out;
}

void SerialPortInfo::write(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(QStringLiteral("serial"));
    if (!m_info.isEmpty()) {
        for (const char *key : {"portName", "systemLocation", "description", "manufacturer", "serialNumber"}) {
            writer.writeAttribute(QLatin1String(key), text(QLatin1String(key)));
        }
        for (const QString &key : {kVendor, kProduct}) {
            if (m_info.contains(key)) {
                writer.writeAttribute(key, "0x" + QString::number(m_info.value(key).toUInt(), 16).toUpper());
            }
        }
    }
    writer.writeEndElement();
}

void SerialPortInfo::read(QXmlStreamReader &reader)
{
    if (reader.atEnd() || !reader.isStartElement() || reader.name() != QLatin1String("serial")) {
        qWarning() << "no <serial> tag";
        reader.skipCurrentElement();
        return;
    }
    const QXmlStreamAttributes attribs = reader.attributes();
    for (const QXmlStreamAttribute &attr : attribs) {
        const QString name = attr.name().toString();
        const QString value = attr.value().toString();
        if (name == kVendor || name == kProduct) {
            bool ok = false;
            uint number = value.toUInt(&ok, 0);
            if (!ok) {
                qWarning() << "invalid" << name << "value" << value;
                continue;
            }
            m_info.insert(name, quint16(number & 0xFFFF));
        } else {
            m_info.insert(name, value);
        }
    }
    reader.skipCurrentElement();
}

QXmlStreamWriter &operator<<(QXmlStreamWriter &writer, const SerialPortInfo &info)
{
    info.write(writer);
    return writer;
}

QXmlStreamReader &operator>>(QXmlStreamReader &reader, SerialPortInfo &info)
{
    info.read(reader);
    return reader;
}
