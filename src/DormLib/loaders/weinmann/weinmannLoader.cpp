#include "DormLib/loaders/weinmann/weinmannLoader.h"

#include "DormLib/common/constants.h"
#include "DormLib/loaders/weinmann/weinmannChannels.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QIODevice>
#include <QObject>
#include <QTimeZone>

#include <limits>

namespace {

// A decimal text as a 32-bit number; 0 when it is not one or does not fit.
int configNumber(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

// Parses the description text at the device's position and hands each element of its root, in
// document order, to take(name, value). False when the text does not parse.
template <typename Take>
bool readDescription(QIODevice &device, Take take)
{
    QDomDocument doc(QStringLiteral("weinmann"));
    if (!doc.setContent(readDescriptionText(device)))
        return false;
    for (QDomNode node = doc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement element = node.toElement();
        take(element.attribute(QStringLiteral("name")), element.attribute(QStringLiteral("val")));
    }
    return true;
}

} // namespace

QByteArray readDescriptionText(QIODevice &device)
{
    QByteArray text;
    while (!device.atEnd()) {
        const QByteArray piece = device.readLine(250);
        if (piece.isEmpty())
            break;
        text.append(piece);
        if (piece.contains("</desc>"))
            break;
    }
    return text;
}

QString weinmannModelName(int number)
{
    static const QHash<int, QString> names{
        {0, QStringLiteral("SOMNOtron4")},
        {1, QStringLiteral("SOMNOsmart")},
        {2, QStringLiteral("respiCare")},
        {3, QStringLiteral("SOMNOcomfort")},
        {4, QStringLiteral("SOMNOventS")},
        {5, QStringLiteral("SOMNOventST")},
        {6, QStringLiteral("SOMNOtronE")},
        {7, QStringLiteral("SOMNOtitr - SW - E")},
        {8, QStringLiteral("SOMNOsmart2SW - E")},
        {10, QStringLiteral("VENTImotion")},
        {11, QStringLiteral("VENTIlogic")},
        {12, QStringLiteral("BilevelST22")},
        {15, QStringLiteral("VENTImotion2")},
        {19, QStringLiteral("SOMNOsmart2")},
        {20, QStringLiteral("VENTImotion2upgrade")},
        {29, QStringLiteral("SOMNOtitration")},
        {39, QStringLiteral("SOMNOset")},
        {49, QStringLiteral("SOMNOsoft")},
        {59, QStringLiteral("SOMNOcomfort2")},
        {69, QStringLiteral("SOMNOcomfort2e")},
        {79, QStringLiteral("SOMNOcompact")},
        {89, QStringLiteral("SOMNOcompactE")},
        {99, QStringLiteral("SOMNObalance")},
        {109, QStringLiteral("CPAP20")},
        {119, QStringLiteral("CPAP20e")},
        {129, QStringLiteral("SOMNObalanceE")},
        {149, QStringLiteral("SOMNOventCR")},
        {179, QStringLiteral("WEINMANNbalance")},
        {189, QStringLiteral("SOMNOventAutoS")},
        {199, QStringLiteral("SOMNOventAutoST")},
        {209, QStringLiteral("SOMNObalance")},
        {219, QStringLiteral("SOMNObalanceE")},
        {229, QStringLiteral("SOMNOsoft2")},
        {239, QStringLiteral("SOMNOsoft2e")},
        {249, QStringLiteral("WEINMANNsoft")},
        {524288, QStringLiteral("VENTIlogicLS")},
        {1048576, QStringLiteral("VENTIlogicPlus")},
    };
    const auto found = names.constFind(number);
    return found != names.cend() ? found.value() : QObject::tr("unknown device");
}

WeinmannLoader::WeinmannLoader() = default;

WeinmannLoader::~WeinmannLoader() = default;

void WeinmannLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering WeinmannLoader";
    registerLoader(new WeinmannLoader());
    registered = true;
}

bool WeinmannLoader::Detect(const QString &path)
{
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return false;
    // Exactly this name: a case-insensitive file system must not answer for another spelling.
    return dir.entryList(QDir::Files | QDir::Hidden | QDir::System).contains(QStringLiteral("WM_DATA.TDF"));
}

MachineInfo WeinmannLoader::PeekInfo(const QString &path)
{
    const QString folder = QString(path).replace('\\', '/');
    QFile para(folder + QStringLiteral("/WM_PARA.TPG"));
    int entries = 0;
    if (para.open(QIODevice::ReadOnly)) {
        entries = loadConfig(para);
    } else {
        QFile data(folder + QStringLiteral("/WM_DATA.TDF"));
        if (!data.open(QIODevice::ReadOnly) || loadIndex(data) < 1)
            return MachineInfo();
        const auto offset = m_index.constFind(QStringLiteral("DeviceConfigOffset"));
        if (offset == m_index.cend() || offset.value() < 0 || !data.seek(offset.value()))
            return MachineInfo();
        entries = loadConfig(data);
    }
    if (entries < 1)
        return MachineInfo();
    return identityFromConfig();
}

