#pragma once

// Client-side expressions over the fields of a dataset's record: the parser
// that binds a text to the fields, the evaluator, and the named filters that
// a dataset applies to every record it shows.

#include "access/dbdataset.h"
#include "access/dberrors.h"
#include "access/dbtypes.h"
#include "access/odoraFunc.h"

#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace vn::access
{

using vn::db::TDataSet;
using vn::db::TField;
using vn::db::TFieldType;
using vn::db::TFilterOptions;
using vn::db::TLocateOptions;

// A malformed expression. The message is the user's text; Position is the
// offset in the expression where the offending token starts (-1 unknown).
class EOCIFilterError : public vn::db::EDatabaseError
{
public:
    EOCIFilterError(const QString &message, int position)
        : EDatabaseError(message), m_position(position)
    {
    }
    int Position() const { return m_position; }

private:
    int m_position;
};

enum TOCIExprKind : quint8 { ekField = 1, ekConst = 2, ekOperator = 3, ekFunc = 4 };

enum TOCIExprOperator : quint8 {
    opNone = 0,
    opAssign = 1,
    opOr = 2,
    opAnd = 3,
    opNot = 4,
    opEQ = 5,
    opNE = 6,
    opGE = 7,
    opLE = 8,
    opGT = 9,
    opLT = 10,
    opLike = 11,
    opIsNull = 12,
    opIsNotNull = 13,
    opIn = 14,
    opConcat = 15,
    opAdd = 16,
    opSub = 17,
    opMul = 18,
    opDiv = 19,
    opNotIn = 20,
    opAny = 21,
    opAll = 22,
    opNotLike = 23,
    opBetween = 24,
    opNotBetween = 25
};

enum TOCIParseOption : unsigned { poExpressions = 1, poDefaultExpr = 4, poNatural = 16 };
using TOCIParseOptions = unsigned;

struct TOCIExpressionNode {
    TOCIExpressionNode *Next = nullptr; // the node created before this one
    TOCIExpressionNode *Left = nullptr;
    TOCIExpressionNode *Right = nullptr;
    TFieldType DataType = vn::db::ftUnknown;
    quint8 Scope = esConstant;
    quint8 Kind = ekConst;
    quint8 Operator = opNone;
    QVariant Value; // constant, field name or function name
    int FuncIndex = -1;
    TField *Field = nullptr;
    std::vector<TOCIExpressionNode *> Args; // function arguments, lists, bounds, escape
    bool PartialKey = false;
    quint8 CompareOp = opNone; // the comparison of ANY and ALL
    int Depth = 1;             // height of the subtree
};

class TOCIExpression
{
public:
    explicit TOCIExpression(TDataSet *dataSet) : m_dataSet(dataSet) {}
    TOCIExpression(const TOCIExpression &) = delete;
    TOCIExpression &operator=(const TOCIExpression &) = delete;

    TDataSet *DataSet() const { return m_dataSet; }
    TOCIExpressionNode *Root = nullptr;
    TFilterOptions Options = 0;
    TOCIParseOptions ParseOptions = 0;
    QString FieldName;

    // The root's value for the dataset's current record. Evaluation errors
    // (a text that is no number, a date out of range) raise EDatabaseError
    // descendants.
    QVariant Evaluate() const;

    // True when a calculated field takes part.
    bool NeedsCalcFields() const { return m_needsCalcFields; }

    // Nodes are owned by the expression and freed with it.
    TOCIExpressionNode *NewNode();
    TOCIExpressionNode *LastNode() const
    {
        return m_nodes.empty() ? nullptr : m_nodes.back().get();
    }
    int NodeCount() const { return int(m_nodes.size()); }
    void SetNeedsCalcFields() { m_needsCalcFields = true; }

private:
    QVariant EvaluateNode(const TOCIExpressionNode *node) const;
    bool EqualTo(const TOCIExpressionNode *node, const QVariant &a, const QVariant &b) const;

    TDataSet *m_dataSet;
    std::vector<std::unique_ptr<TOCIExpressionNode>> m_nodes;
    bool m_needsCalcFields = false;
};

// The deepest expression tree the parser builds; deeper texts are refused
// so that neither parsing nor evaluation can exhaust the stack.
inline constexpr int kOCIMaxExprDepth = 256;

class TOCIExpressionParser
{
public:
    // A new expression, or EOCIFilterError (EConvertError for a number that
    // does not read).
    std::unique_ptr<TOCIExpression> Parse(TDataSet *dataSet, const QString &text,
                                          const QString &fieldName, TOCIParseOptions parseOptions,
                                          TFilterOptions filterOptions);

private:
    struct Impl;
};

using TOCIFilterRecordEvent = std::function<void(TDataSet *, bool &accept)>;
// Shows an error met while a filter or constraint judged a record; without
// one installed the error goes to the fallback below.
using TOCIFilterErrorHandler = std::function<void(const std::exception &)>;
void SetOCIFilterErrorHandler(TOCIFilterErrorHandler handler);
// Where the errors go while no handler is installed; the dataset engine
// sends them to the layer's exception handler. Without either they are logged.
void SetOCIFilterErrorFallback(TOCIFilterErrorHandler handler);

class TOCIFilters;
template <class> class TOCIFilterHost;

inline const QString kOCIDefaultFilterName = QStringLiteral("VNDefault");
inline const QString kOCILookupFilterName = QStringLiteral("VNLookup");

// A named filter of a dataset.
class TOCIFilter
{
public:
    explicit TOCIFilter(TOCIFilters *collection);
    ~TOCIFilter();
    TOCIFilter(const TOCIFilter &) = delete;
    TOCIFilter &operator=(const TOCIFilter &) = delete;

    QString Name() const { return m_name; }
    void SetName(const QString &name);
    QString Text() const { return m_text; }
    void SetText(const QString &text);
    TFilterOptions Options() const { return m_options; }
    void SetOptions(TFilterOptions options);
    bool Active() const { return m_active; }
    void SetActive(bool value);
    bool UseInApplyUpdates() const { return m_useInApplyUpdates; }
    void SetUseInApplyUpdates(bool value);
    TOCIFilterRecordEvent OnFilterRecord() const;
    void SetOnFilterRecord(TOCIFilterRecordEvent handler);

    TOCIFilters *Collection() const { return m_collection; }
    TDataSet *DataSet() const;
    QString GetDisplayName() const;
    bool IsDefault() const;

    // Active and counted: not switched off by a cached-updates apply.
    bool GetActive() const;
    void Prepare();
    void Unprepare();
    bool Prepared() const { return m_prepared; }
    bool Failed() const { return m_failed; }
    const TOCIExpression *Expression() const { return m_expression.get(); }
    // The verdict for the dataset's current record. Evaluation errors are
    // shown, the record is refused and the filter refuses every record until
    // it is changed; a text that does not parse raises EOCIFilterError.
    bool Accepts();
    // Turns the filter into the equality of the key fields with the key
    // values (one value, or a list of one per field).
    void PrepareLocate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options);

    void Assign(const TOCIFilter &source);

private:
    friend class TOCIFilters;
    void Changed();
    template <class F> void Mirror(F f);

    TOCIFilters *m_collection;
    QString m_name;
    QString m_text;
    TFilterOptions m_options = 0;
    bool m_active = false;
    bool m_useInApplyUpdates = true;
    TOCIFilterRecordEvent m_onFilterRecord;
    std::unique_ptr<TOCIExpression> m_expression;
    bool m_prepared = false;
    bool m_failed = false;
    QStringList m_locateFields;
};

