#include "main/vnprogram.h"

#include "access/odora.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "main/fmain.h"
#include "main/vncmdline.h"
#include "main/vnicons.h"
#include "main/vnicons_p.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <memory>

namespace vn
{

QString InstallQtTranslations()
{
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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setOrganizationName(u"Ostreva"_qs);
    UseInstalledIconTheme();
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
    access::SetOCIExceptionHandler({});
    access::FinalizeOCI();
    return rc;
}

} // namespace vn
