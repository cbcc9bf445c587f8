#include "main/vncopyout.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"

#include <QApplication>
#include <QClipboard>
#include <QString>

namespace vn
{

std::optional<QChar> AskCopySeparator()
{
    TvnOption &o = Settings().Option;
    bool comma = o.PasteColumn == 1;
    if (o.PasteDialog &&
        ShowCheckMessageBox(u"結果をクリップボードにコピーしますか？"_qs,
                            MB_YESNO | MB_ICONQUESTION,
                            {{u"カンマ区切りにする(非チェック時はタブ区切り)"_qs, &comma}}) != IDYES)
        return std::nullopt;
    o.PasteColumn = comma ? 1 : 0;
    return comma ? QChar(u',') : QChar(u'\t');
}

void PutCopyText(const QString &text)
{
    QApplication::clipboard()->setText(text);
    ShowMessageBox(u"クリップボードに出力しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

} // namespace vn
