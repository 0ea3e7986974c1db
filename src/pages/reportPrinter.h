#pragma once

#include <QDate>
#include <QFont>
#include <QString>

#include <functional>

class Daily;
class Day;
class Machine;
class Profile;
class QPainter;
class QPrinter;
class QWidget;
class Session;
class gGraphView;

// Prints the graphs of the daily or overview page on paper or into a PDF file: a title, the
// user's personal data when shown, a summary of the reported period, then the graphs six to a
// page, each page with a footer. Everything it needs comes from its owner.
class ReportPrinter
{
public:
    // Stands in for the print dialog: sets the printer up (already filled with the defaults) and
    // answers whether to print. Tests pick a PDF file here.
    using PrinterSetup = std::function<bool(QPrinter &printer)>;
    using Notify = std::function<void(const QString &text, const QString &title, int ms)>;

    // The fonts of one run, copies of the graph fonts with the report's pixel sizes.
    struct Fonts
    {
        QFont graph;
        QFont title;
        QFont big;
    };

    // profile: the open profile; daily: the daily page (its journal and pie), may be null;
    // parent: the window the question and progress windows belong to.
    ReportPrinter(Profile *profile, Daily *daily, QWidget *parent);

    // Unset: the system print dialog when someone can answer it, else nothing is printed.
    void setPrinterSetup(PrinterSetup setup) { m_printerSetup = std::move(setup); }
    // Unset: the message goes to the log.
    void setNotify(Notify notify) { m_notify = std::move(notify); }

    // name: the translated page name, "Daily" and "Overview" choose the summary; date: the report
    // date. Returns once the pages are done, the set-up was cancelled or a page failed.
    void printReport(gGraphView *view, const QString &name, QDate date);

    // Draws the daily summary block below top, beside a personal block personalHeight high, and
    // returns the height of the whole header. Leaves the graph font selected.
    int drawDailyHeader(QPainter &painter, const Fonts &fonts, int top, int personalHeight, QDate date, Day *day,
                        Machine *cpap, Session *journal);

    // The texts the header is drawn from (plain text, never interpreted as markup).
    // Empty unless personal data are shown and the profile has a first name.
    QString personalDataText() const;
    // The date line and, with a CPAP machine, the night's usage and device facts.
    QString dailySummaryText(QDate date, Day *day, Machine *cpap) const;
    // "AHI\t0.00\n", or RDI when the profile counts RERAs.
    QString headlineText(Day *day) const;
    QString eventIndicesText(Day *day, Machine *cpap) const;
    // Weight, BMI and feeling of the journal session; empty when it holds none of them.
    QString journalEntriesText(Session *journal) const;
    // The journal note as plain text; empty when there is none.
    static QString journalNoteText(Session *journal);

    // The PDF file offered for a report of the page name on date.
    QString defaultFileName(const QString &name, QDate date) const;

private:
    // AHI (or RDI) of the night per hour of CPAP use; 0 without use.
    float headlineIndex(Day *day) const;
    void notify(const QString &text) const;

    Profile *m_profile;
    Daily *m_daily;
    QWidget *m_parent;
    PrinterSetup m_printerSetup;
    Notify m_notify;
};
