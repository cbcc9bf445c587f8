/*
 * A Qt Test suite for the tracking controls from vnstdctl.h: string and number edits, combo box,
 * check box, radio button and list box. Most value tests set a value, call SaveValue to record it,
 * then change the control and check IsChanged or IsEmpty against that saved value. Keyboard tests
 * build an EntryForm or a dialog, wait until the window is active, focus a named child, send one
 * key through QTest, and read focusName to see where focus went. Each *_data slot adds columns and
 * rows that its matching slot reads with QFETCH, using the same names and types.
 */
#include "controls/vnstdctl.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace vn;

namespace
{

// A data-entry form: five tracking controls and a plain button, in tab order.
struct EntryForm {
    // Owns the controls: they are created with new and no parent, and the layout in the
    // constructor reparents them onto form, so form's destructor deletes them.
    QWidget form;
    TvnStrEdit *name = new TvnStrEdit;
    TvnNumEdit *size = new TvnNumEdit;
    TvnComboBox *type = new TvnComboBox;
    TvnCheckBox *nullable = new TvnCheckBox(QStringLiteral("NULL"));
    TvnRadioButton *cache = new TvnRadioButton(QStringLiteral("CACHE"));

    EntryForm()
    {
        auto *layout = new QVBoxLayout(&form);
        // The order name, size, type, nullable, cache is the focus chain the focusKeys rows
        // expect; for example, Enter on cache wraps back to name.
        for (QWidget *w : std::initializer_list<QWidget *>{name, size, type, nullable, cache})
            layout->addWidget(w);
        // Editable, so type has a line edit whose cursor focusKeys can place; cursor 8 is the end
        // of "VARCHAR2".
        type->setEditable(true);
        type->addItems({"VARCHAR2", "NUMBER", "DATE"});
        // These names are what findChild and focusName look up in the tests.
        name->setObjectName("name");
        size->setObjectName("size");
        type->setObjectName("type");
        nullable->setObjectName("nullable");
        cache->setObjectName("cache");
        // The window must be shown and activated before setFocus can give keyboard focus; the
        // tests wait with qWaitForWindowActive.
        form.show();
        form.activateWindow();
    }
};

// Walks up from the focused widget to the first one with an object name, so focus in an unnamed
// inner child, such as the combo's line edit, reports the named control; returns an empty string
// when nothing has focus or no ancestor is named.
QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    while (w && w->objectName().isEmpty())
        w = w->parentWidget();
    return w ? w->objectName() : QString();
}

} // namespace

// QTest runs the private slots in declaration order and feeds each X_data table to X.
class TestStdCtl : public QObject
{
    Q_OBJECT
private slots:
    void editChangedAndEmpty_data();
    void editChangedAndEmpty();
    void comboChanged();
    void checkBoxChanged();
    void radioChanged();
    void numberTyping_data();
    void numberTyping();
    void numberChangeEventSeesFilteredText();
    void asInteger_data();
    void asInteger();
    void setInteger();
    void focusKeys_data();
    void focusKeys();
    void wantTabsKeepsFocus();
    void enterInDialog_data();
    void enterInDialog();
    void autoSaveOnEnter();
    void disabledColour();
    void comboHasNoCompleter();
    void listBoxSelectAll();
};

void TestStdCtl::editChangedAndEmpty_data()
{
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("empty");
    QTest::newRow("case counts") << "ABC"
                                 << "abc" << true << false;
    QTest::newRow("same text") << "ABC"
                               << "ABC" << false << false;
    QTest::newRow("blanks only") << ""
                                 << "   " << true << true;
    // Control characters count as empty, just as blanks do.
    QTest::newRow("control characters only") << ""
                                             << "\t \x01" << true << true;
    // A trailing blank counts as a change but not as empty: IsChanged compares the raw text, while
    // IsEmpty ignores blanks.
    QTest::newRow("trailing blank") << "A"
                                    << "A " << true << false;
    QTest::newRow("cleared") << "A"
                             << "" << true << true;
    QTest::newRow("japanese") << QString::fromUtf8("社員") << QString::fromUtf8("社員表") << true
                              << false;
}

