#include "platform/libloader.h"

#include <QDir>
#include <QFile>

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace vn::platform {

namespace {

#ifdef _WIN32
QString lastSystemError()
{
    DWORD code = GetLastError();
    wchar_t *buffer = nullptr;
    DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text = size ? QString::fromWCharArray(buffer, int(size)).trimmed()
                        : QStringLiteral("error %1").arg(code);
    LocalFree(buffer);
    return text;
}
#else
QString lastSystemError()
{
    const char *text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}
#endif

} // namespace

DynamicLibrary::~DynamicLibrary()
{
    unload();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_fileName(std::move(other.m_fileName)),
      m_error(std::move(other.m_error))
{
}

DynamicLibrary &DynamicLibrary::operator=(DynamicLibrary &&other) noexcept
{
    if (this != &other) {
        unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_fileName = std::move(other.m_fileName);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool DynamicLibrary::load(const QString &fileName)
{
    unload();
    m_fileName = fileName;
    m_error.clear();
#ifdef _WIN32
    // The loader wants backslashes in paths.
    const QString native = QDir::toNativeSeparators(fileName);
    m_handle = reinterpret_cast<void *>(LoadLibraryW(reinterpret_cast<LPCWSTR>(native.utf16())));
#else
    dlerror();
    m_handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (!m_handle) {
        m_error = lastSystemError();
        return false;
    }
    return true;
}

bool DynamicLibrary::unload()
{
    if (!m_handle)
        return false;
    void *handle = std::exchange(m_handle, nullptr);
#ifdef _WIN32
    bool ok = FreeLibrary(reinterpret_cast<HMODULE>(handle)) != 0;
#else
    dlerror();
    bool ok = dlclose(handle) == 0;
#endif
    if (!ok)
        m_error = lastSystemError();
    return ok;
}

void *DynamicLibrary::symbol(const char *name)
{
    if (!m_handle) {
        m_error = QStringLiteral("%1: no library is loaded").arg(QString::fromLatin1(name));
        return nullptr;
    }
#ifdef _WIN32
    void *address =
        reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(m_handle), name));
    if (!address) {
        m_error = lastSystemError();
        return nullptr;
    }
#else
    // A symbol may legitimately be null; only dlerror() tells a failure.
    dlerror();
    void *address = dlsym(m_handle, name);
    if (const char *text = dlerror()) {
        m_error = QString::fromLocal8Bit(text);
        return nullptr;
    }
#endif
    m_error.clear();
    return address;
}

QString DynamicLibrary::loadedPath() const
{
    if (!m_handle)
        return {};
#ifdef _WIN32
    wchar_t buffer[32768];
    DWORD size = GetModuleFileNameW(reinterpret_cast<HMODULE>(m_handle), buffer, 32768);
    return size ? QString::fromWCharArray(buffer, int(size)) : QString();
#else
    struct link_map *map = nullptr;
    if (dlinfo(m_handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return QFile::decodeName(map->l_name);
#endif
}

} // namespace vn::platform
