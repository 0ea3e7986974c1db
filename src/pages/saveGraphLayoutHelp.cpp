// The two read-only help windows of the graph-layout manager: the layout help (from the manager's
// help button) and the graph short-cuts (from a page's graph-help button).

#include "pages/saveGraphLayoutSettings.h"

#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include <utility>

namespace {

using Row = std::pair<QString, QString>;

// A full-width two-column table of action and effect rows.
QStringList tableRows(const QList<Row> &rows)
{
    QStringList html;
    for (const Row &row : rows)
        html << QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(row.first, row.second);
    return html;
}

QStringList shortCutsSection(const QString &heading, const QList<Row> &rows, const QString &head = QString())
{
    QStringList html;
    html << QStringLiteral("<p align=center><b>%1</b></p>").arg(heading);
    html << QStringLiteral("<table width=100%>");
    if (!head.isEmpty())
        html << head;
    html << tableRows(rows);
    html << QStringLiteral("</table>");
    return html;
}

} // namespace

void SaveGraphLayoutSettings::createHelpWindow(WindowRecord &record, const QString &title, const QString &text)
{
    if (record.dialog)
        return;
    createDialog(record, title);
    record.label = new QLabel(m_page);
    record.label->setFont(record.font);
    record.label->setText(text);
    record.layout->addWidget(record.label, 1);
}

void SaveGraphLayoutSettings::triggerHelp()
{
    if (m_shortCuts.open) {
        closeIfOpen(m_shortCuts);
        return;
    }
    createHelpWindow(m_shortCuts, tr("Graph Short-Cuts Help"), shortCutsText());
    runModal(m_shortCuts);
}

void SaveGraphLayoutSettings::help_feature()
{
    if (!m_sizesCaptured)
        captureInitialSizes();
    createHelpWindow(m_layoutHelp, tr("Help Menu - Manage Layout Settings"), layoutHelpText());
    if (m_layoutHelp.open) {
        closeIfOpen(m_layoutHelp);
        return;
    }
    m_layoutHelp.dialog->raise();
    m_layoutHelp.open = true;
    m_layoutHelp.dialog->exec();
    m_layoutHelp.open = false;
    updateButtons();
}

void SaveGraphLayoutSettings::help_exit_feature()
{
    closeAll();
    closeIfOpen(m_layoutHelp);
}

void SaveGraphLayoutSettings::closeHint()
{
    closeIfOpen(m_shortCuts);
}

void SaveGraphLayoutSettings::closeHelp()
{
    closeIfOpen(m_layoutHelp);
}

QString SaveGraphLayoutSettings::layoutHelpText() const
{
    const QString br = QStringLiteral("<br>");
    QStringList html;
    html << QStringLiteral("<p style=\"color:black;\">")
            + tr("This feature manages the saving and restoring of Layout Settings.") + br
            + tr("Layout Settings control the layout of a graph or chart.") + br
            + tr("Different Layouts Settings can be saved and later restored.") + br + QStringLiteral("</p>");

    const QString top = QStringLiteral("<tr><td valign=top>%1</td><td>%2</td></tr>");
    const QString plain = QStringLiteral("<tr><td>%1</td><td>%2</td></tr>");
    const QString section = QStringLiteral("<tr><td><i><u>%1</u></i></td><td>%2</td></tr>");
    html << QStringLiteral("<table width=100%>");
    html << QStringLiteral("<tr><td><b>%1</b></td><td><b>%2</b></td></tr>").arg(tr("Button"), tr("Description"));
    html << top.arg(tr("Add"),
                    QStringList{tr("Creates a copy of the current Layout Settings."),
                                tr("The default description is the current date."),
                                tr("The description may be changed."),
                                tr("The Add button will be grayed out when maximum number is reached.")}
                        .join(br));
    html << section.arg(tr("Other Buttons"), tr("Grayed out when there are no selections"));
    html << plain.arg(tr("Restore"), tr("Loads the Layout Settings from the selection. Stays Open"));
    html << plain.arg(tr("Rename"), tr("Modify the description of the selection. Same as a double click."));
    html << top.arg(tr("Update"),
                    tr("Saves the current Layout Settings to the selection.") + br + tr("Prompts for confirmation."));
    html << top.arg(tr("Delete"), tr("Deletes the selection.") + br + tr("Prompts for confirmation."));
    html << section.arg(tr("Control"), QString());
    html << plain.arg(tr("Exit"), tr("(Red circle with a white \"X\".) Returns to Quilm menu."));
    html << plain.arg(tr("Return"), tr("Next to Exit icon. Only in Help Menu. Returns to Layout menu."));
    html << plain.arg(tr("Escape Key"), tr("Exit the Help or Layout menu."));
    html << QStringLiteral("</table>");

    html << QStringLiteral("<p><b>%1</b></p>").arg(tr("Layout Settings"));
    html << QStringLiteral("<table width=100%>");
    html << QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                .arg(tr("* Name"), tr("* Pinning"), tr("* Plots Enabled"), tr("* Height"));
    html << QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                .arg(tr("* Order"), tr("* Event Flags"), tr("* Dotted Lines"), tr("* Height Options"));
    html << QStringLiteral("</table>");

    html << QStringLiteral("<p><b>%1</b></p>").arg(tr("General Information"));
    html << QStringLiteral("<ul style=\"margin-left:20;\">");
    const QString item = QStringLiteral("<li>%1</li>");
    html << item.arg(tr("Maximum description size = 80 characters.") + u'\t');
    html << item.arg(tr("Maximum Saved Layout Settings = 30.") + u'\t');
    html << item.arg(tr("Saved Layout Settings can be accessed by all profiles."));
    html << item.arg(tr("Layout Settings only control the layout of a graph or chart.") + br
                     + tr("They do not contain any other data.") + br
                     + tr("They do not control if a graph is displayed or not."));
    html << item.arg(tr("Layout Settings for daily and overview are managed independently."));
    html << QStringLiteral("</ul>");
    return html.join(u'\n');
}

