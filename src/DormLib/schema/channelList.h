#pragma once

#include "DormLib/schema/channel.h"

#include <QHash>
#include <QPair>
#include <QString>

#include <initializer_list>

namespace schema {

// The channel registry: owns its channels and finds them by id and by exact, case-sensitive code.
// No lock: written on the main thread (start-up, loader registration, resets, profile settings)
// while no other thread reads it.
class ChannelList
{
public:
    typedef QHash<ChannelID, Channel *> ById;
    typedef QHash<QString, Channel *> ByCode;
    typedef QHash<QString, ByCode> ByGroup;

    ChannelList();
    virtual ~ChannelList();
    ChannelList(const ChannelList &) = delete;
    ChannelList &operator=(const ChannelList &) = delete;

    // Registers chan under group and takes it over. A null channel, or one whose id or code is
    // taken, is refused with a critical log line and stays with the caller.
    void add(const QString &group, Channel *chan);

    // The registered channel, or schema::emptyChannel. Callers may change it in place.
    Channel &operator[](ChannelID id);
    Channel &operator[](const QString &code);
    const Channel &operator[](ChannelID id) const;
    const Channel &operator[](const QString &code) const;

    bool contains(ChannelID id) const { return m_channels.contains(id); }
    bool contains(const QString &code) const { return m_names.contains(code); }
    int size() const { return int(m_channels.size()); }

    // Walks the channels in the order of the by-id hash.
    ById::const_iterator begin() const { return m_channels.cbegin(); }
    ById::const_iterator end() const { return m_channels.cend(); }

    const ById &channels() const { return m_channels; }
    const ByCode &names() const { return m_names; }
    const ByGroup &groups() const { return m_groups; }
    const QString &docType() const { return m_doctype; }

    // Reads channel definitions from a channels XML file (a resource path or a file path) into
    // this list. False when the file cannot be read or parsed or its root is not "channels";
    // a bad channel is logged and skipped without changing the result.
    bool Load(const QString &filename);

private:
    friend void clearChannels();

    // Files chan under its id, its code and its code within group.
    void enter(const QString &group, Channel *chan);

    ById m_channels;
    ByCode m_names;
    ByGroup m_groups;
    QString m_doctype;
};

// The process-wide registry. schema::channel is the same object under the name most callers use.
extern ChannelList channelList;
extern ChannelList &channel;

// What lookups of an unregistered id or code return. schema::init replaces the blank record with
// the "Empty" channel; it is never registered.
extern Channel emptyChannel;

// Frees every registered channel and empties the registry and the AHI lists; emptyChannel stays.
void clearChannels();

// Gives the summary event channels their display order (smaller first).
void setOrders();

// Registers a CPAP loader's channel of session scope under "CPAP" and adds its option texts (in
// the order given, so a later text for a value wins). Null when the registry refuses it: the
// channel is then freed.
Channel *addCpapChannel(ChannelID id, ChanType type, const QString &code, const QString &fullname,
                        const QString &description, const QString &label, const QString &unit, DataType datatype,
                        const QColor &color, std::initializer_list<QPair<int, QString>> options = {});

} // namespace schema
