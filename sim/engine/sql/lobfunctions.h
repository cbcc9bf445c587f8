#pragma once
// DBMS_LOB's functions over a LOB's content: the pure part shared by SQL
// (vn_lob_* functions), the PL/SQL package and the OCI LOB calls. Offsets and
// amounts are bytes for BLOBs and characters for CLOBs, counted from 1. A
// CLOB is held as UCS-2 in a database of a varying-width character set, so
// its characters are UTF-16 code units: one beyond the Basic Multilingual
// Plane (an emoji) counts two.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnsim {

// The most a PL/SQL buffer holds (READ, WRITE, SUBSTR).
constexpr int64_t lobMaxBuffer = 32767;

// Characters (CLOB, UTF-16 code units) or bytes (BLOB).
int64_t lobUnits(const std::string &content, bool binary);
// Units [offset, offset + amount) of the content, cut at its end.
std::string lobSlice(const std::string &content, bool binary, int64_t offset, int64_t amount);
// The content with `data` written over it from `offset`, a gap before it
// filled with zero bytes (BLOB) or spaces (CLOB).
std::string lobOverwrite(const std::string &content, bool binary, int64_t offset, const std::string &data);
// SUBSTR: NULL for an amount outside 1 .. 32767 or an offset below 1, and
// for an offset past the end.
std::optional<std::string> lobSubstr(const std::string &content, bool binary, int64_t amount, int64_t offset);
// INSTR: the position of the nth occurrence from offset, 0 when there is
// none; NULL for an offset or nth below 1 or an empty pattern.
std::optional<int64_t> lobInstr(const std::string &content, bool binary, const std::string &pattern,
                                int64_t offset, int64_t nth);
// COMPARE: 0 when the ranges match, -1 or 1 as the first differs; NULL for
// an amount or offsets below 1.
std::optional<int64_t> lobCompare(const std::string &a, const std::string &b, bool binary, int64_t amount,
                                  int64_t offsetA, int64_t offsetB);

// A LOB's content kept for piece-wise reads and writes, each costing the
// piece and not the whole content: the units before every kLobTextStep
// bytes are remembered, so that a character offset is found from the
// nearest such point rather than counted from the start. The bytes stand
// in stretches of a fixed size, so that a content growing by pieces is
// never copied or allocated whole, whatever its size. Answers as lobUnits,
// lobSlice and lobOverwrite do over the same content.
class LobText {
public:
    // What one change replaced: `size` bytes from `at` were `before`.
    struct Change {
        size_t at = 0, size = 0;
        std::string before;
    };
    explicit LobText(bool binary) : binary_(binary) {}
    LobText(const std::string &content, bool binary);
    // The whole content in one string.
    std::string content() const;
    size_t bytes() const { return size_; }
    bool binary() const { return binary_; }
    // The content's stretches, in order, for writing it out a stretch at a
    // time.
    size_t stretchCount() const { return chunks_.size(); }
    std::string_view stretch(size_t k) const;
    // Bytes at the end, as a content is read in.
    void append(const char *p, size_t n);
    int64_t units();
    std::string slice(int64_t offset, int64_t amount);
    Change overwrite(int64_t offset, const std::string &data);
    // Keeps the first newLength units.
    Change trim(int64_t newLength);
    void undo(const Change &c);

private:
    // A multiple of the index's step, which so never straddles two.
    static constexpr size_t kChunk = 65536;
    unsigned char byte(size_t i) const { return static_cast<unsigned char>(chunks_[i / kChunk][i % kChunk]); }
    const char *at(size_t i) const { return chunks_[i / kChunk].get() + i % kChunk; }
    std::string range(size_t from, size_t n) const;
    void fill(size_t n, char c);
    void put(size_t to, const char *p, size_t n);
    void truncate(size_t n);
    void replace(size_t from, size_t n, const std::string &data);
    size_t byteOf(int64_t n);
    size_t byteAfter(size_t from, int64_t n) const;
    void changedFrom(size_t at);
    std::vector<std::unique_ptr<char[]>> chunks_; // each kChunk bytes, the last in part
    size_t size_ = 0;
    bool binary_;
    std::vector<int64_t> marks_{0}; // units of the characters starting before byte k * kLobTextStep
    int64_t units_ = -1;            // the whole content's, -1 until counted
};

// Registers vn_lob_getlength, vn_lob_substr, vn_lob_instr and vn_lob_compare.
void registerLobFunctions(sqlite3 *db);

// The SQL function of DBMS_LOB.<name> ("" when the package has no such
// function usable in SQL), its argument counts, and whether it answers
// text (SUBSTR) rather than a number. Constants answer their value in
// `constant` with no function.
struct LobSqlFunction {
    std::string sql;
    int minArgs = 0, maxArgs = 0;
    bool text = false;
    std::string constant;
};
std::optional<LobSqlFunction> lobSqlFunction(const std::string &name);

} // namespace vnsim
