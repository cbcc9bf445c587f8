#pragma once

// Gives a dataset class named filters: its own Filter, Filtered,
// FilterOptions and OnFilterRecord live in the filter "VNDefault", further
// filters are added to Filters(), and FindFirst/FindNext, Locate and Lookup
// go through the same expressions.

#include "access/dbdataset.h"
#include "access/odoraFilter.h"

#include <utility>

namespace vn::access
{

template <class Base> class TOCIFilterHost : public Base
{
public:
    template <class... A>
    explicit TOCIFilterHost(A &&...args) : Base(std::forward<A>(args)...), m_filters(this)
    {
        m_filters.OnChanged = [this] { FiltersChanged(); };
    }
    ~TOCIFilterHost() override
    {
        m_filters.OnChanged = nullptr;
        this->Close();
    }

    TOCIFilters &Filters() { return m_filters; }
    const TOCIFilters &Filters() const { return m_filters; }

    void SetFilterText(const QString &text) override
    {
        if (!m_filters.Mirroring())
            Forward([&] { m_filters.GetDefaultFilter()->SetText(text); });
        Base::SetFilterText(text);
    }
    void SetFiltered(bool value) override
    {
        if (!m_filters.Mirroring())
            Forward([&] { m_filters.GetDefaultFilter()->SetActive(value); });
        Base::SetFiltered(value);
    }
    void SetFilterOptions(vn::db::TFilterOptions value) override
    {
        if (!m_filters.Mirroring())
            Forward([&] { m_filters.GetDefaultFilter()->SetOptions(value); });
        Base::SetFilterOptions(value);
    }
    void SetOnFilterRecord(TOCIFilterRecordEvent handler)
    {
        m_filters.GetDefaultFilter()->SetOnFilterRecord(std::move(handler));
    }

    bool FindRecord(bool restart, bool goForward) override
    {
        // The dataset's own OnFilterRecord takes part through the default
        // filter, which may not exist yet when only the event was set.
        m_filters.GetDefaultFilter();
        m_inFind = true;
        try {
            const bool found = Base::FindRecord(restart, goForward);
            m_inFind = false;
            return found;
        } catch (...) {
            m_inFind = false;
            throw;
        }
    }

    bool Locate(const QString &keyFields, const QVariant &keyValues,
                vn::db::TLocateOptions options) override
    {
        this->CheckBrowseMode();
        const bool found = WithLookup(keyFields, keyValues, options, [&] {
            const bool wasFound = this->Found();
            const bool r = Base::FindRecord(true, true);
            this->SetFound(wasFound);
            return r;
        });
        return found;
    }

    QVariant Lookup(const QString &keyFields, const QVariant &keyValues,
                    const QString &resultFields) override
    {
        this->CheckBrowseMode();
        return WithLookup(keyFields, keyValues, 0,
                          [&] { return Base::Lookup(keyFields, keyValues, resultFields); });
    }

protected:
    bool HasFilter() const override { return m_inFind || m_filters.GetAnyActive(); }

    bool FilterRecord(vn::db::TRecordBuffer *buffer) override
    {
        if (m_filters.NeedsCalcFields())
            this->GetCalcFields(buffer);
        return m_filters.AcceptRecord(m_inFind);
    }

    void InternalClose() override
    {
        // The expressions point at fields that closing may free.
        m_filters.UnprepareAll();
        Base::InternalClose();
    }

private:
    // A setting of the dataset's own filter goes to the default filter; the
    // dataset applies it itself.
    template <class F> void Forward(F f)
    {
        m_filters.m_mirroring = true;
        try {
            f();
        } catch (...) {
            m_filters.m_mirroring = false;
            throw;
        }
        m_filters.m_mirroring = false;
    }

    template <class F>
    auto WithLookup(const QString &keyFields, const QVariant &keyValues,
                    vn::db::TLocateOptions options, F f) -> decltype(f())
    {
        TOCIFilter *lookup = m_filters.GetLookupFilter();
        m_quiet = true;
        struct Restore {
            TOCIFilterHost *host;
            TOCIFilter *lookup;
            ~Restore()
            {
                lookup->SetActive(false);
                host->m_quiet = false;
            }
        } restore{this, lookup};
        lookup->PrepareLocate(keyFields, keyValues, options);
        lookup->SetActive(true);
        return f();
    }

    void FiltersChanged()
    {
        if (m_quiet || !this->Active())
            return;
        m_filters.PrepareActive();
        this->CheckBrowseMode();
        this->First();
    }

    TOCIFilters m_filters;
    bool m_inFind = false;
    bool m_quiet = false;
};

} // namespace vn::access
