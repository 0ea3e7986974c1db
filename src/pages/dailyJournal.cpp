#include "pages/daily.h"

Session *Daily::GetJournalSession(QDate, bool) { return nullptr; }
Session *Daily::CreateJournalSession(QDate) { return nullptr; }
void Daily::deleteJournalSession(Session *, QDate) {}
void Daily::clearJournalNotes() {}
void Daily::set_JournalNotesHtml(QDate, const QString &) {}
void Daily::updateWeight() {}
void Daily::set_JournalWeight(QDate, double) {}
void Daily::set_JournalZombie(QDate, int) {}
void Daily::addBookmark(qint64, qint64, const QString &) {}
void Daily::labelBlankBookmark(QTableWidgetItem *) {}
void Daily::saveBookmarks() {}
void Daily::setup_ZombieUIWidgets(int, bool, bool) {}
void Daily::set_NotesUI(const QString &) {}
void Daily::set_WeightUI(double) {}
void Daily::set_BmiUI(double) {}
void Daily::set_BookmarksUI(const QVariantList &, const QVariantList &, const QStringList &, qint64) {}
void Daily::on_JournalNotesItalic_clicked() {}
void Daily::on_JournalNotesBold_clicked() {}
void Daily::on_JournalNotesUnderline_clicked() {}
void Daily::on_JournalNotesColour_clicked() {}
void Daily::on_JournalNotesFontsize_activated(int) {}
void Daily::on_ZombieSlider_valueChanged(int) {}
void Daily::on_ZombieSpinBox_valueChanged(double) {}
void Daily::on_Units10_100_clicked() {}
void Daily::on_weightSpinBox_editingFinished() {}
void Daily::on_weightSpinBox_valueChanged(double) {}
void Daily::on_addBookmarkButton_clicked() {}
void Daily::on_removeBookmarkButton_clicked() {}
void Daily::on_bookmarkTable_itemChanged(QTableWidgetItem *) {}
void Daily::on_bookmarkTable_currentItemChanged(QTableWidgetItem *, QTableWidgetItem *) {}
bool Daily::eventFilter(QObject *watched, QEvent *event) { return QWidget::eventFilter(watched, event); }
