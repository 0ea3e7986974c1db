#pragma once

#include "DormLib/schema/channel.h"

#include <QHash>
#include <QString>
#include <QStringList>

class EDFInfo;
struct EDFSignalInfo;

// Channel -> every label that stands for it in ResMed files (signal labels, STR setting
// names, annotation texts), in lookup order. Written only at channel registration.
extern QHash<ChannelID, QStringList> resmedSignalLabels;

void initResmedSignalLabels();
// The first signal, in the row's label order, whose label equals a label exactly; null if none.
EDFSignalInfo *lookupSignal(EDFInfo *edf, ChannelID ch);
// Whether text begins with one of the channel's labels, ignoring case.
bool matchSignal(ChannelID ch, const QString &text);
