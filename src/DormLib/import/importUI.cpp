#include "DormLib/import/importUI.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>

ImportUI::ImportUI(Profile *profile, bool batch)
    : QObject(nullptr)
    , m_profile(profile)
    , m_batch(batch)
{
}

void ImportUI::watch(ImportContext *context, MachineLoader *loader)
{
    connect(context, &ImportContext::importEncounteredUnexpectedData, this, &ImportUI::onUnexpectedData);
    connect(loader, &MachineLoader::deviceReportsUsageOnly, this, &ImportUI::onDeviceReportsUsageOnly);
    connect(loader, &MachineLoader::deviceIsUntested, this, &ImportUI::onDeviceIsUntested);
    connect(loader, &MachineLoader::deviceIsUnsupported, this, &ImportUI::onDeviceIsUnsupported);
}

void ImportUI::inform(const QString &title, const QString &first, const QString &second)
{
    // The texts name the device as it names itself.
    messageBoxWithIcon(QMessageBox::Information, QApplication::activeWindow(), title,
                       first + QStringLiteral("\n\n") + second, QMessageBox::Ok, QMessageBox::NoButton, Qt::PlainText);
}

void ImportUI::onUnexpectedData(MachineInfo machine, QSet<QString> &)
{
    if (m_batch) {
        qWarning() << "Untested data from" << machine.brand << machine.model << machine.modelnumber;
        return;
    }
    inform(tr("Untested Data"),
           tr("Your %1 %2 (%3) generated data that Quilm has never seen before.")
               .arg(machine.brand, machine.model, machine.modelnumber),
           tr("The imported data may not be entirely accurate, so the developers would like a .zip copy of this "
              "device's SD card and matching clinician .pdf reports to make sure Quilm is handling the data "
              "correctly."));
}

void ImportUI::onDeviceReportsUsageOnly(MachineInfo info)
{
    if (m_batch) {
        qWarning() << "Non-data-capable device detected:" << info.brand << info.modelnumber;
        return;
    }
    if (!m_profile || !m_profile->cpap->brickWarning())
        return;
    QCoreApplication::processEvents();
    inform(tr("Non Data Capable Device"),
           tr("Your %1 CPAP Device (Model %2) is unfortunately not a data capable model.")
               .arg(info.brand, info.modelnumber),
           tr("I'm sorry to report that Quilm can only track hours of use and very basic settings for this device."));
    m_profile->cpap->setBrickWarning(false);
}

void ImportUI::onDeviceIsUntested(MachineInfo info)
{
    Machine *machine = m_profile ? m_profile->CreateMachine(info, 0) : nullptr;
    if (m_batch) {
        qWarning() << "Untested device detected:" << info.brand << info.modelnumber;
        return;
    }
    if (!machine || !m_profile->session->warnOnUntestedMachine() || machine->m_untestedWarned)
        return;
    machine->m_untestedWarned = true;
    inform(tr("Device Untested"),
           tr("Your %1 CPAP Device (Model %2) has not been tested yet.").arg(info.brand, info.modelnumber),
           tr("It seems similar enough to other devices that it might work, but the developers would like a .zip "
              "copy of this device's SD card and matching clinician .pdf reports to make sure it works with Quilm."));
}

void ImportUI::onDeviceIsUnsupported(MachineInfo info)
{
    if (m_batch) {
        qWarning() << "Unsupported device detected:" << info.brand << info.modelnumber;
        return;
    }
    inform(tr("Device Unsupported"),
           tr("Sorry, your %1 CPAP Device (%2) is not supported yet.").arg(info.brand, info.modelnumber),
           tr("The developers need a .zip copy of this device's SD card and matching clinician .pdf reports to make "
              "it work with Quilm."));
}
