#include "pages/reportPrinter.h"

#include "pages/daily.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/version.h"
#include "DormLib/import/cpapLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/doctorInfo.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profileUnits.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/profiles/viewSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Virtual units: every page is this wide, whatever the printer's resolution.
constexpr int kPageWidth = 2048;
constexpr int kTitleGap = 45;
constexpr int kSlotsPerPage = 6;
constexpr float kReservedPerPage = 180.0F;
constexpr int kLabelDrop = 10;
constexpr int kPictureDrop = 15;
constexpr int kFitMargin = 30;
constexpr int kFooterHeight = 30;
constexpr int kPieSize = 332;
constexpr int kPieLeft = kPageWidth - kPieSize;
constexpr qreal kTabStop = 160;
// A flow graph zoomed in by more than a minute also gets the whole day printed.
constexpr qint64 kEntireDayThreshold = 60001;
// The day's count of this id sums the channels of the AHI.
constexpr ChannelID kAhiComposite = 0xFFFF;
const QString kMediumDateFormat = QStringLiteral("ddd MMM d yyyy");

QString tr(const char *text)
{
    return QCoreApplication::translate("ReportPrinter", text);
}

// One graph over one time range, with the label printed above it.
struct PrintEntry
{
    qint64 start;
    qint64 end;
    gGraph *graph;
    QString label;
};

bool usable(gGraph *graph)
{
    return graph && !graph->isEmpty() && graph->visible();
}

gGraph *graphNamed(const gGraphView *view, const QString &name)
{
    for (gGraph *graph : view->graphs()) {
        if (graph->name() == name)
            return graph;
    }
    return nullptr;
}

// Every usable graph over the range.
QList<PrintEntry> wholeRangeEntries(const gGraphView *view, qint64 start, qint64 end, const QStringList &except = {})
{
    QList<PrintEntry> entries;
    for (gGraph *graph : view->graphs()) {
        if (usable(graph) && !except.contains(graph->name()))
            entries.append({start, end, graph, QString()});
    }
    return entries;
}

// The flow over the CPAP night, flow, SpO2 and pulse over each bookmark, then the other graphs
// over the saved range.
QList<PrintEntry> bookmarkEntries(const gGraphView *view, Day *day, Machine *cpap, Session *journal, qint64 start,
                                  qint64 end)
{
    const QStringList marked = {schema::channel[ch::FlowRate].code(), schema::channel[ch::SPO2].code(),
                                schema::channel[ch::Pulse].code()};
    QList<PrintEntry> entries;
    if (journal->settings().contains(ch::BookmarkStart)) {
        gGraph *flow = graphNamed(view, marked.at(0));
        if (cpap && usable(flow))
            entries.append({day->firstOfType(MT_CPAP), day->lastOfType(MT_CPAP), flow, tr("Entire Day")});
        const QVariantList starts = journal->settings().value(ch::BookmarkStart).toList();
        const QVariantList ends = journal->settings().value(ch::BookmarkEnd).toList();
        const QStringList notes = journal->settings().value(ch::BookmarkNotes).toStringList();
        // The lists are written together; should one ever be shorter, the rest has no partner.
        const qsizetype marks = std::min({starts.size(), ends.size(), notes.size()});
        gGraph *const graphs[] = {flow, graphNamed(view, marked.at(1)), graphNamed(view, marked.at(2))};
        for (qsizetype i = 0; i < marks; ++i) {
            for (gGraph *graph : graphs) {
                if (usable(graph))
                    entries.append({starts.at(i).toLongLong(), ends.at(i).toLongLong(), graph, notes.at(i)});
            }
        }
    }
    return entries + wholeRangeEntries(view, start, end, marked);
}

// Each usable graph over its own range; a zoomed-in flow graph also over the whole day.
QList<PrintEntry> dailyEntries(const gGraphView *view, Day *day)
{
    const QString flowName = schema::channel[ch::FlowRate].code();
    QList<PrintEntry> entries;
    for (gGraph *graph : view->graphs()) {
        if (!usable(graph))
            continue;
        QString label;
        if (day && !graph->isSnapshot() && graph->name() == flowName
            && (day->last() - day->first()) - (graph->maxX() - graph->minX()) >= kEntireDayThreshold) {
            entries.append({day->first(), day->last(), graph, tr("Entire Day's Flow Waveform")});
            label = tr("Current Selection");
        }
        entries.append({graph->minX(), graph->maxX(), graph, label});
    }
    return entries;
}

