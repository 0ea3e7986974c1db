#include "support/legacyProfileFolder.h"

#include <QDataStream>
#include <QIODevice>

namespace legacyprofile {

QByteArray machinesXml(const QList<MachineEntry> &machines)
{
    QString xml = QStringLiteral("<machines>\n");
    for (const MachineEntry &m : machines) {
        xml += QStringLiteral("  <machine id=\"%1\" type=\"%2\" class=\"%3\">"
                              "<brand>%4</brand><model>%5</model><serial>%6</serial></machine>\n")
                   .arg(m.id)
                   .arg(m.type)
                   .arg(m.loader, m.brand, m.model, m.serial);
    }
    xml += QStringLiteral("</machines>\n");
    return xml.toUtf8();
}

QByteArray sessionsInfo(const QList<QPair<quint32, qint8>> &records, qint16 fileType, qint16 version)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_0);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(0xC73216AB) << fileType << version;
    if (version == 1)
        out << quint32(0);
    out << qint32(records.size());
    for (const auto &record : records)
        out << record.first << record.second;
    return bytes;
}

QByteArray settingsXml(const QString &store, const QVariantHash &values)
{
    QString xml = QStringLiteral("<Quilm>\n <%1>\n").arg(store);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString type = QStringLiteral("QString");
        switch (it.value().typeId()) {
        case QMetaType::Int:
            type = QStringLiteral("int");
            break;
        case QMetaType::Double:
            type = QStringLiteral("double");
            break;
        case QMetaType::Bool:
            type = QStringLiteral("bool");
            break;
        default:
            break;
        }
        xml += QStringLiteral("  <%1 type=\"%2\">%3</%1>\n").arg(it.key(), type, it.value().toString());
    }
    xml += QStringLiteral(" </%1>\n</Quilm>\n").arg(store);
    return xml.toUtf8();
}

} // namespace legacyprofile
