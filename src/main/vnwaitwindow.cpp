#include "main/vnwaitwindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vn
{

TvnWaitWindow::TvnWaitWindow(const QString &message, const QString &buttonCaption, const char *buttonName,
                             QWidget *parent)
    : QDialog(parent)
{
    lblMessage = new QLabel(message);
    lblMessage->setObjectName(u"lblMessage"_qs);
    lblMessage->setWordWrap(true);
    pbrWait = new QProgressBar;
    pbrWait->setObjectName(u"pbrWait"_qs);
    pbrWait->setRange(0, 0);
    pbrWait->setTextVisible(false);
    lblElapsed = new QLabel;
    lblElapsed->setObjectName(u"lblElapsed"_qs);
    auto *buttons = new QDialogButtonBox;
    m_button = buttons->addButton(buttonCaption, QDialogButtonBox::RejectRole);
    m_button->setObjectName(QString::fromLatin1(buttonName));
    connect(m_button, &QPushButton::clicked, this, &QDialog::reject);

    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(lblMessage);
    m_layout->addWidget(pbrWait);
    m_layout->addWidget(lblElapsed);
    m_layout->addWidget(buttons);
    ShowElapsed(0);
}

QLabel *TvnWaitWindow::AddLine(const char *name, const QString &text, bool aboveBar)
{
    auto *line = new QLabel(text);
    line->setObjectName(QString::fromLatin1(name));
    line->setWordWrap(true);
    if (aboveBar)
        m_layout->insertWidget(1 + m_linesAbove++, line);
    else
        m_layout->insertWidget(m_layout->count() - 1, line);
    return line;
}

void TvnWaitWindow::ShowElapsed(qint64 msec)
{
    lblElapsed->setText(u"経過時間: %1 秒"_qs.arg(msec / 1000));
}

} // namespace vn
