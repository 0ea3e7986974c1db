#include "DormLib/loaders/bmc/bmcG3xLoader.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/loaders/bmc/bmcData.h"
#include "DormLib/loaders/bmc/bmcG3xData.h"

#include <QApplication>
#include <QDebug>
#include <QDir>

#include <stdexcept>

namespace {

const QString kLoaderBmcG3x = QStringLiteral("BMCG3X");

// A block breathes when one of its flow samples lies beyond ±2.5 L/min.
bool breathes(const BmcWaveBlock &block)
{
    for (int i = 0; i < 50; ++i) {
        if (block.rawFlow[i] < -25 || block.rawFlow[i] > 25)
            return true;
    }
    return false;
}

} // namespace

void BmcG3xLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering BMC G3X Loader";
    registerLoader(new BmcG3xLoader());
    registered = true;
}

bool BmcG3xLoader::Detect(const QString &path)
{
    if (path.isEmpty() || !QDir(path).exists())
        return false;
    try {
        if (BmcData::IsValidCard(path))
            return false;
    } catch (const std::invalid_argument &) {
        return false;
    }
    return BmcG3xData::IsValidCard(path);
}

BmcDataParser *BmcG3xLoader::createParser(const QString &path) const
{
    return new BmcG3xData(path);
}

MachineInfo BmcG3xLoader::defaultInfo() const
{
    MachineInfo info = BmcLoader::defaultInfo();
    info.loadername = loaderName();
    return info;
}

const QString &BmcG3xLoader::loaderName() const
{
    return kLoaderBmcG3x;
}

QStringList BmcG3xLoader::loaderAliases() const
{
    return {QStringLiteral("bmc-g3x"), QStringLiteral("bmc_g3x")};
}

qint64 BmcG3xLoader::sessionStart(const BmcWaveSegment &segment) const
{
    const QList<BmcWaveBlock> &blocks = segment.blocks;
    if (blocks.size() >= 2) {
        int run = 0;
        for (int i = 0; i < blocks.size(); ++i) {
            run = breathes(blocks.at(i)) ? run + 1 : 0;
            if (run == 10)
                return clockOf(segment).ms(blocks.at(i - 9).time);
        }
    }
    return BmcLoader::sessionStart(segment);
}

qint64 BmcG3xLoader::sessionEnd(const BmcWaveSegment &segment) const
{
    const QList<BmcWaveBlock> &blocks = segment.blocks;
    if (blocks.size() < 2)
        return BmcLoader::sessionEnd(segment);
    for (int k = int(blocks.size()) - 1; k >= 0; --k) {
        if (!breathes(blocks.at(k)))
            continue;
        const QDateTime &last = blocks.at(k).time;
        const qint64 inactiveSec = last.secsTo(blocks.last().time);
        if (inactiveSec < 300)
            break;
        qDebug() << "BmcG3xLoader: mask-off detected at" << last.toString(Qt::ISODate) << "inactiveSec"
                 << inactiveSec;
        return clockOf(segment).ms(last);
    }
    return BmcLoader::sessionEnd(segment);
}

bool BmcG3xLoader::knownG3xFirmware(const QString &firmware)
{
    if (firmware.isEmpty())
        return true;
    for (const char *prefix : {"G3-2.11.", "G3-2.12.", "E5-1.02.", "E5-1.SC.00."}) {
        if (firmware.startsWith(QLatin1String(prefix)))
            return true;
    }
    for (const char *part : {"SC.72", "SC.74", "SC.75", "SC.76"}) {
        if (firmware.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

bool BmcG3xLoader::knownG3xModels(const QString &model)
{
    return model.isEmpty() || model == QLatin1String("G3 A20") || model == QLatin1String("G3 B20A")
        || model == QLatin1String("E5 B25A Plus");
}

void BmcG3xLoader::checkIdentity(const MachineInfo &info)
{
    const QString firmware = info.properties.value(QStringLiteral("firmware"));
    if (!knownG3xFirmware(firmware)) {
        qWarning() << "BmcG3xLoader: UNTESTED FIRMWARE" << firmware << "- model" << info.model << "serial"
                   << info.serial << "- import will continue";
        // The device's words are shown as they stand.
        messageBoxWithIcon(
            QMessageBox::Information, QApplication::activeWindow(), tr("BMC G3X — Untested Firmware"),
            tr("Your BMC G3X device is running firmware \"%1\", which has not been tested with "
               "this version of Quilm.")
                    .arg(firmware)
                + QStringLiteral("\n\n")
                + tr("It may be similar enough to known firmware versions that import works correctly, but the "
                     "Quilm developers would like a .zip copy of this device's SD card to verify "
                     "support. Import will continue."),
            QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    }
    if (!knownG3xModels(info.model)) {
        qWarning() << "BmcG3xLoader: UNTESTED MODEL" << info.model << "- firmware" << firmware << "serial"
                   << info.serial << "- import will continue";
        messageBoxWithIcon(
            QMessageBox::Information, QApplication::activeWindow(), tr("BMC G3X — Untested Model"),
            tr("Your BMC G3X device model \"%1\" has not been tested with this version of Quilm.").arg(info.model)
                + QStringLiteral("\n\n")
                + tr("It may be similar enough to known models that import works correctly, but the Quilm "
                     "developers would like a .zip copy of this device's SD card to verify support. "
                     "Import will continue."),
            QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    }
}
