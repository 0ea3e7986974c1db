#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class MySortFilterProxyModel2;
class Profile;
class QModelIndex;
class QStandardItemModel;

// What the page asks of the window that owns it. Each may be left empty; the page checks first.
struct ProfileSelectorHooks
{
    // Opens the named profile (its pages, its data); false when it was not opened.
    std::function<bool(const QString &name)> openProfile;
    std::function<void()> closeCurrentProfile;
    // Runs the profile wizard modally with parent as its parent: on the named profile, or on a
    // new one when name is empty. Returns the dialog's result.
    std::function<int(QWidget *parent, const QString &name)> runProfileWizard;
};

// The main window's first page: every profile of the database in a filterable, sortable table,
// with the selected profile's details and the buttons that open, edit, create and destroy
// profiles. The sort the user chose is kept in the application preferences.
class ProfileSelector : public QWidget
{
    Q_OBJECT

public:
    explicit ProfileSelector(QWidget *parent = nullptr);
    ~ProfileSelector() override;

    void setHooks(const ProfileSelectorHooks &hooks) { m_hooks = hooks; }

    // Rebuilds the table from the database and marks the open profile.
    void updateProfileList();
    // The listed profile of that name, highlighted unless it is the open one; null when unlisted.
    Profile *SelectProfile(const QString &name);
    // The name in the table's current row; empty when there is none.
    QString selectedProfile() const;

    // Texts of the disk-usage table: "1.50 KB" for 1536 bytes.
    static QString formatSize(qint64 bytes);

public slots:
    void on_profileView_doubleClicked(const QModelIndex &index);
    void on_profileFilter_textChanged(const QString &text);
    void on_buttonOpenProfile_clicked();
    void on_buttonEditProfile_clicked();
    void on_buttonNewProfile_clicked();
    void on_buttonDestroyProfile_clicked();
    void on_diskSpaceInfo_linkActivated(const QString &link);
    void on_resetFilterButton_clicked();

private:
    struct Form;

    void on_selectionChanged(const QModelIndex &current, const QModelIndex &previous);
    void onSortIndicatorChanged(int column, Qt::SortOrder order);
    void highlightProfile(const QString &name);
    void loadSortSettings();
    void applySortHistory();
    void connectSelection(bool connectIt);
    // The disk-usage table of profile; empty for null.
    QString diskUsageTable(Profile *profile) const;
    // Name cell and its sort key from the person's names.
    static void setNameCell(QStandardItemModel *model, const QModelIndex &index, const QString &last,
                            const QString &first);
    // The folder Destroy would delete; empty when there is none. refused: the stored folder
    // lies outside the profiles folder (or is that folder).
    QString destroyFolder(const QString &name, Profile *profile, bool *refused) const;
    bool confirmDestroy(const QString &name, const QString &folder);

    Form *ui = nullptr;
    QStandardItemModel *model = nullptr;
    MySortFilterProxyModel2 *proxy = nullptr;
    // (column, order) pairs, oldest first; order 0 ascending, 1 descending.
    QList<QPair<int, int>> sortHistory;
    bool restoringSort = false;
    bool diskInfoShown = false;
    ProfileSelectorHooks m_hooks;
};
