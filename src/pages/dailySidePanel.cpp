#include "pages/daily.h"

void Daily::sectionHeaderHtml(QString &, const QString &, int) {}
QString Daily::deviceInformationHtml(Day *) { return QString(); }
QString Daily::sessionInformationHtml(Day *) { return QString(); }
QString Daily::deviceSettingsHtml(Day *) { return QString(); }
QString Daily::oximeterInformationHtml(Day *) { return QString(); }
QString Daily::oximeterReportedHtml(Day *, Machine *) { return QString(); }
QString Daily::statisticsHtml(Day *) { return QString(); }
QString Daily::eventBreakdownHtml(Day *, float) { return QString(); }
QString Daily::ahiBannerHtml(Day *, bool) { return QString(); }
QString Daily::sleepTimesHtml(Day *) { return QString(); }
QString Daily::eventIndicesHtml(Day *, QHash<ChannelID, double> &) { return QString(); }
void Daily::Link_clicked(const QUrl &) {}
void Daily::doToggleSession(Session *) {}
bool Daily::rejectToggleSessionEnable(Session *) { return true; }
