#include "pages/daily.h"

void Daily::RefreshGraphBounds() {}
void Daily::clearLastDay() {}
QString Daily::detailsHtml() const { return QString(); }
void Daily::on_prevDayButton_clicked() {}
void Daily::on_nextDayButton_clicked() {}
void Daily::on_todayButton_clicked() {}
void Daily::on_calButton_toggled(bool) {}
void Daily::on_evViewSlider_valueChanged(int) {}
void Daily::on_LineCursorUpdate(double) {}
void Daily::on_RangeUpdate(double, double) {}
void Daily::on_splitter_2_splitterMoved(int, int) {}
void Daily::on_graphHelp_clicked() {}
void Daily::on_layout_clicked() {}
