#include "main/fmatrix.h"
#include "main/vnmainutil_p.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/rcross.h"
#include "main/vncopyout.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "platform/workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vn
{

// --- The cells ---------------------------------------------------------------------

void TvnMatrixCells::Clear()
{
    m_cells = {QStringList{QString(), QString()}, QStringList{QString(), QString()}};
    m_cols = 2;
    m_rowKinds = {-1, -1};
    m_colKinds = {-1, -1};
}

QString TvnMatrixCells::Cell(int col, int row) const
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= m_cols)
        return {};
    return m_cells[row][col];
}

void TvnMatrixCells::SetCell(int col, int row, const QString &text)
{
    while (RowCount() <= row)
        insertRow(RowCount());
    while (m_cols <= col)
        insertColumn(m_cols);
    m_cells[row][col] = text;
}

void TvnMatrixCells::SetRowKind(int row, int kind)
{
    while (RowCount() <= row)
        insertRow(RowCount());
    m_rowKinds[row] = kind;
}

void TvnMatrixCells::SetColKind(int col, int kind)
{
    while (m_cols <= col)
        insertColumn(m_cols);
    m_colKinds[col] = kind;
}

void TvnMatrixCells::insertColumn(int col)
{
    for (QStringList &row : m_cells)
        row.insert(col, QString());
    m_colKinds.insert(col, -1);
    ++m_cols;
}

void TvnMatrixCells::insertRow(int row)
{
    QStringList cells;
    for (int c = 0; c < m_cols; ++c)
        cells << QString();
    m_cells.insert(row, cells);
    m_rowKinds.insert(row, -1);
}

int TvnMatrixCells::AddObjectRow(const QString &owner, const QString &name, int kind)
{
    const int row = std::max(2, RowCount());
    SetCell(0, row, name);
    SetCell(1, row, owner);
    SetRowKind(row, kind);
    return row;
}

int TvnMatrixCells::RelatedColumn(const QString &owner, const QString &name, int kind)
{
    const QString key = owner + u'\t' + name;
    int insertAt = -1;
    for (int c = 2; c < m_cols; ++c) {
        const QString k = Cell(c, 0) + u'\t' + Cell(c, 1);
        const int cmp = QString::compare(k, key, Qt::CaseSensitive);
        if (cmp == 0 && ColKind(c) == kind)
            return c;
        if (cmp >= 0 && insertAt < 0)
            insertAt = c;
    }
    if (insertAt < 0)
        insertAt = m_cols;
    insertColumn(insertAt);
    m_cells[0][insertAt] = owner;
    m_cells[1][insertAt] = name;
    m_colKinds[insertAt] = kind;
    return insertAt;
}

int TvnMatrixCells::AddObjectColumn(const QString &owner, const QString &name, int kind)
{
    const int col = std::max(2, m_cols);
    SetCell(col, 0, owner);
    SetCell(col, 1, name);
    SetColKind(col, kind);
    return col;
}

int TvnMatrixCells::ColumnRow(const QString &column, const QString &typeText)
{
    const QString key = column + u'\t' + typeText;
    int insertAt = -1;
    for (int r = 2; r < RowCount(); ++r) {
        const int cmp =
            QString::compare(Cell(0, r) + u'\t' + Cell(1, r), key, Qt::CaseSensitive);
        if (cmp == 0)
            return r;
        if (cmp > 0 && insertAt < 0)
            insertAt = r;
    }
    if (insertAt < 0)
        insertAt = std::max(2, RowCount());
    while (RowCount() < insertAt)
        insertRow(RowCount());
    insertRow(insertAt);
    m_cells[insertAt][0] = column;
    m_cells[insertAt][1] = typeText;
    return insertAt;
}

void TvnMatrixCells::Finish()
{
    while (RowCount() < 3)
        insertRow(RowCount());
    while (m_cols < 3)
        insertColumn(m_cols);
}

QString TvnMatrixCells::Text(QChar separator) const
{
    QString out;
    for (const QStringList &row : m_cells)
        out += row.join(separator) + u"\r\n"_qs;
    return out;
}

// --- The workbook's pages ----------------------------------------------------------

void LayOutMatrixPages(platform::Worksheet &sheet, int dataRows, int dataCols, int rows, int cols)
{
    const int rowPages = std::max(1, int(std::ceil(double(dataRows) / rows)));
    const int colPages = std::max(1, int(std::ceil(double(dataCols) / cols)));
    for (int b = 1; b < rowPages; ++b)
        sheet.Range(3, 1, rows + 2, cols + 2)
            .Copy(sheet.Range(rows * b + 3, 1, rows * (b + 1) + 2, cols + 2));
    for (int c = 1; c < colPages; ++c)
        sheet.Range(1, 3, rows * rowPages + 2, cols + 2)
            .Copy(sheet.Range(1, cols * c + 3, rows * rowPages + 2, cols * (c + 1) + 2));
}

