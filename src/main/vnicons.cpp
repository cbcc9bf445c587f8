#include "main/vnicons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vn
{

namespace
{

struct ImageDef
{
    int index;
    const char *theme; // Freedesktop icon name, or nullptr
    const char *mark;  // one or two letters drawn on the badge
    QRgb colour;
};

// Kinds share a colour by family: data blue, code green, storage brown,
// security purple, links grey.
const ImageDef kImages[] = {
    {0, "applications-development", "V", 0x2a5caa},
    {1, "network-server", "DB", 0x2a5caa},
    {2, "system-users", "U", 0x7a4fa0},
    {3, "user-home", "U", 0xb8860b},
    {8, "document-import", "IN", 0x4a7a3a},
    {28, "document-import", "IN", 0x4a7a3a},
    {35, "go-up", nullptr, 0x3b6fb6},
    {36, "go-down", nullptr, 0x3b6fb6},
    {37, "go-top", nullptr, 0x3b6fb6},
    {38, "go-bottom", nullptr, 0x3b6fb6},
    {39, "list-add", "+", 0x2e8b3e},
    {40, "list-remove", "-", 0xb03030},
    {21, "edit-copy", "CP", 0x607080},
    {44, "x-office-spreadsheet", "XL", 0x1d7a45},
    {87, "object-rotate-right", "RC", 0x5f6f8f},
    {88, "document-edit", "ED", 0xc0692a},
    // The plan and statistics frame's plan and statistics buttons.
    {89, nullptr, "PL", 0x3b6fb6},
    {90, nullptr, "ST", 0xa0522d},
    {41, "edit-delete", "X", 0xb03030},
    {42, "application-exit", "EX", 0x707070},
    // The choice of the history dialog.
    {15, "dialog-ok", "OK", 0x2e8b3e},
    {16, "document-revert", "RV", 0x3b6fb6},
    {22, "edit-paste", "PA", 0x3b6fb6},
    {91, nullptr, "GR", 0x7a4fa0},
    {45, nullptr, "T", 0x2a6ebb},
    {46, nullptr, "I", 0x4f8fd0},
    {47, nullptr, "V", 0x1f8a8a},
    {48, nullptr, "JS", 0xc0692a},
    {49, nullptr, "JC", 0xc0692a},
    {50, nullptr, "JR", 0xc0692a},
    {51, nullptr, "P", 0x2e8b3e},
    {52, nullptr, "F", 0x2e8b3e},
    {53, nullptr, "PK", 0x3c7a2e},
    {54, nullptr, "PB", 0x3c7a2e},
    {55, nullptr, "TY", 0x6b8e23},
    {56, nullptr, "TB", 0x6b8e23},
    {57, nullptr, "TR", 0xa0522d},
    {58, nullptr, "SQ", 0x8b6914},
    {59, nullptr, "CL", 0x8b5a2b},
    {60, nullptr, "SY", 0x708090},
    {61, nullptr, "MV", 0x1f7a7a},
    {62, nullptr, "ML", 0x1f7a7a},
    {63, nullptr, "RG", 0x5f6f8f},
    {64, nullptr, "DL", 0x607080},
    {65, nullptr, "LB", 0x556b2f},
    {66, nullptr, "C", 0x9a4a7a},
    {67, nullptr, "PF", 0x7a4fa0},
    {68, nullptr, "R", 0x7a4fa0},
    {69, nullptr, "TS", 0x8b5a2b},
    {70, nullptr, "RB", 0x8b5a2b},
    {72, nullptr, "DR", 0x8b6914},
    {73, nullptr, "TP", 0x2a6ebb},
    {74, nullptr, "IP", 0x4f8fd0},
    {94, "network-server", "DB", 0x2a5caa},
    // The object tree's tool bar, the find box and the DDL windows.
    {10, "text-x-script", "SQ", 0x2a5caa},
    {17, "document-open", "OP", 0x4a7a3a},
    {23, "edit-find", "F", 0x6b6b6b},
    {24, "system-search", "GR", 0x6b6b6b},
    {75, "view-list-tree", "UO", 0x7a4fa0},
    {76, "view-list-tree", "OU", 0x2a6ebb},
    {95, "system-users", "U", 0x7a4fa0},
    // Commands: numbers of our own above the object kinds.
    {100, "network-connect", "ON", 0x2a7a3a},
    {101, "network-disconnect", "OF", 0x8a3a3a},
    {102, "document-save", "CM", 0x2e8b3e},
    {103, "edit-undo", "RB", 0xb03030},
    {104, "utilities-terminal", "SQ", 0x2a5caa},
    {105, "text-x-script", "SC", 0x2a5caa},
    {106, "x-office-spreadsheet", "TC", 0x1f8a8a},
    {107, "text-x-generic-template", "TP", 0x6b6b6b},
    {108, "edit-find-replace", "CP", 0x6b6b6b},
    {109, "edit-find", "CT", 0xa0522d},
    {110, "x-office-spreadsheet", "AM", 0xa0522d},
    {111, "dialog-information", "IA", 0x4f8fd0},
    {112, "utilities-system-monitor", "LT", 0xa0522d},
    {113, "document-properties", "UC", 0x5f6f8f},
    {114, "preferences-system", "OP", 0x5f6f8f},
    {115, "system-users", "US", 0x7a4fa0},
    {116, "drive-harddisk", "TS", 0x8b5a2b},
    {117, "preferences-system-network", "SS", 0x2a5caa},
    {118, "system-lock-screen", "LK", 0xb8860b},
    {119, "x-office-calendar", "JB", 0x5f6f8f},
    {120, "dialog-information", "DI", 0x2a5caa},
    {121, "utilities-system-monitor", "PF", 0xa0522d},
    {122, "document-export", "EX", 0x4a7a3a},
    {123, "document-import", "IM", 0x4a7a3a},
    {124, "document-open", "LD", 0x4a7a3a},
    {125, "user-trash", "RC", 0x707070},
    {126, "x-office-document", "SP", 0xa0522d},
    {127, "window-close", "WC", 0x707070},
    {128, "view-refresh", "RF", 0x2a7a3a},
    {129, "help-contents", "?", 0x2a5caa},
    {130, "edit-undo", "UN", 0x3b6fb6},
    {131, "edit-cut", "CT", 0x3b6fb6},
    {132, "edit-copy", "CO", 0x3b6fb6},
    {133, "edit-paste", "PA", 0x3b6fb6},
    {97, nullptr, "JB", 0x5f6f8f},
    // The SQL window: save, history steps and list, stop, the output page.
    {18, "document-save", "SV", 0x2e8b3e},
    {29, "go-previous", "<", 0x3b6fb6},
    {30, "go-next", ">", 0x3b6fb6},
    {86, "document-open-recent", "HI", 0x5f6f8f},
    {134, "process-stop", "ST", 0xc03030},
    {135, "utilities-terminal", "OU", 0x4a7a3a},
    {136, "media-playback-start", "RN", 0x2e8b3e},
};

const ImageDef *find(int index)
{
    for (const ImageDef &d : kImages)
        if (d.index == index)
            return &d;
    return nullptr;
}

QPixmap drawBadge(const ImageDef *def, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = def ? QColor::fromRgb(def->colour) : QColor(0x80, 0x80, 0x80);
    const QRectF r(0.5, 0.5, size - 1.0, size - 1.0);
    if (def && !def->mark) {
        // Arrows: a triangle pointing up (35) or down (36); to the first
        // (37) or the last (38) record it stands on a bar.
        QPainterPath path;
        const bool up = def->index == 35 || def->index == 37;
        if (def->index == 37 || def->index == 38)
            p.fillRect(QRectF(size * 0.1, up ? size * 0.05 : size * 0.85, size * 0.8, size * 0.1), colour);
        path.moveTo(size / 2.0, up ? size * 0.15 : size * 0.85);
        path.lineTo(size * 0.9, up ? size * 0.8 : size * 0.2);
        path.lineTo(size * 0.1, up ? size * 0.8 : size * 0.2);
        path.closeSubpath();
        p.fillPath(path, colour);
        return pm;
    }
    p.setPen(colour.darker(130));
    p.setBrush(colour);
    p.drawRoundedRect(r, size / 5.0, size / 5.0);
    const QString mark = def ? QString::fromLatin1(def->mark) : QStringLiteral("?");
    QFont font;
    font.setBold(true);
    font.setPixelSize(mark.size() > 1 ? size * 9 / 16 : size * 12 / 16);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, mark);
    return pm;
}

} // namespace

QIcon DrawnImage(int index)
{
    static QHash<int, QIcon> cache;
    if (auto it = cache.constFind(index); it != cache.constEnd())
        return *it;
    const ImageDef *def = find(index);
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(drawBadge(def, size));
    cache.insert(index, icon);
    return icon;
}

QIcon MainImage(int index)
{
    const ImageDef *def = find(index);
    if (def && def->theme)
        return QIcon::fromTheme(QString::fromLatin1(def->theme), DrawnImage(index));
    return DrawnImage(index);
}

QIcon ActionIcon(const QString &themeName, int fallbackIndex)
{
    return QIcon::fromTheme(themeName, DrawnImage(fallbackIndex));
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
