#pragma once

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QWidget>

class gGraphView;
class QDialog;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;

// Keeps up to 30 named copies of one graph view's layout ("daily" or "overview") in the database,
// shared by all profiles, and owns the windows that manage them and explain the graphs' short-cuts.
// Never shown itself; the windows are top-level and window-modal without a parent, so the page
// that opened them stays usable.
class SaveGraphLayoutSettings : public QWidget
{
    Q_OBJECT

public:
    SaveGraphLayoutSettings(const QString &viewName, QWidget *page);
    ~SaveGraphLayoutSettings() override;

    // Opens the manager window for view, or closes it (and the help windows) when it is open.
    void triggerLayout(gGraphView *view);
    // Opens the graph short-cuts window, or closes it when it is open.
    void triggerHelp();
    // Closes the layout-help window if it is open.
    void closeHelp();

    static constexpr int kMaxLayouts = 30;
    static constexpr int kMaxDescription = 80;
    static constexpr int kFormatVersion = 5;

    // For tests and the page: the windows as they are now (null until made).
    QDialog *managerWindow() const { return m_manager.dialog; }
    QDialog *layoutHelpWindow() const { return m_layoutHelp.dialog; }
    QDialog *shortCutsWindow() const { return m_shortCuts.dialog; }
    QListWidget *list() const { return m_list; }
    int nextSlot() const { return m_nextSlot; }
    // Normalises an edited description: first line, trimmed, at most 80 characters.
    QString normalizedDescription(const QString &text) const;

public slots:
    void add_feature();
    void addFull_feature();
    void restore_feature();
    void rename_feature();
    void update_feature();
    void help_feature();
    void help_exit_feature();
    void delete_feature();
    void itemChanged(QListWidgetItem *item);
    void itemSelectionChanged();
    void closeHint();

private:
    struct WindowRecord
    {
        QDialog *dialog = nullptr;
        bool open = false;
        QVBoxLayout *layout = nullptr;
        QFont font;
        QLabel *label = nullptr;
    };

    void createDialog(WindowRecord &record, const QString &title);
    void createHelpWindow(WindowRecord &record, const QString &title, const QString &text);
    void buildManagerWindow();
    QPushButton *addButton(const QString &text, const QIcon &icon, const QString &style, QSizePolicy::Policy horizontal,
                           const QString &toolTip);
    static void runModal(WindowRecord &record);
    static void closeIfOpen(WindowRecord &record);
    void closeAll();

    // The table stores view names in lower case.
    QString storedViewName() const;
    QListWidgetItem *rebuildList(int wantedSlot);
    void updateButtons();
    void saveLayout(int slot, const QString &description);

    // Yes/Cancel box on the manager window; true only for Yes.
    bool messageBox(const QString &text, const QString &informative, const QIcon &icon);
    bool checkItem(QListWidgetItem *item, const QString &message, const QIcon &icon);
    // The current item of a manager opened on a view; none (after telling the user) otherwise.
    QListWidgetItem *selectedItem(const QIcon &icon);
    // The selected item once the user answered Yes to question about it; none otherwise.
    QListWidgetItem *confirmedItem(const QString &question, const QIcon &icon);

    void captureInitialSizes();
    QSize calculateSize() const;
    void applySize();

    QString layoutHelpText() const;
    QString shortCutsText() const;

    WindowRecord m_shortCuts;
    WindowRecord m_layoutHelp;
    WindowRecord m_manager;

    QIcon m_iconHelp;
    QIcon m_iconDelete;
    QIcon m_iconUpdate;
    QIcon m_iconRestore;
    QIcon m_iconRename;
    QIcon m_iconAdd;

    const int m_slotRole = Qt::UserRole;
    const int m_widthMargin = 60;

    bool m_sizesCaptured = false;
    QSize m_initialWindow;
    QSize m_initialList;
    QSize m_chrome;
    QSize m_appliedSize;

    QRegularExpression m_descriptionPattern;
    QPointer<QWidget> m_page;
    QString m_viewName;
    gGraphView *m_graphView = nullptr;

    QListWidget *m_list = nullptr;
    QPushButton *m_addFull = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_rename = nullptr;
    QPushButton *m_help = nullptr;
    QHBoxLayout *m_buttonRow = nullptr;

    int m_nextSlot = -1;

    QString m_enabledStyle;
    QString m_disabledStyle;
    QString m_messageBoxStyle;
};
