#pragma once

#include "DormLib/common/machineType.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

// Identifies a channel; 0 means no channel. Ids are stored in the database and never renumbered.
typedef quint32 ChannelID;

namespace schema {

// Type bits of a channel; event channels may combine several.
enum ChanType : quint32 {
    DATA = 1,
    SETTING = 2,
    FLAG = 4,
    MINOR_FLAG = 8,
    SPAN = 16,
    WAVEFORM = 32,
    ALWAYS_MINOR = 64,
};

// Where a channel's values live.
enum ScopeType : qint32 {
    GLOBAL = 0,
    MACHINE = 1,
    DAY = 2,
    SESSION = 3,
};

// Value type of a setting. 9 has no name: a setting shown through its option texts.
enum DataType : qint32 {
    DEFAULT = 0,
    INTEGER = 1,
    BOOL = 2,
    DOUBLE = 3,
    STRING = 4,
    RICHTEXT = 5,
    DATE = 6,
    TIME = 7,
    DATETIME = 8,
};

// The reference lines a channel's graph can show.
enum ChannelCalcType : qint32 {
    CalcZero = 0,
    CalcMin = 1,
    CalcMiddle = 2,
    CalcPercentile = 3,
    CalcMax = 4,
    CalcUpperThreshold = 5,
    CalcLowerThreshold = 6,
};

// One reference line of a channel. Graphs switch lines on and off in place in the registry.
class ChannelCalc
{
public:
    ChannelCalc() = default;
    ChannelCalc(ChannelID code, ChannelCalcType type, const QColor &color, bool enabled);

    // The line's display text, built from the registered channel's label.
    QString label() const;

    ChannelID code = 0;
    ChannelCalcType type = CalcZero;
    QColor color = QColor(Qt::black);
    bool enabled = false;
};

// The definition of one channel, with the display settings that each profile keeps for it.
// A copyable value: a copy keeps the linked-channel pointers, not the channels behind them.
class Channel
{
public:
    // The blank record schema::emptyChannel starts as: everything 0 or empty, colours invalid,
    // enabled, order 255.
    Channel();
    Channel(ChannelID id, ChanType type, MachineType machtype, ScopeType scope, const QString &code,
            const QString &fullname, const QString &description, const QString &label, const QString &unit,
            DataType datatype, const QColor &color, ChannelID link);

    // True only for schema::emptyChannel itself, the answer to lookups that find nothing.
    bool isNull() const;

    ChannelID id() const { return m_id; }
    ChanType type() const { return m_type; }
    MachineType machineType() const { return m_machtype; }
    ScopeType scope() const { return m_scope; }
    const QString &code() const { return m_code; }
    const QString &fullname() const { return m_fullname; }
    const QString &description() const { return m_description; }
    const QString &label() const { return m_label; }
    const QString &units() const { return m_unit; }
    const QString &defaultFullname() const { return m_defaultFullname; }
    const QString &defaultLabel() const { return m_defaultLabel; }
    const QString &defaultDescription() const { return m_defaultDescription; }
    DataType dataType() const { return m_datatype; }
    const QColor &defaultColor() const { return m_defaultColor; }
    // The channel this one is linked to; 0 for none.
    ChannelID link() const { return m_link; }
    float upperThreshold() const { return m_upperThreshold; }
    float lowerThreshold() const { return m_lowerThreshold; }
    const QColor &upperThresholdColor() const { return m_upperThresholdColor; }
    const QColor &lowerThresholdColor() const { return m_lowerThresholdColor; }
    bool enabled() const { return m_enabled; }
    qint16 order() const { return m_order; }
    bool showInOverview() const { return m_showInOverview; }

    // The per-profile settings and the display order.
    void setFullname(const QString &fullname) { m_fullname = fullname; }
    void setLabel(const QString &label) { m_label = label; }
    void setDescription(const QString &description) { m_description = description; }
    void setDefaultColor(const QColor &color) { m_defaultColor = color; }
    void setUpperThreshold(float value) { m_upperThreshold = value; }
    void setLowerThreshold(float value) { m_lowerThreshold = value; }
    void setUpperThresholdColor(const QColor &color) { m_upperThresholdColor = color; }
    void setLowerThresholdColor(const QColor &color) { m_lowerThresholdColor = color; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setOrder(qint16 order) { m_order = order; }
    void setShowInOverview(bool show) { m_showInOverview = show; }
    // The flag type the user chose for an event channel.
    void setType(ChanType type) { m_type = type; }

    // Named values of a setting. A later text for the same value replaces the earlier one.
    void addOption(int value, const QString &text) { m_options[value] = text; }
    void setOptions(const QHash<int, QString> &options) { m_options = options; }
    const QHash<int, QString> &options() const { return m_options; }
    // The text for a value; a null text when the channel has none for it.
    QString option(int value) const { return m_options.value(value); }
    const QHash<int, QColor> &optionColors() const { return m_optionColors; }

    // Channels registered after this one whose link names it. Not owned.
    const QList<Channel *> &linkedChannels() const { return m_linkedChannels; }

    // Reference lines by kind; only waveform channels get them at construction. Indexing a kind
    // that is missing inserts a default line (channel 0, CalcZero, black, off).
    QMap<ChannelCalcType, ChannelCalc> &calc() { return m_calc; }
    const QMap<ChannelCalcType, ChannelCalc> &calc() const { return m_calc; }

private:
    friend class ChannelList;

    QHash<int, QString> m_options;
    QHash<int, QColor> m_optionColors;
    QList<Channel *> m_linkedChannels;
    QMap<ChannelCalcType, ChannelCalc> m_calc;

    ChannelID m_id = 0;
    ChanType m_type = ChanType(0);
    MachineType m_machtype = MT_UNKNOWN;
    ScopeType m_scope = GLOBAL;
    QString m_code;
    QString m_fullname;
    QString m_description;
    QString m_label;
    QString m_unit;
    QString m_defaultFullname;
    QString m_defaultLabel;
    QString m_defaultDescription;
    DataType m_datatype = DEFAULT;
    QColor m_defaultColor;
    ChannelID m_link = 0;
    float m_upperThreshold = 0.0F;
    float m_lowerThreshold = 0.0F;
    QColor m_upperThresholdColor;
    QColor m_lowerThresholdColor;
    bool m_enabled = true;
    qint16 m_order = 255;
    bool m_showInOverview = false;
};

} // namespace schema