MachineInfo WeinmannLoader::identityFromConfig()
{
    MachineInfo info = defaultInfo();
    info.model = weinmannModelName(configNumber(m_config[QStringLiteral("CDEVN00")]));
    info.series = weinmannModelName(configNumber(m_config[QStringLiteral("CTUBS00")]));
    info.modelnumber = m_config[QStringLiteral("CDEVN00")];
    info.serial = m_config[QStringLiteral("CSN__00")];
    info.capabilities = m_config[QStringLiteral("CMODE00")] == QLatin1String("7") ? 1 : 2;
    return info;
}

int WeinmannLoader::loadIndex(QIODevice &device)
{
    m_index.clear();
    const bool parsed = readDescription(device, [this](const QString &name, const QString &value) {
        bool ok = false;
        const int number = value.toInt(&ok, 10);
        if (ok)
            m_index.insert(name, number);
    });
    if (!parsed)
        m_index.clear();
    return int(m_index.size());
}

int WeinmannLoader::loadConfig(QIODevice &device)
{
    m_config.clear();
    const bool parsed = readDescription(
        device, [this](const QString &name, const QString &value) { m_config.insert(name, value); });
    if (!parsed)
        m_config.clear();
    return int(m_config.size());
}

MachineInfo WeinmannLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QObject::tr("Weinmann"), QString(), QString(), QString(),
                       QObject::tr("SOMNObalance"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &WeinmannLoader::loaderName() const
{
    return kLoaderWeinmann;
}

void WeinmannLoader::registerChannels()
{
    registerWeinmannChannels();
}

QString WeinmannLoader::pressureReliefLabel() const
{
    return QObject::tr("SoftPAP: ");
}

ChannelID WeinmannLoader::pressureReliefModeChannel() const
{
    return WM_SoftPAPLock;
}

ChannelID WeinmannLoader::pressureReliefLevelChannel() const
{
    return WM_SoftPAPLevel;
}

void WeinmannLoader::decodeSettings(Session *session)
{
    if (m_config.isEmpty())
        return;
    QHash<ChannelID, QVariant> &settings = session->settings();
    auto text = [this](const char *key) -> QString { return m_config[QString::fromLatin1(key)]; };
    auto number = [&text](const char *key) { return configNumber(text(key)); };
    auto tenths = [&number](const char *key) { return number(key) / 10.0; };
    auto hours = [&number](const char *key) { return number(key) / 60.0; };
    auto setOnce = [&settings](ChannelID channel, const QVariant &value) {
        if (!settings.contains(channel))
            settings.insert(channel, value);
    };

    if (!settings.contains(ch::PAPMode)) {
        const QString mode = text("CMODE00");
        if (mode == QLatin1String("7")) {
            settings.insert(ch::PAPMode, 1);
        } else {
            if (mode != QLatin1String("4"))
                qDebug() << "WMLoader unknown Device-Mode - please report this";
            settings.insert(ch::PAPMode, 2);
        }
    }
    const int mode = settings.value(ch::PAPMode).toInt();
    if (mode == 2) {
        setOnce(ch::PressureMin, tenths("LPL__00"));
        setOnce(ch::PressureMax, tenths("UPL__00"));
        setOnce(WM_PressureRise, tenths("PRISE00"));
    } else if (mode == 1) {
        setOnce(ch::Pressure, tenths("CPAP_00"));
    }

    settings[WM_SoftStart] = number("SSTAR00");
    if (number("SSTAR00") >= 1) {
        settings[ch::RampTime] = number("SSTME00");
        settings[ch::RampPressure] = tenths("SSPRS00");
    }
    settings[WM_HumidStat] = number("HUMID00");
    if (number("HUMID00") >= 1)
        settings[WM_HumidLevel] = number("HUMST00");
    settings[WM_SoftPAPLock] = number("PAPSP00");
    settings[WM_SoftPAPLevel] = number("PAPST00");
    settings[WM_Masktest] = tenths("MSKPR00");
    settings[WM_Autostart] = number("ASTRT00");
    settings[WM_InfoMenu] = number("ILOCK00");
    settings[WM_StoreDiary] = number("STRDI00");
    settings[WM_AutoStorage] = number("STRDA00");
    settings[WM_ManStorage] = number("STRDM00");
    settings[WM_UsedTime] = hours("USETM00");
    settings[WM_TherapyTime] = hours("WM_TherapyTime");
    settings[WM_HumidifierTime] = hours("WM_HumidifierTime");
    settings[WM_Firmware] = text("CFWVE00");

    // The humidifier share belongs to the night the session starts in: the one that began at the
    // noon at or before it on the device's clock.
    const qint64 deviceFirst = m_clock.deviceMs(session->realFirst());
    const QDate day = QDateTime::fromMSecsSinceEpoch(deviceFirst - 12 * 3600000LL, QTimeZone::utc()).date();
    settings[WM_HumidUsage] = m_dayValues[day.toString(QStringLiteral("yyyy.MM.dd"))];
}
