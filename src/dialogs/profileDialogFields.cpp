#include "dialogs/profileDialogFields.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "dialogs/newProfile.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextCharFormat>
#include <QVBoxLayout>

void setupRangeDateEdit(QDateEdit *edit)
{
    edit->setDisplayFormat(NewProfile::dateFormat(QLocale::system().dateFormat(QLocale::ShortFormat)));
    edit->setCalendarPopup(true);
    edit->setEnabled(false);
    edit->setCurrentSection(QDateTimeEdit::DaySection);
    QCalendarWidget *calendar = edit->calendarWidget();
    QTextCharFormat weekend = calendar->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(QBrush(Qt::black));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
}

bool profileNameUsable(QWidget *parent, const QString &name)
{
    const QString refusal = Profiles::nameRefusal(name);
    if (refusal.isEmpty())
        return true;
    messageBoxWarning(parent, txtTitleError, refusal, QMessageBox::Ok, QMessageBox::NoButton);
    return false;
}

void fillProfileCombo(QComboBox *combo, QList<qint64> &ids, const std::function<QString()> &selectedProfileName)
{
    combo->clear();
    ids.clear();
    // A profile name may take 255 characters: the combo does not grow with it, the name is cut on
    // screen and shown whole in the tool tip.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(24);
    QString name;
    if (p_profile && p_profile->user)
        name = p_profile->user->userName();
    else if (selectedProfileName)
        name = selectedProfileName();
    int current = -1;
    for (const ProfileRecord &record : ProfileRepository().findActive()) {
        ids.append(record.id);
        combo->addItem(record.username);
        combo->setItemData(combo->count() - 1, record.username, Qt::ToolTipRole);
        if (!name.isEmpty() && record.username == name)
            current = combo->count() - 1;
    }
    combo->setCurrentIndex(current);
}

QDate profileSessionDay(qint64 profileId, const char *aggregate)
{
    QSqlQuery query(DatabaseManager::instance().database());
    query.prepare(QStringLiteral("SELECT %1(DATE(start_time/1000 - 43200, 'unixepoch', 'localtime')) FROM sessions "
                                 "WHERE machine_id IN (SELECT id FROM machines WHERE profile_id = :pid)")
                      .arg(QLatin1String(aggregate)));
    query.bindValue(QStringLiteral(":pid"), profileId);
    if (query.exec() && query.next() && !query.value(0).isNull()) {
        const QDate day = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        if (day.isValid())
            return day;
    }
    return QDate::currentDate();
}

bool confirmUnderstood(QWidget *parent, const QString &title, const QString &heading, const QString &text,
                       const QString &checkText)
{
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, title, text, QStringLiteral("Cancel"));
        return false;
    }
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(&dialog);
    auto *headingLabel = new QLabel(heading, &dialog);
    headingLabel->setTextFormat(Qt::RichText);
    layout->addWidget(headingLabel);
    auto *textLabel = new QLabel(text, &dialog);
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    layout->addWidget(textLabel);
    auto *understood = new QCheckBox(checkText, &dialog);
    layout->addWidget(understood);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QCoreApplication::translate("ProfileDialogFields", "Continue"));
    ok->setEnabled(false);
    layout->addWidget(buttons);
    QObject::connect(understood, &QCheckBox::toggled, ok, &QPushButton::setEnabled);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted;
}

QDate rangePresetFirstDay(const char *context, const QString &preset, const QDate &last)
{
    const auto is = [&](const char *text) { return preset == QCoreApplication::translate(context, text); };
    if (is("Most Recent Day"))
        return last;
    if (is("Last Week"))
        return last.addDays(-6);
    if (is("Last Fortnight"))
        return last.addDays(-13);
    // Month and year steps clamp to the target month's length; the day after makes the range.
    if (is("Last Month"))
        return last.addMonths(-1).addDays(1);
    if (is("Last 6 Months"))
        return last.addMonths(-6).addDays(1);
    if (is("Last Year"))
        return last.addYears(-1).addDays(1);
    return QDate();
}

QString chooseOutputFolder(QWidget *parent, const QString &title, const QString &current, QFileDialog::Options options)
{
    const QString start = current.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                            : current;
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, title, start, QStringLiteral("Cancel"));
        return QString();
    }
    return QFileDialog::getExistingDirectory(parent, title, start, options | QFileDialog::ShowDirsOnly);
}

QGroupBox *makeDateRangeGroup(QWidget *parent, const char *context, const QStringList &presets, QComboBox *&range,
                              QDateEdit *&from, QDateEdit *&to)
{
    auto *group = new QGroupBox(QCoreApplication::translate(context, "Date Range"), parent);
    group->setObjectName(QStringLiteral("dateRangeGroup"));
    auto *layout = new QGridLayout(group);
    layout->setObjectName(QStringLiteral("dateRangeLayout"));
    auto *rangeLabel = new QLabel(QCoreApplication::translate(context, "Range:"), group);
    rangeLabel->setObjectName(QStringLiteral("rangeLabel"));
    range = new QComboBox(group);
    range->setObjectName(QStringLiteral("rangeCombo"));
    range->addItems(presets);
    auto *fromLabel = new QLabel(QCoreApplication::translate(context, "From:"), group);
    fromLabel->setObjectName(QStringLiteral("fromLabel"));
    from = new QDateEdit(group);
    from->setObjectName(QStringLiteral("fromDate"));
    auto *toLabel = new QLabel(QCoreApplication::translate(context, "To:"), group);
    toLabel->setObjectName(QStringLiteral("toLabel"));
    to = new QDateEdit(group);
    to->setObjectName(QStringLiteral("toDate"));
    layout->addWidget(rangeLabel, 0, 0);
    layout->addWidget(range, 0, 1, 1, 3);
    layout->addWidget(fromLabel, 1, 0);
    layout->addWidget(from, 1, 1);
    layout->addWidget(toLabel, 1, 2);
    layout->addWidget(to, 1, 3);
    return group;
}
