#pragma once
// The platform's list-index error: an index outside a list's items, the one
// exception type of every list class, with the one message.
#include <QString>

#include <stdexcept>

namespace vn
{

class EListError : public std::out_of_range
{
public:
    explicit EListError(int index)
        : std::out_of_range(
              QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index).toStdString()),
          m_index(index)
    {
    }
    int index() const { return m_index; }

private:
    int m_index;
};

} // namespace vn