// --- The grid ----------------------------------------------------------------------

class TvnMatrixHeader : public QHeaderView
{
public:
    TvnMatrixHeader(Qt::Orientation o, TvnMatrixGrid *grid) : QHeaderView(o, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setSectionResizeMode(QHeaderView::Interactive);
        setDefaultSectionSize(18);
        setMinimumSectionSize(12);
    }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        if (orientation() == Qt::Horizontal)
            s.setHeight(m_grid->m_rowSize[0] + m_grid->m_rowSize[1]);
        else
            s.setWidth(m_grid->m_colSize[0] + m_grid->m_colSize[1]);
        return s;
    }

protected:
    void paintSection(QPainter *p, const QRect &rect, int logical) const override
    {
        const TvnMatrixCells &cells = m_grid->m_cells;
        p->save();
        p->fillRect(rect, palette().button());
        p->setPen(palette().mid().color());
        p->drawRect(rect.adjusted(0, 0, -1, -1));
        p->setPen(palette().buttonText().color());
        const QFontMetrics fm(font());
        if (orientation() == Qt::Horizontal) {
            // Owner above, name with its icon below, both read upwards.
            const int col = logical + 2;
            const int split = rect.top() + m_grid->m_rowSize[0];
            p->drawLine(rect.left(), split, rect.right(), split);
            upright(p, fm, rect.left() + 2, split - 2, cells.Cell(col, 0));
            upright(p, fm, rect.left() + 2, rect.bottom() - 22, cells.Cell(col, 1));
            if (cells.ColKind(col) >= 0)
                MainImage(cells.ColKind(col))
                    .paint(p, QRect(rect.left() + 1, rect.bottom() - 19, 16, 16));
        } else {
            const int row = logical + 2;
            const int split = rect.left() + m_grid->m_colSize[0];
            p->drawLine(split, rect.top(), split, rect.bottom());
            if (cells.RowKind(row) >= 0)
                MainImage(cells.RowKind(row)).paint(p, QRect(rect.left() + 2, rect.top() + 1, 16, 16));
            p->drawText(QRect(rect.left() + 20, rect.top(), split - rect.left() - 20, rect.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, cells.Cell(0, row));
            p->drawText(QRect(split + 3, rect.top(), rect.right() - split - 3, rect.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, cells.Cell(1, row));
        }
        p->restore();
    }

private:
    static void upright(QPainter *p, const QFontMetrics &fm, int x, int bottom, const QString &text)
    {
        p->save();
        p->translate(x, bottom);
        p->rotate(-90);
        p->drawText(QPointF(0, fm.ascent()), text);
        p->restore();
    }

    TvnMatrixGrid *m_grid;
};

TvnMatrixGrid::TvnMatrixGrid(QWidget *parent) : QTableWidget(parent)
{
    setObjectName(u"grdMatrix"_qs);
    setHorizontalHeader(new TvnMatrixHeader(Qt::Horizontal, this));
    setVerticalHeader(new TvnMatrixHeader(Qt::Vertical, this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    Show(m_cells);
}

void TvnMatrixGrid::Show(const TvnMatrixCells &cells)
{
    m_cells = cells;
    m_cells.Finish();
    clearContents();
    setRowCount(m_cells.RowCount() - 2);
    setColumnCount(m_cells.ColCount() - 2);
    for (int r = 2; r < m_cells.RowCount(); ++r)
        for (int c = 2; c < m_cells.ColCount(); ++c)
            if (const QString text = m_cells.Cell(c, r); !text.isEmpty()) {
                auto *item = new QTableWidgetItem(text);
                item->setTextAlignment(Qt::AlignCenter);
                setItem(r - 2, c - 2, item);
            }
    // The header areas fit their widest text and never shrink.
    const QFontMetrics fm(font());
    auto widest = [&](bool row, int index, int from) {
        int w = 0;
        const int n = row ? m_cells.ColCount() : m_cells.RowCount();
        for (int i = from; i < n; ++i)
            w = std::max(w, fm.horizontalAdvance(row ? m_cells.Cell(i, index)
                                                     : m_cells.Cell(index, i)));
        return w;
    };
    m_rowSize[0] = std::max(m_rowSize[0], widest(true, 0, 1) + 6);
    m_rowSize[1] = std::max(m_rowSize[1], widest(true, 1, 1) + 26);
    m_colSize[0] = std::max(m_colSize[0], widest(false, 0, 1) + 26);
    m_colSize[1] = std::max(m_colSize[1], widest(false, 1, 1) + 6);
    horizontalHeader()->updateGeometry();
    verticalHeader()->updateGeometry();
    updateGeometries();
    viewport()->update();
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

// --- The window --------------------------------------------------------------------

namespace
{

const char *const PageCaptions[] = {"OBJECT＼被参照", "OBJECT＼参照", "項目＼表"};

QString referrersQuery(bool isDBA)
{
    return u"SELECT DISTINCT OWNER, NAME, TYPE FROM "_qs + DependencySource(isDBA) +
           u" WHERE REFERENCED_OWNER = :OWNER AND REFERENCED_NAME = :TABLE_NAME AND "
           "REFERENCED_TYPE = :TYPE ORDER BY OWNER, NAME, TYPE"_qs;
}

QString referencesQuery(bool isDBA)
{
    return u"SELECT DISTINCT REFERENCED_OWNER, REFERENCED_NAME, REFERENCED_TYPE FROM "_qs +
           DependencySource(isDBA) +
           u" WHERE OWNER = :OWNER AND NAME = :NAME AND TYPE = :TYPE ORDER BY REFERENCED_OWNER, "
           "REFERENCED_NAME, REFERENCED_TYPE"_qs;
}

struct Selected
{
    QString owner, name, type;
    int kind;
};

QList<Selected> selectedObjects(TfrmObject *w)
{
    QList<Selected> out;
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = w->lstObject->topLevelItem(i);
        if (item->isSelected())
            out.push_back({TfrmObject::ItemOwner(item), item->text(0), TfrmObject::ItemType(item),
                           TfrmObject::ItemKind(item)});
    }
    return out;
}

// Progress and painting come back however the load ends.
struct LoadFrame
{
    QWidget *grid;
    SQLWaitCursor wait;
    explicit LoadFrame(QWidget *g) : grid(g) { grid->setUpdatesEnabled(false); }
    ~LoadFrame()
    {
        grid->setUpdatesEnabled(true);
        if (TfrmMain *m = TfrmMain::Instance())
            m->ShowObjectCount();
    }
};

} // namespace

TfrmMatrix::TfrmMatrix(TfrmObject *connection) : TvnForm(connection)
{
    setObjectName(u"frmMatrix"_qs);
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const TvnOutputActions outputActions = MakeOutputActions(this, u"出力(&O)"_qs);
    actRefresh = outputActions.Refresh;
    actOutput = outputActions.Output;
    actExcel = outputActions.Excel;
    actCopy = outputActions.Copy;
    actExit = outputActions.Exit;

    auto *menuBar = new QMenuBar(this);
    mnuMatrix = menuBar->addMenu(u"マトリックス表(&O)"_qs);
    mnuMatrix->setObjectName(u"mnuMatrix"_qs);
    mnuMatrix->addAction(actExcel);
    mnuMatrix->addAction(actCopy);
    layout->setMenuBar(menuBar);

    tolMatrix = MakeOutputToolBar(this, u"tolMatrix"_qs, actRefresh, actOutput, actExcel, actCopy,
                              actExit, &btnOutput);
    layout->addWidget(tolMatrix);

    tabPages = new QTabBar(this);
    tabPages->setObjectName(u"tabPages"_qs);
    for (const char *caption : PageCaptions)
        tabPages->addTab(QString::fromUtf8(caption));
    tabPages->setDrawBase(false);
    layout->addWidget(tabPages);
    grdMatrix = new TvnMatrixGrid(this);
    layout->addWidget(grdMatrix, 1);

    connect(actRefresh, &QAction::triggered, this, [this] { Guarded([this] { Reload(actRefresh); }); });
    connect(actExcel, &QAction::triggered, this, [this] { Guarded([this] { actExcelExecute(); }); });
    connect(actCopy, &QAction::triggered, this, [this] { Guarded([this] { actCopyExecute(); }); });
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(tabPages, &QTabBar::currentChanged, this,
            [this] { Guarded([this] { Reload(tabPages); }); });

    CreateTaskButton();
    SetImageIndex(1);
    AfterConstruction();
    Reload(nullptr);
}

void TfrmMatrix::showEvent(QShowEvent *event)
{
    TvnForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    for (QAction *a : tolMatrix->actions())
        if (QWidget *button = tolMatrix->widgetForAction(a))
            button->setMinimumWidth(78);
}

void TfrmMatrix::Reload(QObject *)
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return;
    const QString key = w->UserName() + u" @ "_qs + w->ServerName();
    setWindowTitle(u"マトリックス表 - "_qs + key);
    SetTaskCaption(key);
    TvnMatrixCells cells;
    {
        LoadFrame frame(grdMatrix);
        grdMatrix->Show(cells);
        // The grid shows what was read also when an error ends the load.
        struct ShowAtEnd
        {
            TvnMatrixGrid *grid;
            TvnMatrixCells &cells;
            ~ShowAtEnd() { grid->Show(cells); }
        } show{grdMatrix, cells};
        if (tabPages->currentIndex() == pageColumns)
            loadColumnPage(cells);
        else
            loadObjectPage(cells, tabPages->currentIndex() == pageReferences);
    }
}

void TfrmMatrix::loadObjectPage(TvnMatrixCells &cells, bool references)
{
    TfrmObject *w = ObjectWindow();
    const QList<Selected> objects = selectedObjects(w);
    const QString sql = references ? referencesQuery(w->IsDBA) : referrersQuery(w->IsDBA);
    for (int i = 0; i < objects.size(); ++i) {
        ShowMainProgress(i + 1, int(objects.size()));
        if (EscapePressed())
            break;
        const Selected &o = objects[i];
        access::TvnOraQuery *q = w->OpenQueryParams(sql, {o.owner, o.name, o.type});
        const int row = cells.AddObjectRow(o.owner, o.name, o.kind);
        for (; !q->Eof(); q->Next()) {
            const int col = cells.RelatedColumn(q->Fields()[0]->AsString(), q->Fields()[1]->AsString(),
                                                ObjectTypeToKind(q->Fields()[2]->AsString()));
            cells.SetCell(col, row, u"○"_qs);
        }
        q->Close();
    }
}

void TfrmMatrix::loadColumnPage(TvnMatrixCells &cells)
{
    TfrmObject *w = ObjectWindow();
    const QList<Selected> objects = selectedObjects(w);
    auto lengthAndUsed = [w](const QString &prefix) {
        return w->SelectByVersion(90000, prefix + u"CHAR_LENGTH, "_qs + prefix + u"CHAR_USED "_qs,
                                  prefix + u"DATA_LENGTH, 'B' CHAR_USED "_qs);
    };
    for (int i = 0; i < objects.size(); ++i) {
        ShowMainProgress(i + 1, int(objects.size()));
        if (EscapePressed())
            break;
        const Selected &o = objects[i];
        // An index's primary-key marks are those of the table it indexes.
        QString tableOwner = o.owner, tableName = o.name;
        if (o.kind == ObjectKind::Index) {
            access::TvnOraQuery *t = w->OpenQueryParams(
                u"SELECT TABLE_OWNER, TABLE_NAME FROM ALL_INDEXES WHERE OWNER = :OWNER AND "
                "INDEX_NAME = :NAME"_qs,
                {o.owner, o.name});
            if (!t->Eof()) {
                tableOwner = t->Fields()[0]->AsString();
                tableName = t->Fields()[1]->AsString();
            }
            t->Close();
        }
        QStringList keys;
        access::TvnOraQuery *pk = w->OpenQueryParams(
            u"SELECT B.COLUMN_NAME FROM ALL_CONSTRAINTS A, ALL_IND_COLUMNS B WHERE A.OWNER = "
            ":OWNER AND A.TABLE_NAME = :NAME AND A.CONSTRAINT_TYPE = 'P' AND A.OWNER = "
            "B.INDEX_OWNER AND A.CONSTRAINT_NAME = B.INDEX_NAME"_qs,
            {tableOwner, tableName});
        for (; !pk->Eof(); pk->Next())
            keys << pk->Fields()[0]->AsString();
        pk->Close();
        const QString sql =
            o.kind == ObjectKind::Index
                ? u"SELECT A.COLUMN_NAME, B.DATA_TYPE, B.DATA_LENGTH, B.DATA_PRECISION, "
                  "B.DATA_SCALE, "_qs +
                      lengthAndUsed(u"B."_qs) +
                      u"FROM ALL_IND_COLUMNS A, ALL_TAB_COLUMNS B WHERE A.INDEX_OWNER = :OWNER "
                      "AND A.INDEX_NAME = :NAME AND A.TABLE_OWNER = B.OWNER AND A.TABLE_NAME = "
                      "B.TABLE_NAME AND A.COLUMN_NAME = B.COLUMN_NAME ORDER BY A.COLUMN_NAME"_qs
                : u"SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, "_qs +
                      lengthAndUsed(QString()) +
                      u"FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME ORDER "
                      "BY COLUMN_NAME"_qs;
        const int col = cells.AddObjectColumn(o.owner, o.name, o.kind);
        access::TvnOraQuery *q = w->OpenQueryParams(sql, {o.owner, o.name});
        for (; !q->Eof(); q->Next()) {
            auto f = [&](int i) { return q->Fields()[i]->AsString(); };
            const QString size = FormatColumnSize(f(1), f(2), f(3), f(4), f(5), f(6));
            const QString type = size.isEmpty() ? f(1) : f(1) + u'(' + size + u')';
            const int row = cells.ColumnRow(f(0), type);
            cells.SetCell(col, row, keys.contains(f(0)) ? u"◎"_qs : u"○"_qs);
        }
        q->Close();
    }
}

void TfrmMatrix::actCopyExecute()
{
    const std::optional<QChar> separator = AskCopySeparator();
    if (!separator)
        return;
    const TvnMatrixCells &cells = grdMatrix->Cells();
    QString text;
    {
        LoadFrame frame(grdMatrix);
        for (int r = 0; r < cells.RowCount(); ++r) {
            ShowMainProgress(r + 1, cells.RowCount());
            if (EscapePressed())
                break;
            QStringList row;
            for (int c = 0; c < cells.ColCount(); ++c)
                row << cells.Cell(c, r);
            text += row.join(*separator) + u"\r\n"_qs;
        }
    }
    PutCopyText(text);
}

void TfrmMatrix::actExcelExecute()
{
    TvnOption &o = Settings().Option;
    const QString ext = platform::ExcelExt(o.ExcelExt);
    TvnSaveDialogRequest request;
    request.FileName = UniqueFileName(o.ExcelDir + u"MATRIX"_qs + ext);
    request.DefaultExt = ext.mid(1);
    request.Filter = TfrmMain::ExcelFileFilter() + u"|すべてのファイル(*.*)|*.*"_qs;
    const std::optional<QString> chosen = PromptSaveFileName(this, request);
    if (!chosen)
        return;
    const QString file = *chosen;
    const int rows = std::max(1, o.ExcelMatrixRow);
    const int cols = std::max(1, o.ExcelMatrixCol);
    QString form = o.ExcelFormMatrix.isEmpty() ? file : o.ExcelFormMatrix;
    const TvnMatrixCells &cells = grdMatrix->Cells();
    {
        LoadFrame frame(grdMatrix);
        std::unique_ptr<platform::Workbook> book;
        if (QFileInfo::exists(file)) {
            book = platform::Workbook::Open(file);
        } else {
            const QFileInfo formInfo(form);
            const QString sameExt = formInfo.path() + u'/' + formInfo.completeBaseName() + u'.' +
                                    QFileInfo(file).suffix();
            if (QFileInfo::exists(sameExt))
                form = sameExt;
            if (QFileInfo::exists(form)) {
                book = platform::Workbook::Open(form);
                LayOutMatrixPages(*book->ActiveSheet(), cells.RowCount() - 2,
                                  cells.ColCount() - 2, rows, cols);
            } else {
                book = platform::Workbook::New(1);
            }
        }
        platform::Worksheet *sheet = book->ActiveSheet();
        // Cell by cell: the clipboard stays the user's.
        for (int r = 0; r < cells.RowCount(); ++r) {
            ShowMainProgress(r + 1, cells.RowCount());
            if (EscapePressed())
                break;
            for (int c = 0; c < cells.ColCount(); ++c) {
                const QString text = cells.Cell(c, r);
                sheet->SetValue(r + 1, c + 1, text.isEmpty() ? QVariant() : QVariant(text));
            }
        }
        sheet->Activate();
        sheet->Range(1, 1, 1, 1).Select();
        sheet->SetValue(1, 1, tabPages->tabText(tabPages->currentIndex()));
        QDir().mkpath(QFileInfo(file).absolutePath());
        // An error before this point leaves any earlier file untouched.
        book->SaveAs(file);
    }
    ShowMessageBox(u"ファイルが出力されました。"_qs, MB_OK | MB_ICONINFORMATION);
    o.ExcelDir = QFileInfo(file).absolutePath() + u'/';
}

void RegisterMatrixWindow()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmMatrix"_qs;
    c.OwnedByConnection = true;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmMatrix(connection);
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