void TestStdCtl::editChangedAndEmpty()
{
    QFETCH(QString, loaded);
    QFETCH(QString, edited);
    QFETCH(bool, changed);
    QFETCH(bool, empty);
    TvnStrEdit edit;
    QVERIFY(!edit.IsChanged());
    edit.setText(loaded);
    // Before any SaveValue the saved value is empty, so loading "ABC" counts as a change, and
    // loading "" does not.
    QCOMPARE(edit.IsChanged(), !loaded.isEmpty()); // the saved value starts empty
    edit.SaveValue();
    QVERIFY(!edit.IsChanged());
    edit.setText(edited);
    QCOMPARE(edit.IsChanged(), changed);
    QCOMPARE(edit.IsEmpty(), empty);
    // Putting the loaded text back clears the change, because IsChanged compares with the saved
    // value rather than recording that an edit happened.
    edit.setText(loaded);
    QVERIFY(!edit.IsChanged());
}

void TestStdCtl::comboChanged()
{
    TvnComboBox combo;
    combo.setEditable(true);
    combo.addItems({"VARCHAR2", "NUMBER"});
    combo.setCurrentIndex(0);
    combo.SaveValue();
    QVERIFY(!combo.IsChanged());
    // The comparison is case-sensitive, so "varchar2" differs from the saved "VARCHAR2".
    combo.setEditText("varchar2");
    QVERIFY(combo.IsChanged());
    combo.setEditText("VARCHAR2");
    QVERIFY(!combo.IsChanged());
    combo.setEditText("  ");
    QVERIFY(combo.IsEmpty());

    // A non-editable combo tracks its selected item in the same way.
    TvnComboBox list;
    list.addItems({"A", "B"});
    list.setCurrentIndex(0);
    list.SaveValue();
    list.setCurrentIndex(1);
    QVERIFY(list.IsChanged());
    list.setCurrentIndex(0);
    QVERIFY(!list.IsChanged());

    // Character case applies to typed text.
    TvnComboBox upper;
    upper.setEditable(true);
    upper.setCharCase(TvnComboBox::ecUpperCase);
    upper.show();
    // Key clicks only reach a widget that is shown and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&upper));
    QTest::keyClicks(&upper, "emp");
    QCOMPARE(upper.currentText(), QString("EMP"));
    // A name set by the program or picked from the list keeps its case.
    upper.setEditText("Mixed_T");
    QCOMPARE(upper.currentText(), QString("Mixed_T"));
    upper.addItem("lower name");
    upper.setCurrentIndex(upper.count() - 1);
    QCOMPARE(upper.currentText(), QString("lower name"));
    // End puts the cursor after the text; typing one key then upper-cases the whole text, not just
    // the new character.
    QTest::keyClick(&upper, Qt::Key_End);
    QTest::keyClicks(&upper, "x");
    QCOMPARE(upper.currentText(), QString("LOWER NAMEX"));
}

void TestStdCtl::checkBoxChanged()
{
    TvnCheckBox box;
    box.setTristate(true);
    // The saved state is PartiallyChecked, so both Checked and Unchecked count as changes.
    box.setCheckState(Qt::PartiallyChecked);
    box.SaveValue();
    QVERIFY(!box.IsChanged());
    box.setCheckState(Qt::Checked);
    QVERIFY(box.IsChanged());
    box.setCheckState(Qt::Unchecked);
    QVERIFY(box.IsChanged());
    box.setCheckState(Qt::PartiallyChecked);
    QVERIFY(!box.IsChanged());
    // A fresh box counts as unchanged while unchecked, so its saved state starts unchecked.
    TvnCheckBox fresh;
    QVERIFY(!fresh.IsChanged());
    fresh.setChecked(true);
    QVERIFY(fresh.IsChanged());
}

void TestStdCtl::radioChanged()
{
    QWidget w;
    // Both buttons share a parent, so they are auto-exclusive: checking b unchecks a, and both
    // then differ from their saved states.
    auto *a = new TvnRadioButton("a", &w);
    auto *b = new TvnRadioButton("b", &w);
    a->setChecked(true);
    a->SaveValue();
    b->SaveValue();
    b->setChecked(true);
    QVERIFY(a->IsChanged());
    QVERIFY(b->IsChanged());
    a->setChecked(true);
    QVERIFY(!a->IsChanged());
    QVERIFY(!b->IsChanged());
}

