#include "pages/dailySidePanel.h"
#include "pages/statistics.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/common/version.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"

#include <QApplication>
#include <QFont>
#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QPageLayout>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

const QString tableWidth = QStringLiteral("width='100%'");
const QString noteColor = QStringLiteral("#ffffff");
const QString headingColor = QStringLiteral("#ffffff");
const QString subheadingColor = QStringLiteral("#e0e0e0");

namespace {

int rowBand = 0;

// The pieces of the last report, kept for printing.
QString headerHtml;
QString printHeaderHtml;
QString footerHtml;
QString usageHtml;
QString changesHtml;
QString devicesHtml;

Statistics::PrintDialog &printDialog()
{
    static Statistics::PrintDialog dialog;
    return dialog;
}

// A user name as one safe file-name component: separators, dots at the start, braces and
// control characters become "_".
QString fileNamePart(const QString &name)
{
    QString part;
    for (const QChar c : name) {
        const bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
                         c == QLatin1Char('{') || c == QLatin1Char('}') || c.category() == QChar::Other_Control;
        part += bad ? QLatin1Char('_') : c;
    }
    while (part.startsWith(QLatin1Char('.')))
        part[0] = QLatin1Char('_');
    return part;
}

} // namespace

// ---- frame ------------------------------------------------------------------

QString reportNumber(double value, const QString &pattern)
{
    return std::isfinite(value) ? pattern.arg(value, 0, 'f', 2) : QStringLiteral("-");
}

QMarginsF printMargins(const QMarginsF &read)
{
    return QMarginsF(std::max(read.left(), 10.0), std::max(read.top(), 10.0), std::max(read.right(), 10.0),
                     std::max(read.bottom(), 12.0));
}

int printFontPointSize(double enlargedWidth)
{
    float w = float(enlargedWidth);
    if (w > 1000)
        w = (w - 1000) * 0.9F + 1000;
    return int(std::lround(w / 12 / 10));
}

void refreshRowBand()
{
    const int choice = appSettings ? appSettings->alternatingColorsCombo() : 0;
    rowBand = choice == 0 ? 3 : choice == 1 ? 2 : 65535;
}

QString rowColour(int &counter)
{
    if (rowBand <= 0)
        refreshRowBand();
    ++counter;
    return counter % rowBand == 0 ? QStringLiteral("#e8ffe8") : QStringLiteral("#ffffff");
}

