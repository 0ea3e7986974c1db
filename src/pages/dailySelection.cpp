#include "pages/daily.h"

void Daily::updateGraphCombo() {}
void Daily::updateEventsCombo(Day *) {}
void Daily::showAllGraphs(bool) {}
void Daily::showAllEvents(bool) {}
void Daily::setGraphVisible(int, bool, bool) {}
void Daily::updateGraphComboSummary() {}
void Daily::updateEventsComboSummary() {}
void Daily::updateEmptyGraphText() {}
void Daily::resetGraphOrder(int) {}
void Daily::on_graphCombo_activated(int) {}
void Daily::on_eventsCombo_activated(int) {}
void Daily::graphtogglebutton_toggled(bool) {}
