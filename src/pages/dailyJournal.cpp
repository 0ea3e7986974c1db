#include "pages/daily.h"

#include "pages/dailyLayout.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/profiles/viewSettings.h"
#include "DormLib/schema/schema.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"

#include <QColorDialog>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace {

// Weights and heights at or below this count as not given.
constexpr double kNoValue = 0.0001;
constexpr double kPoundsPerKilogram = 2.204622507095337;
constexpr double kKilogramsPerPound = 0.4535923898220062;
constexpr int kNotificationMs = 5000;
constexpr Qt::ItemFlags kStartCellFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

QString localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}

// The weight box shows pounds unless the profile asks for metric units.
bool metricWeight()
{
    return p_profile && p_profile->general && p_profile->general->unitSystem() == 1;
}

bool zombieMode()
{
    return p_profile && p_profile->appearance && p_profile->appearance->zombieMode();
}

double bodyMassIndex(double kg, double heightCm)
{
    const double metres = heightCm / 100.0;
    return kg / (metres * metres);
}

// The session saves on the next store and has nothing to read from event data.
void markChanged(Session *session)
{
    session->setChanged(true);
    session->setEventsLoaded(true);
}

// Applies format to the selection, or to the word under the cursor when nothing is selected.
QTextCursor wordCursor(QTextEdit *editor)
{
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    return cursor;
}

} // namespace

Session *Daily::GetJournalSession(QDate date, bool create)
{
    Day *day = p_profile ? p_profile->GetDay(date, MT_JOURNAL) : nullptr;
    if (!day)
        return nullptr;
    Session *session = day->firstSession(MT_JOURNAL);
    if (!session && create)
        session = GetOrCreateJournalSession(date);
    return session;
}

Session *Daily::CreateJournalSession(QDate date)
{
    return GetOrCreateJournalSession(date);
}

Session *Daily::journalSessionToStore(QDate date)
{
    if (Session *session = GetJournalSession(date, false))
        return session;
    return GetOrCreateJournalSession(date);
}

void Daily::deleteJournalSession(Session *session, QDate date)
{
    if (!session)
        return;
    if (Day *day = p_profile ? p_profile->GetDay(date, MT_JOURNAL) : nullptr)
        day->removeSession(session);
    // A session filed under another date would otherwise stay listed by its machine.
    if (Machine *machine = session->machine()) {
        const auto entry = machine->sessionList().constFind(session->session());
        if (entry != machine->sessionList().cend() && entry.value() == session)
            machine->sessionList().erase(entry);
    }
    if (session->databaseId() > 0 && !SessionRepository().remove(session->databaseId()))
        qWarning() << "Daily::deleteJournalSession(): Failed to remove session from database";
    delete session;
}

qint64 Daily::bookmarkDrift(QDate date) const
{
    Day *cpapDay = p_profile ? p_profile->GetDay(date, MT_CPAP) : nullptr;
    if (!cpapDay)
        return 0;
    for (Session *session : cpapDay->sessions()) {
        if (session && session->type() == MT_CPAP)
            return session->clockOffset();
    }
    return 0;
}

// ---- Notes

void Daily::set_NotesUI(const QString &html)
{
    ui->JournalNotes->setHtml(html);
}

void Daily::clearJournalNotes()
{
    ui->JournalNotes->clear();
}

void Daily::set_JournalNotesHtml(QDate date, const QString &html)
{
    Session *session = GetJournalSession(date, false);
    if (ui->JournalNotes->document()->isEmpty()) {
        if (session && session->settings().contains(ch::Journal)) {
            session->settings().remove(ch::Journal);
            markChanged(session);
        }
        return;
    }
    if (session && session->settings().contains(ch::Journal)
        && session->settings().value(ch::Journal).toString() == html)
        return;
    if (!session)
        session = GetOrCreateJournalSession(date);
    if (!session)
        return;
    session->settings()[ch::Journal] = html;
    markChanged(session);
}

void Daily::on_JournalNotesItalic_clicked()
{
    QTextCursor cursor = wordCursor(ui->JournalNotes);
    QTextCharFormat format = cursor.charFormat();
    format.setFontItalic(!format.fontItalic());
    cursor.mergeCharFormat(format);
}

void Daily::on_JournalNotesBold_clicked()
{
    QTextCursor cursor = wordCursor(ui->JournalNotes);
    QTextCharFormat format = cursor.charFormat();
    format.setFontWeight(format.fontWeight() == 700 ? 400 : 700);
    cursor.mergeCharFormat(format);
}

