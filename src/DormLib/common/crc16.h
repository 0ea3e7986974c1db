#pragma once

#include <QByteArray>
#include <QtGlobal>

// CRC-16 of ISO 3309 (HDLC / X.25: polynomial 0x1021 reflected, start 0xFFFF, complemented),
// the checksum stored with every event image. Gives exactly qChecksum(..., Qt::ChecksumIso3309),
// several times faster: eight bytes per step through eight lookup tables.
quint16 crc16Iso3309(const char *data, qsizetype length);
quint16 crc16Iso3309(const QByteArray &data);
