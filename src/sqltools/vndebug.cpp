#include "sqltools/vndebug.h"

#include "access/odoraDatabase.h"
#include "access/odoraParams.h"
#include "access/odoraQuery.h"
#include "common/vnsub.h"

#include <QMetaObject>

namespace vn
{

using namespace Qt::StringLiterals;
using access::TOciParam;
using access::TvnOraQuery;

// ---- TDepthList ---------------------------------------------------------------------

const TDepthItem &TDepthList::at(int index) const
{
    if (index < 0 || index >= Count())
        throw EDepthListError(u"リストのインデックスが範囲を超えています (%1)"_s.arg(index).toStdString());
    return m_items[size_t(index)];
}

TDepthItem &TDepthList::at(int index)
{
    return const_cast<TDepthItem &>(std::as_const(*this).at(index));
}

void TDepthList::Grow()
{
    const int delta = m_capacity > 64 ? m_capacity / 4 : m_capacity > 8 ? 16 : 4;
    SetCapacity(m_capacity + delta);
}

void TDepthList::SetCapacity(int capacity)
{
    if (capacity < Count())
        throw EDepthListError(u"リストのインデックスが範囲を超えています (%1)"_s.arg(capacity).toStdString());
    m_capacity = capacity;
    m_items.reserve(size_t(capacity));
}

int TDepthList::Add(int ns, const QString &owner, const QString &name)
{
    Insert(Count(), ns, owner, name);
    return Count() - 1;
}

void TDepthList::Insert(int index, int ns, const QString &owner, const QString &name)
{
    if (index < 0 || index > Count())
        throw EDepthListError(u"リストのインデックスが範囲を超えています (%1)"_s.arg(index).toStdString());
    if (Count() == m_capacity)
        Grow();
    m_items.insert(m_items.begin() + index, TDepthItem{ns, owner, name});
}

void TDepthList::Delete(int index)
{
    at(index);
    m_items.erase(m_items.begin() + index);
}

void TDepthList::Clear()
{
    m_items.clear();
    m_items.shrink_to_fit();
    m_capacity = 0;
}

// ---- TOraDebugProtocol ----------------------------------------------------------------

const QString TOraDebugProtocol::SynchronizeSQL =
    u"DECLARE\r\n  RUNTIME_INFO DBMS_DEBUG.RUNTIME_INFO;\r\nBEGIN\r\n"
    "  :RET := DBMS_DEBUG.SYNCHRONIZE(RUNTIME_INFO, 14);\r\n  DBMS_DEBUG.DEFAULT_TIMEOUT := 600;\r\nEND;"_s;
const QString TOraDebugProtocol::ContinueSQL =
    u"DECLARE\r\n  RUNTIME_INFO DBMS_DEBUG.RUNTIME_INFO;\r\n  RESULT BINARY_INTEGER;\r\nBEGIN\r\n"
    "  :RET := DBMS_DEBUG.CONTINUE(RUNTIME_INFO, :FLAG, DBMS_DEBUG.INFO_GETSTACKDEPTH + "
    "DBMS_DEBUG.INFO_GETBREAKPOINT + DBMS_DEBUG.INFO_GETLINEINFO);\r\n"
    "  :LINE := RUNTIME_INFO.LINE#;\r\n  :TERMINATED := RUNTIME_INFO.TERMINATED;\r\n"
    "  :BREAKPOINT := RUNTIME_INFO.BREAKPOINT;\r\n  :STACKDEPTH := RUNTIME_INFO.STACKDEPTH;\r\n"
    "  :INTDEPTH := RUNTIME_INFO.INTERPRETERDEPTH;\r\n  :REASON := RUNTIME_INFO.REASON;\r\n"
    "  :NAMESPACE := RUNTIME_INFO.PROGRAM.NAMESPACE;\r\n  :NAME := RUNTIME_INFO.PROGRAM.NAME;\r\n"
    "  :OWNER := RUNTIME_INFO.PROGRAM.OWNER;\r\n  :DBLINK := RUNTIME_INFO.PROGRAM.DBLINK;\r\nEND;"_s;
const QString TOraDebugProtocol::SetBreakPointSQL =
    u"DECLARE\r\n  PINFO DBMS_DEBUG.PROGRAM_INFO;\r\nBEGIN\r\n"
    "  :RET := DBMS_DEBUG.SET_BREAKPOINT(PINFO, :LINENUM, :BREAK);\r\nEND;"_s;
const QString TOraDebugProtocol::DelBreakPointSQL =
    u"BEGIN\r\n  :RET := DBMS_DEBUG.DELETE_BREAKPOINT(:BREAK);\r\nEND;"_s;
// The program handle both by-name calls fill before their call.
static const QString kProgramHandle =
    u"DECLARE\r\n  PHND DBMS_DEBUG.PROGRAM_INFO;\r\nBEGIN\r\n  PHND.NAMESPACE := :NAMESPACE;\r\n"
    "  PHND.NAME := :OBJNAME;\r\n  PHND.OWNER := :SCHEMA;\r\n"_s;
const QString TOraDebugProtocol::GetValue1SQL =
    kProgramHandle + u"  :RET := DBMS_DEBUG.GET_VALUE(:VALNAME, PHND, :PVAR);\r\nEND;"_s;
const QString TOraDebugProtocol::GetValue2SQL =
    u"BEGIN\r\n  :RET := DBMS_DEBUG.GET_VALUE(:VALNAME, :FRAME, :PVAR);\r\nEND;"_s;
const QString TOraDebugProtocol::SetValue1SQL =
    kProgramHandle + u"  :RET := DBMS_DEBUG.SET_VALUE(PHND, :STATEMENT);\r\nEND;"_s;
const QString TOraDebugProtocol::SetValue2SQL =
    u"BEGIN\r\n  :RET := DBMS_DEBUG.SET_VALUE(:FRAME, :STATEMENT);\r\nEND;"_s;

namespace
{
// The integer binds are 4-byte integers, the names strings of 4000.
void intParam(TvnOraQuery &q, const QString &name, access::TOCIVarType dir, int value = 0)
{
    TOciParam *p = q.ParamByName(name);
    p->SetOParamType(dir);
    p->SetODataType(access::otInteger);
    p->SetAsInteger(value);
}

void textParam(TvnOraQuery &q, const QString &name, access::TOCIVarType dir, const QString &value = {})
{
    TOciParam *p = q.ParamByName(name);
    p->SetOParamType(dir);
    p->SetODataType(access::otString);
    p->SetODataSize(4000);
    p->SetAsString(value);
}

int intOf(TvnOraQuery &q, const QString &name)
{
    TOciParam *p = q.ParamByName(name);
    return p->IsNull() ? 0 : p->AsInteger();
}

QString textOf(TvnOraQuery &q, const QString &name)
{
    TOciParam *p = q.ParamByName(name);
    return p->IsNull() ? QString() : p->AsString();
}
} // namespace

TOraDebugProtocol::TOraDebugProtocol(const QString &databaseName) : m_database(databaseName) {}

TOraDebugProtocol::~TOraDebugProtocol() = default;

std::unique_ptr<TvnOraQuery> TOraDebugProtocol::query(const QString &sql)
{
    auto q = std::make_unique<TvnOraQuery>();
    q->SetDatabaseName(m_database);
    q->SetSQLText(sql);
    return q;
}

void TOraDebugProtocol::free(const QString &sql)
{
    auto q = query(QString());
    q->ParamCheck = false;
    q->SetSQLText(sql);
    q->ExecSQL();
}

void TOraDebugProtocol::Attach(const QString &sessionId, int outputBuf)
{
    free(u"BEGIN DBMS_OUTPUT.ENABLE(%1); END;"_s.arg(outputBuf));
    free(u"BEGIN DBMS_DEBUG.DEFAULT_TIMEOUT := 10; END;"_s);
    free(u"BEGIN DBMS_DEBUG.ATTACH_SESSION(%1); END;"_s.arg(QuoteSQLString(sessionId)));
}

int TOraDebugProtocol::Synchronize()
{
    auto q = query(SynchronizeSQL);
    intParam(*q, u"RET"_s, access::odOut);
    q->ExecSQL();
    return intOf(*q, u"RET"_s);
}

int TOraDebugProtocol::Continue(int flag, TRuntimeInfo &info)
{
    auto q = query(ContinueSQL);
    intParam(*q, u"RET"_s, access::odOut);
    intParam(*q, u"FLAG"_s, access::odIn, flag);
    for (const QString &n : {u"LINE"_s, u"TERMINATED"_s, u"BREAKPOINT"_s, u"STACKDEPTH"_s, u"INTDEPTH"_s,
                             u"REASON"_s, u"NAMESPACE"_s})
        intParam(*q, n, access::odOut);
    for (const QString &n : {u"NAME"_s, u"OWNER"_s, u"DBLINK"_s})
        textParam(*q, n, access::odOut);
    q->ExecSQL();
    info.Line = intOf(*q, u"LINE"_s);
    info.Terminated = intOf(*q, u"TERMINATED"_s);
    info.Breakpoint = intOf(*q, u"BREAKPOINT"_s);
    info.StackDepth = intOf(*q, u"STACKDEPTH"_s);
    info.InterpreterDepth = intOf(*q, u"INTDEPTH"_s);
    info.Reason = intOf(*q, u"REASON"_s);
    info.Namespace = intOf(*q, u"NAMESPACE"_s);
    info.ProgramName = textOf(*q, u"NAME"_s);
    info.Owner = textOf(*q, u"OWNER"_s);
    info.DBLink = textOf(*q, u"DBLINK"_s);
    return intOf(*q, u"RET"_s);
}

int TOraDebugProtocol::SetBreakPoint(int line, int &number)
{
    auto q = query(SetBreakPointSQL);
    intParam(*q, u"RET"_s, access::odOut);
    intParam(*q, u"LINENUM"_s, access::odIn, line);
    intParam(*q, u"BREAK"_s, access::odOut);
    q->ExecSQL();
    number = intOf(*q, u"BREAK"_s);
    return intOf(*q, u"RET"_s);
}

int TOraDebugProtocol::DeleteBreakPoint(int number)
{
    auto q = query(DelBreakPointSQL);
    intParam(*q, u"RET"_s, access::odOut);
    intParam(*q, u"BREAK"_s, access::odIn, number);
    q->ExecSQL();
    return intOf(*q, u"RET"_s);
}

int TOraDebugProtocol::GetValueByFrame(const QString &name, int frame, QString &value)
{
    auto q = query(GetValue2SQL);
    intParam(*q, u"RET"_s, access::odOut);
    textParam(*q, u"VALNAME"_s, access::odIn, name);
    intParam(*q, u"FRAME"_s, access::odIn, frame);
    textParam(*q, u"PVAR"_s, access::odOut);
    q->ExecSQL();
    value = textOf(*q, u"PVAR"_s);
    return intOf(*q, u"RET"_s);
}

int TOraDebugProtocol::GetValueByProgram(const QString &name, int ns, const QString &schema,
                                         const QString &object, QString &value)
{
    auto q = query(GetValue1SQL);
    intParam(*q, u"NAMESPACE"_s, access::odIn, ns);
    textParam(*q, u"OBJNAME"_s, access::odIn, object);
    textParam(*q, u"SCHEMA"_s, access::odIn, schema);
    intParam(*q, u"RET"_s, access::odOut);
    textParam(*q, u"VALNAME"_s, access::odIn, name);
    textParam(*q, u"PVAR"_s, access::odOut);
    q->ExecSQL();
    value = textOf(*q, u"PVAR"_s);
    return intOf(*q, u"RET"_s);
}

int TOraDebugProtocol::SetValueByFrame(int frame, const QString &statement)
{
    auto q = query(SetValue2SQL);
    intParam(*q, u"RET"_s, access::odOut);
    intParam(*q, u"FRAME"_s, access::odIn, frame);
    textParam(*q, u"STATEMENT"_s, access::odIn, statement);
    q->ExecSQL();
    return intOf(*q, u"RET"_s);
}

int TOraDebugProtocol::SetValueByProgram(int ns, const QString &schema, const QString &object,
                                         const QString &statement)
{
    auto q = query(SetValue1SQL);
    intParam(*q, u"NAMESPACE"_s, access::odIn, ns);
    textParam(*q, u"OBJNAME"_s, access::odIn, object);
    textParam(*q, u"SCHEMA"_s, access::odIn, schema);
    intParam(*q, u"RET"_s, access::odOut);
    textParam(*q, u"STATEMENT"_s, access::odIn, statement);
    q->ExecSQL();
    return intOf(*q, u"RET"_s);
}

QStringList TOraDebugProtocol::Source(const QString &owner, const QString &name)
{
    auto q = query(u"SELECT TEXT FROM ALL_SOURCE WHERE OWNER = :OWNER AND NAME = :NAME AND TYPE NOT IN "
                   "('PACKAGE', 'TYPE')"_s);
    q->ParamByName(u"OWNER"_s)->SetAsString(owner);
    q->ParamByName(u"NAME"_s)->SetAsString(name);
    q->Open();
    QStringList lines;
    for (; !q->Eof(); q->Next()) {
        QString text = q->Fields()[0]->AsString();
        if (text.endsWith(u'\n'))
            text.chop(1);
        lines << text;
    }
    return lines;
}

QString TOraDebugProtocol::Identifiers(const QString &owner, const QString &name)
{
    auto q = query(
        u"SELECT PIECE FROM SYS.ORA_KGLR7_IDL_CHAR WHERE OWNER = :OWNER AND NAME = :NAME AND PART > 0"_s);
    q->ParamByName(u"OWNER"_s)->SetAsString(owner);
    q->ParamByName(u"NAME"_s)->SetAsString(name);
    q->Open();
    QString all;
    for (; !q->Eof(); q->Next())
        all += q->Fields()[0]->AsString();
    return all;
}

void TOraDebugProtocol::Detach()
{
    free(u"BEGIN DBMS_DEBUG.DETACH_SESSION; END;"_s);
}

// ---- TDebugger ------------------------------------------------------------------------

const QString TDebugger::UnknownVariable = u"(変数名が正しくないか、現フレームから参照できません)"_s;

TDebugger::TDebugger(TDebugProtocol &protocol, std::function<double()> probeVersion)
    : m_protocol(protocol), m_probeVersion(std::move(probeVersion))
{
    CallStack.Add(1, QString(), QString());
    Variables.push_back({});
}

void TDebugger::Attach(int outputBuf)
{
    m_protocol.Attach(SessionId, outputBuf);
    if (m_protocol.Synchronize() == debugcode::Timeout)
        return;
    Synchronized = true;
    for (int i = 0; i < 100 && RuntimeInfo.StackDepth <= 1; ++i) {
        Continue(debugcode::BreakAnyCall);
        if (RuntimeInfo.Terminated)
            break;
    }
}

void TDebugger::Continue(int flag)
{
    CurrentLine = -1;
    TRuntimeInfo info;
    m_protocol.Continue(flag, info);
    RuntimeInfo = info;
    if (info.ProgramName.isEmpty()) {
        // Back in the anonymous block, or the run ended: one step on.
        if (CallStack.Count() > 1) {
            CallStack.Clear();
            Continue(debugcode::BreakNextLine);
        }
        return;
    }
    const int c = CallStack.Count(), d = info.StackDepth;
    bool changed = false;
    if (d < c) {
        for (int i = c - 1; i >= d; --i)
            CallStack.Delete(i);
        if (CallStack.Count() > 0) {
            CallStack.SetOwner(CallStack.Count() - 1, info.Owner);
            CallStack.SetName(CallStack.Count() - 1, info.ProgramName);
        }
        changed = true;
    } else if (d > c) {
        if (d - 2 >= c)
            for (int i = 0; i < d - c - 1; ++i)
                CallStack.Add(1, u"<不明>"_s, u"<不明>"_s);
        CallStack.Add(info.Namespace, info.Owner, info.ProgramName);
        changed = true;
    } else if (c > 0) {
        const int top = c - 1;
        if (CallStack.GetOwner(top) != info.Owner || CallStack.GetName(top) != info.ProgramName) {
            CallStack.SetOwner(top, info.Owner);
            CallStack.SetName(top, info.ProgramName);
            changed = true;
        }
    }
    if (changed) {
        LoadSource(info.Owner, info.ProgramName);
        RefreshVariables();
    }
    if (info.Line >= 1 && info.Line <= SourceLines.size())
        CurrentLine = info.Line - 1;
    writeLog();
    for (size_t r = 0; r < Variables.size(); ++r)
        if (!Variables[r].Name.trimmed().isEmpty()) {
            QString value;
            GetValue(Variables[r].Frame.trimmed(), Variables[r].Name.trimmed(), value);
            Variables[r].Value = value;
        }
}

void TDebugger::writeLog()
{
    const TRuntimeInfo &r = RuntimeInfo;
    Log = QStringList{u"<プログラム実行情報>"_s,
                      u"Namespace  : "_s + QString::number(r.Namespace),
                      u"Program    : "_s + r.ProgramName,
                      u"Owner      : "_s + r.Owner,
                      u"DBLink     : "_s + r.DBLink,
                      u"Line       : "_s + QString::number(r.Line),
                      u"Terminated : "_s + QString::number(r.Terminated),
                      u"Breakpoint : "_s + QString::number(r.Breakpoint),
                      u"StackDepth : "_s + QString::number(r.StackDepth),
                      u"Reason     : "_s + QString::number(r.Reason),
                      u"<コールスタック情報>"_s};
    for (int i = 1; i < CallStack.Count(); ++i)
        Log << QString(2 * i, u' ') + CallStack.GetOwner(i) + u'.' + CallStack.GetName(i);
}

void TDebugger::LoadSource(const QString &owner, const QString &name)
{
    SourceOwner = owner;
    SourceName = name;
    SourceLines = m_protocol.Source(owner, name);
}

QString TDebugger::BreakPointKey(int row) const
{
    return RuntimeInfo.ProgramName + RuntimeInfo.Owner + RuntimeInfo.DBLink + QString::number(row);
}

QList<int> TDebugger::BreakPointRows() const
{
    QList<int> rows;
    for (int n = 0; n < SourceLines.size(); ++n)
        if (BreakPoints.contains(BreakPointKey(n)))
            rows << n;
    return rows;
}

void TDebugger::SetBreakPoint(int row)
{
    const QString key = BreakPointKey(row);
    if (BreakPoints.contains(key)) {
        Warn(u"指定した行には既にブレークポイントが設定されています。"_s);
        return;
    }
    int number = 0;
    const int ret = m_protocol.SetBreakPoint(row + 1, number);
    if (ret == 0)
        BreakPoints.insert(key, number);
    else if (ret == 12)
        Warn(u"この行にブレークポイントは設定できません。"_s);
    else if (ret == 16)
        Warn(u"該当するプログラムユニットが存在しません。"_s);
}

void TDebugger::DeleteBreakPoint(int row)
{
    const QString key = BreakPointKey(row);
    if (!BreakPoints.contains(key)) {
        Warn(u"指定した行にはブレークポイントが設定されていません。"_s);
        return;
    }
    m_protocol.DeleteBreakPoint(BreakPoints.value(key));
    BreakPoints.remove(key);
}

void TDebugger::ToggleBreakPoint(int row)
{
    if (BreakPoints.contains(BreakPointKey(row)))
        DeleteBreakPoint(row);
    else
        SetBreakPoint(row);
}

namespace
{
bool integerText(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

// "owner.name" at the first ".": schema and object.
void splitProgram(const QString &frame, QString &schema, QString &object)
{
    const int dot = frame.indexOf(u'.');
    schema = dot < 0 ? QString() : frame.left(dot);
    object = dot < 0 ? frame : frame.mid(dot + 1);
}
} // namespace

int TDebugger::GetValue(const QString &frame, const QString &name, QString &value)
{
    value = UnknownVariable;
    int number = 0;
    auto shown = [&](int ret, const QString &text) {
        if (ret == 0)
            value = text;
        else if (ret == debugcode::NullValue)
            value = u"(null)"_s;
    };
    if (integerText(frame, number)) {
        QString text;
        const int ret = m_protocol.GetValueByFrame(name, number, text);
        shown(ret, text);
        return ret;
    }
    if (m_probeVersion() < 2.2)
        return -1;
    QString schema, object;
    splitProgram(frame, schema, object);
    int ret = -1;
    for (int ns = 0; ns <= 3; ++ns) {
        QString text;
        ret = m_protocol.GetValueByProgram(name, ns, schema, object, text);
        shown(ret, text);
        if (ret == 0 || ret == debugcode::NullValue)
            break;
    }
    return ret;
}

int TDebugger::SetValue(const QString &frame, const QString &name, const QString &value)
{
    const QString v = value.isEmpty() || value == u"(null)"_s ? u"NULL"_s : value;
    const QString statement = name + u" := "_s + v + u';';
    auto report = [&](int ret, bool byFrame) {
        static const QMap<int, QString> messages = {
            {5, u"指定した値を設定できません。"_s},
            {6, u"変数はNOT NULLで指定されているため、NULLは設定できません。"_s},
            {7, u"値が正しくありません。 "_s},
            {8, u"エラーが発生しました。 "_s},
            {11, u"代入文をスカラーに変換できません。"_s}};
        if (messages.contains(ret))
            Warn(messages.value(ret));
        else if (ret == 17)
            Warn(byFrame ? u"その変数に値を書き込むことはできません。"_s : u"その変数には値を設定できません。"_s);
    };
    int number = 0;
    if (integerText(frame, number)) {
        const int ret = m_protocol.SetValueByFrame(number, statement);
        report(ret, true);
        return ret;
    }
    if (m_probeVersion() < 2.2)
        return -1;
    QString schema, object;
    splitProgram(frame, schema, object);
    int ret = -1;
    for (int ns = 0; ns <= 3; ++ns) {
        ret = m_protocol.SetValueByProgram(ns, schema, object, statement);
        report(ret, false);
        if (ret == 0 || ret == 5 || ret == 6 || ret == 7 || ret == 8 || ret == 11)
            break;
    }
    return ret;
}

void TDebugger::RefreshVariables()
{
    if (m_probeVersion() < 2.2)
        return;
    try {
        const int n = CallStack.Count();
        if (n == 0)
            return;
        const QString owner = CallStack.GetOwner(n - 1), name = CallStack.GetName(n - 1);
        // Rows of deeper frames than the stack has go.
        for (size_t r = Variables.size(); r-- > 0;) {
            int frame = 0;
            integerText(Variables[r].Frame, frame);
            if (frame > n)
                Variables.erase(Variables.begin() + long(r));
        }
        if (Variables.empty() || !Variables.back().Name.trimmed().isEmpty() ||
            !Variables.back().Frame.trimmed().isEmpty())
            Variables.push_back({});
        QString pieces = m_protocol.Identifiers(owner, name);
        pieces.replace(u'"', u"\r\n"_s);
        const QString frameText = QString::number(n);
        for (const QString &line : pieces.split(u"\r\n"_s)) {
            const QString candidate = line.trimmed();
            if (candidate.isEmpty())
                continue;
            bool listed = false;
            for (const TDebugVariable &v : Variables) {
                int frame = n;
                if (!integerText(v.Frame, frame))
                    frame = n;
                listed = listed || (v.Name.trimmed() == candidate && frame == n);
            }
            if (listed)
                continue;
            QString value;
            QString frame = frameText;
            int ret = GetValue(frame, candidate, value);
            if (ret != 0 && ret != debugcode::NullValue) {
                frame = owner + u'.' + name;
                ret = GetValue(frame, candidate, value);
            }
            if (ret == 0 || ret == debugcode::NullValue) {
                Variables.back() = {frame, candidate, value};
                Variables.push_back({});
            }
        }
    } catch (const std::exception &) {
        // The grid keeps what it had.
    }
}

QStringList TDebugger::FrameItems() const
{
    QStringList items;
    for (int i = 1; i < CallStack.Count(); ++i)
        if (CallStack.GetNamespace(i) == 2)
            items << CallStack.GetOwner(i) + u'.' + CallStack.GetName(i);
    return items;
}

void TDebugger::VariableEdited(int row, int col)
{
    if (row < 0 || row >= int(Variables.size()))
        return;
    TDebugVariable &v = Variables[size_t(row)];
    if (col <= 1 && !v.Name.trimmed().isEmpty()) {
        QString value;
        GetValue(v.Frame.trimmed(), v.Name.trimmed(), value);
        v.Value = value;
    } else if (col == 2) {
        SetValue(v.Frame.trimmed(), v.Name.trimmed(), v.Value.trimmed());
        QString value;
        GetValue(v.Frame.trimmed(), v.Name.trimmed(), value);
        Variables[size_t(row)].Value = value;
    }
    const TDebugVariable &edited = Variables[size_t(row)];
    const QString text = col == 0 ? edited.Frame : col == 1 ? edited.Name : edited.Value;
    if (!text.isEmpty() && row == int(Variables.size()) - 1)
        Variables.push_back({});
}

// ---- TDebugRun ------------------------------------------------------------------------

TDebugRun::TDebugRun(access::TvnOraDatabase *target, QObject *parent) : QObject(parent), m_target(target) {}

TDebugRun::~TDebugRun()
{
    Wait();
}

QString TDebugRun::Start(const QString &block, int outputBuf)
{
    auto free = [this](const QString &sql) {
        TvnOraQuery q;
        q.SetDatabaseName(m_target->DatabaseName());
        q.ParamCheck = false;
        q.SetSQLText(sql);
        q.ExecSQL();
    };
    free(u"BEGIN DBMS_OUTPUT.ENABLE(%1); END;"_s.arg(outputBuf));
    QString id;
    {
        TvnOraQuery q;
        q.SetDatabaseName(m_target->DatabaseName());
        q.SetSQLText(u"BEGIN\r\n  :RET := DBMS_DEBUG.INITIALIZE;\r\nEND;"_s);
        textParam(q, u"RET"_s, access::odOut);
        q.ExecSQL();
        id = textOf(q, u"RET"_s);
    }
    free(u"BEGIN DBMS_DEBUG.DEFAULT_TIMEOUT := 600; END;"_s);
    free(u"BEGIN DBMS_DEBUG.DEBUG_ON; END;"_s);
    m_running = true;
    RunStatus = 0;
    ErrorMessage.clear();
    const QString database = m_target->DatabaseName();
    m_worker = std::thread([this, block, database] {
        int status = 1;
        QString message;
        try {
            TvnOraQuery q;
            q.SetDatabaseName(database);
            q.ParamCheck = false;
            q.SetSQLText(block);
            q.ExecSQL();
        } catch (const std::exception &e) {
            status = 2;
            message = QString::fromUtf8(e.what());
        }
        // Reported, never waited for: the interface thread may be inside a
        // debugging call that only this run's end lets return.
        QMetaObject::invokeMethod(
            this,
            [this, status, message] {
                RunStatus = status;
                ErrorMessage = message;
                m_running = false;
                Wait();
                emit Finished();
            },
            Qt::QueuedConnection);
    });
    return id;
}

void TDebugRun::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace vn
