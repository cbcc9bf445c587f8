// Named notation (name => value) in calls of the supplied subprograms the
// interpreter or SQL runs itself: the arguments put back in the order the
// package declares its parameters.
#include "engine/instance/instance.h"
#include "engine/plsql/plsql_p.h"

namespace vnsim
{

std::optional<std::vector<int>> parameterOrder(const std::vector<std::string> &names,
                                               const std::vector<PlsqlHost::Parameter> &params)
{
    std::vector<int> order(params.size(), -1);
    size_t position = 0;
    for (size_t a = 0; a < names.size(); ++a) {
        size_t k = position;
        if (names[a].empty()) {
            if (position >= params.size())
                return std::nullopt;
            ++position;
        } else {
            k = 0;
            while (k < params.size() && params[k].name != names[a])
                ++k;
            if (k == params.size() || order[k] >= 0)
                return std::nullopt;
        }
        order[k] = int(a);
    }
    for (size_t k = 0; k < params.size(); ++k)
        if (order[k] < 0 && !params[k].defaultText)
            return std::nullopt;
    return order;
}

std::vector<std::vector<PlsqlHost::Parameter>> suppliedParameterLists(sqlite3 *db, const std::vector<std::string> &name,
                                                                      int version)
{
    std::vector<std::vector<PlsqlHost::Parameter>> overloads;
    if (name.size() != 2)
        return overloads;
    std::string overload = "-";
    for (auto &r : Db(db).rows("SELECT coalesce(overload, ''), coalesce(argument_name, ''), default_value IS NOT NULL "
                               "AND default_value <> '', coalesce(default_value, '') FROM \"vn$dict_arguments\" "
                               "WHERE package_name = ?1 AND object_name = ?2 AND data_level = 0 AND since <= ?3 "
                               "ORDER BY coalesce(overload, ''), position",
                               {name[0], name[1], std::to_string(version)})) {
        if (r[0] != overload) {
            overloads.emplace_back();
            overload = r[0];
        }
        // A row without a name is a function's result, or stands for no
        // parameter at all.
        if (!r[1].empty())
            overloads.back().push_back({r[1], r[2] == "1" ? std::optional<std::string>(r[3]) : std::nullopt});
    }
    return overloads;
}

namespace plsqlrun
{

bool Interp::namedAt(const std::pair<size_t, size_t> &arg) const
{
    return arg.second > arg.first + 2 && nameToken(t[arg.first]) && isOperator(t[arg.first + 1], "=>");
}

std::optional<std::vector<std::pair<size_t, size_t>>>
Interp::byParameter(const std::vector<std::pair<size_t, size_t>> &args,
                    const std::vector<PlsqlHost::Parameter> &params)
{
    std::vector<std::string> names;
    for (const auto &arg : args) {
        if (arg.first == arg.second && args.size() == 1)
            break; // f(): no argument at all
        if (!namedAt(arg) && !names.empty() && !names.back().empty())
            plsError(arg.first, "PLS-00312: a positional parameter association may not follow a named association");
        names.push_back(namedAt(arg) ? t[arg.first].text : std::string());
    }
    const auto order = parameterOrder(names, params);
    if (!order)
        return std::nullopt;
    std::vector<std::pair<size_t, size_t>> out;
    for (const int k : *order) {
        if (k < 0)
            out.emplace_back(0, 0);
        else
            out.emplace_back(args[size_t(k)].first + (names[size_t(k)].empty() ? 0 : 2), args[size_t(k)].second);
    }
    return out;
}

std::optional<std::vector<std::pair<size_t, size_t>>>
Interp::suppliedArguments(const std::vector<std::string> &name, size_t open, size_t callAt)
{
    const auto args = arguments(open);
    if (std::none_of(args.begin(), args.end(), [&](const auto &a) { return namedAt(a); }))
        return std::nullopt;
    const auto overloads = host.suppliedParameters(name);
    if (overloads.empty())
        return std::nullopt;
    for (const auto &params : overloads)
        if (auto fitted = byParameter(args, params)) {
            // What the call leaves to its defaults at the end is not passed.
            while (!fitted->empty() && fitted->back().first == fitted->back().second)
                fitted->pop_back();
            return fitted;
        }
    plsError(callAt, "PLS-00306: wrong number or types of arguments in call to '" + name.back() + "'");
}

size_t Interp::namedCallSql(size_t i, size_t to, std::string &s, std::map<std::string, Value *> &b)
{
    if (!nameToken(t[i]) || variable(t[i].text) || localSubprogramAt(i))
        return 0;
    std::vector<std::string> name{t[i].text};
    size_t open = i + 1;
    while (open + 1 < to && isOperator(t[open], ".") && nameToken(t[open + 1])) {
        name.push_back(t[open + 1].text);
        open += 2;
    }
    if (open >= to || !isOperator(t[open], "(") || closing(open) >= to)
        return 0;
    const size_t end = closing(open) + 1;
    const auto args = arguments(open);
    if (std::none_of(args.begin(), args.end(), [&](const auto &a) { return namedAt(a); }))
        return 0;
    if (auto fitted = suppliedArguments(name, open, i)) {
        // The supplied function as SQL calls it, by position; a parameter
        // skipped before one given takes its declared default.
        const auto overloads = host.suppliedParameters(name);
        std::string call;
        for (size_t k = i; k < open; ++k)
            call += text.substr(t[k].pos, t[k].len);
        call += "(";
        for (size_t k = 0; k < fitted->size(); ++k) {
            const auto &[from, upto] = (*fitted)[k];
            if (k)
                call += ", ";
            if (from < upto) {
                call += sqlText(from, upto, b);
                continue;
            }
            // The first overload whose parameter k has a default names it.
            for (const auto &params : overloads)
                if (k < params.size() && params[k].defaultText) {
                    call += *params[k].defaultText;
                    break;
                }
        }
        s += (s.empty() ? "" : " ") + call + ")";
        return end;
    }
    // A stored function: called here, its value bound where it stood.
    Value v;
    if (!storedCall(i, end, true, &v))
        return 0;
    const std::string bound = boundTemp(std::move(v), b);
    s += (s.empty() ? "" : " ") + std::string(":\"") + bound + "\"";
    return end;
}

std::vector<std::pair<size_t, size_t>> Interp::namedInOrder(const std::vector<std::pair<size_t, size_t>> &args,
                                                            const std::vector<PlsqlHost::Parameter> &params,
                                                            const std::string &callee, size_t callAt)
{
    if (std::none_of(args.begin(), args.end(), [&](const auto &a) { return namedAt(a); }))
        return args;
    auto fitted = byParameter(args, params);
    if (!fitted)
        plsError(callAt, "PLS-00306: wrong number or types of arguments in call to '" + callee + "'");
    while (!fitted->empty() && fitted->back().first == fitted->back().second)
        fitted->pop_back();
    return *fitted;
}

} // namespace plsqlrun
} // namespace vnsim