void Daily::on_JournalNotesUnderline_clicked()
{
    QTextCursor cursor = wordCursor(ui->JournalNotes);
    QTextCharFormat format = cursor.charFormat();
    format.setUnderlineStyle(format.fontUnderline() ? QTextCharFormat::NoUnderline : QTextCharFormat::SingleUnderline);
    cursor.mergeCharFormat(format);
}

void Daily::on_JournalNotesFontsize_activated(int index)
{
    if (index < 0 || index >= journalNotesFontSizes.size())
        return;
    const int points = journalNotesFontSizes.at(index);
    QTextCursor cursor = wordCursor(ui->JournalNotes);
    // In an empty document the next text takes the editor's current font.
    if (cursor.atStart() && cursor.atEnd()) {
        QFont font = ui->JournalNotes->font();
        font.setPointSize(points);
        font.setStyle(QFont::StyleNormal);
        font.setWeight(QFont::Weight(400));
        ui->JournalNotes->setCurrentFont(font);
    }
    QTextCharFormat format = cursor.charFormat();
    QFont font = format.font();
    font.setPointSize(points);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    cursor.mergeCharFormat(format);
}

void Daily::on_JournalNotesColour_clicked()
{
    const QString title = tr("Pick a Color");
    // Nobody to answer: the same as a cancelled dialog.
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, title, QString(), QStringLiteral("Cancel"));
        return;
    }
    const QColor colour = QColorDialog::getColor(Qt::black, this, title, {});
    if (!colour.isValid())
        return;
    QPalette palette = this->palette();
    palette.setBrush(QPalette::ButtonText, colour);
    ui->JournalNotesColour->setPalette(palette);

    QTextCursor cursor = wordCursor(ui->JournalNotes);
    QTextCharFormat format = cursor.charFormat();
    format.setForeground(QBrush(colour));
    cursor.setCharFormat(format);
}

bool Daily::eventFilter(QObject *watched, QEvent *event)
{
    // The notes are stored when the editor is left, not on every key.
    if (watched == ui->JournalNotes && event->type() == QEvent::FocusOut && previous_date.isValid())
        Unload(previous_date);
    return QWidget::eventFilter(watched, event);
}

// ---- Weight and BMI

void Daily::set_WeightUI(double kg)
{
    QDoubleSpinBox *box = ui->weightSpinBox;
    {
        const QSignalBlocker blocker(box);
        box->setDecimals(1);
        if (metricWeight()) {
            box->setSuffix(QStringLiteral(" %1").arg(txtUnitKilograms));
            box->setValue(kg);
        } else {
            box->setSuffix(QStringLiteral(" %1").arg(txtUnitPounds));
            box->setValue(kg * kPoundsPerKilogram);
        }
    }
    set_BmiUI(kg);
}

void Daily::on_weightSpinBox_editingFinished()
{
    userHeight = p_profile && p_profile->user ? p_profile->user->height() : 0.0;
    QDoubleSpinBox *box = ui->weightSpinBox;
    double kg = box->value();
    if (!metricWeight())
        kg *= kKilogramsPerPound;
    // A box left as it showed the stored weight keeps that weight: its one decimal, in pounds
    // above all, is coarser than the stored value.
    const double stored = journalWeight(previous_date);
    const double scale = std::pow(10.0, box->decimals());
    const double shown = metricWeight() ? stored : stored * kPoundsPerKilogram;
    if (stored > kNoValue && std::fabs(std::round(shown * scale) / scale - box->value()) < 0.5 / scale)
        kg = stored;
    if (kg < kNoValue)
        kg = 0.0;
    set_JournalWeight(previous_date, kg);
    set_BmiUI(kg);
    refreshWeightGraphs();
}

void Daily::refreshWeightGraphs()
{
    if (gGraphView *overview = m_hooks.overviewGraphView ? m_hooks.overviewGraphView() : nullptr) {
        for (const char *name : {"Weight", "BMI"}) {
            if (gGraph *graph = overview->findGraph(QString::fromLatin1(name)))
                graph->setDay(nullptr);
        }
    }
    if (m_hooks.refreshOverview)
        m_hooks.refreshOverview();
}

void Daily::on_weightSpinBox_valueChanged(double)
{
    on_weightSpinBox_editingFinished();
}

double Daily::journalWeight(QDate date)
{
    Session *session = date.isValid() ? GetJournalSession(date, false) : nullptr;
    return session ? session->settings().value(ch::Weight).toDouble() : 0.0;
}