void TestStdCtl::numberTyping_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("allowMinus");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCursor");
    // A newly typed dot replaces the earlier one: "12.3" plus "." becomes "123.", then "4" gives
    // "123.4" with the cursor at 5.
    QTest::newRow("letters dropped") << "" << 0 << "1a2.3.4" << false << "123.4" << 5;
    // "1.2." drops the old dot to give "12.", and the cursor moves from 4 back to 3.
    QTest::newRow("second dot after the first") << "1.2" << 3 << "." << false << "12." << 3;
    // Typing at 1 gives "1..2"; the old dot at index 2 goes, which leaves "1.2" with the cursor
    // after the new dot at 2.
    QTest::newRow("second dot before the first") << "1.2" << 1 << "." << false << "1.2" << 2;
    // The minus moves to the front: "1-2" becomes "-12", and the cursor stays at 2.
    QTest::newRow("minus anywhere") << "12" << 1 << "-" << true << "-12" << 2;
    QTest::newRow("minus refused") << "12" << 1 << "-" << false << "12" << 1;
    QTest::newRow("second minus") << "-5" << 2 << "-" << true << "-5" << 2;
    // The limit comes from setMaxLength(9) in numberTyping.
    QTest::newRow("nine digit box refuses a tenth")
        << "123456789" << 9 << "0" << false << "123456789" << 9;
}

void TestStdCtl::numberTyping()
{
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(bool, allowMinus);
    QFETCH(QString, expected);
    QFETCH(int, expectedCursor);
    TvnNumEdit edit;
    edit.setMaxLength(9);
    edit.setAllowMinus(allowMinus);
    edit.setText(start);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // The cursor is set after show; setText alone leaves it at the end.
    edit.setCursorPosition(cursor);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), expected);
    QCOMPARE(edit.cursorPosition(), expectedCursor);
}

void TestStdCtl::numberChangeEventSeesFilteredText()
{
    TvnNumEdit edit;
    QStringList seen;
    // Connecting TvnStrEdit::changed on a TvnNumEdit compiles only because TvnNumEdit derives from
    // TvnStrEdit; the handler reads the text when the signal fires.
    connect(&edit, &TvnStrEdit::changed, &edit, [&] { seen << edit.text(); });
    edit.setText("1a2");
    // One signal arrives, and the handler already sees the filtered "12", not "1a2".
    QCOMPARE(seen, QStringList{"12"});
    edit.setText("12");
    QCOMPARE(seen, QStringList{"12"}); // no change, no event
    edit.setText("12.5");
    QCOMPARE(seen, (QStringList{"12", "12.5"}));

    TvnStrEdit plain;
    QSignalSpy spy(&plain, &TvnStrEdit::changed);
    plain.setText("x");
    QCOMPARE(spy.count(), 1);
}

void TestStdCtl::asInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    // The expected values round halves to even: 2.5 and -2.5 give 2 and -2, 3.5 and -3.5 give 4
    // and -4, while 2.51 gives 3.
    QTest::newRow("1.5") << "1.5" << qint64(2);
    QTest::newRow("2.5 to even") << "2.5" << qint64(2);
    QTest::newRow("3.5 to even") << "3.5" << qint64(4);
    QTest::newRow("2.51") << "2.51" << qint64(3);
    QTest::newRow("-2.5") << "-2.5" << qint64(-2);
    QTest::newRow("-3.5") << "-3.5" << qint64(-4);
    // Empty text and a lone dot both give 0.
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("dot") << "." << qint64(0);
    // This value does not fit in 32 bits, which is why the column is qint64.
    QTest::newRow("big") << "123456789012" << qint64(123456789012);
}

void TestStdCtl::asInteger()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    TvnNumEdit edit;
    // The minus has to be allowed, or the negative rows would lose their sign when typed in.
    edit.setAllowMinus(true);
    edit.setText(text);
    QCOMPARE(edit.AsInteger(), value);
}

void TestStdCtl::setInteger()
{
    TvnNumEdit edit;
    // Zero gives empty text on a fresh edit, but "0" once the edit has held 42.
    edit.SetInteger(0);
    QCOMPARE(edit.text(), QString());
    edit.SetInteger(42);
    QCOMPARE(edit.text(), QString("42"));
    edit.SetInteger(0);
    QCOMPARE(edit.text(), QString("0"));
    QCOMPARE(edit.AsFloat(), 0.0);
}

