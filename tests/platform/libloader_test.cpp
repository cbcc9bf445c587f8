/*
 * Checks DynamicLibrary, which loads a shared library by path or by bare name, binds symbols by
 * name and reports the system's error text. Each test builds its own object. On non-Windows
 * systems `systemHolds` asks the dynamic loader whether the test library is still mapped, so the
 * unload, reload, move and destructor tests can see when a handle really goes. Those tests need
 * the library to be unmapped when they start.
 */
#include "platform/libloader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifndef _WIN32
#include <dlfcn.h>
#endif

using vn::platform::DynamicLibrary;

namespace {

// TEST_SHARED_LIB is a build-time macro giving the test library's path as UTF-8 text.
const QString kLibrary = QString::fromUtf8(TEST_SHARED_LIB);

#ifndef _WIN32
// Whether the system still holds the library, asked without loading it.
bool systemHolds(const QString &path)
{
    // RTLD_NOLOAD returns a handle only for a library that is already loaded, and it raises that
    // library's reference count, so the dlclose below gives the count back and the probe never
    // keeps the library alive.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}
#endif

} // namespace

TEST(DynamicLibraryTest, LoadsByPathAndBindsSymbolsByName)
{
    DynamicLibrary lib;
    EXPECT_FALSE(lib.isLoaded());
    // The streamed error text is printed only when the load fails.
    ASSERT_TRUE(lib.load(kLibrary)) << lib.errorString().toStdString();
    EXPECT_TRUE(lib.isLoaded());
    EXPECT_TRUE(lib.errorString().isEmpty());
    EXPECT_EQ(lib.fileName(), kLibrary);
    // Compared by canonical path because loadedPath may spell the file differently from the name
    // given, as the bare-name test shows for a search result.
    EXPECT_EQ(QFileInfo(lib.loadedPath()).canonicalFilePath(),
              QFileInfo(kLibrary).canonicalFilePath());

    auto answer = lib.function<int (*)()>("vn_testlib_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto add = lib.function<int (*)(int, int)>("vn_testlib_add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(40, 2), 42);
    auto value = static_cast<int *>(lib.symbol("vn_testlib_value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 7);
}

TEST(DynamicLibraryTest, MissingSymbolGivesNullAndTheSystemsText)
{
    DynamicLibrary lib;
    ASSERT_TRUE(lib.load(kLibrary));
    // A failed lookup returns null and sets the error text, which carries the missing name.
    EXPECT_EQ(lib.symbol("OCINoSuchEntry"), nullptr);
    EXPECT_TRUE(lib.errorString().contains(QStringLiteral("OCINoSuchEntry")))
        << lib.errorString().toStdString();
    // The library stays usable and a later success clears the text.
    EXPECT_NE(lib.symbol("vn_testlib_answer"), nullptr);
    // A successful lookup resets the error text, so errorString reflects only the latest call.
    EXPECT_TRUE(lib.errorString().isEmpty());
}

TEST(DynamicLibraryTest, FilesThatCannotBeLoadedGiveTheSystemsText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A text file under a library's name: the loader finds the file but refuses its contents.
    const QString notElf = dir.filePath(QStringLiteral("libclntsh.so"));
    {
        QFile f(notElf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a shared library, just text that is long enough to have a header\n");
    }
    struct Case {
        QString path;
        const char *expected; // part of the system's text
    };
    // Three ways to fail: a folder that does not exist, a file that is not a library, and a bare
    // name the system search cannot find. Each expected string is only a part of the system's
    // message.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing/libclntsh.so")), "No such file or directory"},
        {notElf, "libclntsh.so"},
        {QStringLiteral("libvarnolt-no-such-library.so"), "libvarnolt-no-such-library.so"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        DynamicLibrary lib;
        EXPECT_FALSE(lib.load(c.path));
        EXPECT_FALSE(lib.isLoaded());
        EXPECT_TRUE(lib.errorString().contains(QString::fromLatin1(c.expected)))
            << lib.errorString().toStdString();
        // After a failed load, symbol still returns null and leaves an error text instead of
        // clearing it.
        EXPECT_EQ(lib.symbol("vn_testlib_answer"), nullptr);
        EXPECT_FALSE(lib.errorString().isEmpty());
        EXPECT_TRUE(lib.loadedPath().isEmpty());
    }
}

#ifndef _WIN32
TEST(DynamicLibraryTest, BareNameGoesThroughTheSystemsSearch)
{
    DynamicLibrary lib;
    ASSERT_TRUE(lib.load(QStringLiteral("libm.so.6"))) << lib.errorString().toStdString();
    auto cosine = lib.function<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    QFileInfo loaded(lib.loadedPath());
    // loadedPath reports where the search found the file, an absolute existing path, not the bare
    // name given.
    EXPECT_TRUE(loaded.isAbsolute()) << lib.loadedPath().toStdString();
    EXPECT_TRUE(loaded.exists());
}

TEST(DynamicLibraryTest, UnloadReleasesTheLibrary)
{
    // Precondition: nothing earlier in the process holds the library, or the later checks of its
    // release could not pass.
    ASSERT_FALSE(systemHolds(kLibrary));
    DynamicLibrary lib;
    ASSERT_TRUE(lib.load(kLibrary));
    EXPECT_TRUE(systemHolds(kLibrary));
    EXPECT_TRUE(lib.unload());
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_FALSE(systemHolds(kLibrary));
    // A second unload finds nothing to release and returns false.
    EXPECT_FALSE(lib.unload());
    EXPECT_EQ(lib.symbol("vn_testlib_answer"), nullptr);
    {
        DynamicLibrary scoped;
        ASSERT_TRUE(scoped.load(kLibrary));
    }
    // The destructor unloads as well.
    EXPECT_FALSE(systemHolds(kLibrary));
}

TEST(DynamicLibraryTest, LoadingAgainOrMovingKeepsOneHandle)
{
    DynamicLibrary lib;
    ASSERT_TRUE(lib.load(kLibrary));
    // Loading into an object that already holds a library releases the old handle first.
    ASSERT_TRUE(lib.load(QStringLiteral("libm.so.6")));
    EXPECT_FALSE(systemHolds(kLibrary));

    ASSERT_TRUE(lib.load(kLibrary));
    DynamicLibrary moved(std::move(lib));
    // A move leaves the source empty, so only one object ever closes the handle.
    EXPECT_FALSE(lib.isLoaded());
    ASSERT_TRUE(moved.isLoaded());
    EXPECT_EQ(moved.function<int (*)()>("vn_testlib_answer")(), 42);
    DynamicLibrary assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(systemHolds(kLibrary));
    // Assigning an empty object releases the handle held before.
    assigned = DynamicLibrary();
    EXPECT_FALSE(systemHolds(kLibrary));
}
#endif
