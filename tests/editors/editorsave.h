#pragma once

// What the editors' save tests share: a save through the editor's own
// ファイル保存 action, the dialog answered with a file, and the run onto a
// file a save must not spoil with the bytes read back.

#include "../main/gui/mainfixture.h"
#include "../platform/savetarget.h"

#include "main/vnfiledlg.h"

#include <QAction>
#include <QtTest>

namespace editorsave
{

// The messages the save showed; "no save action" where the editor offers
// none.
inline QStringList saveThroughAction(QWidget *editor, const QString &path)
{
    maintest::RecordedMessages messages;
    vn::ScopedSaveDialogAnswers answer(
        [&](const vn::TvnSaveDialogRequest &) { return std::optional<QString>(path); });
    QAction *act = editor->findChild<QAction *>(QStringLiteral("actSave"));
    if (!act || !act->isEnabled())
        return {QStringLiteral("no save action")};
    act->trigger();
    return messages.texts;
}

// Saves onto a new file (at least `least` bytes of DDL expected), then onto
// `target` holding a script of 68 bytes, on a disk with room for `room`
// bytes where the target is a full disk: the old bytes stay, or the link's
// target holds what the new file holds.
inline void checkSaveOnto(QWidget *editor, vn::test::SaveTarget target, const QString &folder,
                          const QString &name, qsizetype least, rlim_t room)
{
    const QString done = QStringLiteral("スクリプトが出力されました。");
    const QString fresh = folder + QStringLiteral("/fresh-") + name;
    QCOMPARE(saveThroughAction(editor, fresh), QStringList{done});
    const QByteArray ddl = vn::test::readAll(fresh);
    QVERIFY2(ddl.size() > least && ddl.endsWith("/\r\n"), ddl.left(200).constData());

    const vn::test::SaveTargetFile file(target, folder, name,
                                        QByteArray("SELECT * FROM STAFF;\r\n").repeated(3) + "-- end\r\n");
    QVERIFY(file.made());
    QStringList shown;
    {
        std::optional<vn::test::FileSizeLimit> full;
        file.fill(full, room);
        shown = saveThroughAction(editor, file.path());
    }
    const QString problem = file.problemAfter(shown, done);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (!file.refused())
        QCOMPARE(file.bytes(), ddl);
}

} // namespace editorsave
