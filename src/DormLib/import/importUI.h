#pragma once

#include "DormLib/common/machineInfo.h"

#include <QObject>
#include <QSet>
#include <QString>

class ImportContext;
class MachineLoader;
class Profile;

// Tells the user about what an import found out about a device: unexpected data, a device that
// records usage only, an untested or an unsupported model. In batch mode (nobody may be asked)
// each becomes one log warning; otherwise an information box through the prompt layer, which
// itself logs and goes on when there is nobody to answer.
class ImportUI : public QObject
{
    Q_OBJECT

public:
    ImportUI(Profile *profile, bool batch);

    // Tells what the context and the loader report during one import; the caller disconnects the
    // loader afterwards (the context goes with the run).
    void watch(ImportContext *context, MachineLoader *loader);

public slots:
    // The notes themselves are already recorded against the machine; the box only says so.
    void onUnexpectedData(MachineInfo machine, QSet<QString> &newMessages);
    // Shown once per profile: the profile's brick warning is cleared after it.
    void onDeviceReportsUsageOnly(MachineInfo info);
    // Finds or creates the machine in the profile in both modes; warns once per machine object.
    void onDeviceIsUntested(MachineInfo info);
    void onDeviceIsUnsupported(MachineInfo info);

private:
    void inform(const QString &title, const QString &first, const QString &second);

    Profile *m_profile;
    bool m_batch;
};
