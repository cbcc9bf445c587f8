#pragma once

// Helpers the index and constraint editors share.

#include "access/odoraQuery.h"

#include <QSignalBlocker>
#include <QStringList>
#include <QTabWidget>

namespace vn::internal
{

// Runs one of the editor's queries with its parameters in order (a name
// used twice is one parameter).
inline access::TvnOraQuery &OpenWith(access::TvnOraQuery &query, const QStringList &values)
{
    query.Close();
    for (int i = 0; i < values.size(); ++i)
        query.Params().Items(i)->SetAsString(values[i]);
    query.Open();
    return query;
}

// The storage page of the index and constraint editors builds what their
// definition page builds: the compile runs as from that page and the
// storage page stays shown.
template <class F>
void RunAsPage(QTabWidget *pages, QWidget *page, F &&work)
{
    const int shown = pages->currentIndex();
    {
        const QSignalBlocker block(pages);
        pages->setCurrentWidget(page);
    }
    struct Back
    {
        QTabWidget *pages;
        int index;
        ~Back()
        {
            const QSignalBlocker block(pages);
            pages->setCurrentIndex(index);
        }
    } back{pages, shown};
    work();
}

} // namespace vn::internal