// Draws text in the box and returns where it went.
QRectF drawInBox(QPainter &painter, const QRectF &box, int flags, const QString &text)
{
    const QRectF bounds = painter.boundingRect(box, flags, text);
    painter.drawText(bounds, flags, text);
    return bounds;
}

// Left-aligned lines whose values, after a tab, line up at one column. The painter's own tab
// stops follow the printer's resolution, not the page's units, so each part is placed here.
QRectF drawTabbed(QPainter &painter, const QRectF &box, const QString &text)
{
    const int flags = Qt::AlignLeft | Qt::AlignTop;
    const qreal lineHeight = painter.boundingRect(box, flags, QStringLiteral(" ")).height();
    qreal y = box.top();
    qreal right = box.left();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QRectF label = drawInBox(painter, QRectF(box.left(), y, box.width(), 0), flags, line.left(tab));
        right = std::max(right, label.right());
        if (tab >= 0) {
            const QRectF value = drawInBox(painter, QRectF(box.left() + kTabStop, y, box.width() - kTabStop, 0), flags,
                                           line.mid(tab + 1));
            right = std::max(right, value.right());
        }
        y += lineHeight;
    }
    return QRectF(box.left(), box.top(), right - box.left(), y - box.top());
}

QString fixed(double value, int decimals = 2)
{
    return QString::number(value, 'f', decimals);
}

// Each %n in order, leaving every other character as it is ("%%" stays, unlike QString::arg).
QString fillIn(QString text, const QList<double> &values)
{
    for (qsizetype i = 0; i < values.size(); ++i)
        text.replace(QStringLiteral("%") + QString::number(i + 1), fixed(values.at(i)));
    return text;
}