void TestStdCtl::focusKeys_data()
{
    QTest::addColumn<QString>("from");
    // -1 selects all the text in place of setting a cursor position.
    QTest::addColumn<int>("cursor"); // -1: select all
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("enter in edit") << "name" << 0 << int(Qt::Key_Return) << "size";
    QTest::newRow("keypad enter") << "name" << 0 << int(Qt::Key_Enter) << "size";
    QTest::newRow("down in edit") << "name" << 1 << int(Qt::Key_Down) << "size";
    QTest::newRow("up in edit") << "size" << 1 << int(Qt::Key_Up) << "name";
    QTest::newRow("left at start") << "size" << 0 << int(Qt::Key_Left) << "name";
    // With all the text selected, Left stays in the edit, although the cursor counts as being at
    // the start.
    QTest::newRow("left at start with selection") << "size" << -1 << int(Qt::Key_Left) << "size";
    QTest::newRow("left in the middle") << "size" << 1 << int(Qt::Key_Left) << "size";
    QTest::newRow("right at end") << "name" << 3 << int(Qt::Key_Right) << "size";
    QTest::newRow("right in the middle") << "name" << 1 << int(Qt::Key_Right) << "name";
    // Up stays in the combo and does not move focus back to size.
    QTest::newRow("combo up stays") << "type" << 0 << int(Qt::Key_Up) << "type";
    QTest::newRow("combo left at start") << "type" << 0 << int(Qt::Key_Left) << "size";
    QTest::newRow("combo right at end") << "type" << 8 << int(Qt::Key_Right) << "nullable";
    QTest::newRow("combo right in the middle") << "type" << 2 << int(Qt::Key_Right) << "type";
    QTest::newRow("enter in combo") << "type" << 0 << int(Qt::Key_Return) << "nullable";
    QTest::newRow("enter on check box") << "nullable" << 0 << int(Qt::Key_Return) << "cache";
    QTest::newRow("enter on radio wraps") << "cache" << 0 << int(Qt::Key_Return) << "name";
}

void TestStdCtl::focusKeys()
{
    QFETCH(QString, from);
    QFETCH(int, cursor);
    QFETCH(int, key);
    QFETCH(QString, to);
    EntryForm f;
    // Without an active window, setFocus would not make the widget the focus widget.
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.name->setText("abc");
    f.size->setText("123");
    f.type->setCurrentIndex(0);
    auto *w = f.form.findChild<QWidget *>(from);
    w->setFocus();
    QCOMPARE(focusName(), from);
    QLineEdit *edit = qobject_cast<QLineEdit *>(w);
    // For a combo the cursor goes into its line edit, but the key is still sent to the combo
    // itself.
    if (auto *combo = qobject_cast<QComboBox *>(w))
        edit = combo->lineEdit();
    if (edit) {
        if (cursor < 0)
            edit->selectAll();
        else
            edit->setCursorPosition(cursor);
    }
    QTest::keyClick(w, Qt::Key(key));
    QCOMPARE(focusName(), to);
}

// In a dialog with a default button, Enter in a tracking control presses
// that button at once; without one it moves on as in any form.
void TestStdCtl::enterInDialog_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("withDefault");
    QTest::newRow("number edit, default button") << "size" << true;
    QTest::newRow("check box, default button") << "nullable" << true;
    QTest::newRow("number edit, no default button") << "size" << false;
}

void TestStdCtl::enterInDialog()
{
    QFETCH(QString, from);
    QFETCH(bool, withDefault);
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *size = new TvnNumEdit;
    auto *nullable = new TvnCheckBox(QStringLiteral("NULL"));
    auto *next = new TvnStrEdit;
    size->setObjectName("size");
    nullable->setObjectName("nullable");
    next->setObjectName("next");
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName("ok");
    ok->setDefault(withDefault);
    // Turning off autoDefault keeps the button from acting as the default in the rows without one,
    // so Enter reaches the tracking control's own handling.
    ok->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    for (QWidget *w : std::initializer_list<QWidget *>{size, nullable, next, ok})
        layout->addWidget(w);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *w = dialog.findChild<QWidget *>(from);
    w->setFocus();
    QCOMPARE(focusName(), from);
    QTest::keyClick(w, Qt::Key_Return);
    // Rejected is also QDialog's initial result, so it shows that accept never ran.
    QCOMPARE(dialog.result(), withDefault ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.isVisible(), !withDefault);
    if (!withDefault)
        QCOMPARE(focusName(), QString("nullable"));
}

