// Index-by tables keyed by text: their methods and DELETE, the keys in
// their binary order.
#include "engine/plsql/plsql_p.h"

namespace vnsim::plsqlrun
{

bool Interp::keyedMethod(size_t i, size_t to, const Value &tab, size_t &end, Value &out, bool &isCond)
{
    const std::string &m = t[i + 2].text;
    const auto &el = tab.keyed->elements;
    auto key = [&](std::map<std::string, Value>::const_iterator it) {
        return it == el.end() ? Value() : Value::fromText(it->first);
    };
    if (m == "COUNT" || m == "FIRST" || m == "LAST" || m == "LIMIT") {
        end = i + 3;
        if (m == "COUNT")
            out = Value::number(std::to_string(el.size()));
        else if (m == "LIMIT" || el.empty())
            out = Value();
        else
            out = key(m == "FIRST" ? el.begin() : std::prev(el.end()));
        return true;
    }
    if ((m == "EXISTS" || m == "NEXT" || m == "PRIOR") && i + 3 < to && isOperator(t[i + 3], "(")) {
        const size_t close = closing(i + 3);
        end = close + 1;
        const std::string k = textKeyOf(i + 4, close, tab);
        if (m == "EXISTS") {
            isCond = true;
            out = Value::number(el.count(k) ? "1" : "0");
        } else if (m == "NEXT") {
            out = key(el.upper_bound(k));
        } else {
            auto it = el.lower_bound(k);
            out = it == el.begin() ? Value() : key(std::prev(it));
        }
        return true;
    }
    return false;
}

void Interp::keyedDelete(Value &tab, const std::vector<std::pair<size_t, size_t>> &args)
{
    if (args.empty()) {
        keyedForWrite(tab).clear();
        return;
    }
    const std::string a = textKeyOf(args[0].first, args[0].second, tab);
    if (args.size() == 1) {
        keyedForWrite(tab).erase(a);
        return;
    }
    const std::string z = textKeyOf(args[1].first, args[1].second, tab);
    if (a <= z) {
        auto &el = keyedForWrite(tab);
        el.erase(el.lower_bound(a), el.upper_bound(z));
    }
}

} // namespace vnsim::plsqlrun
