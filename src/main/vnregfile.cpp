#include "main/vnregfile.h"

#include "common/vnsubtext.h"

#include <QFile>
#include <QStringDecoder>

#include <utility>

namespace vn
{

namespace
{

// A quoted string from position i (at the opening quote); i ends after the
// closing quote. Backslash escapes a quote or a backslash.
std::optional<QString> quoted(const QString &line, qsizetype &i)
{
    if (i >= line.size() || line[i] != u'"')
        return std::nullopt;
    QString out;
    for (++i; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\\' && i + 1 < line.size()) {
            out += line[++i];
        } else if (c == u'"') {
            ++i;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

void checkKey(const QString &path, int line)
{
    int depth = 0;
    for (const QStringView name : QStringView(path).split(u'\\')) {
        if (++depth > TvnRegFile::MaxKeyDepth)
            throw ERegFileError(QStringLiteral("%1 行目: キーの階層が深すぎます (%2 階層まで)。")
                                    .arg(line)
                                    .arg(TvnRegFile::MaxKeyDepth)
                                    .toStdString());
        if (name.size() > TvnRegFile::MaxKeyNameLength)
            throw ERegFileError(QStringLiteral("%1 行目: キーの名前が長すぎます (%2 文字まで)。")
                                    .arg(line)
                                    .arg(TvnRegFile::MaxKeyNameLength)
                                    .toStdString());
    }
}

} // namespace

QString TvnRegFile::normalise(const QString &key)
{
    // A key's name is never empty: runs of backslashes and one at either end
    // separate nothing, as in the program's own registry, so "A\\B" and
    // "A\B\" name the keys "A\B" and "A\B".
    QStringList names = key.split(u'\\', Qt::SkipEmptyParts);
    if (names.isEmpty())
        return QString();
    const QString root = names.first().toUpper();
    if (root == u"HKCU"_qs)
        names.first() = u"HKEY_CURRENT_USER"_qs;
    else if (root == u"HKLM"_qs)
        names.first() = u"HKEY_LOCAL_MACHINE"_qs;
    return names.join(u'\\').toLower();
}

TvnRegFile::Key &TvnRegFile::ensure(const QString &path)
{
    // Up to the nearest key already there, then the missing ones downwards:
    // a deep key costs one pass per level, never a call per level.
    QList<qsizetype> missing{path.size()};
    while (!m_keys.contains(path.left(missing.last()))) {
        const qsizetype cut = path.lastIndexOf(u'\\', missing.last() - 1);
        if (cut <= 0)
            break;
        missing << cut;
    }
    if (m_keys.contains(path.left(missing.last())))
        missing.removeLast();
    for (qsizetype i = missing.size() - 1; i >= 0; --i) {
        const QString key = path.left(missing[i]);
        const qsizetype cut = key.lastIndexOf(u'\\');
        if (cut > 0)
            m_keys[key.left(cut)].Children << key;
        Key k;
        k.Name = key.mid(cut + 1);
        m_keys.insert(key, k);
    }
    return m_keys[path];
}

TvnRegFile TvnRegFile::Load(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw ERegFileError((file + u": "_qs + f.errorString()).toStdString());
    const QByteArray bytes = f.readAll();
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decode = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                   : QStringDecoder::Utf16BE);
        text = decode(bytes.mid(2));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        // The older editor wrote the system code page, which for these
        // installations was Japanese.
        text = TextFromLegacyBytes(bytes);
    }
    const QString head = text.section(u'\n', 0, 0).trimmed();
    if (head != u"Windows Registry Editor Version 5.00"_qs && head != u"REGEDIT4"_qs)
        throw ERegFileError((file + u": 登録ファイルではありません。"_qs).toStdString());
    try {
        return Parse(text);
    } catch (const ERegFileError &e) {
        throw ERegFileError((file + u": "_qs).toStdString() + e.what());
    }
}

TvnRegFile TvnRegFile::Parse(const QString &text)
{
    TvnRegFile reg;
    // Each logical line with the number of the line it starts on.
    QList<std::pair<int, QString>> lines;
    // A line ending in a backslash goes on in the next one (long hex values).
    QString pending;
    int number = 0, first = 0;
    for (QString line : text.split(u'\n')) {
        ++number;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (pending.isEmpty()) {
            first = number;
        } else {
            // Appended in place: copying the joined text for each piece
            // would make a long value cost the square of its length.
            pending.append(QStringView(line).trimmed());
            line = std::exchange(pending, QString());
        }
        if (line.endsWith(u'\\') && !QStringView(line).trimmed().startsWith(u'[')) {
            line.chop(1);
            pending = std::move(line);
            continue;
        }
        lines.append({first, std::move(line)});
    }
    Key *current = nullptr;
    for (const auto &[at, raw] : std::as_const(lines)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.lastIndexOf(u']');
            const QString name = line.mid(1, end > 0 ? end - 1 : line.size() - 1);
            // "[-key]" deletes a key; nothing of it is there to read.
            if (name.startsWith(u'-')) {
                current = nullptr;
                continue;
            }
            const QString path = normalise(name.trimmed());
            // "[]" names no key; its values belong nowhere.
            if (path.isEmpty()) {
                current = nullptr;
                continue;
            }
            checkKey(path, at);
            current = &reg.ensure(path);
            continue;
        }
        if (!current)
            continue;
        qsizetype i = 0;
        QString valueName;
        if (line.startsWith(u'@')) {
            i = 1;
        } else {
            const std::optional<QString> n = quoted(line, i);
            if (!n)
                continue;
            valueName = *n;
        }
        if (i >= line.size() || line[i] != u'=')
            continue;
        ++i;
        const QString key = valueName.toLower();
        if (i < line.size() && line[i] == u'"') {
            if (const std::optional<QString> v = quoted(line, i))
                current->Strings.insert(key, *v);
        } else if (line.mid(i).startsWith(u"dword:"_qs, Qt::CaseInsensitive)) {
            bool ok = false;
            const quint32 v = line.mid(i + 6).trimmed().toUInt(&ok, 16);
            if (ok)
                current->Integers.insert(key, qint32(v));
        }
    }
    return reg;
}

bool TvnRegFile::KeyExists(const QString &key) const
{
    return m_keys.contains(normalise(key));
}

QStringList TvnRegFile::KeyNames(const QString &key) const
{
    QStringList out;
    const auto it = m_keys.find(normalise(key));
    if (it == m_keys.end())
        return out;
    for (const QString &child : it->Children)
        out << m_keys.value(child).Name;
    return out;
}

std::optional<QString> TvnRegFile::ReadString(const QString &key, const QString &name) const
{
    const auto it = m_keys.find(normalise(key));
    if (it == m_keys.end() || !it->Strings.contains(name.toLower()))
        return std::nullopt;
    return it->Strings.value(name.toLower());
}

std::optional<qint64> TvnRegFile::ReadInteger(const QString &key, const QString &name) const
{
    const auto it = m_keys.find(normalise(key));
    if (it == m_keys.end() || !it->Integers.contains(name.toLower()))
        return std::nullopt;
    return it->Integers.value(name.toLower());
}

bool TvnRegFile::HasRoot(const QString &root) const
{
    return m_keys.contains(normalise(root));
}

} // namespace vn
