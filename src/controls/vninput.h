#pragma once

#include "common/vnmsg.h"

#include <QFontMetrics>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// The small input dialogs, built in code: one value (text or number) with a
// few options, or one entry picked from a list.
namespace vn
{

// Average character size of a font: the width of "A".."Z" followed by
// "a".."z" divided by 52 (integer division), and the font's height. The
// dialogs lay themselves out in dialog units from it.
QSize GetAveCharSize(const QFontMetrics &metrics);

// Multiplication then division, rounded to the nearest integer.
int MulDiv(int number, int numerator, int denominator);

// Asks for one value. With `numeric` the box takes digits only (at most 9
// characters), else any text of at most 255. Each option is a check box
// ("Check0", "Check1" ...) showing and, after OK, receiving its Boolean.
// True after OK, when the value and the options have been updated; after
// Cancel nothing changes.
bool InputQueryEx(const QString &caption, const QString &prompt, QString &value,
                  const MessageBoxChecks &options = {}, bool numeric = false);

// Asks for a password: the box shows no character of it. True after OK.
bool InputPasswordQuery(const QString &caption, const QString &prompt, QString &value);

// Asks for one entry of a list (no free text); the chosen index after OK, -1
// after Cancel. An initial index outside the list selects nothing.
int InputComboQuery(const QString &caption, const QString &prompt, int initialIndex,
                    const QStringList &entries);

} // namespace vn
