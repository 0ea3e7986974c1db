#pragma once

#include "DormLib/loaders/sleepstage/csvFileLoader.h"
#include "DormLib/loaders/sleepstage/runEventLists.h"

#include <QHash>

// The CSV export of a Dreem headband: one night a row, with its figures and a hypnogram of
// 30-second epochs. Built on demand by the main window; not registered at start-up.
class DreemLoader : public CsvFileLoader
{
public:
    DreemLoader();

    static void Register();

    bool Detect(const QString &path) override;
    // Not raised when stored times change: without a backup an upgrade could only delete what is
    // stored and ask for the files again.
    int loaderVersion() const override { return 2; }
    QStringList fileNameFilters() const override;
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;

protected:
    QString separator() const override { return QStringLiteral(";"); }
    QString commentMarker() const override { return QStringLiteral("#"); }
    QString openFailureText() const override { return QStringLiteral("Couldn't open Dreem file"); }
    // A zip archive is refused with a message.
    bool refuses(QFile &file) override;
    // A new night from the row; null for a night already held or a row that does not parse.
    Session *readRow(const QHash<QString, QString> &row) override;
    // A night's start as written.
    QString keyColumn() const override { return QStringLiteral("Start Time"); }
    bool rowsAreRecordings() const override { return true; }
    // A night whose start and stop carry no offset: the device's clock.
    bool recordingOf(const QHash<QString, QString> &row, qint64 &start, qint64 &end) const override;

private:
    RunEventLists m_events;
};
