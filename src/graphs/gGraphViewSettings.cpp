#include "graphs/gGraphView.h"

#include "graphs/gGraph.h"
#include "graphs/gLineChart.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/graphLayoutsRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QSet>
#include <QtEndian>

namespace {

constexpr quint32 kLayoutMagic = 0x41756728;
constexpr qint16 kLayoutVersion = 5;
constexpr quint32 kNullString = 0xFFFFFFFF;

void prepareStream(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::LittleEndian);
}

template <typename Key>
void writeSwitches(QDataStream &out, const QMap<Key, bool> &switches)
{
    out << quint32(switches.size());
    for (auto it = switches.cbegin(); it != switches.cend(); ++it)
        out << quint32(it.key()) << it.value();
}

using SwitchTable = QList<QPair<quint32, bool>>;

struct DotTable
{
    quint32 channel = 0;
    SwitchTable switches;
};

// One graph's entry as stored.
struct LayoutEntry
{
    QString name;
    double height = 0;
    bool visible = false;
    double minY = 0;
    double maxY = 0;
    qint16 scalingMode = 0;
    bool pinned = false;
    bool hasChart = false;
    SwitchTable overlays;
    SwitchTable plots;
    QList<DotTable> dots;
};

// Reads the record's fields, each count and length checked against the bytes left first, so a
// damaged or hostile record ends the reading instead of allocating or reading past its end.
class LayoutReader
{
public:
    explicit LayoutReader(const QByteArray &data)
        : m_buffer(&m_data)
        , m_stream(&m_buffer)
    {
        m_data = data;
        m_buffer.open(QIODevice::ReadOnly);
        prepareStream(m_stream);
    }

    bool ok() const { return m_stream.status() == QDataStream::Ok; }
    qint64 left() const { return m_buffer.bytesAvailable(); }

    template <typename T>
    bool read(T &value)
    {
        if (left() < qint64(sizeof(T)))
            return false;
        m_stream >> value;
        return ok();
    }
    bool readDouble(double &value)
    {
        if (left() < 8)
            return false;
        m_stream >> value;
        return ok();
    }
    bool readString(QString &value)
    {
        quint32 bytes = 0;
        if (!read(bytes))
            return false;
        if (bytes == kNullString) {
            value = QString();
            return true;
        }
        if ((bytes & 1) != 0 || qint64(bytes) > left())
            return false;
        const QByteArray raw = m_buffer.read(bytes);
        value.resize(int(bytes / 2));
        qFromLittleEndian<char16_t>(raw.constData(), bytes / 2, value.data());
        return true;
    }
    // A count followed by pairs of at least pairSize bytes each.
    bool readCount(quint32 &count, qint64 pairSize)
    {
        return read(count) && qint64(count) <= left() / pairSize;
    }
    bool readSwitches(SwitchTable &table)
    {
        quint32 count = 0;
        if (!readCount(count, 5))
            return false;
        table.reserve(int(count));
        for (quint32 i = 0; i < count; ++i) {
            quint32 key = 0;
            bool on = false;
            if (!read(key) || !read(on))
                return false;
            table.append({key, on});
        }
        return true;
    }
    bool readEntry(LayoutEntry &entry)
    {
        qint32 marker = 0;
        if (!readString(entry.name) || !readDouble(entry.height) || !read(entry.visible)
            || !readDouble(entry.minY) || !readDouble(entry.maxY) || !read(entry.scalingMode)
            || !read(entry.pinned) || !read(marker))
            return false;
        if (marker == 0)
            return true;
        if (marker != 1)
            return false;
        entry.hasChart = true;
        quint32 channels = 0;
        if (!readSwitches(entry.overlays) || !readSwitches(entry.plots) || !readCount(channels, 8))
            return false;
        for (quint32 i = 0; i < channels; ++i) {
            DotTable dot;
            if (!read(dot.channel) || !readSwitches(dot.switches))
                return false;
            entry.dots.append(dot);
        }
        return true;
    }

private:
    QByteArray m_data;
    QBuffer m_buffer;
    QDataStream m_stream;
};

