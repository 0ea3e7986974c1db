#include "pages/daily.h"

#include "pages/dailyLayout.h"
#include "pages/dailySearchTab.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "graphs/gFlagsGroup.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"

#include <QIcon>

namespace {

QIcon iconOf(const QIcon *icon)
{
    return icon ? *icon : QIcon();
}

int checkState(bool checked)
{
    return checked ? Qt::Checked : Qt::Unchecked;
}

bool steadyBreathingShown()
{
    return p_profile && p_profile->cpap && p_profile->cpap->steadyBreathing() == 2;
}

bool isSteadyBreathing(ChannelID code)
{
    return code == ch::SteadyBreathing || code == ch::SteadyBreathingSpan;
}

// The steady-breathing channels take part only while the profile turns them on.
bool listsEventType(ChannelID code)
{
    return !isSteadyBreathing(code) || steadyBreathingShown();
}

// Row 0 of a check list reads summary, with a warning while any of the listed choices is off.
// The last row offers what the state calls for once all or none are off; in between it keeps
// the text it had.
struct ComboSummary
{
    QString summary;
    int off;
    int listed;
    const QString &showAll;
    const QString &hideAll;
};

void setComboSummary(QComboBox *combo, const ComboSummary &state, const QIcon *upDown, const QIcon *warning)
{
    combo->setItemIcon(0, iconOf(state.off == 0 ? upDown : warning));
    combo->setItemText(0, state.summary);
    const int last = combo->count() - 1;
    if (last < 1)
        return;
    if (state.off == 0)
        combo->setItemText(last, state.hideAll);
    else if (state.off == state.listed)
        combo->setItemText(last, state.showAll);
    combo->setItemData(last, checkState(state.off == 0), Qt::CheckStateRole);
}

} // namespace

void Daily::updateGraphCombo()
{
    QComboBox *combo = ui->graphCombo;
    combo->clear();
    combo->addItem(iconOf(icon_up_down), QString(), true);
    for (gGraph *graph : GraphView->graphs()) {
        if (!graph || graph->isEmpty())
            continue;
        const bool visible = graph->visible();
        combo->addItem(iconOf(visible ? icon_on : icon_off), graph->title(), visible);
        combo->setItemData(combo->count() - 1, checkState(visible), Qt::CheckStateRole);
    }
    combo->addItem(iconOf(icon_on), hideAllGraphsText, true);
    combo->setCurrentIndex(0);
    updateGraphComboSummary();
    updateEmptyGraphText();
}

void Daily::updateEventsCombo(Day *day)
{
    QList<ChannelID> codes;
    if (day)
        codes = day->getSortedMachineChannels(flagChannelTypes());

    QComboBox *combo = ui->eventsCombo;
    combo->clear();
    combo->addItem(iconOf(icon_up_down), QString(), 0);
    for (ChannelID code : std::as_const(codes)) {
        if (!listsEventType(code))
            continue;
        const schema::Channel &channel = schema::channel[code];
        const int row = combo->count();
        combo->addItem(iconOf(channel.enabled() ? icon_on : icon_off), channel.label(), quint32(code));
        combo->setItemData(row, channel.fullname(), Qt::ToolTipRole);
        combo->setItemData(row, checkState(channel.enabled()), Qt::CheckStateRole);
        addSearchEventTopic(code, channel.fullname());
    }
    // Choosing the last row hides all until the summary says otherwise, so it says so from the start.
    combo->addItem(iconOf(icon_on), hideAllEventsText, true);
    combo->setCurrentIndex(0);
    updateEventsComboSummary();
}

void Daily::updateGraphComboSummary()
{
    QComboBox *combo = ui->graphCombo;
    if (combo->count() < 1)
        return;
    int shown = 0;
    int hidden = 0;
    for (gGraph *graph : GraphView->graphs()) {
        if (!graph || graph->isEmpty())
            continue;
        ++shown;
        if (!graph->visible())
            ++hidden;
    }

    const QString summary = hidden > 0 ? QObject::tr("%1 of %2 Graphs").arg(shown - hidden).arg(shown)
                                       : QObject::tr("%1 Graphs").arg(shown);
    setComboSummary(combo, {summary, hidden, shown, showAllGraphsText, hideAllGraphsText}, icon_up_down, icon_warning);
}

void Daily::updateEventsComboSummary()
{
    QComboBox *combo = ui->eventsCombo;
    if (combo->count() < 1)
        return;
    int listed = 0;
    int disabled = 0;
    if (combo->count() >= 3) {
        listed = combo->count() - 2;
        for (int row = 1; row <= listed; ++row) {
            const ChannelID code = combo->itemData(row).toUInt();
            if (listsEventType(code) && !schema::channel[code].enabled())
                ++disabled;
        }
    }

    const QString summary = disabled > 0 ? QObject::tr("%1 of %2 Event Types").arg(listed - disabled).arg(listed)
                                         : QObject::tr("%1 Event Types       ").arg(listed);
    setComboSummary(combo, {summary, disabled, listed, showAllEventsText, hideAllEventsText}, icon_up_down,
                    icon_warning);
    if (flagsGroup && sleepFlagsGraph)
        flagsGroup->updateHeight(sleepFlagsGraph);
}