void Daily::updateWeight()
{
    // New units change how the weight is shown, a new height its BMI; the stored weight stays.
    userHeight = p_profile && p_profile->user ? p_profile->user->height() : 0.0;
    const double kg = journalWeight(previous_date);
    set_WeightUI(kg);
    Session *session = kg > kNoValue ? GetJournalSession(previous_date, false) : nullptr;
    if (session && userHeight > kNoValue) {
        const double bmi = bodyMassIndex(kg, userHeight);
        QHash<ChannelID, QVariant> &settings = session->settings();
        if (!settings.contains(ch::BMI) || std::fabs(settings.value(ch::BMI).toDouble() - bmi) > 1e-9) {
            settings[ch::BMI] = bmi;
            markChanged(session);
        }
    }
    refreshWeightGraphs();
}

void Daily::set_JournalWeight(QDate date, double kg)
{
    Session *session = journalSessionToStore(date);
    if (!session)
        return;
    QHash<ChannelID, QVariant> &settings = session->settings();
    if (settings.contains(ch::Weight)) {
        if (kg > kNoValue && std::fabs(settings.value(ch::Weight).toDouble() - kg) < kNoValue)
            return;
    } else if (kg < kNoValue) {
        return;
    }
    if (kg > kNoValue) {
        settings[ch::Weight] = kg;
        if (userHeight > kNoValue)
            settings[ch::BMI] = bodyMassIndex(kg, userHeight);
    } else {
        settings.remove(ch::Weight);
        settings.remove(ch::BMI);
    }
    markChanged(session);
}

void Daily::set_BmiUI(double kg)
{
    if (kg > kNoValue && userHeight > kNoValue) {
        ui->BMIlabel->setText(QStringLiteral("B.M.I   %1").arg(bodyMassIndex(kg, userHeight), 0, 'f', 2));
        ui->BMIlabel->setVisible(true);
    } else {
        ui->BMIlabel->setVisible(false);
    }
    if (m_hooks.refreshOverview)
        m_hooks.refreshOverview();
}

// ---- Feelings

void Daily::setup_ZombieUIWidgets(int value, bool zombie, bool setup)
{
    const QSignalBlocker sliderBlocker(ui->ZombieSlider);
    const QSignalBlocker spinBlocker(ui->ZombieSpinBox);
    value = std::clamp(value, 0, 100);
    ui->ZombieSlider->setValue(value);
    if (setup) {
        ui->ZombieSpinBox->setMaximum(zombie ? 100.0 : 10.0);
        ui->ZombieSpinBox->setDecimals(zombie ? 0 : 1);
        ui->ZombieSpinBox->setSingleStep(zombie ? 10.0 : 1.0);
        ui->Units10_100->setText(zombie ? QStringLiteral("0 .. 100") : QStringLiteral("0 .. 10.0"));
    }
    ui->ZombieSpinBox->setValue(zombie ? value : value / 10.0);
}

void Daily::on_ZombieSlider_valueChanged(int value)
{
    value = std::clamp(value, 0, 100);
    {
        const QSignalBlocker sliderBlocker(ui->ZombieSlider);
        const QSignalBlocker spinBlocker(ui->ZombieSpinBox);
        ui->ZombieSlider->setValue(value);
        ui->ZombieSpinBox->setValue(zombieMode() ? value : value / 10.0);
    }
    set_JournalZombie(previous_date, value);
    if (m_hooks.refreshOverview)
        m_hooks.refreshOverview();
}

void Daily::on_ZombieSpinBox_valueChanged(double value)
{
    on_ZombieSlider_valueChanged(int(ui->ZombieSpinBox->decimals() == 1 ? value * 10.0 : value));
}

void Daily::on_Units10_100_clicked()
{
    if (!p_profile || !p_profile->appearance)
        return;
    const bool zombie = !p_profile->appearance->zombieMode();
    p_profile->appearance->setZombieMode(zombie);
    setup_ZombieUIWidgets(ui->ZombieSlider->value(), zombie, true);
}

void Daily::set_JournalZombie(QDate date, int value)
{
    Session *session = journalSessionToStore(date);
    if (!session)
        return;
    if (value != 0)
        session->settings()[ch::FeelingMeter] = value;
    else
        session->settings().remove(ch::FeelingMeter);
    markChanged(session);
}

// ---- Bookmarks

void Daily::appendBookmarkRow(qint64 shownStart, qint64 start, qint64 end, const QString &note)
{
    QTableWidget *table = ui->bookmarkTable;
    const int row = table->rowCount();
    table->insertRow(row);
    auto *time = new QTableWidgetItem(localTime(shownStart));
    time->setFlags(kStartCellFlags);
    table->setItem(row, 0, time);
    auto *text = new QTableWidgetItem(note);
    text->setData(Qt::UserRole, start);
    text->setData(Qt::UserRole + 1, end);
    table->setItem(row, 1, text);
}

