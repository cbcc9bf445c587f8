#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vn::db {

// Base of every error the data-access classes raise. The message is kept as
// QString (the texts are Japanese) and as UTF-8 for what().
class EDatabaseError : public std::exception
{
public:
    explicit EDatabaseError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &message() const { return m_message; }
    void setMessage(const QString &message)
    {
        m_message = message;
        m_utf8 = message.toStdString();
    }
    const char *what() const noexcept override { return m_utf8.c_str(); }

    // Throws a copy of this object with its dynamic type, so that an error
    // kept behind a base pointer is raised as what it is.
    [[noreturn]] virtual void raise() const { throw *this; }

private:
    QString m_message;
    std::string m_utf8;
};

// A value that cannot be converted to the type asked for.
class EConvertError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
    [[noreturn]] void raise() const override { throw *this; }
};

// The silent abort: ends an operation without a message. Callers that show
// errors swallow it.
class EAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// Raises EDatabaseError; with a component name the text becomes "name: text".
[[noreturn]] void DatabaseError(const QString &message, const QString &componentName = {});

} // namespace vn::db
