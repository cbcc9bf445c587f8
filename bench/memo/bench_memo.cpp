// Typing at the end of one very long line (a pasted minified statement):
// the time of one key in the editor control with the editor settings
// applied, against the same key in a bare QScintilla view set up the way
// the control set up its own, so that the figures split into the editing
// component's share and the control's share. The figures are medians: the
// benchmark machine is shared and single keys catch stray delays.

#include "common/vnreserve.h"
#include "common/vnsettings.h"
#include "sqltext/vnmemo.h"

#include <benchmark/benchmark.h>

#include <Qsci/qscilexersql.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <vector>

namespace
{

using Sci = QsciScintillaBase;

// Created once and never destroyed: the benchmark library's own exit runs
// after static destructors would have torn the application down.
QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_memo";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *application = new QApplication(argc, argv);
    return *application;
}

// One line of `bytes` UTF-8 bytes of minified SQL with some Japanese text.
QByteArray minifiedLine(qsizetype bytes)
{
    const QByteArray unit =
        QStringLiteral(
            "select a.col1,b.col2,'社員名' nm,nvl(c.sal,0)*1.1 from emp a join dept b on "
            "a.deptno=b.deptno left join bonus c on c.empno=a.empno where a.job in('A','B');")
            .toUtf8();
    QByteArray line;
    line.reserve(bytes + unit.size());
    while (line.size() < bytes)
        line += unit;
    return line;
}

// The bare component, with the control's view margins (room for its ruler).
class ComponentView : public QsciScintilla
{
public:
    using QAbstractScrollArea::setViewportMargins;
};

// Gives `to` the Scintilla state that `from` runs with: lexer or container
// styling (with the styles `from` holds), fonts and colours of the styles,
// wrapping, margins and caches.
void cloneView(QsciScintilla &from, ComponentView &to)
{
    to.setUtf8(true);
    if (from.SendScintilla(Sci::SCI_GETLEXER) == QsciScintillaBase::SCLEX_CONTAINER) {
        to.SendScintilla(Sci::SCI_SETLEXER, long(QsciScintillaBase::SCLEX_CONTAINER));
        // Without QScintilla's column count at every caret move, as the
        // control runs a text with an over-long line.
        QObject::disconnect(&to, SIGNAL(SCN_UPDATEUI(int)), &to, SLOT(handleUpdateUI(int)));
    } else {
        to.setLexer(new QsciLexerSQL(&to));
    }
    for (long style = 0; style < 64; ++style) {
        char face[256] = {};
        from.SendScintilla(Sci::SCI_STYLEGETFONT, static_cast<unsigned long>(style),
                           static_cast<void *>(face));
        to.SendScintilla(Sci::SCI_STYLESETFONT, static_cast<uintptr_t>(style), face);
        to.SendScintilla(Sci::SCI_STYLESETSIZEFRACTIONAL, style,
                         from.SendScintilla(Sci::SCI_STYLEGETSIZEFRACTIONAL, style));
        to.SendScintilla(Sci::SCI_STYLESETFORE, style,
                         from.SendScintilla(Sci::SCI_STYLEGETFORE, style));
        to.SendScintilla(Sci::SCI_STYLESETBACK, style,
                         from.SendScintilla(Sci::SCI_STYLEGETBACK, style));
    }
    for (long m = 0; m < 5; ++m)
        to.SendScintilla(Sci::SCI_SETMARGINWIDTHN, m,
                         from.SendScintilla(Sci::SCI_GETMARGINWIDTHN, m));
    to.SendScintilla(Sci::SCI_SETMARGINLEFT, 0UL, from.SendScintilla(Sci::SCI_GETMARGINLEFT));
    to.SendScintilla(Sci::SCI_SETMARGINRIGHT, 0UL, from.SendScintilla(Sci::SCI_GETMARGINRIGHT));
    to.SendScintilla(Sci::SCI_SETWRAPMODE, from.SendScintilla(Sci::SCI_GETWRAPMODE));
    to.SendScintilla(Sci::SCI_SETTABWIDTH, from.SendScintilla(Sci::SCI_GETTABWIDTH));
    to.SendScintilla(Sci::SCI_SETPOSITIONCACHE, from.SendScintilla(Sci::SCI_GETPOSITIONCACHE));
    to.SendScintilla(Sci::SCI_SETLAYOUTCACHE, from.SendScintilla(Sci::SCI_GETLAYOUTCACHE));
    to.SendScintilla(Sci::SCI_SETVIEWWS, from.SendScintilla(Sci::SCI_GETVIEWWS));

    const long length = from.SendScintilla(Sci::SCI_GETLENGTH);
    QByteArray styled(2 * length + 2, '\0');
    from.SendScintilla(Sci::SCI_GETSTYLEDTEXT, 0L, length, styled.data());
    to.SendScintilla(Sci::SCI_CLEARALL);
    to.SendScintilla(Sci::SCI_ADDSTYLEDTEXT, 2 * length, styled.constData());
    to.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    to.resize(from.size());
    to.setViewportMargins(0, from.viewport()->y() - from.contentsRect().top(), 0, 0);
}

// One key typed at the caret and the view painted, in nanoseconds.
qint64 typeKey(QsciScintilla &editor)
{
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&editor, Qt::Key_X);
    editor.viewport()->repaint();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed();
}

double median(std::vector<qint64> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? double(values[n / 2]) : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void showAtEnd(QsciScintilla &editor)
{
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        return;
    editor.setFocus();
    editor.SendScintilla(Sci::SCI_DOCUMENTEND);
    editor.viewport()->repaint();
    QCoreApplication::processEvents();
}

void BM_TypeAtEndOfLongLine(benchmark::State &state)
{
    app();
    const QByteArray line = minifiedLine(state.range(0));
    const bool wrap = state.range(1) != 0;

    vn::TvnMemoProp prop;
    vn::AddReservedWords(prop.ReserveWordList);
    vn::TvnMemo memo;
    memo.resize(900, 600);
    memo.AssignProp(prop);
    memo.setWrapByte(120);
    memo.setWordWrap(wrap);
    memo.SendScintilla(Sci::SCI_SETTEXT, 0UL, line.constData());
    showAtEnd(memo);

    ComponentView component;
    cloneView(memo, component);
    showAtEnd(component);

    std::vector<qint64> memoKeys;
    std::vector<qint64> componentKeys;
    for (auto _ : state) {
        memoKeys.push_back(typeKey(memo));
        componentKeys.push_back(typeKey(component));
        state.SetIterationTime(double(memoKeys.back()) / 1e9);
    }
    const double memoMs = median(memoKeys) / 1e6;
    const double componentMs = median(componentKeys) / 1e6;
    state.counters["key_ms"] = memoMs;
    state.counters["component_ms"] = componentMs;
    state.counters["control_ms"] = memoMs - componentMs;
    state.counters["control_share"] = memoMs > 0 ? (memoMs - componentMs) / memoMs : 0;
}
BENCHMARK(BM_TypeAtEndOfLongLine)
    ->ArgNames({"bytes", "wrap"})
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Args({5 << 20, 0})
    ->Args({5 << 20, 1})
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
