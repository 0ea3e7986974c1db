#include "DormLib/schema/channelList.h"

#include "DormLib/common/constants.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>

#include <utility>

namespace schema {

ChannelList channelList;
ChannelList &channel = channelList;
Channel emptyChannel;

ChannelList::ChannelList()
    : m_doctype(QStringLiteral("channels"))
{
}

ChannelList::~ChannelList()
{
    qDeleteAll(m_channels);
}

void ChannelList::enter(const QString &group, Channel *chan)
{
    m_channels[chan->id()] = chan;
    m_names[chan->code()] = chan;
    m_groups[group][chan->code()] = chan;
}

void ChannelList::add(const QString &group, Channel *chan)
{
    if (!chan) {
        qCritical() << "ChannelList::add called with null chan object";
        return;
    }
    if (m_channels.contains(chan->id())) {
        qCritical() << "Channels already contains id" << chan->id() << chan->code();
        return;
    }
    if (m_names.contains(chan->code())) {
        qCritical() << "Channels already contains name" << chan->id() << chan->code();
        return;
    }
    enter(group, chan);

    if (Channel *target = m_channels.value(chan->link()))
        target->m_linkedChannels.append(chan);
    else if (chan->link() != 0)
        qWarning() << "Linked channel must be defined first for" << chan->code();
}

Channel &ChannelList::operator[](ChannelID id)
{
    Channel *chan = m_channels.value(id);
    return chan ? *chan : emptyChannel;
}

Channel &ChannelList::operator[](const QString &code)
{
    Channel *chan = m_names.value(code);
    return chan ? *chan : emptyChannel;
}

const Channel &ChannelList::operator[](ChannelID id) const
{
    const Channel *chan = m_channels.value(id);
    return chan ? *chan : emptyChannel;
}

const Channel &ChannelList::operator[](const QString &code) const
{
    const Channel *chan = m_names.value(code);
    return chan ? *chan : emptyChannel;
}

namespace {

// A channel id as the file writes it: hexadecimal, "0x" allowed, within a signed 32-bit int.
bool readHexId(const QString &text, qint32 *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 16);
    return ok;
}

} // namespace

