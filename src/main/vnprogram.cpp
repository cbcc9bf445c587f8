#include "main/vnprogram.h"

#include "access/odora.h"
#include "common/vnaccessible.h"
#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "controls/vndbgrid.h"
#include "main/flogonwait.h"
#include "main/fmain.h"
#include "main/vncmdline.h"
#include "main/vnicons.h"
#include "main/vnicons_p.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <iterator>
#include <memory>

namespace vn
{

namespace
{

// Texts Qt shows that its Japanese catalogue leaves in English: the kind of a
// folder or drive in the file dialogs' detail view.
class TvnQtSupplementTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *,
                      int) const override
    {
        static const struct
        {
            const char *context, *source, *text;
        } table[] = {
            {"QAbstractFileIconProvider", "Folder", "フォルダー"},
            {"QAbstractFileIconProvider", "Drive", "ドライブ"},
            {"QAbstractFileIconProvider", "Shortcut", "ショートカット"},
            {"QAbstractFileIconProvider", "Alias", "エイリアス"},
        };
        for (const auto &t : table)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.text);
        return {};
    }
};

} // namespace

void UseJapaneseSystemLocale()
{
    // Qt reads these once, when the system locale is first asked for; the C
    // library reads them when the application object is made. Setting them
    // only for the first keeps the process's own character handling, and
    // what the programs it starts inherit, as the user's environment has it.
    const char *const vars[] = {"LC_TIME", "LC_NUMERIC", "LC_MESSAGES"};
    struct Saved
    {
        bool set;
        QByteArray value;
    } saved[std::size(vars)];
    const QByteArray all = qgetenv("LC_ALL");
    for (size_t i = 0; i < std::size(vars); ++i) {
        saved[i] = {qEnvironmentVariableIsSet(vars[i]), qgetenv(vars[i])};
        qputenv(vars[i], "ja_JP.UTF-8");
    }
    qunsetenv("LC_ALL");
    (void)QLocale::system();
    for (size_t i = 0; i < std::size(vars); ++i) {
        if (saved[i].set)
            qputenv(vars[i], saved[i].value);
        else
            qunsetenv(vars[i]);
    }
    if (!all.isEmpty())
        qputenv("LC_ALL", all);
}

void StartNoSessionBus()
{
#ifndef Q_OS_WIN
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + u"/bus"_qs))
        return;
    // Without a session bus the D-Bus libraries would start one for the
    // display (and it the keyring daemon), which outlive the program and
    // serve later starts under other homes. An address of no known kind
    // makes every connection fail at once instead.
    qputenv("DBUS_SESSION_BUS_ADDRESS", NoSessionBusAddress);
#endif
}

QString InstallQtTranslations()
{
    // Installed first, so that it is asked last: Qt's catalogue answers
    // wherever it has the text.
    static auto *supplement = [] {
        auto *t = new TvnQtSupplementTranslator(qApp);
        QCoreApplication::installTranslator(t);
        return t;
    }();
    (void)supplement;
    const QLocale language(QLocale::Japanese, QLocale::Japan);
    const QStringList folders{ProgramDir() + u"translations"_qs,
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // "qt" gathers the catalogues of Qt's modules (it loads them with it);
    // "qtbase" alone serves where only that one is installed.
    for (const QString &catalogue : {u"qt"_qs, u"qtbase"_qs})
        for (const QString &folder : folders) {
            auto translator = std::make_unique<QTranslator>(qApp);
            if (translator->load(language, catalogue, u"_"_qs, folder) &&
                QCoreApplication::installTranslator(translator.get()))
                return translator.release()->filePath();
        }
    return {};
}

int ProgramMain(int argc, char **argv, const std::function<void(QApplication &)> &beforeLoop)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    TvnCommandLine commandLine = ParseCommandLine(args);
    // The process list shows the arguments to every local user.
    WipeCommandLinePasswords(argc, argv);
    for (QString &a : args)
        a.fill(u'\0');

    UseJapaneseSystemLocale();
    StartNoSessionBus();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setOrganizationName(u"Ostreva"_qs);
    UseInstalledIconTheme();
    InstallAccessibleNames();
    InstallDBGridAccessibility();
    if (InstallQtTranslations().isEmpty())
        qWarning("Qt's Japanese translations were not found: its own dialogs stay in English");
    // Errors the access layer catches and goes on from are shown to the user.
    access::SetOCIExceptionHandler([](const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()).trimmed(), MB_OK | MB_ICONERROR);
    });
    int rc = 0;
    {
        TfrmMain main(commandLine);
        commandLine.Password.fill(u'\0');
        main.show();
        if (beforeLoop)
            beforeLoop(app);
        rc = QApplication::exec();
    }
    // A logon the user gave up on may still be opening its connection.
    TfrmLogonWait::WaitForAbandoned();
    access::SetOCIExceptionHandler({});
    access::FinalizeOCI();
    return rc;
}

} // namespace vn
