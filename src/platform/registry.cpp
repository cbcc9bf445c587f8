#include "platform/registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vn::platform {

namespace {

// Marks our files, so that another program's SQLite database placed under our
// name is refused instead of being read as an empty tree.
constexpr int kApplicationId = 0x564E5247; // "VNRG"
constexpr int kSchemaVersion = 1;
constexpr qint64 kRootId = 1;
constexpr int kDefaultBusyMsec = 5000;

const char kDirVariable[] = "VARNOLT_REGISTRY_DIR";
const char kUserFile[] = "current-user.db";
const char kMachineFile[] = "local-machine.db";

enum StoredType : int { StoredString = 1, StoredInteger = 2, StoredBinary = 3 };

QString fold(const QString &name)
{
    return name.toCaseFolded();
}

QStringList splitKey(const QString &key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QStringList foldAll(const QStringList &names)
{
    QStringList out;
    out.reserve(names.size());
    for (const QString &n : names)
        out << fold(n);
    return out;
}

// HKEY_LOCAL_MACHINE "\SOFTWARE\ORACLE" value "ORACLE_HOME": a Linux client
// is announced by the environment, not by an installer's registry entry.
const QStringList kOracleKey = {QStringLiteral("SOFTWARE"), QStringLiteral("ORACLE")};
const QString kOracleHomeValue = QStringLiteral("ORACLE_HOME");

std::optional<QString> environmentOracleHome()
{
    QString home = qEnvironmentVariable("ORACLE_HOME");
    if (home.isEmpty())
        return std::nullopt;
    return home;
}

struct RawValue {
    int type = 0;
    QString text;
    qint64 integer = 0;
    QByteArray binary;
};

} // namespace

RegistryError::RegistryError(const QString &file, const QString &text, Kind kind)
    : std::runtime_error((file + QStringLiteral(": ") + text).toStdString()), m_file(file),
      m_kind(kind)
{
}

struct Registry::Impl {
    Root root;
    QString path;
    sqlite3 *db = nullptr;
    int busyMsec = kDefaultBusyMsec;
    bool schemaReady = false;
    int depth = 0;       // nesting of open Transactions
    bool doomed = false; // the open transaction can only roll back
    int snapshots = 0;   // nesting of open Snapshots
    bool readHeld = false; // a Snapshot's read transaction is open
    // Key paths (folded, "\"-joined) and their ids, or none for a missing
    // key, as found while the held read lasts: nothing changes them then.
    std::unordered_map<QString, std::optional<qint64>> heldKeys;
    // The same by the key's text as the caller gave it: the settings read
    // some hundreds of values from a few keys, each read naming its key.
    std::unordered_map<QString, std::optional<qint64>> heldPaths;
    std::unordered_map<const char *, sqlite3_stmt *> statements;

    class Statement;

    ~Impl() { close(); }

    void close()
    {
        endHeldRead();
        for (auto &[sql, stmt] : statements)
            sqlite3_finalize(stmt);
        statements.clear();
        if (db) {
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db);
            db = nullptr;
        }
        schemaReady = false;
    }

    [[noreturn]] void fail(const QString &what) const
    {
        QString text = what;
        RegistryError::Kind kind = RegistryError::Kind::Other;
        if (db) {
            text += QStringLiteral(" (") + QString::fromUtf8(sqlite3_errmsg(db)) + QLatin1Char(')');
            const int code = sqlite3_errcode(db);
            if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
                kind = RegistryError::Kind::Damaged;
        }
        throw RegistryError(path, text, kind);
    }

    [[noreturn]] void damaged(const QString &what) const
    {
        throw RegistryError(path, QStringLiteral("the registry file is damaged (") + what +
                                      QLatin1Char(')'),
                            RegistryError::Kind::Damaged);
    }

    void checkWritable() const
    {
        if (root == Root::LocalMachine)
            throw RegistryError(path, QStringLiteral("the machine registry is read-only"));
    }

