#include "DormLib/common/crc16.h"

#include <array>

namespace {

constexpr quint16 kReflectedPolynomial = 0x8408;

using Tables = std::array<std::array<quint16, 256>, 8>;

// tables[0][b] is the CRC of byte b; tables[k][b] that of byte b followed by k zero bytes, so
// the eight bytes of one step are looked up independently and combined.
constexpr Tables makeTables()
{
    Tables tables{};
    for (int b = 0; b < 256; ++b) {
        quint16 crc = quint16(b);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ kReflectedPolynomial) : quint16(crc >> 1);
        tables[0][b] = crc;
    }
    for (int k = 1; k < 8; ++k) {
        for (int b = 0; b < 256; ++b) {
            const quint16 previous = tables[k - 1][b];
            tables[k][b] = quint16((previous >> 8) ^ tables[0][previous & 0xff]);
        }
    }
    return tables;
}

constexpr Tables kTables = makeTables();

} // namespace

quint16 crc16Iso3309(const char *data, qsizetype length)
{
    const auto *p = reinterpret_cast<const uchar *>(data);
    quint16 crc = 0xffff;
    // Bytes are read one by one and combined, so alignment and byte order do not matter.
    for (; length >= 8; length -= 8, p += 8) {
        crc = quint16(kTables[7][(crc & 0xff) ^ p[0]] ^ kTables[6][(crc >> 8) ^ p[1]] ^ kTables[5][p[2]]
                      ^ kTables[4][p[3]] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]]
                      ^ kTables[0][p[7]]);
    }
    for (; length > 0; --length, ++p)
        crc = quint16((crc >> 8) ^ kTables[0][(crc ^ *p) & 0xff]);
    return quint16(~crc);
}

quint16 crc16Iso3309(const QByteArray &data)
{
    return crc16Iso3309(data.constData(), data.size());
}