void applyChartTables(gLineChart *chart, const LayoutEntry &entry)
{
    for (const auto &[channel, on] : entry.overlays)
        chart->setFlagsEnabled(channel, on);
    for (const auto &[channel, on] : entry.plots)
        chart->setPlotEnabled(channel, on);
    for (const DotTable &dot : entry.dots) {
        // The stored table stands for the channel's whole table: kinds it leaves out end up off.
        const QList<CalcLineKind> current = chart->dotSwitches().value(dot.channel).keys();
        for (CalcLineKind kind : current)
            chart->setDotEnabled(dot.channel, kind, false);
        for (const auto &[type, on] : dot.switches) {
            // Types beyond the known lines have nothing to draw.
            if (type <= quint32(LowerThresholdLine))
                chart->setDotEnabled(dot.channel, CalcLineKind(type), on);
        }
    }
}

} // namespace

int gGraphView::visibleGraphs() const
{
    int count = 0;
    for (gGraph *graph : m_graphs) {
        if (graph && graph->visible() && !graph->isEmpty())
            ++count;
    }
    return count;
}

bool gGraphView::isEmpty() const
{
    for (gGraph *graph : m_graphs) {
        if (graph && !graph->isSnapshot() && !graph->isEmpty())
            return false;
    }
    return true;
}

void gGraphView::deselect()
{
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (graph)
            graph->deselect();
    }
}

// --- graph order ---------------------------------------------------------------------

void gGraphView::applyPinFirst(bool pinFirst, gGraph *first)
{
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (graph && !graph->isSnapshot())
            graph->setPinned(false);
    }
    if (pinFirst && first)
        first->setPinned(true);
}

void gGraphView::setGraphOrder(bool pinFirst, const QStringList &names)
{
    QList<gGraph *> remaining = m_graphs;
    QList<gGraph *> ordered;
    for (const QString &name : names) {
        gGraph *graph = findGraph(name);
        // A name listed twice keeps its first place.
        if (!graph || !remaining.removeOne(graph))
            continue;
        ordered.append(graph);
    }
    gGraph *first = ordered.isEmpty() ? nullptr : ordered.first();
    ordered.append(remaining);
    m_graphs = ordered;
    applyPinFirst(pinFirst, first);
}

void gGraphView::resetGraphOrder(bool pinFirst)
{
    // Only graphs the view still holds, and graphs added since the default was taken go last, so
    // that the list never loses or repeats a graph.
    QList<gGraph *> remaining = m_graphs;
    QList<gGraph *> ordered;
    for (gGraph *graph : std::as_const(m_defaultGraphs)) {
        if (remaining.removeOne(graph))
            ordered.append(graph);
    }
    ordered.append(remaining);
    m_graphs = ordered;
    applyPinFirst(pinFirst, m_graphs.isEmpty() ? nullptr : m_graphs.first());
}

void gGraphView::saveDefaultGraphOrder()
{
    m_defaultGraphs = m_graphs;
}

void gGraphView::moveGraphBefore(gGraph *graph, const gGraph *next)
{
    if (!graph || !m_graphs.contains(graph))
        return;
    for (QList<gGraph *> *list : {&m_graphs, &m_defaultGraphs}) {
        // No default order taken yet: the graphs as they are will be it.
        if (list->isEmpty())
            continue;
        list->removeAll(graph);
        const qsizetype at = list->indexOf(const_cast<gGraph *>(next));
        list->insert(at < 0 ? list->size() : at, graph);
    }
}

// --- the layout record ---------------------------------------------------------------

QByteArray gGraphView::serializeSettings() const
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    prepareStream(out);

    qint16 count = 0;
    for (gGraph *graph : m_graphs) {
        if (graph && !graph->isSnapshot())
            ++count;
    }
    out << qint32(kLayoutMagic) << kLayoutVersion << count;

    for (gGraph *graph : m_graphs) {
        if (!graph || graph->isSnapshot())
            continue;
        out << graph->name() << double(graph->height()) << graph->visible() << double(graph->OverrideMinY())
            << double(graph->OverrideMaxY()) << qint16(graph->yScalingMode()) << graph->isPinned();
        const gLineChart *chart = graph->firstLineChart();
        if (!chart) {
            out << qint32(0);
            continue;
        }
        out << qint32(1);
        writeSwitches(out, chart->flagSwitches());
        writeSwitches(out, chart->plotSwitches());
        const auto &dots = chart->dotSwitches();
        out << quint32(dots.size());
        for (auto it = dots.cbegin(); it != dots.cend(); ++it) {
            out << quint32(it.key());
            writeSwitches(out, it.value());
        }
    }
    return data;
}