QString localTime(qint64 ms)
{
    return QDateTime::fromSecsSinceEpoch(ms / 1000).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

ReportPrinter::ReportPrinter(Profile *profile, Daily *daily, QWidget *parent)
    : m_profile(profile)
    , m_daily(daily)
    , m_parent(parent)
{
}

void ReportPrinter::notify(const QString &text) const
{
    if (m_notify)
        m_notify(text, QString(), 5000);
    else
        qInfo().noquote() << QStringLiteral("ReportPrinter: %1").arg(text);
}

QString ReportPrinter::defaultFileName(const QString &name, QDate date) const
{
    const QString home = p_pref ? p_pref->Expand(QStringLiteral("{home}/")) : QString();
    const QString user = m_profile ? m_profile->Expand(QStringLiteral("_{") + kKeyUserName + QStringLiteral("}_"))
                                   : QStringLiteral("__");
    return home + name + user + date.toString(Qt::ISODate) + QStringLiteral(".pdf");
}

void ReportPrinter::printReport(gGraphView *view, const QString &name, QDate date)
{
    if (!view || !m_profile || !appSettings)
        return;
    if (view->visibleGraphs() == 0) {
        notify(tr("There are no graphs visible to print"));
        return;
    }
    const bool dailyView = name == txtDaily;
    const bool overviewView = name == txtOverview;
    const QDate shown = m_daily ? m_daily->shownDate() : date;

    Session *journal = nullptr;
    bool withBookmarks = false;
    if (dailyView && m_daily) {
        journal = m_daily->GetJournalSession(shown, true);
        if (journal && !journal->settings().value(ch::BookmarkStart).toList().isEmpty()) {
            withBookmarks = messageBoxQuestion(m_parent, txtBookmarks,
                                               tr("Would you like to show bookmarked areas in this report?"),
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                == QMessageBox::Yes;
        }
    }

    const bool antiAliasing = appSettings->useAntiAliasing();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(QStringLiteral("Print to File (PDF)"));
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(defaultFileName(name, date));
    printer->setPrintRange(QPrinter::AllPages);
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setFullPage(false);
    printer->setCopyCount(1);
    printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);

    bool accepted = false;
    if (m_printerSetup) {
        accepted = m_printerSetup(*printer);
    } else if (Prompts::isInteractive()) {
        QPrintDialog dialog(printer.get());
        accepted = dialog.exec() == QDialog::Accepted;
    } else {
        Prompts::logUnanswered(QtInfoMsg, tr("Print"), printer->outputFileName(), QStringLiteral("Cancel"));
    }
    if (!accepted)
        return;

    QPainter painter;
    if (!painter.begin(printer.get())) {
        qWarning() << "ReportPrinter::printReport: cannot print to" << printer->outputFileName();
        notify(tr("The report could not be printed to %1").arg(printer->outputFileName()));
        return;
    }

    auto *progress = new ProgressDialog(m_parent);
    progress->setMessage(tr("Printing %1 Report").arg(name));
    progress->imageLabel->setPixmap(
        QPixmap(QStringLiteral(":/icons/logo-md.png")).scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    progress->open();

    const QRect printable = printer->pageLayout().paintRectPixels(printer->resolution());
    const float pageHeight = float(kPageWidth) * float(printable.height()) / float(printable.width());
    painter.setWindow(0, 0, kPageWidth, int(pageHeight));
    painter.setViewport(0, 0, printable.width(), printable.height());
    painter.setViewTransformEnabled(true);

    Fonts fonts{graphFont ? *graphFont : QFont(), titleFont ? *titleFont : QFont(), bigFont ? *bigFont : QFont()};
    fonts.graph.setPixelSize(30);
    fonts.title.setPixelSize(40);
    fonts.big.setPixelSize(90);
    painter.setFont(fonts.graph);
    qDebug() << "Printer Resolution is" << kPageWidth << "x" << pageHeight;

    painter.setFont(fonts.big);
    const QRectF title = drawInBox(painter, QRectF(0, 0, kPageWidth, 0), Qt::AlignHCenter | Qt::AlignTop,
                                   tr("%1 Report").arg(name));
    const int top = int(title.height() + kTitleGap);
    painter.setFont(fonts.graph);

    int personal = 0;
    const QString personalText = personalDataText();
    if (!personalText.isEmpty()) {
        const QRectF block = drawTabbed(painter, QRectF(0, top, kPageWidth, 0), personalText);
        personal = int(std::max(block.height(), 0.0));
    }

    Day *day = dailyView ? m_profile->GetEnabledDay(shown, MT_CPAP) : nullptr;
    Machine *cpap = day ? day->machine(MT_CPAP) : nullptr;
    int headerHeight = top + personal;
    if (dailyView) {
        headerHeight = drawDailyHeader(painter, fonts, top, personal, date, day, cpap, journal);
    } else if (overviewView && !view->graphs().isEmpty()) {
        const gGraph *first = view->graphs().first();
        const QLocale locale = QLocale::system();
        const QString range =
            tr("Reporting from %1 to %2")
                .arg(locale.toString(QDateTime::fromSecsSinceEpoch(first->minX() / 1000).date(), QLocale::ShortFormat),
                     locale.toString(QDateTime::fromSecsSinceEpoch(first->maxX() / 1000).date(), QLocale::ShortFormat));
        const QRectF box = drawInBox(painter, QRectF(0, top, kPageWidth, 0), Qt::AlignHCenter | Qt::AlignTop, range);
        headerHeight = top + std::max(personal, int(box.height()));
    }
    const float headerSlots = std::ceil(float(headerHeight) * kSlotsPerPage / pageHeight);

    qint64 savedStart = 0;
    qint64 savedEnd = 0;
    view->GetXBounds(savedStart, savedEnd);
    for (gGraph *graph : view->graphs()) {
        if (!graph->isEmpty() && graph->visible() && graph->group() == 0) {
            savedStart = graph->minX();
            savedEnd = graph->maxX();
            break;
        }
    }
    const bool lineCursor = appSettings->lineCursorMode();
    appSettings->setLineCursorMode(false);

    QList<PrintEntry> entries;
    if (dailyView && withBookmarks)
        entries = bookmarkEntries(view, day, cpap, journal, savedStart, savedEnd);
    else if (dailyView)
        entries = dailyEntries(view, day);
    else
        entries = wholeRangeEntries(view, savedStart, savedEnd);

    const int pages = int(std::ceil(float(int(headerSlots) + entries.size()) / kSlotsPerPage));
    progress->setProgressMax(int(entries.size()));
    const float slot = (pageHeight - kReservedPerPage) / kSlotsPerPage;
    const int graphHeight = int(slot - 30);
    const QString stamp = QLocale().toString(QDateTime::currentDateTime(),
                                             kMediumDateFormat + QStringLiteral(" hh:mm"));
    const QString footer = QStringLiteral("%1 %2 %3").arg(stamp, QStringLiteral("Quilm"), getVersion().toString());

    float y = float(headerHeight);
    int page = 1;
    bool pageStart = true;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const PrintEntry &entry = entries.at(i);
        if (y + slot + kFitMargin > pageHeight) {
            if (page > pages)
                break;
            if (!printer->newPage()) {
                qWarning() << "ReportPrinter::printReport: failed in flushing page to disk, disk full?";
                break;
            }
            y = 0;
            pageStart = true;
        }
        if (pageStart) {
            const QRectF box(0, pageHeight, kPageWidth, kFooterHeight);
            painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, footer);
            painter.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip,
                             tr("Page %1 of %2").arg(page).arg(pages));
            ++page;
            pageStart = false;
        }
        gGraph *graph = entry.graph;
        if (!graph->isSnapshot())
            graph->SetXBounds(entry.start, entry.end);
        graph->deselect();

        int pictureTop = int(y + kPictureDrop);
        if (!entry.label.isEmpty()) {
            const int labelTop = int(y + kLabelDrop);
            const QRectF label = drawInBox(painter, QRectF(0, labelTop, kPageWidth, 0), Qt::AlignHCenter | Qt::AlignTop,
                                           entry.label);
            pictureTop = int(labelTop + label.height());
        }

        appSettings->setUseAntiAliasing(antiAliasing);
        const qint16 bottom = graph->marginBottom();
        graph->setMargins(graph->marginLeft(), graph->marginRight(), graph->marginTop(), 0);
        const QImage image = graph->renderPixmap(kPageWidth, graphHeight, true).toImage();
        graph->setMargins(graph->marginLeft(), graph->marginRight(), graph->marginTop(), bottom);
        appSettings->setUseAntiAliasing(antiAliasing);
        if (!image.isNull())
            painter.drawImage(QRect(0, pictureTop, image.width(), image.height()), image, image.rect());

        progress->setProgressValue(int(i));
        QCoreApplication::processEvents();
        y = float(int(float(pictureTop) + slot));
    }

    view->SetXBounds(savedStart, savedEnd, 0, true);
    painter.end();
    progress->closeAllowed = true;
    progress->close();
    delete progress;
    printer.reset();
    appSettings->setLineCursorMode(lineCursor);
}