void Daily::set_BookmarksUI(const QVariantList &starts, const QVariantList &ends, const QStringList &notes,
                            qint64 drift)
{
    QTableWidget *table = ui->bookmarkTable;
    const QSignalBlocker blocker(table);
    table->setRowCount(0);
    for (int i = 0; i < starts.size(); ++i) {
        const qint64 start = starts.at(i).toLongLong();
        // An imported journal may hold shorter lists: a missing end makes the bookmark a moment.
        const qint64 end = i < ends.size() ? ends.at(i).toLongLong() : start;
        appendBookmarkRow(start + drift, start, end, i < notes.size() ? notes.at(i) : QString());
        labelBlankBookmark(table->item(i, 1));
    }
}

void Daily::addBookmark(qint64 start, qint64 end, const QString &note)
{
    const qint64 drift = bookmarkDrift(previous_date);
    {
        const QSignalBlocker blocker(ui->bookmarkTable);
        appendBookmarkRow(start, start - drift, end - drift, note);
    }
    saveBookmarks();
    if (m_hooks.updateBookmarks)
        m_hooks.updateBookmarks();
}

void Daily::labelBlankBookmark(QTableWidgetItem *item)
{
    if (!item)
        return;
    QTableWidgetItem *note = ui->bookmarkTable->item(item->row(), 1);
    if (!note || !blankTextPattern.match(note->text()).hasMatch())
        return;
    const qint64 start = note->data(Qt::UserRole).toLongLong();
    note->setText(
        tr("Bookmark at %1").arg(QDateTime::fromSecsSinceEpoch(start / 1000).toString(QStringLiteral("HH:mm:ss"))));
}

void Daily::saveBookmarks()
{
    QTableWidget *table = ui->bookmarkTable;
    QVariantList starts;
    QVariantList ends;
    QStringList notes;
    {
        // Labelling a blank note would otherwise come back here through itemChanged.
        const QSignalBlocker blocker(table);
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableWidgetItem *note = table->item(row, 1);
            if (!note)
                continue;
            labelBlankBookmark(note);
            starts.append(note->data(Qt::UserRole).toLongLong());
            ends.append(note->data(Qt::UserRole + 1).toLongLong());
            notes.append(note->text());
        }
    }
    Session *session = journalSessionToStore(previous_date);
    if (!session)
        return;
    QHash<ChannelID, QVariant> &settings = session->settings();
    settings[ch::BookmarkStart] = starts;
    settings[ch::BookmarkEnd] = ends;
    settings[ch::BookmarkNotes] = notes;
    settings[ch::LastUpdated] = QDateTime::currentDateTime();
    markChanged(session);
    if (m_hooks.updateBookmarks)
        m_hooks.updateBookmarks();
}

void Daily::on_addBookmarkButton_clicked()
{
    qint64 start = 0;
    qint64 end = 0;
    GraphView->GetXBounds(start, end);
    addBookmark(start, end, QString());
}

void Daily::on_removeBookmarkButton_clicked()
{
    QTableWidget *table = ui->bookmarkTable;
    const int row = table->currentRow();
    if (row >= 0) {
        {
            const QSignalBlocker blocker(table);
            table->removeRow(row);
        }
        saveBookmarks();
    }
    if (m_hooks.updateBookmarks)
        m_hooks.updateBookmarks();
}

void Daily::on_bookmarkTable_itemChanged(QTableWidgetItem *)
{
    saveBookmarks();
}

void Daily::on_bookmarkTable_currentItemChanged(QTableWidgetItem *current, QTableWidgetItem *)
{
    if (!current || !p_profile)
        return;
    QTableWidgetItem *note = ui->bookmarkTable->item(current->row(), 1);
    if (!note)
        return;
    const qint64 drift = bookmarkDrift(previous_date);

    qint64 first = 0;
    qint64 last = 0;
    bool any = false;
    for (MachineType type : {MT_CPAP, MT_OXIMETER}) {
        Day *day = p_profile->GetEnabledDay(previous_date, type);
        if (!day)
            continue;
        first = any ? std::min(first, day->first()) : day->first();
        last = any ? std::max(last, day->last()) : day->last();
        any = true;
    }
    if (!any)
        return;

    const qint64 start = note->data(Qt::UserRole).toLongLong() + drift;
    const qint64 end = note->data(Qt::UserRole + 1).toLongLong() + drift;
    if (end >= first && start <= last) {
        GraphView->SetXBounds(std::max(start, first), std::min(end, last), 0, true);
        GraphView->redraw();
    } else if (m_hooks.showNotification) {
        m_hooks.showNotification(tr("This bookmark is in a currently disabled area.."), QString(), kNotificationMs);
    }
}