    // Opens the file. A missing file is created only when asked; false when
    // it does not exist and was not to be created.
    bool open(bool create)
    {
        if (db)
            return true;
        QFileInfo info(path);
        if (!info.exists()) {
            if (!create || root == Root::LocalMachine)
                return false;
            createPrivately(info);
        } else if (!info.isFile()) {
            throw RegistryError(path, QStringLiteral("not a registry file (not a regular file)"));
        }
        int flags = root == Root::LocalMachine ? SQLITE_OPEN_READONLY
                                               : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
#ifdef _WIN32
        const QByteArray name = path.toUtf8(); // SQLite takes UTF-8 names there
#else
        const QByteArray name = QFile::encodeName(path);
#endif
        int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            QString text =
                db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(db);
            db = nullptr;
            throw RegistryError(path, QStringLiteral("cannot open (") + text + QLatin1Char(')'));
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busyMsec);
        exec("PRAGMA foreign_keys = ON", "cannot open");
        // Saved connections and secrets pass through this file: what is
        // deleted or moved out must not linger in free pages. SQLite builds
        // differ in their default.
        exec("PRAGMA secure_delete = ON", "cannot open");
        return true;
    }

    // Creates the missing folders and the empty file for the owner alone:
    // saved connections are no business of other local users. The modes are
    // set after creation as well, since the umask may have taken bits off
    // the owner's own.
    void createPrivately(const QFileInfo &info)
    {
        const QFile::Permissions folderMode =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QStringList missing;
        for (QString dir = info.absolutePath(); !QFileInfo::exists(dir);
             dir = QFileInfo(dir).absolutePath())
            missing.prepend(dir);
        for (const QString &dir : missing) {
            // Another process may be creating the same folder right now.
            if (!QDir().mkdir(dir, folderMode) && !QFileInfo(dir).isDir())
                throw RegistryError(path, QStringLiteral("cannot create the folder"));
            QFile::setPermissions(dir, folderMode);
        }
        QFile file(path);
        const QFile::Permissions fileMode = QFile::ReadOwner | QFile::WriteOwner;
        // NewOnly: a file another process creates meanwhile is left as it is.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, fileMode))
            file.setPermissions(fileMode);
    }

    void exec(const char *sql, const char *what)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromLatin1(what));
    }

    // Ends a Snapshot's read, if one is held, so that a write can take its
    // own lock; the reads after it lock each as without a Snapshot.
    void endHeldRead()
    {
        if (!readHeld)
            return;
        readHeld = false;
        heldKeys.clear();
        heldPaths.clear();
        if (db && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    void rollbackQuietly()
    {
        if (db && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    sqlite3_stmt *prepare(const char *sql)
    {
        auto it = statements.find(sql);
        if (it != statements.end())
            return it->second;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot read"));
        statements.emplace(sql, stmt);
        return stmt;
    }

    // Checks the file's content. False when the file is empty (nothing
    // written yet); throws when it is not one of ours or is damaged.
    bool checkSchema();
    void createSchema();
    // Opens the file and checks it; false when there is nothing to read.
    bool readable()
    {
        if (!open(false))
            return false;
        return schemaReady || checkSchema();
    }
    // Opens or creates the file with its tables, ready for a write.
    void prepareWrite()
    {
        checkWritable();
        open(true);
        if (!schemaReady && !checkSchema())
            createSchema();
    }

    template <class F> auto write(F &&f)
    {
        endHeldRead();
        prepareWrite();
        if (depth > 0) {
            try {
                return f();
            } catch (...) {
                doomed = true;
                throw;
            }
        }
        exec("BEGIN IMMEDIATE", "cannot write");
        try {
            auto result = f();
            exec("COMMIT", "cannot save");
            return result;
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }

    std::optional<qint64> childKey(qint64 parent, const QString &name);
    // The key's id; `trail`, when given, receives the ids from the root down
    // to the key.
    std::optional<qint64> findKey(const QStringList &path, std::vector<qint64> *trail = nullptr);
    // findKey of the key's text.
    std::optional<qint64> findKeyText(const QString &key)
    {
        if (!readHeld)
            return findKey(splitKey(key));
        auto known = heldPaths.find(key);
        if (known == heldPaths.end())
            known = heldPaths.emplace(key, findKey(splitKey(key))).first;
        return known->second;
    }
    // Deletions find their rows through the indexes, and an index damaged
    // since the file was checked must not lead them to another key's rows:
    // each row found is confirmed by the table itself before it goes.
    // `sql` gives 1 when row ?1 belongs to ?2 (and, for a value, is named ?3).
    void confirmRow(const char *sql, qint64 id, qint64 owner, const QString *name = nullptr);
    // The key found by `findKey(names, &trail)`, confirmed row by row.
    void confirmTrail(const std::vector<qint64> &trail, const QStringList &names)
    {
        for (size_t i = 1; i < trail.size(); ++i)
            confirmRow("SELECT parent = ?2 AND fold = ?3 FROM keys WHERE id = ?1", trail[i],
                       trail[i - 1], &names[qsizetype(i) - 1]);
    }
    // The rows that `listSql` finds under `owner` (?1), each confirmed.
    std::vector<qint64> rowsOf(qint64 owner, const char *listSql, const char *confirmSql);
    // The ids of a key's subtree, parents before their children; `trail`
    // holds the ids from the root down to the key.
    std::vector<qint64> subtree(const std::vector<qint64> &trail);
    qint64 makeKey(const QStringList &path);
    // The names the file holds under the key, by `sql` (?1 the key's id);
    // none where the file cannot be read or has no such key.
    QStringList storedNames(const QStringList &path, const char *sql);
    // Makes the key as needed and stores one value of the stored form
    // `type`, whose data `bindData` binds as ?5.
    template <class BindData>
    void writeValue(const QString &key, const QString &name, int type, BindData bindData);
    // The value's type, and its data unless only the type is asked for.
    std::optional<RawValue> readRaw(const QString &key, const QString &name, bool withData = true);
    // The value's data when it is stored in the form `type`; none otherwise.
    template <class T>
    std::optional<T> readAs(const QString &key, const QString &name, int type, T RawValue::*data)
    {
        std::optional<RawValue> v = readRaw(key, name);
        if (!v || v->type != type)
            return std::nullopt;
        return std::move(*v).*data;
    }

    // Whether the first `length` names of the path (the whole path) lead to
    // the Oracle key and the environment names a home.
    bool overlayActive(const QStringList &folded, qsizetype length) const
    {
        if (root != Root::LocalMachine || folded.size() != length || length > kOracleKey.size() ||
            !environmentOracleHome())
            return false;
        for (qsizetype i = 0; i < length; ++i)
            if (folded[i] != fold(kOracleKey[i]))
                return false;
        return true;
    }
};

// One use of a cached statement: binds, steps, and resets it on the way out
// so that no lock outlives the call.
class Registry::Impl::Statement
{
public:
    Statement(Registry::Impl &d, const char *sql) : m_d(d), m_stmt(d.prepare(sql)) {}
    ~Statement()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int i, qint64 v)
    {
        check(sqlite3_bind_int64(m_stmt, i, v));
        return *this;
    }
    Statement &bind(int i, int v) { return bind(i, qint64(v)); }
    Statement &bind(int i, const QString &v)
    {
        QByteArray utf8 = v.toUtf8();
        // A null pointer would bind NULL; an empty text stays a text.
        check(sqlite3_bind_text64(m_stmt, i, utf8.isEmpty() ? "" : utf8.constData(),
                                  sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    Statement &bindBlob(int i, const QByteArray &v)
    {
        if (v.isEmpty())
            check(sqlite3_bind_zeroblob(m_stmt, i, 0));
        else
            check(sqlite3_bind_blob64(m_stmt, i, v.constData(), sqlite3_uint64(v.size()),
                                      SQLITE_TRANSIENT));
        return *this;
    }

    // True while a row is available.
    bool step(const char *what = "cannot read")
    {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        m_d.fail(QString::fromLatin1(what));
    }

    qint64 integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    QString text(int col) const
    {
        auto p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col));
    }
    QByteArray blob(int col) const
    {
        auto p = static_cast<const char *>(sqlite3_column_blob(m_stmt, col));
        return QByteArray(p, sqlite3_column_bytes(m_stmt, col));
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            m_d.fail(QStringLiteral("cannot read"));
    }

    Registry::Impl &m_d;
    sqlite3_stmt *m_stmt;
};

bool Registry::Impl::checkSchema()
{
    qint64 appId = 0, version = 0, ourTables = 0, objects = 0;
    {
        // One statement, so that another connection creating the tables at
        // this moment is seen either before or after, never half-way. The
        // first read of a file that is not a database fails here.
        Statement st(*this, "SELECT (SELECT application_id FROM pragma_application_id),"
                            " (SELECT user_version FROM pragma_user_version),"
                            " (SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                            " AND name IN ('keys', 'vals')),"
                            " (SELECT count(*) FROM sqlite_master)");
        if (st.step("not a registry file")) {
            appId = st.integer(0);
            version = st.integer(1);
            ourTables = st.integer(2);
            objects = st.integer(3);
        }
    }
    if (appId == 0 && objects == 0)
        return false;
    if (appId != kApplicationId)
        throw RegistryError(path, QStringLiteral("not a registry file"),
                            RegistryError::Kind::Damaged);
    if (version > kSchemaVersion)
        throw RegistryError(path, QStringLiteral("written by a newer version of the program"));
    if (ourTables != 2)
        damaged(QStringLiteral("tables missing"));
    {
        // The full check, not the quick one: only it compares the indexes
        // with the tables, and a damaged index can send the walk over child
        // keys round a cycle or a write onto another key's row.
        Statement st(*this, "PRAGMA integrity_check(1)");
        QString result = st.step("the registry file is damaged") ? st.text(0) : QString();
        if (result != QLatin1String("ok"))
            damaged(result);
    }
    {
        Statement st(*this, "SELECT count(*) FROM keys WHERE id = ?1 AND parent IS NULL");
        st.bind(1, kRootId);
        if (!st.step() || st.integer(0) != 1)
            damaged(QStringLiteral("no root key"));
    }
    schemaReady = true;
    return true;
}

void Registry::Impl::createSchema()
{
    exec("BEGIN IMMEDIATE", "cannot write");
    try {
        // Another connection may have created the tables since we looked.
        if (!checkSchema()) {
            static const char sql[] =
                "PRAGMA application_id = 1447973447;"
                "PRAGMA user_version = 1;"
                "CREATE TABLE keys(id INTEGER PRIMARY KEY,"
                " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
                " name TEXT NOT NULL, fold TEXT NOT NULL);"
                "CREATE UNIQUE INDEX keys_child ON keys(parent, fold);"
                "CREATE TABLE vals(id INTEGER PRIMARY KEY,"
                " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
                " name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data);"
                "CREATE UNIQUE INDEX vals_name ON vals(key, fold);"
                "INSERT INTO keys(id, parent, name, fold) VALUES(1, NULL, '', '');";
            static_assert(kApplicationId == 1447973447 && kSchemaVersion == 1);
            exec(sql, "cannot create the registry file");
        }
        exec("COMMIT", "cannot create the registry file");
    } catch (...) {
        rollbackQuietly();
        schemaReady = false;
        throw;
    }
    schemaReady = true;
}

std::optional<qint64> Registry::Impl::childKey(qint64 parent, const QString &name)
{
    Statement st(*this, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    st.bind(1, parent).bind(2, fold(name));
    if (!st.step())
        return std::nullopt;
    return st.integer(0);
}

std::optional<qint64> Registry::Impl::findKey(const QStringList &names,
                                              std::vector<qint64> *trail)
{
    qint64 id = kRootId;
    if (trail)
        trail->assign(1, id);
    QString path;
    for (const QString &name : names) {
        std::optional<qint64> child;
        if (readHeld) {
            path += QLatin1Char('\\') + fold(name);
            auto known = heldKeys.find(path);
            if (known == heldKeys.end())
                known = heldKeys.emplace(path, childKey(id, name)).first;
            child = known->second;
        } else {
            child = childKey(id, name);
        }
        if (!child)
            return std::nullopt;
        id = *child;
        if (trail)
            trail->push_back(id);
    }
    return id;
}

void Registry::Impl::confirmRow(const char *sql, qint64 id, qint64 owner, const QString *name)
{
    Statement st(*this, sql);
    st.bind(1, id).bind(2, owner);
    if (name)
        st.bind(3, fold(*name));
    if (!st.step() || st.integer(0) != 1)
        damaged(QStringLiteral("an index does not match its table"));
}

std::vector<qint64> Registry::Impl::rowsOf(qint64 owner, const char *listSql,
                                           const char *confirmSql)
{
    std::vector<qint64> ids;
    {
        Statement st(*this, listSql);
        st.bind(1, owner);
        while (st.step())
            ids.push_back(st.integer(0));
    }
    for (qint64 id : ids)
        confirmRow(confirmSql, id, owner);
    return ids;
}

std::vector<qint64> Registry::Impl::subtree(const std::vector<qint64> &trail)
{
    // With every child confirmed by its row, a key met twice takes two
    // damaged rows; it would send the walk round for ever all the same.
    std::unordered_set<qint64> seen(trail.begin(), trail.end());
    std::vector<qint64> ids{trail.back()};
    for (size_t i = 0; i < ids.size(); ++i) {
        for (qint64 child : rowsOf(ids[i], "SELECT id FROM keys WHERE parent = ?1",
                                   "SELECT parent = ?2 FROM keys WHERE id = ?1")) {
            if (!seen.insert(child).second)
                damaged(QStringLiteral("the keys form a cycle"));
            ids.push_back(child);
        }
    }
    return ids;
}

qint64 Registry::Impl::makeKey(const QStringList &names)
{
    qint64 id = kRootId;
    for (const QString &name : names) {
        std::optional<qint64> child = childKey(id, name);
        if (!child) {
            Statement st(*this, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
            st.bind(1, id).bind(2, name).bind(3, fold(name));
            st.step("cannot write");
            child = sqlite3_last_insert_rowid(db);
        }
        id = *child;
    }
    return id;
}

QStringList Registry::Impl::storedNames(const QStringList &names, const char *sql)
{
    QStringList result;
    if (!readable())
        return result;
    if (std::optional<qint64> id = findKey(names)) {
        Statement st(*this, sql);
        st.bind(1, *id);
        while (st.step())
            result << st.text(0);
    }
    return result;
}

std::optional<RawValue> Registry::Impl::readRaw(const QString &key, const QString &name,
                                                bool withData)
{
    if (readable()) {
        if (std::optional<qint64> id = findKeyText(key)) {
            Statement st(*this, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
            st.bind(1, *id).bind(2, fold(name));
            if (st.step()) {
                RawValue v;
                v.type = int(st.integer(0));
                switch (withData ? v.type : -v.type) {
                case StoredString:
                    v.text = st.text(1);
                    break;
                case StoredInteger:
                    v.integer = st.integer(1);
                    break;
                case StoredBinary:
                    v.binary = st.blob(1);
                    break;
                case -StoredString:
                case -StoredInteger:
                case -StoredBinary:
                    break;
                default:
                    damaged(QStringLiteral("unknown value type"));
                }
                return v;
            }
        }
    }
    if (fold(name) == fold(kOracleHomeValue) && overlayActive(foldAll(splitKey(key)), 2)) {
        RawValue v;
        v.type = StoredString;
        v.text = *environmentOracleHome();
        return v;
    }
    return std::nullopt;
}

Registry::Registry(Root root) : d(std::make_unique<Impl>())
{
    d->root = root;
    d->path = filePathFor(root);
}

Registry::~Registry() = default;

Registry::Root Registry::root() const
{
    return d->root;
}

bool Registry::isReadOnly() const
{
    return d->root == Root::LocalMachine;
}

QString Registry::filePath() const
{
    return d->path;
}

QString Registry::filePathFor(Root root)
{
    const char *file = root == Root::CurrentUser ? kUserFile : kMachineFile;
    QString dir = qEnvironmentVariable(kDirVariable);
    if (dir.isEmpty()) {
        if (root == Root::CurrentUser) {
            dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/varnolt");
        } else {
#ifdef _WIN32
            dir = qEnvironmentVariable("ProgramData") + QStringLiteral("/varnolt");
#else
            dir = QStringLiteral("/etc/varnolt");
#endif
        }
    }
    return QDir(dir).filePath(QString::fromLatin1(file));
}

void Registry::setBusyTimeout(int msec)
{
    d->busyMsec = msec;
    if (d->db)
        sqlite3_busy_timeout(d->db, msec);
}

void Registry::verify() const
{
    if (!d->open(false))
        return;
    d->endHeldRead();
    d->schemaReady = false;
    d->checkSchema();
}

QString Registry::setAside()
{
    d->checkWritable();
    if (d->depth > 0)
        throw RegistryError(d->path, QStringLiteral("cannot move the file inside a transaction"));
    d->close();
    const QFileInfo info(d->path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The journal goes first and comes back when the file cannot follow:
    // a new file under the old name must never meet the old file's journal,
    // which SQLite would play into it.
    const QStringList companions = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                    QStringLiteral("-shm")};
    for (int n = 1; n <= 100; ++n) {
        QString name = info.completeBaseName() + QStringLiteral(".damaged-") + stamp;
        if (n > 1)
            name += QLatin1Char('-') + QString::number(n);
        if (!info.suffix().isEmpty())
            name += QLatin1Char('.') + info.suffix();
        const QString target = info.dir().filePath(name);
        bool taken = QFileInfo::exists(target);
        for (const QString &c : companions)
            taken = taken || QFileInfo::exists(target + c);
        if (taken)
            continue;
        QStringList moved;
        auto undo = [&] {
            for (const QString &c : moved)
                QFile::rename(target + c, d->path + c);
        };
        for (const QString &c : companions) {
            if (!QFileInfo::exists(d->path + c))
                continue;
            QFile journal(d->path + c);
            if (!journal.rename(target + c)) {
                undo();
                throw RegistryError(d->path, QStringLiteral("cannot move ") + d->path + c +
                                                 QStringLiteral(" aside (") +
                                                 journal.errorString() + QLatin1Char(')'));
            }
            moved << c;
        }
        QFile file(d->path);
        if (!file.rename(target)) {
            undo();
            throw RegistryError(d->path, QStringLiteral("cannot move the file aside (") +
                                             file.errorString() + QLatin1Char(')'));
        }
        return target;
    }
    throw RegistryError(d->path, QStringLiteral("cannot move the file aside (no free name)"));
}

bool Registry::keyExists(const QString &key) const
{
    QStringList names = splitKey(key);
    if (names.isEmpty())
        return true;
    if (d->readable() && d->findKey(names))
        return true;
    QStringList folded = foldAll(names);
    return d->overlayActive(folded, folded.size());
}

void Registry::createKey(const QString &key)
{
    QStringList names = splitKey(key);
    d->write([&] { return d->makeKey(names); });
}

QStringList Registry::keyNames(const QString &key) const
{
    QStringList names = splitKey(key);
    QStringList result =
        d->storedNames(names, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold");
    QStringList folded = foldAll(names);
    if (folded.size() < kOracleKey.size() && d->overlayActive(folded, folded.size())) {
        const QString &child = kOracleKey[folded.size()];
        if (!foldAll(result).contains(fold(child)))
            result << child;
    }
    return result;
}

QStringList Registry::valueNames(const QString &key) const
{
    QStringList names = splitKey(key);
    QStringList result = d->storedNames(names, "SELECT name FROM vals WHERE key = ?1 ORDER BY id");
    if (d->overlayActive(foldAll(names), kOracleKey.size()) &&
        !foldAll(result).contains(fold(kOracleHomeValue)))
        result << kOracleHomeValue;
    return result;
}

bool Registry::valueExists(const QString &key, const QString &name) const
{
    return d->readRaw(key, name, false).has_value();
}

Registry::ValueType Registry::valueType(const QString &key, const QString &name) const
{
    std::optional<RawValue> v = d->readRaw(key, name, false);
    if (!v)
        return ValueType::None;
    switch (v->type) {
    case StoredString:
        return ValueType::String;
    case StoredInteger:
        return ValueType::Integer;
    default:
        return ValueType::Binary;
    }
}

std::optional<QString> Registry::readString(const QString &key, const QString &name) const
{
    return d->readAs(key, name, StoredString, &RawValue::text);
}

std::optional<qint64> Registry::readInteger(const QString &key, const QString &name) const
{
    return d->readAs(key, name, StoredInteger, &RawValue::integer);
}

std::optional<QByteArray> Registry::readBinary(const QString &key, const QString &name) const
{
    return d->readAs(key, name, StoredBinary, &RawValue::binary);
}

namespace {

const char kUpsertValue[] =
    "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data";

} // namespace

template <class BindData>
void Registry::Impl::writeValue(const QString &key, const QString &name, int type,
                                BindData bindData)
{
    QStringList names = splitKey(key);
    write([&] {
        qint64 id = makeKey(names);
        Statement st(*this, kUpsertValue);
        st.bind(1, id).bind(2, name).bind(3, fold(name)).bind(4, type);
        bindData(st);
        st.step("cannot write");
        return 0;
    });
}

void Registry::writeString(const QString &key, const QString &name, const QString &value)
{
    d->writeValue(key, name, StoredString, [&](Impl::Statement &st) { st.bind(5, value); });
}

void Registry::writeInteger(const QString &key, const QString &name, qint64 value)
{
    d->writeValue(key, name, StoredInteger, [&](Impl::Statement &st) { st.bind(5, value); });
}

void Registry::writeBinary(const QString &key, const QString &name, const QByteArray &value)
{
    d->writeValue(key, name, StoredBinary, [&](Impl::Statement &st) { st.bindBlob(5, value); });
}

bool Registry::deleteValue(const QString &key, const QString &name)
{
    d->checkWritable();
    if (!d->readable())
        return false;
    QStringList names = splitKey(key);
    return d->write([&] {
        std::vector<qint64> trail;
        const std::optional<qint64> owner = d->findKey(names, &trail);
        if (!owner)
            return false;
        d->confirmTrail(trail, names);
        qint64 id = 0;
        {
            Impl::Statement st(*d, "SELECT id FROM vals WHERE key = ?1 AND fold = ?2");
            st.bind(1, *owner).bind(2, fold(name));
            if (!st.step())
                return false;
            id = st.integer(0);
        }
        d->confirmRow("SELECT key = ?2 AND fold = ?3 FROM vals WHERE id = ?1", id, *owner, &name);
        Impl::Statement(*d, "DELETE FROM vals WHERE id = ?1").bind(1, id).step("cannot write");
        return true;
    });
}

bool Registry::deleteKey(const QString &key)
{
    d->checkWritable();
    QStringList names = splitKey(key);
    if (names.isEmpty())
        throw RegistryError(d->path, QStringLiteral("the root key cannot be deleted"));
    if (!d->readable())
        return false;
    return d->write([&] {
        std::vector<qint64> trail;
        if (!d->findKey(names, &trail))
            return false;
        d->confirmTrail(trail, names);
        const std::vector<qint64> ids = d->subtree(trail);
        // Explicit rather than through the cascade, so that a file opened
        // elsewhere without foreign keys cannot leave orphans behind.
        // Children go first, which leaves the cascade nothing to find.
        auto remove = [&](const char *sql, qint64 id) {
            Impl::Statement(*d, sql).bind(1, id).step("cannot write");
        };
        for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
            for (qint64 value : d->rowsOf(*id, "SELECT id FROM vals WHERE key = ?1",
                                          "SELECT key = ?2 FROM vals WHERE id = ?1"))
                remove("DELETE FROM vals WHERE id = ?1", value);
            remove("DELETE FROM keys WHERE id = ?1", *id);
        }
        return true;
    });
}

Registry::Snapshot::Snapshot(const Registry &registry) : m_registry(registry)
{
    Impl &d = *m_registry.d;
    if (d.snapshots++ > 0 || d.depth > 0)
        return;
    try {
        if (d.readable() && sqlite3_exec(d.db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
            d.readHeld = true;
    } catch (const RegistryError &) {
        // The reads report it.
    }
}

Registry::Snapshot::~Snapshot()
{
    Impl &d = *m_registry.d;
    if (--d.snapshots == 0)
        d.endHeldRead();
}

Registry::Transaction::Transaction(Registry &registry) : m_registry(registry)
{
    Impl &d = *m_registry.d;
    if (d.depth == 0) {
        d.endHeldRead();
        d.prepareWrite();
        d.exec("BEGIN IMMEDIATE", "cannot write");
        d.doomed = false;
        m_outer = true;
    }
    ++d.depth;
}

Registry::Transaction::~Transaction()
{
    if (m_done)
        return;
    Impl &d = *m_registry.d;
    --d.depth;
    if (m_outer)
        d.rollbackQuietly();
    else
        d.doomed = true;
}

void Registry::Transaction::commit()
{
    if (m_done)
        return;
    m_done = true;
    Impl &d = *m_registry.d;
    --d.depth;
    if (!m_outer)
        return;
    if (d.doomed) {
        d.rollbackQuietly();
        throw RegistryError(d.path, QStringLiteral("nothing saved: a part of the change failed"));
    }
    if (sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        QString text = QString::fromUtf8(sqlite3_errmsg(d.db));
        d.rollbackQuietly();
        throw RegistryError(d.path, QStringLiteral("cannot save (") + text + QLatin1Char(')'));
    }
}

} // namespace vn::platform
