#pragma once

// A simulator suite for the editors' statement tests: one connection of
// the suite's instance open as SCOTT, statement lists run as the editors'
// execution window runs them (each statement ends at its "/" line), and
// queries as their rows' texts.

#include "../access/simhost.h"

#include "access/odoraQuery.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace vntest
{

template <const char *Alias> class EditorSimSuite : public simhost::SimSuite<Alias>
{
    using Base = simhost::SimSuite<Alias>;

protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        db = Base::newDatabase();
        db->SetDatabaseName(QString::fromLatin1(Alias));
        db->Open();
    }
    void TearDown() override
    {
        db.reset();
        Base::TearDown();
    }
    // A statement as it stands: a colon in its text is no bind marker.
    void exec(const QString &sql)
    {
        vn::access::TvnOraQuery q;
        q.SetDatabaseName(QString::fromLatin1(Alias));
        q.ParamCheck = false;
        q.SetSQLText(sql);
        q.ExecSQL();
    }
    void run(const QStringList &lines)
    {
        QStringList statement;
        for (const QString &line : lines) {
            if (line != QStringLiteral("/")) {
                statement << line;
                continue;
            }
            exec(statement.join(u'\n'));
            statement.clear();
        }
    }
    // The rows of a query on this connection, or, given a user, on a
    // second session of that user.
    QList<QStringList> rows(const QString &sql, const QStringList &binds = {},
                            const QString &user = {}, const QString &password = {})
    {
        std::unique_ptr<vn::access::TvnOraDatabase> other;
        QString name = QString::fromLatin1(Alias);
        if (!user.isEmpty()) {
            other = Base::newDatabase(user, password);
            name += QStringLiteral("_SECOND");
            other->SetDatabaseName(name);
            other->Open();
        }
        QList<QStringList> out;
        {
            vn::access::TvnOraQuery q;
            q.SetDatabaseName(name);
            q.SetSQLText(sql);
            for (int i = 0; i < binds.size(); ++i)
                q.Params().Items(i)->SetAsString(binds[i]);
            q.Open();
            for (; !q.Eof(); q.Next()) {
                QStringList r;
                for (int i = 0; i < q.Fields().Count(); ++i)
                    r << q.Fields()[i]->AsString();
                out << r;
            }
            q.Close();
        }
        if (other)
            other->Close();
        return out;
    }
    // The first column of a query's rows.
    QStringList column(const QString &sql, const QString &user = {}, const QString &password = {})
    {
        QStringList out;
        for (const QStringList &r : rows(sql, {}, user, password))
            out << r.value(0);
        return out;
    }
    std::unique_ptr<vn::access::TvnOraDatabase> db;
};

} // namespace vntest