void TestStdCtl::wantTabsKeepsFocus()
{
    EntryForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.name->setFocus();
    QTest::keyClick(f.name, Qt::Key_Tab);
    QCOMPARE(focusName(), QString("size"));
    // With WantTabs, Tab stays in the edit instead of moving on.
    f.name->setWantTabs(true);
    f.name->setFocus();
    QTest::keyClick(f.name, Qt::Key_Tab);
    QCOMPARE(focusName(), QString("name"));
    // Without WantReturns and WantArrow the keys stay in the box.
    f.name->setWantReturns(false);
    f.name->setWantArrow(false);
    f.name->setText("ab");
    f.name->setCursorPosition(2);
    QTest::keyClick(f.name, Qt::Key_Return);
    QTest::keyClick(f.name, Qt::Key_Right);
    QTest::keyClick(f.name, Qt::Key_Down);
    QCOMPARE(focusName(), QString("name"));
    // A disabled control is passed over.
    f.size->setEnabled(false);
    f.name->setWantReturns(true);
    // Enter skips the disabled size and lands on type.
    QTest::keyClick(f.name, Qt::Key_Return);
    QCOMPARE(focusName(), QString("type"));
}

void TestStdCtl::autoSaveOnEnter()
{
    EntryForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.name->setFocus();
    // With AutoSave, a control saves its value when it gains focus.
    f.size->setAutoSave(true);
    f.size->setText("77");
    f.nullable->setAutoSave(true);
    f.nullable->setChecked(true);
    QVERIFY(f.size->IsChanged());
    // Enter moves focus from name to size, and that focus change saves "77".
    QTest::keyClick(f.name, Qt::Key_Return);
    QCOMPARE(focusName(), QString("size"));
    QVERIFY(!f.size->IsChanged());
    QCOMPARE(f.size->savedValue(), QString("77"));
    // The number edit selects its whole text on entering.
    QTRY_COMPARE(f.size->selectedText(), QString("77"));
    // nullable has not gained focus yet, so its change is still pending.
    QVERIFY(f.nullable->IsChanged());
    // Giving focus directly, with a tab reason, triggers the save just as Enter does.
    f.nullable->setFocus(Qt::TabFocusReason);
    QVERIFY(!f.nullable->IsChanged());
    // Without AutoSave entering saves nothing.
    f.name->setText("x");
    f.name->setFocus(Qt::TabFocusReason);
    QVERIFY(f.name->IsChanged());
}

void TestStdCtl::disabledColour()
{
    const QPalette app = QApplication::palette();
    TvnStrEdit edit;
    TvnComboBox combo;
    for (QWidget *w : std::initializer_list<QWidget *>{&edit, &combo}) {
        // Enabled, the control uses the application's normal Base colour.
        QCOMPARE(w->palette().color(QPalette::Base), app.color(QPalette::Active, QPalette::Base));
        w->setEnabled(false);
        // Disabled, its Base colour becomes the application's Button colour; enabling it again
        // restores Base.
        QCOMPARE(w->palette().color(QPalette::Disabled, QPalette::Base),
                 app.color(QPalette::Active, QPalette::Button));
        w->setEnabled(true);
        QCOMPARE(w->palette().color(QPalette::Active, QPalette::Base),
                 app.color(QPalette::Active, QPalette::Base));
    }
    // Disabled through the parent.
    QWidget parent;
    auto *child = new TvnNumEdit(&parent);
    // Disabling the parent disables the child as well, and the child changes colour in the same
    // way.
    parent.setEnabled(false);
    QCOMPARE(child->palette().color(QPalette::Disabled, QPalette::Base),
             app.color(QPalette::Active, QPalette::Button));
}

void TestStdCtl::comboHasNoCompleter()
{
    TvnComboBox combo;
    // Expects 20 visible items rather than QComboBox's default of 10.
    QCOMPARE(combo.maxVisibleItems(), 20);
    combo.setEditable(true);
    QVERIFY(combo.lineEdit());
    // An editable QComboBox normally gets a completer; these controls expect none.
    QVERIFY(!combo.lineEdit()->completer());
}

void TestStdCtl::listBoxSelectAll()
{
    TvnListBox list;
    list.addItems({"a", "b", "c"});
    // In single-selection mode SetSel(0, -1) selects nothing.
    list.SetSel(0, -1);
    QCOMPARE(list.selectedItems().size(), 0); // single selection
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // In extended mode SetSel(0, 1) still leaves nothing selected, while SetSel(0, -1) selects all
    // three items.
    list.SetSel(0, 1);
    QCOMPARE(list.selectedItems().size(), 0);
    list.SetSel(0, -1);
    QCOMPARE(list.selectedItems().size(), 3);
}

// Provides main, which creates the QApplication the widget tests need and runs every slot.
QTEST_MAIN(TestStdCtl)
#include "tst_stdctl.moc"