QString ReportPrinter::personalDataText() const
{
    if (!m_profile || !appSettings || !appSettings->showPersonalData() || m_profile->user->firstName().isEmpty())
        return QString();
    const UserInfo *user = m_profile->user;
    QString text = txtName + tr(":\t %1, %2\n").arg(user->lastName(), user->firstName());
    text += txtDOB + tr(":\t%1\n").arg(QLocale::system().toString(user->dob(), QLocale::ShortFormat));
    const QString patientId = m_profile->doctor->doctorPatientID();
    if (!patientId.isEmpty())
        text += txtPatientID + tr(":\t%1\n").arg(patientId);
    text += txtPhone + tr(":\t%1\n").arg(user->phone());
    text += txtEmail + tr(":\t%1\n").arg(user->emailAddress());
    if (!user->address().isEmpty())
        text += QStringLiteral("\n") + txtAddress + tr(":\n%1").arg(user->address());
    return text;
}

QString ReportPrinter::dailySummaryText(QDate date, Day *day, Machine *cpap) const
{
    QString text = QLocale::system().toString(date, QLocale::LongFormat) + QStringLiteral("\n\n");
    if (!day || !cpap)
        return text;
    const qint64 secs = day->totalTimeOfType(MT_CPAP) / 1000;
    text += txtMaskTime
        + tr(": %1 hours, %2 minutes, %3 seconds\n").arg(secs / 3600).arg((secs / 60) % 60).arg(secs % 60);
    text += txtBedtime + QStringLiteral(": ") + localTime(day->firstOfType(MT_CPAP)) + QLatin1Char(' ') + txtWakeUp
        + QStringLiteral(": ") + localTime(day->lastOfType(MT_CPAP)) + QStringLiteral("\n\n");
    const MachineInfo &info = cpap->getInfo();
    text += txtDevice + QStringLiteral(": ") + info.brand + QLatin1Char(' ') + info.model;
    if (!info.modelnumber.isEmpty())
        text += QStringLiteral(" (") + info.modelnumber + QLatin1Char(')');
    text += QLatin1Char('\n');
    text += txtMode + QStringLiteral(": ") + day->cpapModeText() + QLatin1Char('\n');
    text += day->getPressureSettings() + QLatin1Char('\n');
    const QString relief = day->getPressureRelief();
    if (relief != txtNone)
        text += relief + QLatin1Char('\n');
    return text;
}

