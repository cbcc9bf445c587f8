// The main window's layout: where it stood, its work space, its status bar
// and its tool bars' rows, read back at start and kept at its close.
#include "main/fmain.h"

#include "common/vnreg.h"
#include "main/vnforms.h"

#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QtEndian>

#include <algorithm>

namespace vn
{

namespace
{

// Every load and save below goes through SettingsKey with this key.
const char *const kMainKey = "GUI\\MAIN";

} // namespace

// --- Layout rules -------------------------------------------------------------

namespace layout
{

// Stores the left, top, right and bottom edges as four little-endian 32-bit integers, where right
// is left plus width and bottom is top plus height. For example, QRect(10,20,100,30) is stored as
// 10, 20, 110, 50.
QByteArray EncodeBarRect(const QRect &r)
{
    QByteArray b(16, '\0');
    const qint32 v[4] = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<qint32>(v[i], b.data() + 4 * i);
    return b;
}

// Any value that is not exactly 16 bytes is rejected. The width and height are the differences
// between the stored edges, so 10, 20, 110, 50 decodes back to QRect(10,20,100,30).
std::optional<QRect> DecodeBarRect(const QByteArray &value)
{
    if (value.size() != 16)
        return std::nullopt;
    qint32 v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = qFromLittleEndian<qint32>(value.constData() + 4 * i);
    return QRect(v[0], v[1], v[2] - v[0], v[3] - v[1]);
}

// For alignments 1 and 2 the size is capped at half the client height, for 3 and 4 at half the
// client width, and for any other alignment it stays uncapped. The result is never below 1. For
// example, a size of 500 with alignment 2 and a client height of 800 gives 400, and a size of 0
// gives 1.
int ClampWorkSpaceSize(int size, int align, const QSize &client)
{
    int limit = size;
    if (align == 1 || align == 2)
        limit = client.height() / 2;
    else if (align == 3 || align == 4)
        limit = client.width() / 2;
    return std::max(1, std::min(size, limit));
}

// The window takes 85% of the available area, grown to at least 1000×700, then cut to the
// available area, and centred. For example, 1920×1040 gives 1632×884, 1024×768 gives 1000×700, and
// 800×600 gives 800×600.
QRect FirstStartGeometry(const QRect &available)
{
    const QSize designed(1000, 700);
    QSize size(available.width() * 85 / 100, available.height() * 85 / 100);
    size = size.expandedTo(designed).boundedTo(available.size());
    QRect r(QPoint(0, 0), size);
    r.moveCenter(available.center());
    return r;
}

} // namespace layout

// --- Layout --------------------------------------------------------------------------

void TfrmMain::LoadLayout(TvnRegistry &reg)
{
    // Both halves read the same key. The parts are left as built when the key does not exist yet.
    loadPlacement(reg);
    loadPartsLayout(reg);
}

void TfrmMain::loadPlacement(TvnRegistry &reg)
{
    const QString key = SettingsKey(QString::fromLatin1(kMainKey));
    if (!reg.KeyExists(key)) {
        // The first start: sized to the screen the window opens on.
        if (const QScreen *s = screen())
            setGeometry(layout::FirstStartGeometry(s->availableGeometry()));
        return;
    }
    reg.OpenKey(key);
    // A window saved while minimized (state 1) opens in the normal state at the bounds stored
    // earlier, because the bounds are written only for state 0. The current geometry is the
    // default for any missing value.
    int state = reg.ReadIntegerDef(u"WindowState"_qs, 0);
    if (state == 1)
        state = 0;
    if (state == 0) {
        const QRect g = geometry();
        setGeometry(reg.ReadIntegerDef(u"Left"_qs, g.left()), reg.ReadIntegerDef(u"Top"_qs, g.top()),
                    reg.ReadIntegerDef(u"Width"_qs, g.width()),
                    reg.ReadIntegerDef(u"Height"_qs, g.height()));
    } else if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    }
    reg.CloseKey();
}

void TfrmMain::loadPartsLayout(TvnRegistry &reg)
{
    const QString key = SettingsKey(QString::fromLatin1(kMainKey));
    if (!reg.KeyExists(key))
        return;
    reg.OpenKey(key);
    const bool ws = reg.ReadBoolDef(u"WorkSpace"_qs, true);
    const int style = reg.ReadIntegerDef(u"WorkSpaceStyle"_qs, 0);
    const int align = reg.ReadIntegerDef(u"WorkSpaceAlign"_qs, 2);
    // Small icons and the plain list show as icons do.
    if (style == 3)
        mnuWorkSpaceListClick();
    else
        mnuWorkSpaceIconClick();
    lstWorkSpace->setProperty("vnViewStyle", style);
    lstWorkSpace->setVisible(ws);
    // For alignments 1 and 3 the work space is the splitter's first pane, and for the others its
    // second pane. The sizes are set only when the splitter is larger than the work space. For
    // example, a total of 800 and a size of 200 with alignment 2 gives {600, 200}.
    const QSize client = splWorkSpace->size();
    const int current = (align == 1 || align == 2) ? lstWorkSpace->height() : lstWorkSpace->width();
    const int size = layout::ClampWorkSpaceSize(reg.ReadIntegerDef(u"WorkSpaceSize"_qs, current),
                                                align, client);
    if (align <= 2)
        lstWorkSpace->resize(lstWorkSpace->width(), size);
    else
        lstWorkSpace->resize(size, lstWorkSpace->height());
    // The size is also kept as a property, because SaveLayout falls back to it when the list is
    // hidden and the splitter reports no size.
    lstWorkSpace->setProperty("vnSize", size);
    PlaceWorkSpace(align);
    const int total = align <= 2 ? client.height() : client.width();
    if (total > size)
        splWorkSpace->setSizes((align == 1 || align == 3) ? QList<int>{size, total - size}
                                                           : QList<int>{total - size, size});
    tolTask->setVisible(reg.ReadBoolDef(u"TaskBar"_qs, true));
    statusBar()->setVisible(reg.ReadBoolDef(u"StatusBar"_qs, true));
    restoreToolBars(reg);
    reg.CloseKey();
}

