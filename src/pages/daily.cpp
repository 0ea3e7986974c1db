#include "pages/daily.h"

Daily::Daily(QWidget *parent, gGraphView *shared) : QWidget(parent)
{
    Q_UNUSED(shared);
}

Daily::~Daily() {}

void Daily::addPendingLayers() {}

void Daily::LoadDate(QDate) {}
void Daily::Load(QDate) {}
void Daily::Unload(QDate) {}
void Daily::ReloadGraphs() {}
void Daily::UpdateCalendarDays(const QList<QDate> &) {}
void Daily::UpdateCalendarDay(QDate) {}
QString Daily::sidePanelHtml(bool) const { return QString(); }
void Daily::reloadSidebarHtml() {}
void Daily::hideForScreenshot() {}
void Daily::showAfterScreenshot() {}
void Daily::ResetGraphLayout() {}
void Daily::RedrawGraphs() {}
void Daily::setSidebarVisible(bool) {}
void Daily::initSectionFlags(bool) {}
void Daily::set_ZombieUI(int, bool) {}
void Daily::on_calendar_selectionChanged() {}
void Daily::on_calendar_currentPageChanged(int, int) {}
void Daily::on_ReloadDay() {}
gGraph *Daily::eventBreakdownGraph() const { return nullptr; }
void Daily::showEvent(QShowEvent *event) { QWidget::showEvent(event); }

QString channelGraphUnits(ChannelID) { return QString(); }