float ReportPrinter::headlineIndex(Day *day) const
{
    const float hours = day ? day->hours(MT_CPAP) : 0.0F;
    if (hours <= 0)
        return 0;
    float events = day->count(kAhiComposite);
    if (m_profile && m_profile->general->calculateRDI())
        events += day->count(ch::RERA);
    return events / hours;
}

QString ReportPrinter::headlineText(Day *day) const
{
    const bool rdi = m_profile && m_profile->general->calculateRDI();
    return (rdi ? QStringLiteral("RDI\t%1\n") : QStringLiteral("AHI\t%1\n")).arg(fixed(headlineIndex(day)));
}

QString ReportPrinter::eventIndicesText(Day *day, Machine *cpap) const
{
    if (!day || !cpap)
        return QString();
    const float hours = day->hours(MT_CPAP);
    const auto perHour = [hours](float value) { return hours > 0 ? double(value / hours) : 0.0; };
    const auto index = [day, &perHour](ChannelID code) { return perHour(day->count(code)); };

    QString text = fillIn(
        QStringLiteral("AI=%1 HI=%2 CAI=%3 "),
        {index(ch::Obstructive), perHour(day->count(ch::Hypopnea) + day->count(ch::ExP)), index(ch::ClearAirway)});
    if (cpap->hasChannel(ch::ObstructiveHypopnea) || cpap->hasChannel(ch::CentralHypopnea)) {
        text += fillIn(QStringLiteral("OHI=%1 CHI=%2 "), {index(ch::ObstructiveHypopnea), index(ch::CentralHypopnea)});
        text += fillIn(QStringLiteral("OAHI=%1 CAHI=%2 "), {day->obstructiveIndex(), day->centralIndex()});
    }
    const CPAPLoader *loader = cpapLoaderForMachine(cpap);
    const CPAPLoader::ReportIndices own = loader ? loader->reportIndices() : CPAPLoader::NoExtraIndices;
    if (own == CPAPLoader::EffortIndices) {
        const double vsi = day->channelHasData(ch::VSnore2) ? perHour(day->sum(ch::VSnore2)) : index(ch::VSnore);
        const double periodic = hours > 0 ? (100.0 / hours) * (day->sum(ch::CSR) / 3600.0) : 0.0;
        text += fillIn(QStringLiteral("REI=%1 VSI=%2 FLI=%3 PB/CSR=%4%%"),
                       {index(ch::RERA), vsi, index(ch::FlowLimit), periodic});
    } else if (own == CPAPLoader::UnclassifiedIndex) {
        text += fillIn(QStringLiteral("UAI=%1 "), {index(ch::Apnea)});
    } else if (own == CPAPLoader::NonRespondingIndices) {
        text += fillIn(QStringLiteral("NRI=%1 LKI=%2 EPI=%3"), {index(ch::NRI), index(ch::LeakFlag), index(ch::ExP)});
    } else if (own == CPAPLoader::AllApneaIndex) {
        text += fillIn(QStringLiteral("AI=%1 "), {index(ch::AllApnea)});
    }
    return text;
}

