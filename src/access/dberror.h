#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

class QObject;

namespace vn::access
{

// The database error every data-access failure derives from. The message is
// kept as text; what() gives it in UTF-8.
class EDatabaseError : public std::exception
{
public:
    explicit EDatabaseError(const QString &message);

    const QString &message() const { return m_message; }
    void setMessage(const QString &message);
    const char *what() const noexcept override { return m_utf8.constData(); }

    // Throws a copy of this object with its dynamic type, so that an error
    // kept behind a base pointer is raised as what it is.
    [[noreturn]] virtual void raise() const { throw *this; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raises EDatabaseError with the component's name and ": " before the text
// when the component has a name.
[[noreturn]] void DatabaseError(const QString &message, const QObject *component = nullptr);

} // namespace vn::access