void Daily::updateEmptyGraphText()
{
    if (GraphView->visibleGraphs() > 0)
        return;
    // Beyond the summary and the last row there are graph rows only when graphs with data are hidden.
    if (ui->graphCombo->count() > 2) {
        GraphView->setEmptyText(txtGraphsSwitchedOff);
        return;
    }
    bool hasData = false;
    if (p_profile) {
        for (MachineType type : {MT_CPAP, MT_OXIMETER, MT_SLEEPSTAGE, MT_POSITION}) {
            if (p_profile->GetEnabledDay(previous_date, type)) {
                hasData = true;
                break;
            }
        }
    }
    if (!hasData)
        GraphView->setEmptyText(txtNoDataAvailable);
    else if (GraphView->emptyText() != txtSettingsAndComplianceOnly)
        GraphView->setEmptyText(txtSummaryDataOnly);
}

void Daily::setGraphVisible(int row, bool visible, bool apply)
{
    QComboBox *combo = ui->graphCombo;
    combo->setItemData(row, visible, Qt::UserRole);
    combo->setItemIcon(row, iconOf(visible ? icon_on : icon_off));
    combo->setItemData(row, checkState(visible), Qt::CheckStateRole);
    if (!apply)
        return;
    if (gGraph *graph = GraphView->findGraphTitle(combo->itemText(row)))
        graph->setVisible(visible);
}

void Daily::showAllGraphs(bool show)
{
    const int rows = ui->graphCombo->count();
    if (rows >= 3) {
        for (int row = 1; row <= rows - 2; ++row)
            setGraphVisible(row, show, true);
    }
    updateGraphComboSummary();
    updateEmptyGraphText();
    GraphView->updateScale();
    GraphView->redraw();
}

void Daily::on_graphCombo_activated(int index)
{
    if (index < 0)
        return;
    QComboBox *combo = ui->graphCombo;
    if (index > 0) {
        const bool last = index == combo->count() - 1;
        const bool show = !combo->itemData(index, Qt::UserRole).toBool();
        if (last)
            showAllGraphs(show);
        setGraphVisible(index, show, !last);
        combo->hidePopup();
    }
    combo->setCurrentIndex(0);
    updateGraphComboSummary();
    updateEmptyGraphText();
    GraphView->updateScale();
    GraphView->redraw();
}

void Daily::toggleEventType(int row)
{
    QComboBox *combo = ui->eventsCombo;
    schema::Channel &channel = schema::channel[ChannelID(combo->itemData(row, Qt::UserRole).toUInt())];
    channel.setEnabled(!channel.enabled());
    combo->setItemIcon(row, iconOf(channel.enabled() ? icon_on : icon_off));
    combo->setItemData(row, checkState(channel.enabled()), Qt::CheckStateRole);
}

void Daily::showAllEvents(bool show)
{
    QComboBox *combo = ui->eventsCombo;
    const int rows = combo->count();
    for (int row = 1; row <= rows - 2; ++row) {
        const ChannelID code = combo->itemData(row, Qt::UserRole).toUInt();
        if (listsEventType(code) && schema::channel[code].enabled() != show)
            toggleEventType(row);
    }
    if (rows > 1)
        combo->setItemData(rows - 1, show, Qt::UserRole);
    combo->setCurrentIndex(0);
    updateEventsComboSummary();
}

void Daily::on_eventsCombo_activated(int index)
{
    if (index < 0)
        return;
    QComboBox *combo = ui->eventsCombo;
    if (index > 0) {
        if (index == combo->count() - 1)
            showAllEvents(!combo->itemData(index, Qt::UserRole).toBool());
        else
            toggleEventType(index);
        combo->hidePopup();
    }
    combo->setCurrentIndex(0);
    updateEventsComboSummary();
    GraphView->redraw();
}

void Daily::resetGraphOrder(int kind)
{
    bool advanced = kind == 2;
    if (kind == 0 && p_profile) {
        if (Day *cpapDay = p_profile->GetDay(previous_date, MT_CPAP))
            advanced = advancedGraphOrderModes.contains(cpapDay->cpapMode());
    }
    GraphView->setGraphOrder(true, advanced ? advancedGraphOrder : standardGraphOrder);
    showAllGraphs(true);
    showAllEvents(true);
    GraphView->resetLayout();
}

void Daily::graphtogglebutton_toggled(bool)
{
    for (gGraph *graph : GraphView->graphs()) {
        if (QPushButton *button = graph ? graphToggleButtons.value(graph->title(), nullptr) : nullptr)
            graph->setVisible(button->isChecked());
    }
    GraphView->updateScale();
    GraphView->redraw();
}

void Daily::addSearchEventTopic(ChannelID code, const QString &fullName)
{
    if (searchTab)
        searchTab->addEventTopic(int(code), fullName);
}