QString ReportPrinter::journalEntriesText(Session *journal) const
{
    if (!journal)
        return QString();
    const QHash<ChannelID, QVariant> &settings = journal->settings();
    const int units = m_profile ? m_profile->general->unitSystem() : 0;
    QString text;
    if (settings.contains(ch::Weight))
        text += txtWeight + tr(" %1 ").arg(weightString(settings.value(ch::Weight).toFloat(), units, false));
    if (settings.contains(ch::BMI))
        text += txtBMI + tr(" %1 ").arg(fixed(settings.value(ch::BMI).toDouble()));
    if (settings.contains(ch::FeelingMeter)) {
        const double feeling = settings.value(ch::FeelingMeter).toDouble();
        if (m_profile && m_profile->appearance->zombieMode())
            text += txtFeeling + tr(" %1  (0 .. 100) ").arg(fixed(feeling, 0));
        else
            text += txtFeeling + tr(" %1  (0 .. 10) ").arg(fixed(feeling / 10.0, 1));
    }
    return text;
}

QString ReportPrinter::journalNoteText(Session *journal)
{
    if (!journal || !journal->settings().contains(ch::Journal))
        return QString();
    QTextDocument document;
    document.setHtml(journal->settings().value(ch::Journal).toString());
    return document.toPlainText();
}

int ReportPrinter::drawDailyHeader(QPainter &painter, const Fonts &fonts, int top, int personalHeight, QDate date,
                                   Day *day, Machine *cpap, Session *journal)
{
    QString text = dailySummaryText(date, day, cpap);
    if (!day || !cpap) {
        painter.setFont(fonts.graph);
        // Below the personal block, not centred on its end: centred, it would run into the title.
        const QRectF bounds = drawInBox(painter, QRectF(0, top + personalHeight, kPageWidth, 0),
                                        Qt::AlignHCenter | Qt::AlignTop, text);
        return bounds.height() > 0 ? top + int(personalHeight + bounds.height()) : top + personalHeight;
    }

    painter.setFont(fonts.title);
    const QRectF headline = drawInBox(painter, QRectF(0, 0, kPageWidth, 0),
                                      Qt::AlignRight | Qt::AlignTop | Qt::TextExpandTabs, headlineText(day));

    QPixmap pie;
    gGraph *breakdown = m_daily ? m_daily->eventBreakdownGraph() : nullptr;
    if (headlineIndex(day) > 0) {
        if (breakdown) {
            breakdown->setShowTitle(false);
            breakdown->setMargins(0, 0, 0, 0);
            pie = breakdown->renderPixmap(kPieSize, kPieSize, true);
        }
    } else {
        pie = QPixmap(QStringLiteral(":/icons/smileyface.png"));
    }
    if (!pie.isNull())
        painter.drawPixmap(QRect(kPieLeft, int(headline.height()), kPieSize, kPieSize), pie, pie.rect());
    if (breakdown)
        breakdown->setShowTitle(true);

    text += QStringLiteral("\n\n");
    painter.setFont(fonts.graph);
    const QRectF column = drawInBox(painter, QRectF(0, top, kPageWidth, 0), Qt::AlignHCenter | Qt::AlignTop, text);
    int height = int(column.height());

    const QRectF indices = drawInBox(painter, QRectF(0, top + height, kPageWidth, 0), Qt::AlignHCenter | Qt::AlignTop,
                                     eventIndicesText(day, cpap));
    height = int(height + indices.height());

    if (journal) {
        const QString entries = journalEntriesText(journal);
        if (!entries.isEmpty()) {
            const QRectF box = drawInBox(painter, QRectF(0, top + height, kPageWidth, 0),
                                         Qt::AlignHCenter | Qt::AlignTop, entries);
            height = int(height + box.height());
        }
        height = int(height + 30);
        if (journal->settings().contains(ch::Journal)) {
            const QRectF note = drawInBox(painter, QRectF(527, top + height + 15, 994, 0),
                                          Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, journalNoteText(journal));
            painter.save();
            painter.setPen(QPen(Qt::black, 4));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(note.adjusted(-15, -15, 15, 15));
            painter.restore();
            height = int(height + note.height() + 60);
        }
    }
    return top + std::max(personalHeight, height);
}