QString logoImage(const QPixmap &pixmap, int width, int height)
{
    QByteArray bytes;
    if (!pixmap.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        pixmap.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    }
    return QStringLiteral("<img src='data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()) +
           QStringLiteral("' ALT='logo'>");
}

QString formatHoursMinutes(float hours)
{
    return hoursMinutes(secondsOfHours(hours));
}

QString Statistics::htmlUserInfo()
{
    if (!appSettings || !appSettings->showPersonalData() || !p_profile)
        return QString();
    const UserInfo *user = p_profile->user;
    if (user->firstName().isEmpty())
        return QString();
    const QString address = panelText(user->address()).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    QString html = tr("Name: %1, %2").arg(panelText(user->lastName()), panelText(user->firstName())) +
                   QStringLiteral("<br>");
    if (user->dob().isValid())
        html += tr("DOB: %1").arg(reportDate(user->dob())) + QStringLiteral("<br>");
    if (!user->phone().isEmpty())
        html += tr("Phone: %1").arg(panelText(user->phone())) + QStringLiteral("<br>");
    if (!user->emailAddress().isEmpty())
        html += tr("Email: %1").arg(panelText(user->emailAddress())) + QStringLiteral("<br><br>");
    if (!address.isEmpty())
        html += tr("Address:") + QStringLiteral("<br>") + address;
    while (html.endsWith(QStringLiteral("<br>")))
        html.chop(4);
    return html;
}

QString Statistics::htmlHeader(bool useAppFont)
{
    QString html = QStringLiteral("<html><head><font size='+0'><title>Quilm Statistics Report</title>"
                                  "<style type='text/css'>");
    if (useAppFont) {
        const QFont font = QApplication::font();
        html += QStringLiteral("p,a,td,body { font-family: '") + font.family() +
                QStringLiteral("'; }p,a,td,body { font-size: ") + QString::number(font.pointSize() + 2) +
                QStringLiteral("px; }body { line-height: 0.95; }");
    } else {
        html += QStringLiteral("p,a,td,body { font-family: 'Helvetica'; }");
    }
    html += QStringLiteral(
        "table.curved {}tr.datarow:nth-child(even) {background-color: #f8f8f8;}table { page-break-after:auto; "
        "-fs-table-paginate: paginate; }tr    { page-break-inside:avoid; page-break-after:auto }td    { "
        "page-break-inside:avoid; page-break-after:auto }thead { display:table-header-group; }tfoot { "
        "display:table-footer-group; }</style><link rel='stylesheet' type='text/css' href='qrc:/docs/tooltips.css' "
        "><script type='text/javascript'>function ChangeColor(tableRow, highLight){ "
        "tableRow.style.backgroundColor = highLight; }function Go(url) { throw(url); }</script></head><body>");
    html += QStringLiteral("<div align=center><font size='+0'><table class=curved ") + tableWidth +
            QStringLiteral("><tr><td align='left' valign='middle'>") + htmlUserInfo() +
            QStringLiteral("</td><td align='right' valign='middle' width='200'><font size='+2'>") + txtAppName +
            QStringLiteral("&nbsp;&nbsp;&nbsp;</font><br><font size='+1'>") + QObject::tr("Usage Statistics") +
            QStringLiteral("&nbsp;&nbsp;&nbsp;</font></td><td align='right' valign='middle' width='110'>") +
            logoImage(QPixmap(QStringLiteral(":/icons/logo-lg.png")), 80, 80) +
            QStringLiteral("&nbsp;&nbsp;&nbsp;<br></td></tr></table></div>");
    return html;
}

QString Statistics::htmlFooter(bool preparedBy)
{
    QString html;
    if (preparedBy) {
        const QLocale locale;
        html += QStringLiteral("<hr><div align=center><font size='-1'><i><font size='+0'>") +
                tr("This report was prepared on %1 by Quilm %2")
                    .arg(locale.toString(QDateTime::currentDateTime(), shortDateFormat + QStringLiteral(" hh:mm")),
                         getVersion().toString()) +
                QStringLiteral("<br>") + tr("") + QStringLiteral("</i></font></div>");
    }
    return html + QStringLiteral("</body></html>");
}

QString noDataHtml()
{
    return QStringLiteral("<div align=center><font size='+0'><p><font size=\"+3\"><br>") +
           Statistics::tr("No data found?!?") +
           QStringLiteral("</font></p><p><img src='qrc:/icons/logo-lm.png' alt='logo' width='100' height='100'>"
                          "</p><p><i>") +
           Statistics::tr("Quilm has no data to report :(") + QStringLiteral("</i></p>");
}

// ---- settings changes and devices ---------------------------------------------

QString Statistics::GenerateRXChanges()
{
    if (!p_profile || p_profile->GetMachines(MT_CPAP).isEmpty())
        return QString();
    qDebug() << "Statistics::GenerateRXChanges: entered";
    updateRXChanges();
    const bool rdi = p_profile->general->calculateRDI();
    const QString indexLabel = rdi ? txtRDI : txtAHI;

    QString html = QStringLiteral("<div align=center><br><font size='+0'><table class=curved "
                                  "style='page-break-before:always' ") +
                   tableWidth + QStringLiteral("><thead><tr bgcolor='") + headingColor +
                   QStringLiteral("'><th colspan=9 align=center><font size='+2'>") + tr("Changes to Device Settings") +
                   QStringLiteral("</font></th></tr><tr>");
    const QString pad16 = QStringLiteral(" style='padding-right: 16px'");
    const QString pad32 = QStringLiteral(" style='padding-right: 32px'");
    const QString left = QStringLiteral("left");
    const QString right = QStringLiteral("right");
    const struct
    {
        const QString &align;
        const QString &style;
        QString title;
    } columns[] = {{left, QString(), txtFirst},
                   {left, QString(), txtLast},
                   {right, pad16, tr("Days")},
                   {right, pad16, indexLabel},
                   {right, pad32, txtFlagFL},
                   {left, QString(), txtDevice},
                   {left, QString(), tr("Pressure Relief")},
                   {left, QString(), txtMode},
                   {left, QString(), tr("Pressure Settings")}};
    for (const auto &column : columns)
        html += QStringLiteral(" <th align=%1%2><b>%3</b></th>").arg(column.align, column.style, column.title);
    html += QStringLiteral("</tr></thead>");

    const QDate reportEnd = p_profile->general->statReportDate();
    const bool combine = appSettings && appSettings->combineSimilarMachines();
    const bool serial = appSettings && appSettings->includeSerial();
    int counter = 0;
    for (auto it = rxChanges.constEnd(); it != rxChanges.constBegin();) {
        --it;
        const RXChangeRecord &record = *it;
        if (reportEnd.isValid() && record.first > reportEnd)
            continue;
        const QDate last = reportEnd.isValid() && reportEnd < record.last ? reportEnd : record.last;
        const QString colour = rowColour(counter);
        html += QStringLiteral("<tr %4 bgcolor='%1' onmouseover='ChangeColor(this, \"#dddddd\");' "
                               "onmouseout='ChangeColor(this, \"%1\");' onclick='alert(\"overview=%2,%3\");'>")
                    .arg(colour, record.first.toString(Qt::ISODate), last.toString(Qt::ISODate),
                         QStringLiteral("class=datarow"));
        html += QStringLiteral("<td>%1</td>").arg(reportDate(record.first));
        html += QStringLiteral("<td>%1</td>").arg(reportDate(last));
        html += QStringLiteral("<td align='right' style='padding-right: 16px'>%1</td>").arg(record.days);
        const double events = rdi ? record.rdiEvents : record.ahiEvents;
        // "-" for a period no day of which holds flow limitations (summaries that do not report them).
        const auto flowHours = record.eventHours.constFind(ch::FlowLimit);
        const double flow = flowHours == record.eventHours.constEnd()
                                ? std::numeric_limits<double>::quiet_NaN()
                                : record.eventCounts.value(ch::FlowLimit, 0) / flowHours.value();
        html += QStringLiteral("<td align='right' style='padding-right: 16px'>%1</td>")
                    .arg(reportNumber(events / record.hours, QStringLiteral("%1")));
        html += QStringLiteral("<td align='right' style='padding-right: 32px'>%1</td>")
                    .arg(reportNumber(flow, QStringLiteral("%1")));
        const MachineInfo info = record.machine ? record.machine->getInfo() : MachineInfo();
        if (combine)
            html += QStringLiteral("<td>%1</td>").arg(panelText(info.brand));
        else if (serial)
            html += QStringLiteral("<td>%1 (%2) [%3]</td>")
                        .arg(panelText(info.model), panelText(info.modelnumber), panelText(info.serial));
        else
            html += QStringLiteral("<td>%1 (%2)</td>").arg(panelText(info.model), panelText(info.modelnumber));
        html += QStringLiteral("<td>%1</td>").arg(panelText(spaceBeforeCmH2O(record.relief)));
        html += QStringLiteral("<td>%1</td>").arg(panelText(record.mode));
        html += QStringLiteral("<td>%1</td>").arg(panelText(record.pressure));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table></div>");
}

QString Statistics::GenerateMachineList() const
{
    qDebug() << "Statistics::GenerateMachineList: entered";
    if (!p_profile)
        return QString();
    QList<Machine *> cpaps = p_profile->GetMachines(MT_CPAP);
    QList<Machine *> oximeters = p_profile->GetMachines(MT_OXIMETER);
    std::sort(cpaps.begin(), cpaps.end(), machineFirstDayLater);
    std::sort(oximeters.begin(), oximeters.end(), machineFirstDayLater);
    const QList<Machine *> machines = cpaps + oximeters;
    if (machines.isEmpty())
        return QString();

    QString html = QStringLiteral("<div align=center><br><font size='+0'><table class=curved "
                                  "style='page-break-before:auto' ") +
                   tableWidth + QStringLiteral("><thead><tr bgcolor='") + headingColor +
                   QStringLiteral("'><th colspan=7 align=center><font size='+2'>") + tr("Device Information") +
                   QStringLiteral("</font></th></tr>") +
                   QStringLiteral("<tr><td><b>%1</b></td><td><b>%2</b></td><td><b>%3</b></td><td><b>%4</b></td>"
                                  "<td><b>%5</b></td></tr>")
                       .arg(txtBrand, txtModel, txtSerial, tr("First Use"), tr("Last Use")) +
                   QStringLiteral("</thead>");
    for (Machine *m : machines) {
        if (m->type() == MT_JOURNAL)
            continue;
        QDate start = m->m_firstDay;
        QDate end = m->m_lastDay;
        adjustReportRange(start, end);
        const MachineInfo &info = m->getInfo();
        QString model = panelText(info.model);
        if (!info.modelnumber.isEmpty())
            model += QStringLiteral(" (") + panelText(info.modelnumber) + QStringLiteral(")");
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(panelText(info.brand), model, panelText(info.serial), reportDate(start), reportDate(end));
    }
    return html + QStringLiteral("</table></div>");
}

// ---- assembly and printing ------------------------------------------------------

QString Statistics::GenerateHTML()
{
    qDebug() << "Statistics::GenerateHTML: entered";
    refreshRowBand();
    headerHtml = htmlHeader(true);
    printHeaderHtml = htmlHeader(false);
    footerHtml = htmlFooter(true);
    usageHtml = GenerateCPAPUsage();
    if (usageHtml.isEmpty())
        return headerHtml + noDataHtml() + footerHtml;
    changesHtml = GenerateRXChanges();
    devicesHtml = GenerateMachineList();
    return headerHtml + usageHtml + changesHtml + devicesHtml +
           QStringLiteral("<script type='text/javascript' language='javascript' src='qrc:/docs/script.js'></script>") +
           footerHtml;
}

void Statistics::setPrintDialog(const PrintDialog &dialog)
{
    printDialog() = dialog;
}

QString Statistics::reportFileName()
{
    const QString user = p_profile ? p_profile->user->userName() : QString();
    // The app-wide store names the folder; without one (batch tools, tests) the profile's does.
    const Preferences *store = p_pref ? p_pref : p_profile;
    const QString home = store ? store->Expand(QStringLiteral("{home}/")) : QDir::homePath() + QLatin1Char('/');
    return home + QStringLiteral("Statistics_") + fileNamePart(user) +
           QStringLiteral("_") + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".pdf");
}

void Statistics::printReport(QWidget *parent)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPrinterName(QStringLiteral("Print to File (PDF)"));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(reportFileName());
    printer.setPrintRange(QPrinter::AllPages);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(false);
    printer.setCopyCount(1);

    const QMarginsF read = printer.pageLayout().margins(QPageLayout::Millimeter);
    printer.setPageMargins(printMargins(read), QPageLayout::Millimeter);
    qDebug() << "Min margins" << read << "Set margins" << printer.pageLayout().margins(QPageLayout::Millimeter)
             << "millimeters";

    bool accepted = false;
    if (printDialog()) {
        accepted = printDialog()(printer, parent);
    } else {
        QPrintDialog dialog(&printer, parent);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return;

    QTextDocument document;
    const QSizeF page = printer.pageRect(QPrinter::Point).size();
    const QSizeF enlarged(page.width() * 2, page.height() * 2);
    document.setPageSize(enlarged);
    qDebug() << "print area (points)" << page << "Enlarged print area" << enlarged << "paper size"
             << printer.paperRect(QPrinter::Point).size();

    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(printFontPointSize(enlarged.width()));
    document.setDefaultFont(font);
    qDebug() << "Enlarged printer font" << font << "printer default font set" << document.defaultFont();

    document.setHtml(printHeaderHtml + usageHtml + footerHtml + changesHtml + devicesHtml + footerHtml);
    document.print(&printer);
}