void TfrmMain::restoreToolBars(TvnRegistry &reg)
{
    struct Bar
    {
        QToolBar *bar;
        QRect rect;
        bool visible;
    };
    QList<Bar> bars;
    bool saved = false;
    // Each bar's kept rectangle replaces its current geometry only when it decodes. A single
    // decoded rectangle is enough to rebuild the rows.
    for (QToolBar *tb : ToolBars()) {
        const QString name = tb->objectName();
        QRect rect = tb->geometry();
        if (const auto value = reg.ReadBinaryOpt(name + u"Rect"_qs);
            value && !value->isEmpty())
            if (const auto r = layout::DecodeBarRect(*value)) {
                rect = *r;
                saved = true;
            }
        // A floating bar cannot be made to float again here: it returns to
        // the top edge at its place in the rows.
        bars.push_back({tb, rect, reg.ReadBoolDef(name + u"Visible"_qs, true)});
    }
    // Without a kept layout the bars keep the rows they were made in.
    if (!saved) {
        for (const Bar &b : bars)
            b.bar->setVisible(b.visible);
        return;
    }
    // Bars are ordered by top edge, then by left edge. stable_sort keeps the ToolBars() order for
    // exact ties.
    std::stable_sort(bars.begin(), bars.end(), [](const Bar &a, const Bar &b) {
        return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top()
                                            : a.rect.left() < b.rect.left();
    });
    // A row break goes in each time the top edge changes. For example, bars with tops 0, 0 and 26
    // form two rows of two and one.
    int lastTop = bars.isEmpty() ? 0 : bars.first().rect.top();
    for (const Bar &b : bars) {
        removeToolBar(b.bar);
        if (b.rect.top() != lastTop)
            addToolBarBreak(Qt::TopToolBarArea);
        lastTop = b.rect.top();
        addToolBar(Qt::TopToolBarArea, b.bar);
        b.bar->setVisible(b.visible);
    }
}

// The writes are grouped in one transaction that is committed only after the key is closed.
void TfrmMain::SaveLayout(TvnRegistry &reg)
{
    const QString key = SettingsKey(QString::fromLatin1(kMainKey));
    platform::Registry::Transaction t(reg);
    reg.createKey(key);
    reg.OpenKey(key);
    // A maximized window takes precedence over a minimized one. Position and size are written only
    // for the normal state, so the last normal bounds survive a maximized or minimized close.
    const int state = isMaximized() ? 2 : (isMinimized() ? 1 : 0);
    reg.WriteInteger(u"WindowState"_qs, state);
    if (state == 0) {
        const QRect g = geometry();
        reg.WriteInteger(u"Left"_qs, g.left());
        reg.WriteInteger(u"Top"_qs, g.top());
        reg.WriteInteger(u"Width"_qs, g.width());
        reg.WriteInteger(u"Height"_qs, g.height());
    }
    reg.WriteBool(u"TaskBar"_qs, !tolTask->isHidden());
    reg.WriteBool(u"StatusBar"_qs, !statusBar()->isHidden());
    reg.WriteBool(u"WorkSpace"_qs, !lstWorkSpace->isHidden());
    reg.WriteInteger(u"WorkSpaceStyle"_qs, lstWorkSpace->property("vnViewStyle").toInt());
    reg.WriteInteger(u"WorkSpaceAlign"_qs, m_workSpaceAlign);
    const QList<int> sizes = splWorkSpace->sizes();
    // The work space's pane is chosen as in loadPartsLayout. When the list is hidden or its pane
    // has no size, the size kept in the vnSize property is written instead, if it exists.
    const bool first = m_workSpaceAlign == 1 || m_workSpaceAlign == 3;
    int size = sizes.value(first ? 0 : 1);
    if (lstWorkSpace->isHidden() || size <= 0)
        size = lstWorkSpace->property("vnSize").isValid() ? lstWorkSpace->property("vnSize").toInt()
                                                           : size;
    reg.WriteInteger(u"WorkSpaceSize"_qs, size);
    for (QToolBar *tb : ToolBars()) {
        const QString name = tb->objectName();
        QRect r = tb->geometry();
        // A floating bar is stored at the position of its own window on the screen.
        if (tb->isFloating())
            r.moveTopLeft(tb->window()->geometry().topLeft());
        reg.writeBinary(key, name + u"Rect"_qs, layout::EncodeBarRect(r));
        reg.WriteBool(name + u"Visible"_qs, !tb->isHidden());
        reg.WriteBool(name + u"Float"_qs, tb->isFloating());
    }
    reg.CloseKey();
    t.commit();
}

} // namespace vn
