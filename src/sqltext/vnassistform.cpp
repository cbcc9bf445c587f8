#include "sqltext/vnassistform.h"

#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnreg.h"
#include "platform/vnevents.h"
#include "sqltext/vncodeassist.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QPointer>

namespace vn
{

namespace
{

access::TOCICustomDatabase *connectionOf(access::TvnOraQuery &query)
{
    if (access::TOCICustomDatabase *db = query.Database())
        return db;
    return access::FindDatabase(query.DatabaseName());
}

QStringList documentLines(const TvnMemo *editor)
{
    QStringList lines;
    const int count = editor->lines();
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString line = editor->text(i);
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

} // namespace

void ShowCodeAssist(TvnMemo *editor, QWidget *form, access::TvnOraQuery &query,
                    const QString &userName, int serverVersion, bool isDBA, int x, int y)
{
    if (!editor || !form || !Settings().Option.CodeAssist || editor->codeAssist())
        return;
    TvnAssistRequest request;
    request.word = editor->GetWordBeforeCaret();
    int caretLine = 0;
    int caretIndex = 0;
    editor->getCursorPosition(&caretLine, &caretIndex);
    request.statement = StatementAroundLine(documentLines(editor), caretLine);
    request.userName = userName;
    request.serverVersion = serverVersion;
    request.isDBA = isDBA;
    request.keywords = editor->ReserveWordList();
    if (const auto *source = dynamic_cast<const TvnCodeAssistProgramSource *>(form))
        request.program = source->CodeAssistProgram();

    TvnAssistRunner run = AssistQueryRunner(query);
    if (access::TOCICustomDatabase *db = connectionOf(query))
        run = CachedRunner(std::move(run), CodeAssistCache(*db));
    const TvnAssistResult result = BuildCodeAssist(request, run);
    if (result.candidates.isEmpty())
        return;

    auto *popup = new TvnCodeAssist(editor, form, x, y);
    popup->setColumns(result.firstHeading, editor->popupColumnWidth(0), result.secondHeading,
                      editor->popupColumnWidth(1));
    popup->setCandidates(result.candidates);
    if (!result.filter.isEmpty())
        popup->SetFilter(result.filter);
    popup->ApplyFilter();
    // A single match goes into the editor at once, without showing the list.
    if (popup->topLevelItemCount() == 1) {
        popup->Accept(QChar(u'\r'));
        return;
    }
    popup->show();
    popup->raise();
    if (QTreeWidgetItem *first = popup->topLevelItem(0))
        popup->setCurrentItem(first);
}

namespace
{

class TvnCodeAssistHandler : public QObject
{
public:
    TvnCodeAssistHandler(QWidget *form, TvnCodeAssistSource source)
        : QObject(form), m_form(form), m_source(std::move(source))
    {
        setObjectName(QStringLiteral("vnCodeAssistHandler"));
        form->installEventFilter(this);
    }
    ~TvnCodeAssistHandler() override
    {
        if (m_form)
            m_form->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_form)
            return false;
        if (event->type() == platform::WM_CODEASSIST) {
            auto *message = static_cast<platform::MessageEvent *>(event);
            message->accept();
            answer(int(message->wParam()), int(message->lParam()));
            return true;
        }
        if (event->type() == platform::WM_RELOAD) {
            try {
                const TvnCodeAssistConnection c = m_source();
                if (c.query)
                    ClearCodeAssistCache(connectionOf(*c.query));
            } catch (...) {
                access::OCIHandleException();
            }
        }
        return false;
    }

private:
    void answer(int x, int y)
    {
        TvnMemo *editor = TvnMemo::codeAssistRequester();
        if (!editor)
            editor = qobject_cast<TvnMemo *>(QApplication::focusWidget());
        if (!editor || !m_form->isAncestorOf(editor))
            return;
        try {
            const TvnCodeAssistConnection c = m_source();
            if (c.query)
                ShowCodeAssist(editor, m_form, *c.query, c.userName, c.serverVersion, c.isDBA, x,
                               y);
        } catch (...) {
            access::OCIHandleException();
        }
    }

    QPointer<QWidget> m_form;
    TvnCodeAssistSource m_source;
};

} // namespace

QObject *InstallCodeAssist(QWidget *form, TvnCodeAssistSource source)
{
    return new TvnCodeAssistHandler(form, std::move(source));
}

} // namespace vn