bool ChannelList::Load(const QString &filename)
{
    qDebug() << "Schema::ChannelList::Load(): Opening " << filename;

    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Schema::ChannelList::Load(): Could not open" << filename << "for reading, error code"
                   << int(file.error()) << file.errorString();
        return false;
    }
    QDomDocument doc(m_doctype);
    const bool parsed = bool(doc.setContent(&file));
    file.close();
    if (!parsed) {
        qWarning() << "Schema::ChannelList::Load(): Invalid XML Content in" << filename;
        return false;
    }

    const QDomElement root = doc.documentElement();
    if (root.tagName().toLower() != QLatin1String("channels"))
        return false;

    const QString language = root.attribute(QStringLiteral("language"), QStringLiteral("en"));
    QString version = root.attribute(QStringLiteral("version"));
    if (version.isEmpty()) {
        qWarning() << "Schema::ChannelList::Load(): No Version Field in" << m_doctype << "Schema, assuming 1.0"
                   << filename;
        version = QStringLiteral("1.0");
    }
    qDebug() << "Schema::ChannelList::Load(): Processing xml file:" << m_doctype << language << version;

    const QDomNodeList groups = root.elementsByTagName(QStringLiteral("group"));
    for (int g = 0; g < groups.count(); ++g) {
        const QDomElement group = groups.at(g).toElement();
        const QString groupName = group.attribute(QStringLiteral("name"));

        QDomNode next;
        for (QDomNode node = group.firstChildElement(); !node.isNull(); node = next) {
            next = node.nextSibling();
            const int line = node.lineNumber();
            if (node.nodeName().toLower() != QLatin1String("channel")) {
                qWarning() << "Ignoring unrecognized schema type " << node.nodeName() << "in" << filename << "line"
                           << line;
                continue;
            }
            const QDomElement e = node.toElement();

            // Id 0 is "no channel" and the registry's ids are unsigned: neither may come from a file.
            qint32 id = 0;
            if (!readHexId(e.attribute(QStringLiteral("id")), &id) || id <= 0) {
                qWarning() << "Dodgy ID number " << e.tagName() << "in" << filename << "line" << line;
                continue;
            }

            const QString chanClass = e.attribute(QStringLiteral("class"), QStringLiteral("data")).toLower();
            const auto type = chanTypeNames.constFind(chanClass);
            if (type == chanTypeNames.constEnd()) {
                qWarning() << "Dodgy class " << chanClass << "in" << filename << "line" << line;
                continue;
            }

            QString scopeWord = e.attribute(QStringLiteral("scope"), QStringLiteral("session"));
            if (scopeWord.startsWith(QLatin1Char('!')))
                scopeWord.remove(0, 1);
            const auto scope = scopeNames.constFind(scopeWord);
            if (scope == scopeNames.constEnd()) {
                qWarning() << "Dodgy Scope " << scopeWord << "in" << filename << "line" << line;
                continue;
            }

            const QString name = e.attribute(QStringLiteral("name"));
            const QString details = e.attribute(QStringLiteral("details"));
            const QString label = e.attribute(QStringLiteral("label"));
            if (name.isEmpty() || details.isEmpty() || label.isEmpty()) {
                qWarning() << "Missing name,details or label attribute in" << filename << "line" << line;
                continue;
            }
            const QString unit = e.attribute(QStringLiteral("unit"));

            const QString colorText = e.attribute(QStringLiteral("color"), QStringLiteral("black"));
            QColor color(colorText);
            if (!color.isValid()) {
                qWarning() << "Invalid Color " << colorText << "in" << filename << "line" << line;
                color = QColor(Qt::black);
            }

            qint32 link = 0;
            const QString linkText = e.attribute(QStringLiteral("link"));
            if (!linkText.isEmpty() && (!readHexId(linkText, &link) || link < 0)) {
                qWarning() << "Dodgy Link ID number " << e.tagName() << "in" << filename << " line" << line;
                link = 0;
            }

            const auto datatype = dataTypeNames.constFind(e.attribute(QStringLiteral("type")).toLower());
            if (datatype == dataTypeNames.constEnd()) {
                qWarning() << "Ignoring unrecognized schema datatype in" << filename << "line" << line;
                continue;
            }

            if (m_channels.contains(ChannelID(id))) {
                qWarning() << "Schema already contains id" << id << "in" << filename << "line" << line;
                continue;
            }
            if (m_names.contains(name)) {
                qWarning() << "Schema already contains name" << name << "in" << filename << "line" << line;
                continue;
            }

            auto *chan = new Channel(ChannelID(id), ChanType(type.value()), MT_UNKNOWN, ScopeType(scope.value()),
                                     name, name, details, label, unit, DataType(datatype.value()), color,
                                     ChannelID(link));
            enter(groupName, chan);

            if (link > 0) {
                if (Channel *target = m_channels.value(ChannelID(link)))
                    target->m_linkedChannels.append(chan);
                else
                    qWarning() << "Linked channel" << name << ":" << link << "should be defined first in" << filename
                               << "line" << line;
            }

            for (QDomNode child = e.firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (!child.isElement() || child.nodeName().toLower() != QLatin1String("option"))
                    continue;
                const QDomElement option = child.toElement();
                chan->addOption(option.attribute(QStringLiteral("id")).toInt(),
                                option.attribute(QStringLiteral("value")));
            }
        }
    }
    return true;
}

void clearChannels()
{
    channelList.m_names.clear();
    qDeleteAll(channelList.m_channels);
    channelList.m_channels.clear();
    channelList.m_groups.clear();
    ahiChannels.clear();
    cahiChannels.clear();
    oahiChannels.clear();
    channelsInitialized = false;
}

void setOrders()
{
    const std::pair<qint16, ChannelID> orders[] = {
        {1, ch::PB},
        {2, ch::CSR},
        {3, ch::Ramp},
        {4, ch::LeakSpan},
        {5, ch::ClearAirway},
        {6, ch::NRI},
        {7, ch::AllApnea},
        {8, ch::Obstructive},
        {9, ch::Apnea},
        {10, ch::Hypopnea},
        {11, ch::ObstructiveHypopnea},
        {12, ch::CentralHypopnea},
        {13, ch::FlowLimit},
        {14, ch::RERA},
        {15, ch::ExP},
        {16, ch::VSnore},
        {17, ch::VSnore2},
        {18, ch::SteadyBreathingSpan},
        {256, ch::UserFlag1},
        {257, ch::UserFlag2},
    };
    for (const auto &[order, id] : orders) {
        // A missing channel would hand back the shared empty channel; ordering that would order
        // every unknown lookup.
        Channel &chan = channelList[id];
        if (!chan.isNull())
            chan.setOrder(order);
    }
}

Channel *addCpapChannel(ChannelID id, ChanType type, const QString &code, const QString &fullname,
                        const QString &description, const QString &label, const QString &unit, DataType datatype,
                        const QColor &color, std::initializer_list<QPair<int, QString>> options)
{
    auto *chan = new Channel(id, type, MT_CPAP, SESSION, code, fullname, description, label, unit, datatype, color, 0);
    channel.add(kChannelGroupCPAP, chan);
    if (&channel[id] != chan) {
        delete chan;
        return nullptr;
    }
    for (const auto &option : options)
        chan->addOption(option.first, option.second);
    return chan;
}

} // namespace schema
