// Fuzz target for the CMap writers, written and read back: the input is a
// run of entries of 8 bytes (a code of 4 bytes, a length byte, a text
// length byte, a UTF-16 unit used to build the text) turned into a code map
// with texts and into a code -> CID list; both CMaps are written, and what
// the writers did not refuse is read back through the CMap reader and
// compared with what went in: each written code's text, each code's CID.
// Contract: the writers return or throw kzr::Common::Exception (a code map
// they refuse); what they write always parses, and every entry reads back
// unchanged; no sanitizer report; time and memory in proportion to the
// input (at most 4,096 entries are taken).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/CMapWriter.h"

namespace {

using namespace kzr;
using namespace kzr::PDF::Fnt;

class Texts : public iUnicodeSource {
public:
    std::map<UInt32, std::vector<Unicode>> texts;
    bool MapToUnicode(UInt32 code, Unicode* out, Int32 cap, Int32* count) override {
        const auto it = texts.find(code);
        if (it == texts.end()) return *count = 0, false;
        *count = static_cast<Int32>(it->second.size());
        for (Int32 i = 0; i < *count && i < cap; ++i) out[i] = it->second[i];
        return true;
    }
};

std::unique_ptr<CMapStm> Read(const std::string& program) {
    return std::make_unique<CMapStm>("Fuzz", std::make_unique<Filters::ExtBufInputFilter>(
                                                 reinterpret_cast<const unsigned char*>(program.data()),
                                                 program.size()));
}

bool WellFormed(const std::vector<Unicode>& t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] >= 0xD800 && t[i] <= 0xDBFF) {
            if (i + 1 >= t.size() || t[i + 1] < 0xDC00 || t[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (t[i] >= 0xDC00 && t[i] <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The key the reader stores a written code under.
UInt32 StoredKey(UInt32 code, UInt32 length) {
    if (length != 4) return code;
    const UInt32 v = code - 0x10000;
    return ((0xD800 | (v >> 10)) << 16) | (0xDC00 | (v & 0x3FF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t entries = std::min<std::size_t>(size / 8, 4096);
    CodeLengthMap codes;
    Texts source;
    std::set<UInt32> list_codes;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = data + 8 * i;
        const UInt32 code = (UInt32{e[0]} << 24) | (UInt32{e[1]} << 16) | (UInt32{e[2]} << 8) | e[3];
        // Mostly codes that fit their length, sometimes any value.
        const UInt32 length = (e[4] & 0x20) ? (e[4] & 7) : 1 + (e[4] & 3);
        UInt32 shaped = code;
        if (length >= 1 && length <= 3 && !(e[4] & 0x80)) shaped = code & ((1u << (8 * length)) - 1);
        if (length == 4 && !(e[4] & 0x80)) shaped = 0x10000 + code % 0x100000;
        codes[shaped] = static_cast<UInt8>(length);
        std::vector<Unicode> text(e[5] % 300);
        for (std::size_t k = 0; k < text.size(); ++k) text[k] = static_cast<Unicode>((e[6] << 8 | e[7]) + k);
        if (!(e[5] & 0x80) || text.empty()) source.texts[shaped] = text;
        list_codes.insert(e[4] & 0x40 ? code : code % 0x110000);
    }

    try {
        bool long_codes = false;
        const std::string program = BuildToUnicodeCMapText(codes, source, long_codes);
        const auto cmap = Read(program);
        for (const auto& [code, length] : codes) {
            const auto it = source.texts.find(code);
            CMapStm::Value value;
            const bool found = cmap->FindAt(length, StoredKey(code, length), value);
            const bool writable = it != source.texts.end() && !it->second.empty() && it->second.size() <= 256 &&
                                  WellFormed(it->second);
            if (found != writable) std::abort();
            if (found && value != CMapStm::Value(it->second.begin(), it->second.end())) std::abort();
        }
    } catch (const Common::Exception&) {
    }

    try {
        CodeToCIDList list;
        list.codes.push_back(0);
        list.codes.insert(list.codes.end(), list_codes.begin(), list_codes.end());
        const std::string program = BuildCIDCMapText(list);
        const auto cmap = Read(program);
        for (std::size_t cid = 1; cid < list.codes.size(); ++cid) {
            const UInt32 code = list.codes[cid];
            CMapStm::Value value;
            if (!cmap->FindAt(code > 0xFFFF ? 4 : 2, StoredKey(code, code > 0xFFFF ? 4 : 2), value)) std::abort();
            if (value != CMapStm::Value{static_cast<Int32>(cid)}) std::abort();
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
