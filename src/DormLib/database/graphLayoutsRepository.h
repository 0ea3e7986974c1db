#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// One row of graph_layouts: a profile's current layout of a view, or a named layout slot that
// every profile shares (no profile).
struct GraphLayoutRecord
{
    qint64 id = 0;
    qint64 profile_id = 0;          // 0 in a named layout
    bool profile_id_is_null = true; // true for named layouts
    QString view_name;              // lower case
    int slot_index = 0;
    bool is_current = false;
    QString description;
    int format_version = 0;
    QByteArray data; // the graph engine's blob, unchanged
};

// Access to graph_layouts. View names are matched without regard to letter case. Stateless; made
// on the stack and works on DatabaseManager's shared connection.
class GraphLayoutsRepository
{
public:
    GraphLayoutsRepository() = default;
    ~GraphLayoutsRepository() = default;

    // Inserts or rewrites the profile's one current layout of the view, keeping its row.
    bool saveCurrentLayout(qint64 profileId, const QString &viewName, int formatVersion, const QByteArray &data);
    // True when found and copied into record; record is left as it was otherwise.
    bool loadCurrentLayout(qint64 profileId, const QString &viewName, GraphLayoutRecord &record);
    bool deleteCurrentLayout(qint64 profileId, const QString &viewName);

    // Inserts or rewrites a named slot; the description is only written with a new slot.
    bool saveNamedLayout(const QString &viewName, int slot, const QString &description, int formatVersion,
                         const QByteArray &data);
    bool loadNamedLayout(const QString &viewName, int slot, GraphLayoutRecord &record);
    bool deleteNamedLayout(const QString &viewName, int slot);
    bool updateNamedLayoutDescription(const QString &viewName, int slot, const QString &description);
    // The view's named layouts by ascending slot.
    QList<GraphLayoutRecord> loadAllNamedLayouts(const QString &viewName);
};