QString SaveGraphLayoutSettings::shortCutsText() const
{
    const QString head =
        QStringLiteral("<tr><td><b>%1</b></td><td><b>%2</b></td></tr>").arg(tr("Key Sequence"), tr("Description"));
    QList<Row> basic = {
        {tr("MouseWheel"), tr("Scrolls unpinned Graphs")},
        {tr("Ctrl + MouseWheel"), tr("Zooms Time Selection")},
        {tr("LeftMouse dragDrop"), tr("Defines Time Selection")},
        {tr("RightMouse dragDrop"), tr("Moves Time Selection")},
        {tr("Ctrl + (right/left)MouseClick"), tr("Zooms Time Selection")},
        {tr(" (right/left)MouseClick"), tr("Moves Time Selection")},
        {tr("(right/left) Arrow (Ctrl => faster)"), tr("Moves Time Selection")},
        {tr("Up/Down Arrow"), tr("Scrolls graphs")},
        {tr("Up/Down Arrow+Focus"), tr("Zooms graphs")},
    };
    QStringList html = shortCutsSection(tr("Basic Hints"), basic, head);
    // The line break between the two mouse-click rows.
    const int clickRow = html.indexOf(tableRows({basic.at(5)}).first());
    html.insert(clickRow + 1, QStringLiteral("<br>"));

    html << shortCutsSection(tr("Graph Layout Hints"),
                             {{tr("Double Click Graph Title"), tr("Toggles Pinning")},
                              {tr("Daily:Double Click Y-axis label"), tr("Toggle Time Selection Auto Zoom")},
                              {tr("DragDrop Graph Title"), tr("Reorders Graph layout")},
                              {tr("DragDrop graph\u2019s bottom line"), tr("Changes Size of Graphs")},
                              {tr("Layout Button (next to Graph Button)"), tr("Save / Restore Graph Layouts")}});
    html << shortCutsSection(
        tr("Daily Graph Hints"),
        {{tr("Click on date"), tr("Toggle Calendar on/off")},
         {tr("Detailed: Click on colored event"), tr("Jump to event tab with event opened")},
         {tr("Detailed: Click on a session (at bottom)"), tr("Toggle session disable / enable session")},
         {tr("Event: Click on an event"), tr("Time Selection 3 min before event 20 sec after")},
         {tr("Bookmark"), tr("Save current Time Selection")},
         {tr("Search Tab"), tr("Search data base")}});
    html << shortCutsSection(tr("Miscellaneous Hints"),
                             {{tr("OverView: Shift Click on a date"), tr("Jumps to date in the Daily Tab")},
                              {tr("Daily: Event (bottom left corner) "), tr("Select Events to view")},
                              {tr("Graph / Chart (bottom right corner)"), tr("Selects graphs to view")}});
    return html.join(u'\n');
}
