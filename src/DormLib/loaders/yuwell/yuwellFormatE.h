#pragma once

#include "DormLib/loaders/yuwell/yuwellFormat.h"

// A machine folder holding "RunLog.bys" and one subfolder per session: a session file
// ("*s.bys") with times and bilevel settings, a minute file ("*m.bys") of 22-byte records.
class YuwellFormatE : public YuwellFormat
{
public:
    using YuwellFormat::YuwellFormat;

    QStringList findSerials() override;
    bool detect() override;

    QString findMachineFolder(const QString &serial) const;
    // Builds and queues the session of one folder; false when it has no readable session file.
    bool parseSessionFolder(Machine *machine, const QString &folder);

protected:
    int importSerial(Machine *machine, const QString &serial) override;

private:
    // The session files' device texts, every session folder of every machine folder, in order.
    QList<QPair<QString, QString>> deviceTexts() const; // machine folder, device text

    QList<QPair<QString, QString>> m_texts; // as findSerials read them
};