// The named filters of one dataset.
class TOCIFilters
{
public:
    explicit TOCIFilters(TDataSet *dataSet);
    ~TOCIFilters();
    TOCIFilters(const TOCIFilters &) = delete;
    TOCIFilters &operator=(const TOCIFilters &) = delete;

    TDataSet *DataSet() const { return m_dataSet; }
    int Count() const { return int(m_items.size()); }
    TOCIFilter *Items(int index) const { return m_items.at(size_t(index)).get(); }
    TOCIFilter *Add();
    void Delete(int index);
    void Clear();
    int IndexOf(const TOCIFilter *filter) const;

    // Without regard to case.
    TOCIFilter *FindFilter(const QString &name) const;
    TOCIFilter *GetDefaultFilter();
    TOCIFilter *GetLookupFilter();

    // Every active filter accepts the current record; stops at the first
    // refusal. With includeDefault the default filter takes part even when
    // the dataset's own filtering is off (FindFirst and its kin).
    bool AcceptRecord(bool includeDefault = false);
    bool GetAnyActive() const;
    bool NeedsCalcFields() const;
    void PrepareActive();
    void UnprepareAll();

    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();

    // Called after any change of an item, outside updates: the dataset
    // applies its filters again.
    std::function<void()> OnChanged;
    // Whether the dataset is applying cached updates.
    std::function<bool()> IsApplyingUpdates;

    // Set while a setting travels between the default filter and the
    // dataset's own filter properties.
    bool Mirroring() const { return m_mirroring; }

private:
    friend class TOCIFilter;
    template <class> friend class TOCIFilterHost;
    void Changed();

    TDataSet *m_dataSet;
    std::vector<std::unique_ptr<TOCIFilter>> m_items;
    int m_updateCount = 0;
    bool m_pendingChange = false;
    bool m_mirroring = false;
};

} // namespace vn::access
