#include "sqltools/fxlssql.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsubtext.h"
#include "main/fmain.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "platform/workbook.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

QString filter()
{
    return TfrmMain::ExcelFileFilter() + u"|すべてのファイル(*.*)|*.*"_qs;
}

QString withoutTrailingSlash(const QString &name)
{
    QString n = name;
    while (n.endsWith(u'/') || n.endsWith(u'\\'))
        n.chop(1);
    return n;
}

} // namespace

TfrmXlsSQL::TFileNameProvider &TfrmXlsSQL::FileNameProvider()
{
    static TFileNameProvider provider = [](bool save, const QString &start,
                                           const QString &f) -> QString {
        QWidget *parent = DialogOwner();
        return save ? QFileDialog::getSaveFileName(parent, QString(), start, QtFileFilter(f))
                    : QFileDialog::getOpenFileName(parent, QString(), start, QtFileFilter(f));
    };
    return provider;
}

TfrmXlsSQL::TfrmXlsSQL(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmXlsSQL"));
    setWindowTitle(u"EXCEL出力(SQL結果)"_qs);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *files = new QGridLayout;
    const auto fileRow = [&](int row, const QString &label, const char *edit, const char *btn,
                             QLineEdit *&box, QPushButton *&button) {
        files->addWidget(new QLabel(label, this), row, 0);
        box = new QLineEdit(this);
        box->setObjectName(QLatin1String(edit));
        box->setMinimumWidth(320);
        files->addWidget(box, row, 1);
        if (btn) {
            button = new QPushButton(u"…"_qs, this);
            button->setObjectName(QLatin1String(btn));
            button->setFixedWidth(28);
            files->addWidget(button, row, 2);
        }
    };
    QPushButton *none = nullptr;
    fileRow(0, u"保存ファイル名"_qs, "txtFileName", "btnSaveFile", txtFileName, btnSaveFile);
    fileRow(1, u"シート名"_qs, "txtSheetName", nullptr, txtSheetName, none);
    fileRow(2, u"フォームファイル"_qs, "txtFormFile", "btnFormFile", txtFormFile, btnFormFile);
    layout->addLayout(files);

    auto *middle = new QHBoxLayout;
    rdoExcel = new QGroupBox(u"出力方向"_qs, this);
    rdoExcel->setObjectName(QStringLiteral("rdoExcel"));
    directions = new QButtonGroup(this);
    {
        auto *v = new QVBoxLayout(rdoExcel);
        const char *captions[] = {"縦方向", "横方向"};
        for (int i = 0; i < 2; ++i) {
            auto *r = new QRadioButton(QString::fromUtf8(captions[i]), rdoExcel);
            directions->addButton(r, i);
            v->addWidget(r);
        }
    }
    middle->addWidget(rdoExcel);
    grpStart = new QGroupBox(u"開始位置"_qs, this);
    {
        auto *g = new QGridLayout(grpStart);
        cmbColumn = new QComboBox(grpStart);
        cmbColumn->setObjectName(QStringLiteral("cmbColumn"));
        for (int c = 1; c <= 256; ++c)
            cmbColumn->addItem(platform::ColumnName(c));
        cmbColumn->setMaxVisibleItems(20);
        txtRow = new QLineEdit(grpStart);
        txtRow->setObjectName(QStringLiteral("txtRow"));
        txtRow->setMaximumWidth(80);
        g->addWidget(new QLabel(u"桁"_qs, grpStart), 0, 0);
        g->addWidget(cmbColumn, 0, 1);
        g->addWidget(new QLabel(u"行"_qs, grpStart), 1, 0);
        g->addWidget(txtRow, 1, 1);
    }
    middle->addWidget(grpStart);
    rdoExcelTitle = new QGroupBox(u" 列タイトル出力 "_qs, this);
    rdoExcelTitle->setObjectName(QStringLiteral("rdoExcelTitle"));
    titles = new QButtonGroup(this);
    {
        auto *v = new QVBoxLayout(rdoExcelTitle);
        const char *captions[] = {"項目名を使用", "コメントを使用", "出力しない"};
        for (int i = 0; i < 3; ++i) {
            auto *r = new QRadioButton(QString::fromUtf8(captions[i]), rdoExcelTitle);
            titles->addButton(r, i);
            v->addWidget(r);
        }
    }
    middle->addWidget(rdoExcelTitle);
    layout->addLayout(middle);
    chkRefresh = new QCheckBox(u"最新のデータを読み直してから出力する"_qs, this);
    chkRefresh->setObjectName(QStringLiteral("chkRefresh"));
    layout->addWidget(chkRefresh);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(u"開始"_qs, this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"キャンセル"_qs, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    const TvnOption &o = Settings().Option;
    txtSheetName->setText(o.ExcelSheet);
    txtFormFile->setText(o.ExcelForm);
    if (QAbstractButton *b = directions->button(o.ExcelMode))
        b->setChecked(true);
    if (QAbstractButton *b = titles->button(o.ExcelTitle))
        b->setChecked(true);
    chkRefresh->setChecked(o.ExcelRefresh);
    txtRow->setText(QString::number(o.ExcelTop + 1));
    cmbColumn->setCurrentIndex(std::clamp(o.ExcelLeft, 0, 255));

    const auto guarded = [this](void (TfrmXlsSQL::*handler)()) {
        return [this, handler] { Guarded([&] { (this->*handler)(); }); };
    };
    connect(btnSaveFile, &QPushButton::clicked, this, guarded(&TfrmXlsSQL::btnSaveFileClick));
    connect(btnFormFile, &QPushButton::clicked, this, guarded(&TfrmXlsSQL::btnFormFileClick));
    connect(btnOk, &QPushButton::clicked, this, guarded(&TfrmXlsSQL::btnOkClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(&TfrmXlsSQL::btnCancelClick));
}

void TfrmXlsSQL::btnSaveFileClick()
{
    txtFileName->setText(withoutTrailingSlash(txtFileName->text()));
    QString name = FileNameProvider()(true, txtFileName->text(), filter());
    if (name.isEmpty())
        return;
    const QString ext = AsciiUpper(TrimControls(QFileInfo(name).suffix()));
    if (ext != u"XLS" && ext != u"XLSX")
        name += platform::ExcelExt(Settings().Option.ExcelExt).toLower();
    txtFileName->setText(name);
}

void TfrmXlsSQL::btnFormFileClick()
{
    txtFormFile->setText(withoutTrailingSlash(txtFormFile->text()));
    const QString name = FileNameProvider()(false, txtFormFile->text(), filter());
    if (!name.isEmpty())
        txtFormFile->setText(name);
}

void TfrmXlsSQL::btnOkClick()
{
    bool ok = false;
    const int row = TrimControls(txtRow->text()).toInt(&ok);
    if (!ok || row < 1 || row > 65536) {
        ShowMessageBox(u"行は 1 ～ 65536 の範囲で指定して下さい。"_qs, MB_ICONWARNING);
        txtRow->setFocus();
        return;
    }
    const QString form = txtFormFile->text();
    if (!form.isEmpty() && !QFileInfo(form).isFile()) {
        ShowMessageBox(form + u" が存在しません。"_qs, MB_ICONWARNING);
        txtFormFile->setFocus();
        return;
    }
    const QString file = txtFileName->text();
    if (QFileInfo::exists(file) &&
        ShowMessageBox(file + u" はすでに存在します。\r\n上書きしますか？"_qs,
                       MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    TvnOption &o = Settings().Option;
    o.ExcelSheet = txtSheetName->text();
    o.ExcelForm = form;
    o.ExcelMode = std::max(0, directions->checkedId());
    o.ExcelTitle = quint8(std::max(0, titles->checkedId()));
    o.ExcelRefresh = chkRefresh->isChecked();
    o.ExcelTop = row - 1;
    o.ExcelLeft = cmbColumn->currentIndex();
    accept();
}

void TfrmXlsSQL::btnCancelClick()
{
    reject();
}

} // namespace vn
