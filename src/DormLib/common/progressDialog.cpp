#include "DormLib/common/progressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgressDialog::ProgressDialog(QWidget *parent)
    : QDialog(parent)
{
    qDebug() << "Progress Dialog opened";

    messageLabel = new QLabel(QCoreApplication::translate("QObject", "Please Wait..."), this);
    // Messages name profiles, devices and files: markup in those names stays text.
    messageLabel->setTextFormat(Qt::PlainText);
    headerLayout = new QHBoxLayout();
    imageLabel = new QLabel(this);
    mainLayout = new QVBoxLayout();
    mainLayout->setContentsMargins(16, 12, 16, 12);
    mainLayout->setSpacing(10);
    headerLayout->setSpacing(10);

    progressBar = new QProgressBar(this);
    setLayout(mainLayout);

    mainLayout->addLayout(headerLayout, 0);
    headerLayout->addWidget(imageLabel, 0);
    headerLayout->addWidget(messageLabel, 1, Qt::AlignCenter);
    mainLayout->addWidget(progressBar, 1);

    progressBar->setMaximum(100);
    setMinimumWidth(360);
    setWindowModality(Qt::ApplicationModal);
}

ProgressDialog::~ProgressDialog()
{
    if (abortButton)
        disconnect(abortButton, &QPushButton::clicked, this, &ProgressDialog::onAbortClicked);
}

void ProgressDialog::addAbortButton()
{
    abortButton = new QPushButton(tr("Abort"), this);
    // Only a click aborts. As the dialog's only control the button has the focus, and a dialog's
    // (auto-)default button takes a Return, e.g. one typed into the folder dialog closed just before.
    abortButton->setAutoDefault(false);
    abortButton->setDefault(false);
    connect(abortButton, &QPushButton::clicked, this, &ProgressDialog::onAbortClicked);
    mainLayout->addWidget(abortButton, 0, Qt::AlignRight);
    adjustSize();
}

void ProgressDialog::setAbortEnabled(bool enabled)
{
    m_abortEnabled = enabled;
    if (abortButton)
        abortButton->setEnabled(enabled);
}

void ProgressDialog::setMessage(const QString &msg)
{
    messageLabel->setText(msg);
    qDebug() << "progress msg" << msg;
}

void ProgressDialog::onAbortClicked()
{
    if (m_abortEnabled)
        emit abortClicked();
}

void ProgressDialog::setProgressMax(int max)
{
    progressBar->setMaximum(max);
}

void ProgressDialog::setProgressValue(int val)
{
    progressBar->setValue(val);
}

void ProgressDialog::closeEvent(QCloseEvent *event)
{
    if (closeAllowed) {
        QDialog::closeEvent(event);
        return;
    }
    // The owner's work is still running: ask it to stop, and let it close the dialog when it has.
    event->ignore();
    onAbortClicked();
}

void ProgressDialog::keyPressEvent(QKeyEvent *event)
{
    // Return or Enter held over from the dialog before would otherwise press a button here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressDialog::reject()
{
    if (closeAllowed)
        QDialog::reject();
    else
        onAbortClicked();
}
