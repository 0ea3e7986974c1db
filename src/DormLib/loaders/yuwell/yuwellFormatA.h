#pragma once

#include "DormLib/loaders/yuwell/yuwellFormat.h"

#include <QMap>

class QFile;

// "RunLog.bys" in the import folder and a folder per device named after its serial ("YH..."),
// holding one file per session: the 51-byte CPAP or APAP header, then 10-byte minute records,
// on some devices closed by one 0xFA. A device folder may also be given itself.
class YuwellFormatA : public YuwellFormat
{
public:
    using YuwellFormat::YuwellFormat;

    QStringList findSerials() override;
    bool detect() override;

    // Builds and queues the session of one file; true when it was queued or already held.
    virtual bool readSessionFile(Machine *machine, const QString &file);

protected:
    int importSerial(Machine *machine, const QString &serial) override;
    // Where the device files carry the serial, and the layout's letter.
    virtual int serialOffset() const { return 30; }
    virtual const char *layout() const { return "A"; }
    // The session file's shape: header, record and closing byte (-1 when there is none).
    virtual int headerSize() const { return 51; }
    virtual int recordSize() const { return 10; }
    virtual int closingByte() const { return 0xFA; }
    // Whether head is a session header of this layout.
    virtual bool isHeader(const QByteArray &head) const { return quint8(head.at(50)) == 0xF9; }
    // Whether a file of size bytes is a header and whole records (and the closing byte).
    bool fitsRecords(qint64 size, const QString &file) const;
    // Opens a session file and reads its header of size bytes; false, with the file named, when
    // it cannot be opened or is shorter.
    bool openSessionFile(QFile &file, int size, QByteArray *header);

private:
    // The serial the import folder's own first session file names: a device folder given
    // itself. Empty when it is none.
    QString directSerial() const;

    QMap<QString, QString> m_folders; // serial -> its device folder, as listed
    bool m_direct = false;
};
