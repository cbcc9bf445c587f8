#include "editors/tables/vnloadstate.h"

#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "editors/objects/vnobjedit.h"
#include "editors/tables/rstorage.h"
#include "main/fobject.h"

namespace vn
{

namespace
{

// One item of an aspect: its key and its fields (the rows of one item
// joined field by field).
struct LoadItem
{
    QStringList Key;
    QStringList Fields;
};

QList<LoadItem> loadItems(const TLoadAspect &aspect, const QList<QStringList> &rows)
{
    QList<LoadItem> items;
    QList<QList<QStringList>> values;
    for (const QStringList &row : rows) {
        const QStringList key = row.mid(0, aspect.KeyFields);
        qsizetype at = 0;
        while (at < items.size() && items[at].Key != key)
            ++at;
        if (at == items.size()) {
            items << LoadItem{key, {}};
            values << QList<QStringList>();
        }
        const QStringList fields = row.mid(aspect.KeyFields);
        QList<QStringList> &v = values[at];
        for (qsizetype f = 0; f < fields.size(); ++f) {
            if (v.size() <= f)
                v << QStringList();
            v[f] << fields[f];
        }
    }
    for (qsizetype i = 0; i < items.size(); ++i)
        for (const QStringList &field : values[i])
            items[i].Fields << field.join(u", "_qs);
    return items;
}

QString loadItemName(const TLoadAspect &aspect, const QStringList &key)
{
    if (aspect.Name)
        return aspect.Name(key);
    return key.size() == 2 ? QuoteQualified(key[0], key[1]) : QuoteIdentifier(key.value(0));
}

// A value short enough to be said in a sentence; empty when it is not.
QString loadValueText(const QString &value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return u"なし"_qs;
    if (v.size() > 60 || v.contains(u'\n'))
        return {};
    return v;
}

// The sentences of one item (or whole value) whose fields changed.
void loadFieldChanges(const TLoadAspect &aspect, const QString &subject, const QStringList &was,
                      const QStringList &now, QStringList &out)
{
    bool named = false;
    for (qsizetype f = 0; f < std::max(was.size(), now.size()); ++f) {
        if (was.value(f) == now.value(f))
            continue;
        const QString label = aspect.Fields.value(f);
        if (label.isEmpty() && named)
            continue;
        const QString before = loadValueText(was.value(f)), after = loadValueText(now.value(f));
        const QString values = before.isEmpty() || after.isEmpty() ? QString() : u"（%1 → %2）"_qs.arg(before, after);
        out << (label.isEmpty() ? u"%1が変更されました%2。"_qs.arg(subject, values)
                                : u"%1の%2が変更されました%3。"_qs.arg(subject, label, values));
        named = named || label.isEmpty();
    }
}

} // namespace

TLoadRows ReadLoadState(const QList<TLoadAspect> &aspects, const TDictReader &read, const QString &owner,
                        const QString &name)
{
    TLoadRows rows;
    for (const TLoadAspect &a : aspects)
        rows << read(a.Query, {owner, name});
    return rows;
}

QStringList LoadStateChanges(const QList<TLoadAspect> &aspects, const TLoadRows &was, const TLoadRows &now)
{
    QStringList out;
    for (qsizetype i = 0; i < aspects.size(); ++i) {
        const TLoadAspect &a = aspects[i];
        if (was.value(i) == now.value(i))
            continue;
        const QList<LoadItem> before = loadItems(a, was.value(i)), after = loadItems(a, now.value(i));
        if (a.KeyFields == 0) {
            loadFieldChanges(a, a.Noun + a.Part, before.value(0).Fields, after.value(0).Fields, out);
            continue;
        }
        auto find = [](const QList<LoadItem> &items, const QStringList &key) -> const LoadItem * {
            for (const LoadItem &item : items)
                if (item.Key == key)
                    return &item;
            return nullptr;
        };
        auto subject = [&a](const QStringList &key) {
            return a.Noun + u' ' + loadItemName(a, key) + u' ' + a.Part;
        };
        QList<QStringList> keptOrder;
        for (const LoadItem &item : before) {
            const LoadItem *then = find(after, item.Key);
            if (!then) {
                out << u"%1が削除されました。"_qs.arg(subject(item.Key));
                continue;
            }
            keptOrder << item.Key;
            loadFieldChanges(a, subject(item.Key), item.Fields, then->Fields, out);
        }
        QList<QStringList> nowOrder;
        for (const LoadItem &item : after) {
            if (find(before, item.Key))
                nowOrder << item.Key;
            else
                out << u"%1が追加されました。"_qs.arg(subject(item.Key));
        }
        if (a.Ordered && keptOrder != nowOrder)
            out << u"%1の順序が変更されました。"_qs.arg(a.Noun);
    }
    return out;
}

QString LoadStateChangedText(const QString &object, const QStringList &changes)
{
    // A long list is cut where it no longer fits a message box.
    constexpr qsizetype shown = 15;
    QStringList lines = changes.mid(0, shown);
    if (changes.size() > shown)
        lines << u"ほか %1 件"_qs.arg(changes.size() - shown);
    return u"%1 は、この画面に読み込んだ後で他のセッションによって変更されました。\r\n"_qs.arg(object) +
           lines.join(u"\r\n"_qs) +
           u"\r\n変更は実行していません。サーバーの今の定義を読み込み直しました。変更をやり直して下さい。"_qs;
}

TVersionSelect WindowVersionSelect(const TfrmObject *window)
{
    return [window](qint32 threshold, const QString &reached, const QString &below) {
        return window ? window->SelectByVersion(threshold, reached, below) : reached;
    };
}

QStringList ChangesSinceLoad(const TvnObjectEditor &editor, const QList<TLoadAspect> &aspects,
                             const TLoadRows &loaded, const TDictReader &read)
{
    if (loaded.isEmpty())
        return {};
    SQLWaitCursor wait;
    return LoadStateChanges(aspects, loaded, ReadLoadState(aspects, read, editor.OwnerName(), editor.ObjectName()));
}

void RefuseChangedSinceLoad(TvnObjectEditor &editor, const QString &object, const QStringList &changes)
{
    QString kept = editor.CopyTypedSource();
    if (!kept.isEmpty())
        kept.prepend(u"\r\n"_qs);
    ShowMessageBox(LoadStateChangedText(object, changes) + kept, MB_OK | MB_ICONWARNING);
    editor.LoadDefinition();
    throw db::EAbort();
}

void RefuseIfChangedSinceLoad(TvnObjectEditor &editor, const QString &object, const QList<TLoadAspect> &aspects,
                              const TLoadRows &loaded)
{
    if (const QStringList changes = ChangesSinceLoad(editor, aspects, loaded, ConnectionReader(editor.ObjectWindow()));
        !changes.isEmpty())
        RefuseChangedSinceLoad(editor, object, changes);
}

namespace
{

// A field of an aspect: what the messages call it, its select-list text
// and the release that has it (0: every one).
struct LoadField
{
    QString Label;
    QString Expr;
    qint32 Since = 0;
};

// The aspect of the fields the server's release has: the key's texts, then
// those fields, from `from` (which goes on with WHERE and ORDER BY).
TLoadAspect loadAspect(const TVersionSelect &v, const QString &noun, const QString &part,
                       const QStringList &keys, const QList<LoadField> &fields, const QString &from)
{
    TLoadAspect a;
    a.Noun = noun;
    a.Part = part;
    a.KeyFields = int(keys.size());
    QStringList select = keys;
    for (const LoadField &f : fields) {
        if (f.Since > 0 && v(f.Since, u"1"_qs, QString()).isEmpty())
            continue;
        select << f.Expr;
        a.Fields << f.Label;
    }
    a.Query = u"SELECT "_qs + select.join(u", "_qs) + u" FROM "_qs + from;
    return a;
}

// Where a segment lies and what it is given, as ALL_TABLES and
// ALL_INDEXES name them (`prefix` the view's alias and a dot).
QList<LoadField> segmentFields(const QString &prefix, bool table)
{
    QList<LoadField> f{{u"表領域"_qs, prefix + u"TABLESPACE_NAME"_qs},
                       {u"PCTFREE"_qs, prefix + u"PCT_FREE"_qs}};
    if (table)
        f << LoadField{u"PCTUSED"_qs, prefix + u"PCT_USED"_qs};
    f << LoadField{u"INITRANS"_qs, prefix + u"INI_TRANS"_qs} << LoadField{u"MAXTRANS"_qs, prefix + u"MAX_TRANS"_qs}
      << LoadField{u"INITIAL"_qs, prefix + u"INITIAL_EXTENT"_qs} << LoadField{u"NEXT"_qs, prefix + u"NEXT_EXTENT"_qs}
      << LoadField{u"MINEXTENTS"_qs, prefix + u"MIN_EXTENTS"_qs}
      << LoadField{u"MAXEXTENTS"_qs, prefix + u"MAX_EXTENTS"_qs}
      << LoadField{u"PCTINCREASE"_qs, prefix + u"PCT_INCREASE"_qs}
      << LoadField{u"FREELISTS"_qs, prefix + u"FREELISTS"_qs, 70200}
      << LoadField{u"FREELIST GROUPS"_qs, prefix + u"FREELIST_GROUPS"_qs, 70200}
      << LoadField{u"バッファ・プール"_qs, prefix + u"BUFFER_POOL"_qs, 80000}
      << LoadField{u"LOGGING"_qs, prefix + u"LOGGING"_qs, 80000};
    return f;
}

// An index row of ALL_INDEXES; `whole` adds what the index's own editor
// shows beside it (its table, its indextype).
QList<LoadField> indexFields(bool whole)
{
    QList<LoadField> f{{u"種類"_qs, u"INDEX_TYPE"_qs, 80000}};
    if (whole)
        f << LoadField{u"表の所有者"_qs, u"TABLE_OWNER"_qs} << LoadField{u"表"_qs, u"TABLE_NAME"_qs}
          << LoadField{u"表の種類"_qs, u"TABLE_TYPE"_qs};
    f << LoadField{u"一意性"_qs, u"UNIQUENESS"_qs} << segmentFields(QString(), false);
    f << LoadField{u"パーティション化"_qs, u"PARTITIONED"_qs, 80000}
      << LoadField{u"PCTTHRESHOLD"_qs, u"PCT_THRESHOLD"_qs, 80000}
      << LoadField{u"キー圧縮"_qs, u"COMPRESSION"_qs, 80100}
      << LoadField{u"圧縮する列の数"_qs, u"PREFIX_LENGTH"_qs, 80100};
    if (whole)
        f << LoadField{u"索引タイプの所有者"_qs, u"ITYP_OWNER"_qs, 80100}
          << LoadField{u"索引タイプ"_qs, u"ITYP_NAME"_qs, 80100} << LoadField{u"パラメータ"_qs, u"PARAMETERS"_qs, 80100};
    f << LoadField{u"可視性"_qs, u"VISIBILITY"_qs, 110000};
    return f;
}

// A partition's bound and storage, of ALL_TAB_PARTITIONS or
// ALL_IND_PARTITIONS.
QList<LoadField> partitionFields(bool table)
{
    QList<LoadField> f{{u"上限値"_qs, u"HIGH_VALUE"_qs},
                       {u"表領域"_qs, u"TABLESPACE_NAME"_qs},
                       {u"PCTFREE"_qs, u"PCT_FREE"_qs}};
    if (table)
        f << LoadField{u"PCTUSED"_qs, u"PCT_USED"_qs};
    f << LoadField{u"INITRANS"_qs, u"INI_TRANS"_qs} << LoadField{u"MAXTRANS"_qs, u"MAX_TRANS"_qs}
      << LoadField{u"INITIAL"_qs, u"INITIAL_EXTENT"_qs} << LoadField{u"NEXT"_qs, u"NEXT_EXTENT"_qs}
      << LoadField{u"LOGGING"_qs, u"LOGGING"_qs};
    if (table)
        f << LoadField{u"圧縮"_qs, u"COMPRESSION"_qs, 9020003};
    return f;
}

// How a table or an index is partitioned, with `more` of its row of
// ALL_PART_TABLES or ALL_PART_INDEXES (`from`).
TLoadAspect partitioningAspect(const TVersionSelect &v, const LoadField &more, const QString &from)
{
    return loadAspect(v, u"パーティション化"_qs, {}, {},
                      {{u"方法"_qs, u"PARTITIONING_TYPE"_qs},
                       {u"サブパーティションの方法"_qs, u"SUBPARTITIONING_TYPE"_qs, 80100},
                       more},
                      from);
}

} // namespace

QList<TLoadAspect> TableLoadAspects(const TVersionSelect &v, bool dba)
{
    const QString ofTable = u"WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"_qs;
    const QString onTable = u"WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = :NAME"_qs;
    QList<TLoadAspect> out;
    QList<LoadField> physical = segmentFields(QString(), true);
    physical << LoadField{u"クラスタ"_qs, u"CLUSTER_NAME"_qs} << LoadField{u"CACHE"_qs, u"CACHE"_qs}
             << LoadField{u"索引構成"_qs, u"IOT_TYPE"_qs, 80000}
             << LoadField{u"パーティション化"_qs, u"PARTITIONED"_qs, 80000}
             << LoadField{u"一時表"_qs, u"TEMPORARY"_qs, 80100}
             << LoadField{u"一時表の行の期間"_qs, u"DURATION"_qs, 80100}
             << LoadField{u"行移動"_qs, u"ROW_MOVEMENT"_qs, 80100}
             << LoadField{u"圧縮"_qs, u"COMPRESSION"_qs, 9020003};
    out << loadAspect(v, u"表"_qs, {}, {}, physical, u"ALL_TABLES "_qs + ofTable);
    out << loadAspect(v, u"表"_qs, u"のコメント"_qs, {}, {{QString(), u"COMMENTS"_qs}},
                      u"ALL_TAB_COMMENTS "_qs + ofTable);
    TLoadAspect columns =
        loadAspect(v, u"列"_qs, {}, {u"COLUMN_NAME"_qs},
                   {{u"型"_qs, u"DATA_TYPE"_qs},
                    {u"型の所有者"_qs, u"DATA_TYPE_OWNER"_qs, 80000},
                    {u"長さ"_qs, u"DATA_LENGTH"_qs},
                    {u"精度"_qs, u"DATA_PRECISION"_qs},
                    {u"位取り"_qs, u"DATA_SCALE"_qs},
                    {u"文字数"_qs, u"CHAR_LENGTH"_qs, 90000},
                    {u"長さの単位"_qs, u"CHAR_USED"_qs, 90000},
                    {u"NULL 可"_qs, u"NULLABLE"_qs},
                    {u"既定値"_qs, u"DATA_DEFAULT"_qs},
                    {u"仮想列"_qs, u"VIRTUAL_COLUMN"_qs, 110000}},
                   v(110000, u"ALL_TAB_COLS "_qs, u"ALL_TAB_COLUMNS "_qs) + ofTable + u' ' +
                       v(110000, u"AND HIDDEN_COLUMN = 'NO' "_qs, QString()) + u"ORDER BY COLUMN_ID"_qs);
    columns.Ordered = true;
    out << columns;
    out << loadAspect(v, u"列"_qs, u"のコメント"_qs, {u"COLUMN_NAME"_qs}, {{QString(), u"COMMENTS"_qs}},
                      u"ALL_COL_COMMENTS "_qs + ofTable + u" AND COMMENTS IS NOT NULL ORDER BY COLUMN_NAME"_qs);
    out << loadAspect(v, u"制約"_qs, {}, {u"CONSTRAINT_NAME"_qs},
                      {{u"種類"_qs, u"CONSTRAINT_TYPE"_qs},
                       {u"条件"_qs, u"SEARCH_CONDITION"_qs},
                       {u"参照先の所有者"_qs, u"R_OWNER"_qs},
                       {u"参照先"_qs, u"R_CONSTRAINT_NAME"_qs},
                       {u"削除時の動作"_qs, u"DELETE_RULE"_qs},
                       {u"状態"_qs, u"STATUS"_qs},
                       {u"DEFERRABLE"_qs, u"DEFERRABLE"_qs, 80000},
                       {u"INITIALLY DEFERRED"_qs, u"DEFERRED"_qs, 80000},
                       {u"VALIDATE"_qs, u"VALIDATED"_qs, 80000},
                       {u"RELY"_qs, u"RELY"_qs, 80100},
                       {u"索引"_qs, u"INDEX_NAME"_qs, 90000}},
                      u"ALL_CONSTRAINTS "_qs + ofTable + u" ORDER BY CONSTRAINT_NAME"_qs);
    out << loadAspect(v, u"制約"_qs, u"の列"_qs, {u"CONSTRAINT_NAME"_qs}, {{QString(), u"COLUMN_NAME"_qs}},
                      u"ALL_CONS_COLUMNS "_qs + ofTable + u" ORDER BY CONSTRAINT_NAME, POSITION, COLUMN_NAME"_qs);
    out << loadAspect(v, u"索引"_qs, {}, {u"OWNER"_qs, u"INDEX_NAME"_qs}, indexFields(false),
                      u"ALL_INDEXES "_qs + onTable + u" ORDER BY OWNER, INDEX_NAME"_qs);
    out << loadAspect(v, u"索引"_qs, u"の列"_qs, {u"INDEX_OWNER"_qs, u"INDEX_NAME"_qs},
                      {{QString(), u"COLUMN_NAME"_qs}, {QString(), u"DESCEND"_qs, 80100}},
                      u"ALL_IND_COLUMNS "_qs + onTable + u" ORDER BY INDEX_OWNER, INDEX_NAME, COLUMN_POSITION"_qs);
    out << loadAspect(v, u"トリガー"_qs, {}, {u"OWNER"_qs, u"TRIGGER_NAME"_qs},
                      {{u"種類"_qs, u"TRIGGER_TYPE"_qs},
                       {u"イベント"_qs, u"TRIGGERING_EVENT"_qs},
                       {u"状態"_qs, u"STATUS"_qs},
                       {u"WHEN 句"_qs, u"WHEN_CLAUSE"_qs},
                       {u"本体"_qs, u"TRIGGER_BODY"_qs}},
                      u"ALL_TRIGGERS "_qs + onTable + u" ORDER BY OWNER, TRIGGER_NAME"_qs);
    const QString privs = dba ? u"DBA_%1_PRIVS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"_qs
                              : u"ALL_%1_PRIVS WHERE TABLE_SCHEMA = :OWNER AND TABLE_NAME = :NAME"_qs;
    TLoadAspect grants;
    grants.Noun = u"権限"_qs;
    grants.KeyFields = 4;
    grants.Fields = QStringList{u"WITH GRANT OPTION"_qs};
    grants.Query = u"SELECT GRANTEE, PRIVILEGE, NULL, GRANTOR, GRANTABLE FROM "_qs + privs.arg(u"TAB"_qs) +
                   u" UNION ALL SELECT GRANTEE, PRIVILEGE, COLUMN_NAME, GRANTOR, GRANTABLE FROM "_qs +
                   privs.arg(u"COL"_qs) + u" ORDER BY 1, 2, 3, 4"_qs;
    grants.Name = [](const QStringList &key) {
        return u"%1 の %2%3（付与者 %4）"_qs.arg(key.value(0), key.value(1),
                                               key.value(2).isEmpty() ? QString() : u" ("_qs + key.value(2) + u')',
                                               key.value(3));
    };
    out << grants;
    if (!v(80000, u"1"_qs, QString()).isEmpty()) {
        out << partitioningAspect(v, {u"既定の表領域"_qs, u"DEF_TABLESPACE_NAME"_qs}, u"ALL_PART_TABLES "_qs + ofTable);
        out << loadAspect(v, u"パーティション・キー"_qs, {}, {}, {{QString(), u"COLUMN_NAME"_qs}},
                          u"ALL_PART_KEY_COLUMNS WHERE OWNER = :OWNER AND NAME = :NAME AND OBJECT_TYPE LIKE "
                          "'TABLE%' ORDER BY COLUMN_POSITION"_qs);
        // An index-organized table's overflow and mapping segments.
        out << loadAspect(v, u"セグメント"_qs, {}, {u"IOT_TYPE"_qs}, segmentFields(QString(), true),
                          u"ALL_TABLES WHERE OWNER = :OWNER AND IOT_NAME = :NAME ORDER BY IOT_TYPE"_qs);
        TLoadAspect parts = loadAspect(v, u"パーティション"_qs, {}, {u"PARTITION_NAME"_qs}, partitionFields(true),
                                       u"ALL_TAB_PARTITIONS "_qs + onTable + u" ORDER BY PARTITION_POSITION"_qs);
        parts.Ordered = true;
        out << parts;
        out << loadAspect(v, u"LOB"_qs, {}, {u"COLUMN_NAME"_qs},
                          {{u"表領域"_qs, u"TABLESPACE_NAME"_qs, 100000},
                           {u"CHUNK"_qs, u"CHUNK"_qs},
                           {u"PCTVERSION"_qs, u"PCTVERSION"_qs},
                           {u"RETENTION"_qs, u"RETENTION"_qs, 90000},
                           {u"CACHE"_qs, u"CACHE"_qs},
                           {u"LOGGING"_qs, u"LOGGING"_qs},
                           {u"行内格納"_qs, u"IN_ROW"_qs}},
                          u"ALL_LOBS "_qs + ofTable + u" ORDER BY COLUMN_NAME"_qs);
    }
    if (!v(80100, u"1"_qs, QString()).isEmpty())
        out << loadAspect(v, u"サブパーティション"_qs, {}, {u"PARTITION_NAME"_qs, u"SUBPARTITION_NAME"_qs},
                          {{u"上限値"_qs, u"HIGH_VALUE"_qs, 90200}, {u"表領域"_qs, u"TABLESPACE_NAME"_qs}},
                          u"ALL_TAB_SUBPARTITIONS "_qs + onTable +
                              u" ORDER BY PARTITION_NAME, SUBPARTITION_POSITION"_qs);
    return out;
}

QList<TLoadAspect> IndexLoadAspects(const TVersionSelect &v)
{
    const QString ofIndex = u"WHERE OWNER = :OWNER AND INDEX_NAME = :NAME"_qs;
    QList<TLoadAspect> out;
    out << loadAspect(v, u"索引"_qs, {}, {}, indexFields(true), u"ALL_INDEXES "_qs + ofIndex);
    out << loadAspect(v, u"索引"_qs, u"の列"_qs, {}, {{QString(), u"COLUMN_NAME"_qs}, {QString(), u"DESCEND"_qs, 80100}},
                      u"ALL_IND_COLUMNS WHERE INDEX_OWNER = :OWNER AND INDEX_NAME = :NAME ORDER BY "
                      "COLUMN_POSITION"_qs);
    if (!v(80100, u"1"_qs, QString()).isEmpty())
        out << loadAspect(v, u"索引"_qs, u"の式"_qs, {}, {{QString(), u"COLUMN_EXPRESSION"_qs}},
                          u"ALL_IND_EXPRESSIONS WHERE INDEX_OWNER = :OWNER AND INDEX_NAME = :NAME ORDER BY "
                          "COLUMN_POSITION"_qs);
    if (!v(80000, u"1"_qs, QString()).isEmpty()) {
        out << partitioningAspect(v, {u"ローカル"_qs, u"LOCALITY"_qs}, u"ALL_PART_INDEXES "_qs + ofIndex);
        TLoadAspect parts = loadAspect(
            v, u"パーティション"_qs, {}, {u"PARTITION_NAME"_qs}, partitionFields(false),
            u"ALL_IND_PARTITIONS WHERE INDEX_OWNER = :OWNER AND INDEX_NAME = :NAME ORDER BY PARTITION_POSITION"_qs);
        parts.Ordered = true;
        out << parts;
    }
    return out;
}

QList<TLoadAspect> MViewLoadAspects(const TVersionSelect &v)
{
    const QString ofView = u"WHERE OWNER = :OWNER AND MVIEW_NAME = :NAME"_qs;
    QList<TLoadAspect> out;
    out << loadAspect(v, u"マテリアライズド・ビュー"_qs, {}, {},
                      {{u"問合せ"_qs, u"QUERY"_qs},
                       {u"更新方法"_qs, u"REFRESH_METHOD"_qs},
                       {u"更新属性"_qs, u"REFRESH_MODE"_qs},
                       {u"変更可能"_qs, u"UPDATABLE"_qs},
                       {u"作成方法"_qs, u"BUILD_MODE"_qs},
                       {u"クエリー・リライト"_qs, u"REWRITE_ENABLED"_qs}},
                      u"ALL_MVIEWS "_qs + ofView);
    out << loadAspect(v, u"マテリアライズド・ビュー"_qs, {}, {},
                      {{u"リフレッシュ・グループの所有者"_qs, u"ROWNER"_qs},
                       {u"リフレッシュ・グループ"_qs, u"RNAME"_qs},
                       {u"次回日時"_qs, u"TO_CHAR(NEXT_DATE, 'YYYY-MM-DD HH24:MI:SS')"_qs},
                       {u"間隔"_qs, u"INTERVAL"_qs}},
                      u"ALL_REFRESH_CHILDREN WHERE OWNER = :OWNER AND NAME = :NAME"_qs);
    QList<LoadField> container = segmentFields(QString(), true);
    container << LoadField{u"CACHE"_qs, u"CACHE"_qs} << LoadField{u"圧縮"_qs, u"COMPRESSION"_qs, 9020003};
    out << loadAspect(v, u"マテリアライズド・ビュー"_qs, {}, {}, container,
                      u"ALL_TABLES WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"_qs);
    return out;
}

QList<TLoadAspect> MViewLogLoadAspects(const TVersionSelect &v, bool dba)
{
    const QString logs = v(80100, dba ? u"DBA_MVIEW_LOGS"_qs : u"ALL_MVIEW_LOGS"_qs, u"ALL_SNAPSHOT_LOGS"_qs);
    QList<TLoadAspect> out;
    out << loadAspect(v, u"ログ"_qs, {}, {},
                      {{u"ログ表"_qs, u"L.LOG_TABLE"_qs},
                       {u"ROWID の記録"_qs, u"L.ROWIDS"_qs, 80000},
                       {u"主キーの記録"_qs, u"L.PRIMARY_KEY"_qs, 80000},
                       {u"オブジェクト ID の記録"_qs, u"L.OBJECT_ID"_qs, 90000},
                       {u"フィルタ列の記録"_qs, u"L.FILTER_COLUMNS"_qs, 80000},
                       {u"SEQUENCE の記録"_qs, u"L.SEQUENCE"_qs, 90000},
                       {u"新しい値の記録"_qs, u"L.INCLUDE_NEW_VALUES"_qs, 90000}},
                      logs + u" L WHERE L.LOG_OWNER = :OWNER AND L.MASTER = :NAME"_qs);
    TLoadAspect columns = loadAspect(v, u"ログの列"_qs, {}, {u"C.COLUMN_NAME"_qs},
                                     {{u"型"_qs, u"C.DATA_TYPE"_qs}, {u"長さ"_qs, u"C.DATA_LENGTH"_qs}},
                                     logs + u" L, ALL_TAB_COLUMNS C WHERE L.LOG_OWNER = :OWNER AND L.MASTER = :NAME "
                                            "AND C.OWNER = L.LOG_OWNER AND C.TABLE_NAME = L.LOG_TABLE ORDER BY "
                                            "C.COLUMN_ID"_qs);
    columns.Ordered = true;
    out << columns;
    out << loadAspect(v, u"ログ"_qs, {}, {}, segmentFields(u"T."_qs, true),
                      logs + u" L, ALL_TABLES T WHERE L.LOG_OWNER = :OWNER AND L.MASTER = :NAME AND T.OWNER = "
                             "L.LOG_OWNER AND T.TABLE_NAME = L.LOG_TABLE"_qs);
    return out;
}

} // namespace vn
