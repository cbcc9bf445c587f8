#include "main/vnicons.h"
#include "main/vnicons_p.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include <optional>

namespace vn
{

namespace
{

struct ImageDef
{
    int index;
    const char *theme;   // Freedesktop name of the action, or nullptr
    const char *drawing; // our drawing, icons/<drawing>.svg
};

// Only actions take the theme's icon: object kinds and the program's own
// tools have no Freedesktop name, and one style across the tree reads better
// than a mix.
const ImageDef kImages[] = {
    {0, nullptr, "program"},
    {1, nullptr, "database"},
    {2, nullptr, "user"},
    {3, nullptr, "logonuser"},
    {5, nullptr, "session"},
    {6, nullptr, "lock"},
    {7, "document-export", "export"},
    {8, "document-import", "import"},
    {9, nullptr, "load"},
    {10, nullptr, "keyword"},
    // The tool windows and the column lists.
    {12, nullptr, "fieldlist"},
    {13, nullptr, "connect"},
    {15, "dialog-ok", "ok"},
    {16, "document-revert", "revert"},
    {17, "document-open", "open"},
    {18, "document-save", "save"},
    {21, "edit-copy", "copy"},
    {22, "edit-paste", "paste"},
    {23, "edit-find", "find"},
    {24, nullptr, "grep"},
    {28, nullptr, "execute"},
    {29, "go-previous", "previous"},
    {30, "go-next", "next"},
    // The column chooser's moves: all, the selected ones, back, all back.
    // Ours only: a theme drawing half of the four would mix two styles in one
    // column of buttons.
    {31, nullptr, "moveall"},
    {32, nullptr, "move"},
    {33, nullptr, "moveback"},
    {34, nullptr, "movebackall"},
    {35, "go-up", "up"},
    {36, "go-down", "down"},
    {37, "go-top", "first"},
    {38, "go-bottom", "last"},
    {39, "list-add", "add"},
    {40, "list-remove", "remove"},
    {41, "edit-delete", "delete"},
    {42, "application-exit", "exit"},
    // The stored-program execution window's debug run.
    {43, nullptr, "debug"},
    {44, "x-office-spreadsheet", "spreadsheet"},
    // Object kinds.
    {45, nullptr, "table"},
    {46, nullptr, "index"},
    {47, nullptr, "view"},
    {48, nullptr, "javasource"},
    {49, nullptr, "javaclass"},
    {50, nullptr, "javaresource"},
    {51, nullptr, "procedure"},
    {52, nullptr, "function"},
    {53, nullptr, "package"},
    {54, nullptr, "packagebody"},
    {55, nullptr, "type"},
    {56, nullptr, "typebody"},
    {57, nullptr, "trigger"},
    {58, nullptr, "sequence"},
    {59, nullptr, "cluster"},
    {60, nullptr, "synonym"},
    {61, nullptr, "mview"},
    {62, nullptr, "mviewlog"},
    {63, nullptr, "refreshgroup"},
    {64, nullptr, "dblink"},
    {65, nullptr, "library"},
    {66, nullptr, "constraint"},
    {67, nullptr, "profile"},
    {68, nullptr, "role"},
    {69, nullptr, "tablespace"},
    {70, nullptr, "rollbackseg"},
    {71, nullptr, "redolog"},
    {72, nullptr, "directory"},
    {73, nullptr, "tablepart"},
    {74, nullptr, "indexpart"},
    {97, nullptr, "job"},
    // The object tree's tool bar: by user, then by kind, and the reverse.
    {75, nullptr, "treeuser"},
    {76, nullptr, "treeobject"},
    // The session monitor's object page: SYS's objects, PUBLIC's objects.
    {77, nullptr, "user"},
    {78, nullptr, "synonym"},
    // Parameter directions: IN, OUT, IN OUT.
    {80, nullptr, "paramin"},
    {81, nullptr, "paramout"},
    {82, nullptr, "paraminout"},
    {86, "document-open-recent", "history"},
    {87, nullptr, "gridrotate"},
    {88, "document-edit", "edit"},
    // The plan and statistics frame's plan and statistics buttons.
    {89, nullptr, "plan"},
    {90, nullptr, "statistics"},
    {91, nullptr, "grant"},
    {92, nullptr, "crossref"},
    // An entry of the SQL templates, drawn as the templates' action.
    {93, nullptr, "template"},
    {94, nullptr, "database"},
    {95, nullptr, "user"},
    // The data pages' condition grid button.
    {96, nullptr, "filter"},
    {98, "document-print", "print"},
    // The stored code editor's sample source.
    {99, nullptr, "template"},
    // Commands: numbers of our own above the main image list.
    {100, "network-connect", "connect"},
    {101, "network-disconnect", "disconnect"},
    {102, nullptr, "commit"},
    {103, nullptr, "rollback"},
    {104, nullptr, "sqlwindow"},
    {105, nullptr, "script"},
    {106, nullptr, "columns"},
    {107, nullptr, "template"},
    {108, nullptr, "compare"},
    {109, nullptr, "sqlcatch"},
    {110, nullptr, "crud"},
    {111, nullptr, "adviser"},
    {112, nullptr, "loadtest"},
    {113, nullptr, "usercommand"},
    {114, "preferences-system", "options"},
    {115, nullptr, "user"},
    {116, nullptr, "tablespace"},
    {117, nullptr, "session"},
    {118, nullptr, "lock"},
    {119, nullptr, "job"},
    {120, nullptr, "info"},
    {121, nullptr, "performance"},
    {122, "document-export", "export"},
    {123, "document-import", "import"},
    {124, nullptr, "load"},
    {125, "user-trash", "trash"},
    {126, nullptr, "report"},
    {127, "window-close", "windowclose"},
    {128, "view-refresh", "refresh"},
    {129, "help-contents", "help"},
    {130, "edit-undo", "undo"},
    {131, "edit-cut", "cut"},
    {132, "edit-copy", "copy"},
    {133, "edit-paste", "paste"},
    {134, "process-stop", "stop"},
    {135, nullptr, "output"},
    {136, "media-playback-start", "run"},
};

const ImageDef *find(int index)
{
    for (const ImageDef &d : kImages)
        if (d.index == index)
            return &d;
    return nullptr;
}

// The drawings outline in ink and fill sheets in paper; both follow the
// palette so that a dark one gets light lines on dark sheets. Accent colours
// stay as drawn.
constexpr char kInk[] = "#1c1c1c";
constexpr char kPaper[] = "#fdfdfd";

QIcon render(const char *drawing, const QPalette &palette)
{
    QFile file(u":/icons/"_qs + QString::fromLatin1(drawing) + u".svg"_qs);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    svg.replace(kInk, palette.color(QPalette::WindowText).name().toLatin1());
    svg.replace(kPaper, palette.color(QPalette::Base).name().toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        renderer.render(&p, QRectF(0, 0, size, size));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// An icon that costs nothing until it is first painted: the theme's icon of
// the name (when a name is given and the theme has it), else the drawing,
// looked up and rendered then, for the palette of that moment.
class LazyIconEngine : public QIconEngine
{
public:
    LazyIconEngine(QString themeName, int index) : m_themeName(std::move(themeName)), m_index(index) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        resolved().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return resolved().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return u"VnLazyIcon"_qs; }
    QIconEngine *clone() const override { return new LazyIconEngine(m_themeName, m_index); }

private:
    QIcon resolved()
    {
        if (!m_themeName.isEmpty()) {
            // The theme's icon follows a change of theme by itself.
            if (!m_themed)
                m_themed = QIcon::fromTheme(m_themeName);
            if (!m_themed->isNull() && !m_themed->availableSizes().isEmpty())
                return *m_themed;
        }
        return DrawnImage(m_index);
    }

    QString m_themeName;
    int m_index;
    std::optional<QIcon> m_themed;
};

} // namespace

bool HasDrawing(int index)
{
    return find(index) != nullptr;
}

QList<int> DrawnImageIndexes()
{
    QList<int> list;
    for (const ImageDef &d : kImages)
        list << d.index;
    return list;
}

QIcon DrawnImage(int index)
{
    const QPalette palette = QGuiApplication::palette();
    // A change of palette draws again rather than keep the old colours.
    const QString key = QString::number(index) + palette.color(QPalette::WindowText).name() +
                        palette.color(QPalette::Base).name();
    static QHash<QString, QIcon> cache;
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const ImageDef *def = find(index);
    const QIcon icon = render(def ? def->drawing : "missing", palette);
    cache.insert(key, icon);
    return icon;
}

QIcon MainImage(int index)
{
    const ImageDef *def = find(index);
    return ActionIcon(def && def->theme ? QString::fromLatin1(def->theme) : QString(), index);
}

QIcon ActionIcon(const QString &themeName, int fallbackIndex)
{
    // Made at once, drawn when first shown: a window builds all its actions'
    // icons before it shows any of them.
    return QIcon(new LazyIconEngine(themeName, fallbackIndex));
}

void UseInstalledIconTheme()
{
    // A desktop session names its theme; a bare X server leaves Qt with
    // none, or with hicolor, which names no actions.
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != u"hicolor")
        return;
    for (const char *name : {"breeze", "Adwaita", "oxygen", "Tango"}) {
        for (const QString &dir : QIcon::themeSearchPaths()) {
            if (QFile::exists(dir + u'/' + QString::fromLatin1(name) + u"/index.theme"_qs)) {
                QIcon::setThemeName(QString::fromLatin1(name));
                return;
            }
        }
    }
}

QString ShortHint(const QString &hint)
{
    return hint.section(u'|', 0, 0);
}

QString LongHint(const QString &hint)
{
    return hint.contains(u'|') ? hint.section(u'|', 1) : hint;
}

} // namespace vn
