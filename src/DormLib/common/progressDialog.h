#pragma once

#include <QDialog>

class QCloseEvent;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The dialog shown during long operations. It does no work itself: its owner drives it through the
// slots and stops its work when abortClicked arrives. The owner shows it, and when done sets
// closeAllowed, closes and deletes it.
class ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProgressDialog(QWidget *parent);
    ~ProgressDialog() override;

    // Adds the "Abort" button under the bar; call at most once.
    void addAbortButton();
    // Once the work is past the point an abort could stop it: the button is greyed and closing
    // the window asks for nothing.
    void setAbortEnabled(bool enabled);
    bool abortEnabled() const { return m_abortEnabled; }

    // Empty until an owner gives it a picture; the dialog itself never makes one.
    QLabel *imageLabel = nullptr;
    // While false, closing the window only asks for an abort.
    bool closeAllowed = false;

public slots:
    void setMessage(const QString &msg);
    void onAbortClicked();
    void setProgressMax(int max);
    void setProgressValue(int val);

signals:
    void abortClicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Return and Enter do nothing here: the Abort button answers only a click.
    void keyPressEvent(QKeyEvent *event) override;
    // Escape would hide the dialog while the work goes on; treat it like the close button.
    void reject() override;

private:
    QProgressBar *progressBar = nullptr;
    QLabel *messageLabel = nullptr;
    QHBoxLayout *headerLayout = nullptr;
    QVBoxLayout *mainLayout = nullptr;
    QPushButton *abortButton = nullptr;
    bool m_abortEnabled = true;
};
