#pragma once

// A stand-in for the dataset that blob streams talk to: a row store, the row
// of its current record buffer and the dataset state, set by the test.

#include "access/odoraFields.h"

#include <map>
#include <stdexcept>

struct BlobHost : vn::access::TOCIBlobHost {
    vn::access::TOCICursor *store = nullptr;
    vn::access::TOCIRowRef row;
    vn::db::TDataSetState state = vn::db::dsBrowse;
    bool active = true;
    vn::access::TOCIService *service = nullptr;
    std::map<const vn::db::TField *, int> columns;
    int changed = 0;
    bool failOnChange = false;

    bool BlobActive() const override { return active; }
    vn::db::TDataSetState BlobState() const override { return state; }
    vn::access::TOCICursor *BlobRowStore() override { return store; }
    const void *BlobRow() override { return row ? &*row : nullptr; }
    int BlobColumn(const vn::db::TField *field) override
    {
        auto it = columns.find(field);
        return it == columns.end() ? 0 : it->second;
    }
    vn::access::TOCIService *BlobService() override { return service; }
    void BlobFieldChanged(vn::db::TField *) override
    {
        if (failOnChange)
            throw std::runtime_error("field change refused");
        ++changed;
    }
};
