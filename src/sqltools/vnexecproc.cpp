/*
 * Turns ALL_ARGUMENTS rows into a tree of parameter nodes and builds, from that tree, the
 * anonymous block that calls a stored program, its binds and the result lines. Load must run
 * first: it gives every node an AbsoluteIndex, its place in pre-order, and that number is the bind
 * name that BuildBlock, Binds and ResultLines all use. Values that cannot be bound directly
 * (BOOLEAN, records, tables, VARRAYs, and scalars of an overloaded call) go through declared P or
 * A locals. The block copies binds into these locals before the call and copies results back out
 * after it. Binds and ResultLines both use HasBind, so they agree on which nodes have a bind.
 */
#include "sqltools/vnexecproc.h"

#include "common/vnsubtext.h"

#include <set>

namespace vn
{

namespace execproc
{

namespace
{

// These types cannot be bound, so BuildBlock declares a local variable for each of them.
bool IsTableOrRecord(const QString &t)
{
    return t == u"PL/SQL RECORD" || t == u"PL/SQL TABLE" || t == u"TABLE";
}

bool IsBoolean(const TExecParamNode &n)
{
    return n.DataType == u"PL/SQL BOOLEAN";
}

// A VARRAY element's value goes into the A variable's slot, not into a P variable.
bool UnderVarray(const TExecParamNode &n)
{
    return n.Parent && n.Parent->DataType == u"VARRAY";
}

// A VARRAY element of a date type whose value asks for the server's clock.
bool IsSysdateElement(const TExecParamNode &n)
{
    return (n.DataType == u"DATE" || n.DataType.startsWith(u"TIMESTAMP")) &&
           n.Value.trimmed().toUpper() == u"SYSDATE";
}

// Does the block bind the node's absolute index?
bool HasBind(const TExecParamNode &n)
{
    // A composite has no bind of its own; its values travel through its child nodes.
    if (n.IsComposite())
        return false;
    // A SYSDATE element is written as the literal SYSDATE in the block, so it has no bind.
    if (UnderVarray(n))
        return !IsSysdateElement(n);
    return true; // an argument or result, a BOOLEAN's copy, a field's or element's copy
}

// Pre-order, with each node before its children: this order is both the display order and the
// AbsoluteIndex numbering.
void Collect(const std::vector<std::unique_ptr<TExecParamNode>> &nodes, std::vector<TExecParamNode *> &out)
{
    for (const auto &n : nodes) {
        out.push_back(n.get());
        Collect(n->Children, out);
    }
}

// The type of a local variable that holds a top-level scalar argument of an
// overloaded call; empty for types passed as binds directly.
QString LocalScalarType(const TExecParamNode &n)
{
    // A sized type whose declared text has no size gets the maximum: "VARCHAR2" becomes
    // "VARCHAR2(32767)", while "VARCHAR2(100)" stays as it is.
    static const QStringList sized{u"VARCHAR2"_qs, u"NVARCHAR2"_qs, u"CHAR"_qs, u"NCHAR"_qs, u"RAW"_qs};
    static const QStringList plain{u"NUMBER"_qs, u"FLOAT"_qs, u"DATE"_qs, u"BINARY_INTEGER"_qs,
                                   u"PLS_INTEGER"_qs, u"INTEGER"_qs, u"BINARY_FLOAT"_qs, u"BINARY_DOUBLE"_qs};
    // Only top-level arguments get a local; RESULT is assigned straight to its bind.
    if (n.Parent || n.Text == u"RESULT")
        return {};
    if (sized.contains(n.DataType))
        return n.TypeText.contains(u'(') ? n.TypeText : n.DataType + u"(32767)"_qs;
    if (plain.contains(n.DataType) || n.DataType.startsWith(u"TIMESTAMP"))
        return n.TypeText.isEmpty() ? n.DataType : n.TypeText;
    return {};
}

// "OWNER.PACKAGE.TYPE" with each part quoted.
QString QuotedType(const QString &text, const std::function<QString(const QString &)> &quote)
{
    // Example: "SCOTT.PKG.T" becomes quote("SCOTT") + "." + quote("PKG") + "." + quote("T").
    QStringList parts = text.split(u'.');
    for (QString &p : parts)
        p = quote(p);
    return parts.join(u'.');
}

} // namespace

bool TExecParamNode::IsComposite() const
{
    return IsTableOrRecord(DataType) || DataType == u"VARRAY";
}

QString ParameterQuery(int serverVersion, bool subProgram, int overload)
{
    QString sql = u"SELECT POSITION, SEQUENCE, ARGUMENT_NAME, DATA_TYPE, DEFAULT_VALUE, IN_OUT, DATA_LEVEL, "
                  "DATA_LENGTH, DATA_PRECISION, DATA_SCALE, "_qs;
    // Older servers get ' ' placeholders, so every version returns the same columns in the same
    // order.
    sql += serverVersion >= 80000 ? u"TYPE_OWNER, TYPE_NAME, TYPE_SUBNAME, "_qs : u"' ', ' ', ' ', "_qs;
    sql += serverVersion >= 90000 ? u"CHAR_USED "_qs : u"' ' "_qs;
    sql += u"FROM ALL_ARGUMENTS "_qs;
    if (subProgram) {
        sql += u"WHERE OWNER = :OWNER AND PACKAGE_NAME = :NAME AND OBJECT_NAME = :SUBNAME AND SEQUENCE > 0 "_qs;
        if (overload > 0)
            sql += u"AND OVERLOAD = :OVERLOAD "_qs;
    } else {
        // A stand-alone program matches on OBJECT_NAME, with PACKAGE_NAME either NULL or equal to
        // it.
        sql += u"WHERE OWNER = :OWNER AND (PACKAGE_NAME IS NULL OR PACKAGE_NAME = OBJECT_NAME) AND OBJECT_NAME = "
               ":NAME AND SEQUENCE > 0 "_qs;
    }
    return sql + u"ORDER BY SEQUENCE"_qs;
}

int OverloadNumber(const QStringList &entries, int selected)
{
    // Example: entries ["A","B","A"] with selected 2 gives 2, because "A" occurs at 0 and 2. With
    // selected 1 the result is 0, because "B" occurs once. An index out of range also gives 0.
    if (selected < 0 || selected >= entries.size() || entries.count(entries[selected]) < 2)
        return 0;
    int n = 0;
    for (int i = 0; i <= selected; ++i)
        n += entries[i] == entries[selected];
    return n;
}

void TExecParamTree::Load(const std::vector<TArgumentRow> &rows, const QString &loginUser,
                          const TVarrayLookup &varray)
{
    // The nesting follows DATA_LEVEL: parent is the node under which new rows go, and last is the
    // node most recently added.
    top_.clear();
    int level = 0;
    TExecParamNode *parent = nullptr, *last = nullptr;
    auto add = [&](const QString &text) {
        auto node = std::make_unique<TExecParamNode>();
        node->Text = text;
        node->Parent = parent;
        TExecParamNode *raw = node.get();
        (parent ? parent->Children : top_).push_back(std::move(node));
        return raw;
    };
    for (const TArgumentRow &r : rows) {
        const int rowLevel = r.DataLevel.toInt();
        // A deeper row becomes a child of the node added just before it.
        if (rowLevel > level) {
            parent = last;
            level = rowLevel;
        } else if (rowLevel < level) {
            TExecParamNode *n = last;
            for (int k = 0; k < level - rowLevel + 1 && n; ++k)
                n = n->Parent;
            parent = n;
            level = rowLevel;
        }
        // POSITION 0 is a function's return value, named RESULT.
        if (r.Position == u"0") {
            last = add(u"RESULT"_qs);
        } else if (last && last->Parent && last->Parent->DataType == u"VARRAY" && r.ArgumentName.isEmpty()) {
            parent = nullptr; // the VARRAY's element type: its elements are listed already
            continue;
        } else {
            last = add(r.ArgumentName);
        }
        TExecParamNode &n = *last;
        n.DataType = r.DataType;
        n.Value = r.DefaultValue;
        if (IsTableOrRecord(r.DataType)) {
            // Example: owner SCOTT, logged on as HR, name PKG, subname REC gives "SCOTT.PKG.REC".
            // When logged on as SCOTT, it gives "PKG.REC".
            n.TypeText = (!r.TypeOwner.isEmpty() && r.TypeOwner != loginUser ? r.TypeOwner + u'.' : QString()) +
                         r.TypeName + (r.TypeSubname.isEmpty() ? QString() : u'.' + r.TypeSubname);
            n.HasTypeText = true;
        } else if (r.DataType == u"VARRAY") {
            n.TypeText = r.TypeName;
            n.HasTypeText = !r.TypeName.isEmpty();
        } else {
            const QString size =
                FormatColumnSize(r.DataType, r.DataLength, r.DataPrecision, r.DataScale, r.DataLength, r.CharUsed);
            // The size is appended in parentheses only when FormatColumnSize returns one.
            n.TypeText = r.DataType + (size.isEmpty() ? QString() : u'(' + size + u')');
            n.HasTypeText = true;
        }
        n.ImageIndex = r.Position == u"0"       ? ImgResult
                       : r.InOut == u"OUT"    ? ImgOut
                       : r.InOut == u"IN/OUT" ? ImgInOut
                                              : ImgIn;
        if (r.DataType == u"VARRAY" && varray) {
            if (auto info = varray(r.TypeOwner, r.TypeName)) {
                TExecParamNode *holder = last;
                for (int i = 1; i <= info->UpperBound; ++i) {
                    auto e = std::make_unique<TExecParamNode>();
                    e->Text = QString::number(i);
                    e->DataType = info->ElemTypeName;
                    e->ImageIndex = holder->ImageIndex;
                    e->Parent = holder;
                    last = e.get();
                    holder->Children.push_back(std::move(e));
                }
                parent = nullptr;
            }
        }
    }
    // Numbering happens only after the whole tree is built, so indices follow display order.
    int index = 0;
    for (TExecParamNode *n : DisplayOrder())
        n->AbsoluteIndex = index++;
}

std::vector<TExecParamNode *> TExecParamTree::DisplayOrder() const
{
    std::vector<TExecParamNode *> out;
    Collect(top_, out);
    return out;
}

QString GetBindPath(const TExecParamNode &node)
{
    // A top-level node is named by its index, a child by its Text, and an unnamed node by "(i)".
    // Ancestors then prefix the path: example, field NAME of the record at index 3 gives "3.NAME",
    // used as P3.NAME, and element "2" of the VARRAY at index 5 gives "5(2)", used as A5(2).
    QString path = node.Text.isEmpty() ? u"(i)"_qs
                   : node.Parent       ? node.Text
                                       : QString::number(node.AbsoluteIndex);
    for (const TExecParamNode *a = node.Parent; a; a = a->Parent) {
        if (a->Text.isEmpty())
            path = u"(i)."_qs + path;
        else if (a->Parent)
            path = a->Text + u'.' + path;
        else if (a->DataType == u"VARRAY")
            path = QString::number(a->AbsoluteIndex) + u'(' + path + u')';
        else
            path = QString::number(a->AbsoluteIndex) + u'.' + path;
    }
    // This attaches a table's "(i)" directly to its parent: "2.(i).X" becomes "2(i).X".
    return path.replace(u".(i)"_qs, u"(i)"_qs);
}

QString GetDisplayPath(const TExecParamNode &node)
{
    // This gives the same shape as GetBindPath but uses names instead of indices, for the lines
    // the user reads.
    QString path = node.Text.isEmpty() ? u"(i)"_qs : node.Text;
    for (const TExecParamNode *a = node.Parent; a; a = a->Parent)
        path = (a->Text.isEmpty() ? u"(i)"_qs : a->Text) + u'.' + path;
    return path.replace(u".(i)"_qs, u"(i)"_qs);
}

QString CallName(const QString &owner, const QString &name, const QString &subProgram,
                 const QString &loginUser, const std::function<QString(const QString &)> &quote)
{
    // The owner is left out when it is the logged-on user.
    QString call = owner != loginUser ? quote(owner) + u'.' : QString();
    call += quote(name);
    if (!subProgram.isEmpty())
        call += u'.' + quote(subProgram);
    return call;
}

QStringList TExecParamTree::BuildBlock(const QString &callName, bool debug,
                                       const std::function<QString(const QString &)> &quote,
                                       bool overloaded) const
{
    // Locals for scalars are made only for an overloaded call; otherwise scalars are bound
    // directly.
    auto local = [overloaded](const TExecParamNode &n) {
        return overloaded ? LocalScalarType(n) : QString();
    };
    QStringList lines;
    auto pathOf = [](const TExecParamNode &n) { return GetBindPath(n); };
    // Table paths address the first element: "2(i).X" becomes "2(1).X".
    auto firstElement = [](const TExecParamNode &n) { return GetBindPath(n).replace(u"(i)"_qs, u"(1)"_qs); };
    auto index = [](const TExecParamNode &n) { return QString::number(n.AbsoluteIndex); };
    // 1. Declarations of what cannot be bound.
    for (const auto &t : top_) {
        const TExecParamNode &n = *t;
        const QString path = pathOf(n);
        if (IsBoolean(n)) {
            QString line = u"  P"_qs + path + u" BOOLEAN"_qs;
            if (!n.Value.isEmpty()) {
                const QString v = n.Value.trimmed().toUpper();
                // A BOOLEAN defaults to TRUE for "TRUE" or "1"; any other typed value gives FALSE,
                // and an empty value gives no default.
                line += v == u"TRUE" || v == u"1" ? u" := TRUE"_qs : u" := FALSE"_qs;
            }
            lines << line + u';';
        } else if (IsTableOrRecord(n.DataType)) {
            // A named type is declared by its quoted name. Without one, an inline record type T<n>
            // is built from the children's names and type texts.
            if (n.HasTypeText && !n.TypeText.isEmpty()) {
                lines << u"  P"_qs + path + u' ' + QuotedType(n.TypeText, quote) + u';';
            } else {
                lines << u"  TYPE T"_qs + path + u" IS RECORD ("_qs;
                for (size_t c = 0; c < n.Children.size(); ++c)
                    lines << u"    "_qs + quote(n.Children[c]->Text) + u' ' + n.Children[c]->TypeText +
                                 (c + 1 < n.Children.size() ? u","_qs : QString());
                lines << u"  );"_qs;
                lines << u"  P"_qs + path + u" T"_qs + path + u';';
            }
        } else if (!local(n).isEmpty()) {
            lines << u"  P"_qs + path + u' ' + local(n) + u';';
        } else if (n.DataType == u"VARRAY") {
            const QString type = QuotedType(n.TypeText, quote);
            // The constructor lists one entry per element (0 for NUMBER and FLOAT, null
            // otherwise), so every A(n) slot exists before it is assigned.
            lines << u"  A"_qs + path + u' ' + type + u" := "_qs + type + u'(';
            for (size_t c = 0; c < n.Children.size(); ++c) {
                const QString &et = n.Children[c]->DataType;
                lines << (et == u"NUMBER" || et == u"FLOAT" ? u"    0"_qs : u"    null"_qs) +
                             (c + 1 < n.Children.size() ? u","_qs : QString());
            }
            lines << u"  );"_qs;
        }
    }
    // DECLARE is written only when there is something to declare.
    if (!lines.isEmpty())
        lines.prepend(u"DECLARE"_qs);
    lines << u"BEGIN"_qs;
    // 3. Values into the declared variables. A VARRAY's elements are bound
    // like every other value, so that nothing typed becomes SQL text.
    const std::vector<TExecParamNode *> all = DisplayOrder();
    for (const TExecParamNode *n : all) {
        // Each element gets its bind, or SYSDATE. A field or element with an empty Value is not
        // assigned, and an OUT local is not filled before the call.
        if (UnderVarray(*n)) {
            lines << u"  A"_qs + pathOf(*n) + u" := "_qs + (IsSysdateElement(*n) ? u"SYSDATE"_qs : u':' + index(*n)) +
                         u';';
        } else if (n->Parent && !n->Value.isEmpty() && !n->IsComposite()) {
            lines << u"  P"_qs + firstElement(*n) + u" := :"_qs + index(*n) + u';';
        } else if (!local(*n).isEmpty() && n->ImageIndex != ImgOut) {
            lines << u"  P"_qs + pathOf(*n) + u" := :"_qs + index(*n) + u';';
        }
    }
    // 4-6. The call.
    size_t firstArg = 0;
    // Load puts RESULT first, so a function's return value is always the first top node.
    if (!top_.empty() && top_.front()->Text == u"RESULT") {
        const TExecParamNode &r = *top_.front();
        if (IsBoolean(r) || IsTableOrRecord(r.DataType))
            lines << u"  P"_qs + pathOf(r) + u" := "_qs + callName;
        else if (r.DataType == u"VARRAY")
            lines << u"  A"_qs + pathOf(r) + u" := "_qs + callName;
        else
            lines << u"  :"_qs + index(r) + u" := "_qs + callName;
        firstArg = 1;
    } else {
        lines << u"  "_qs + callName;
    }
    if (firstArg < top_.size()) {
        lines << u"  ("_qs;
        for (size_t a = firstArg; a < top_.size(); ++a) {
            const TExecParamNode &n = *top_[a];
            // Arguments are passed by position in top-node order: locals by P or A name, and the
            // rest by bind.
            if (IsBoolean(n) || IsTableOrRecord(n.DataType) || !local(n).isEmpty())
                lines << u"    P"_qs + pathOf(n) + u',';
            else if (n.DataType == u"VARRAY")
                lines << u"    A"_qs + pathOf(n) + u',';
            else
                lines << u"    :"_qs + index(n) + u',';
        }
        // This drops the comma after the last argument.
        lines.last().chop(1);
        lines << u"  )"_qs;
    }
    // This ends the call, on either the call line or its closing parenthesis.
    lines.last() += u';';
    if (debug)
        lines << u"  DBMS_DEBUG.DEBUG_OFF;"_qs;
    // 8. Results back into the binds.
    for (const TExecParamNode *n : all) {
        // Copying back: a BOOLEAN becomes 1, 0 or NULL; a field or element not under a VARRAY
        // comes from its first element; an overloaded local comes back unless it is IN. VARRAY
        // elements are not copied back.
        if (IsBoolean(*n)) {
            const QString p = pathOf(*n), i = index(*n);
            lines << u"  IF P"_qs + p + u" IS NULL THEN :"_qs + i + u" := NULL;"_qs;
            lines << u"  ELSIF P"_qs + p + u" THEN :"_qs + i + u" := 1;"_qs;
            lines << u"  ELSIF NOT P"_qs + p + u" THEN :"_qs + i + u" := 0;"_qs;
            lines << u"  END IF;"_qs;
        } else if (n->Parent && !n->IsComposite() && !UnderVarray(*n)) {
            lines << u"  :"_qs + index(*n) + u" := P"_qs + firstElement(*n) + u';';
        } else if (!local(*n).isEmpty() && n->ImageIndex != ImgIn) {
            lines << u"  :"_qs + index(*n) + u" := P"_qs + pathOf(*n) + u';';
        }
    }
    lines << u"END;"_qs;
    return lines;
}

std::vector<TExecBind> TExecParamTree::Binds() const
{
    std::vector<TExecBind> out;
    for (const TExecParamNode *n : DisplayOrder()) {
        // Only composites and SYSDATE elements have no bind.
        if (!HasBind(*n))
            continue;
        TExecBind b;
        b.Name = QString::number(n->AbsoluteIndex);
        b.Dir = n->ImageIndex == ImgResult ? TExecBind::Return
                : n->ImageIndex == ImgOut  ? TExecBind::Out
                : n->ImageIndex == ImgInOut ? TExecBind::InOut
                                            : TExecBind::In;
        b.Value = n->Value;
        b.Null = n->Value.isEmpty();
        if (IsBoolean(*n)) {
            // The block writes 1, 0 or NULL into a BOOLEAN's integer bind, so its value starts at
            // "0".
            b.Type = TExecBind::Integer;
            b.Value = u"0"_qs;
        } else if (n->DataType == u"BINARY_INTEGER") {
            b.Type = TExecBind::Integer;
            bool ok = false;
            // Non-numeric text parses to 0, so the bind value becomes "0".
            b.Value = QString::number(n->Value.trimmed().toLongLong(&ok));
        } else if (n->DataType == u"DATE") {
            b.Type = TExecBind::Date;
        } else if (n->DataType == u"RAW") {
            b.Type = TExecBind::Raw;
        } else if (n->DataType == u"NUMBER" || n->DataType == u"FLOAT") {
            // Numbers are bound as text, and the server converts them.
            b.Type = TExecBind::String;
        } else {
            b.Type = TExecBind::String;
            // A string bind's size is at least 65535, or the value's UTF-8 byte length when that
            // is larger.
            b.Size = std::max<int>(65535, int(n->Value.toUtf8().size()));
        }
        out.push_back(b);
    }
    return out;
}

QStringList TExecParamTree::ResultLines(
    const std::function<std::optional<QString>(const QString &)> &valueOf) const
{
    QStringList lines;
    for (const TExecParamNode *n : DisplayOrder()) {
        // Nested records and tables are skipped, because their values are listed under their own
        // fields.
        if (n->Parent && IsTableOrRecord(n->DataType))
            continue;
        if (!HasBind(*n))
            continue;
        const std::optional<QString> v = valueOf(QString::number(n->AbsoluteIndex));
        // nullopt means the run left no value for that bind, so no line is written.
        if (!v)
            continue;
        const QString path = GetDisplayPath(*n);
        if (v->isNull()) {
            lines << path + u" : (null)"_qs;
        } else if (IsBoolean(*n)) {
            // A BOOLEAN with a value other than 0 or 1 produces no line.
            if (*v == u"0")
                lines << path + u" : FALSE"_qs;
            else if (*v == u"1")
                lines << path + u" : TRUE"_qs;
        } else if (n->DataType == u"CHAR" || n->DataType == u"NCHAR") {
            QString t = *v;
            // CHAR values are blank-padded, so trailing spaces are removed for display.
            while (t.endsWith(u' '))
                t.chop(1);
            lines << path + u" : "_qs + t;
        } else {
            lines << path + u" : "_qs + *v;
        }
    }
    return lines;
}

} // namespace execproc

} // namespace vn