bool gGraphView::deserializeSettings(const QByteArray &data)
{
    LayoutReader in(data);
    quint32 magic = 0;
    in.read(magic);
    if (magic != kLayoutMagic) {
        qDebug() << "gGraphView deserializeSettings: magic doesn't match" << magic << kLayoutMagic;
        return false;
    }
    qint16 version = 0;
    qint16 count = 0;
    in.read(version);
    in.read(count);

    QList<gGraph *> found;
    QStringList skipped;
    for (int i = 0; i < count; ++i) {
        LayoutEntry entry;
        if (!in.readEntry(entry)) {
            qDebug() << "gGraphView::deserializeSettings: record ends or is damaged in entry" << i + 1 << "of"
                     << count;
            break;
        }
        gGraph *graph = findGraph(entry.name);
        if (!graph) {
            skipped.append(entry.name);
            continue;
        }
        // A graph named twice takes its first entry only, so the found list never repeats one.
        if (found.contains(graph)) {
            qDebug() << "gGraphView::deserializeSettings: ignoring repeated graph" << entry.name;
            continue;
        }
        found.append(graph);
        graph->setHeight(float(entry.height));
        graph->setVisible(entry.visible);
        graph->setRecMinY(float(entry.minY));
        graph->setRecMaxY(float(entry.maxY));
        graph->setYScalingMode(entry.scalingMode);
        graph->setPinned(entry.pinned);
        if (!entry.hasChart)
            continue;
        if (gLineChart *chart = graph->firstLineChart()) {
            applyChartTables(chart, entry);
            if (version == 4)
                chart->enableDefaultLines();
        }
    }

    if (!skipped.isEmpty()) {
        qDebug() << "deserializeSettings: skipping" << skipped.size() << "graphs not present in this view:"
                 << skipped.join(QStringLiteral(", "));
    }
    // The stored order replaces the view's only when it holds each of the view's graphs.
    if (found.size() == m_graphs.size()) {
        const QSet<gGraph *> current(m_graphs.cbegin(), m_graphs.cend());
        const QSet<gGraph *> stored(found.cbegin(), found.cend());
        if (current == stored)
            m_graphs = found;
    }
    return true;
}

// --- storing ---------------------------------------------------------------------------

qint64 gGraphView::profileRow()
{
    if (!DatabaseManager::instance().isInitialized() || !p_profile || !p_profile->user)
        return 0;
    return ProfileRepository().findByUsername(p_profile->user->userName()).id;
}

QString gGraphView::settingsFilePath(const QString &title, const QString &folder) const
{
    QString base = folder;
    if (base.isEmpty() && p_profile)
        base = p_profile->Expand(QStringLiteral("{DataFolder}/"));
    return base + title.toLower() + QStringLiteral(".dzg");
}

void gGraphView::SaveSettings(const QString &title, const QString &folder)
{
    qDebug() << "Saving" << title << "settings";
    const QByteArray data = serializeSettings();
    const qint64 row = folder.isEmpty() ? profileRow() : 0;
    if (row > 0) {
        if (!GraphLayoutsRepository().saveCurrentLayout(row, title.toLower(), kLayoutVersion, data))
            qWarning() << "gGraphView::SaveSettings: failed to save layout to DB for" << title;
        return;
    }
    QFile file(settingsFilePath(title, folder));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(data);
}

bool gGraphView::LoadSettings(const QString &title, const QString &folder)
{
    const qint64 row = folder.isEmpty() ? profileRow() : 0;
    QByteArray data;
    if (row > 0) {
        GraphLayoutRecord record;
        if (!GraphLayoutsRepository().loadCurrentLayout(row, title.toLower(), record))
            return false;
        data = record.data;
    } else {
        QFile file(settingsFilePath(title, folder));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        data = file.readAll();
    }
    const bool applied = deserializeSettings(data);
    if (applied)
        updateScale();
    return applied;
}
