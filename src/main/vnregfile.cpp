#include "main/vnregfile.h"

#include "common/vnsubtext.h"

#include <QFile>
#include <QStringDecoder>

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

} // namespace

QString TvnRegFile::normalise(const QString &key)
{
    QString k = key.trimmed();
    while (k.endsWith(u'\\'))
        k.chop(1);
    const QString root = k.section(u'\\', 0, 0).toUpper();
    QString rest = k.section(u'\\', 1);
    QString fullRoot = root;
    if (root == u"HKCU"_qs)
        fullRoot = u"HKEY_CURRENT_USER"_qs;
    else if (root == u"HKLM"_qs)
        fullRoot = u"HKEY_LOCAL_MACHINE"_qs;
    while (rest.startsWith(u'\\'))
        rest.remove(0, 1);
    rest.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return (rest.isEmpty() ? fullRoot : fullRoot + u'\\' + rest).toLower();
}

TvnRegFile::Key &TvnRegFile::ensure(const QString &path)
{
    auto it = m_keys.find(path);
    if (it != m_keys.end())
        return *it;
    const qsizetype cut = path.lastIndexOf(u'\\');
    if (cut > 0) {
        Key &parent = ensure(path.left(cut));
        parent.Children << path;
    }
    Key k;
    k.Name = path.mid(cut + 1);
    return *m_keys.insert(path, k);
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
    return Parse(text);
}

TvnRegFile TvnRegFile::Parse(const QString &text)
{
    TvnRegFile reg;
    QStringList lines;
    // A line ending in a backslash goes on in the next one (long hex values).
    QString pending;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!pending.isEmpty())
            line = pending + line.trimmed();
        if (line.endsWith(u'\\') && !line.trimmed().startsWith(u'[')) {
            pending = line.left(line.size() - 1);
            continue;
        }
        pending.clear();
        lines << line;
    }
    Key *current = nullptr;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.lastIndexOf(u']');
            const QString name = line.mid(1, end > 0 ? end - 1 : line.size() - 1);
            // "[-key]" deletes a key; nothing of it is there to read.
            current = name.startsWith(u'-') ? nullptr : &reg.ensure(normalise(name));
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
