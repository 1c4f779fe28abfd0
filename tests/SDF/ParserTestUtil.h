#pragma once
// Helpers for the tokenizer tests and the parser fuzz target: a parser over a
// byte string, and a canonical text of an object tree (independent of the
// object writer) for comparisons.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "Filters/ExtBufInputFilter.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"

namespace kzr::SDF::test {

// Owns the input bytes and the filter a parser reads them through.
template <class P = Parser>
class ParserOver {
public:
    explicit ParserOver(std::string text)
        : m_text(std::move(text)),
          m_filter(reinterpret_cast<const unsigned char*>(m_text.data()), m_text.size()),
          m_parser(nullptr, &m_filter) {}
    P& operator*() { return m_parser; }
    P* operator->() { return &m_parser; }

private:
    std::string m_text;
    Filters::ExtBufInputFilter m_filter;
    P m_parser;
};

inline std::string Hex(const UInt8* bytes, UInt32 n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (UInt32 i = 0; i < n; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

// null, true, 12, 0.5, -0, /Name, <48656C6C6F> (strings in hex), [a b],
// <<key value ...>> in key order, R12 for an Indirect.
inline std::string Describe(const Obj* obj) {
    if (!obj) return "<none>";
    if (obj->IsIndirect()) return "R" + std::to_string(obj->GetObjNum());
    switch (obj->GetType()) {
        case Obj::e_null:
            return "null";
        case Obj::e_bool:
            return obj->GetBool() ? "true" : "false";
        case Obj::e_number: {
            const double v = obj->GetNumber();
            if (v == 0 && std::signbit(v)) return "-0";
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", v);
            return text;
        }
        case Obj::e_name:
            return std::string("/") + obj->GetName();
        case Obj::e_string:
            return "<" + Hex(obj->GetBuffer(), obj->Size()) + ">";
        case Obj::e_array: {
            std::string out = "[";
            for (UInt32 i = 0; i < obj->Size(); ++i) out += (i ? " " : "") + Describe(obj->GetAt(i));
            return out + "]";
        }
        case Obj::e_dict: {
            std::string out = "<<";
            bool first = true;
            for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) {
                out += (first ? "" : " ") + Describe(it->first) + " " + Describe(it->second);
                first = false;
            }
            return out + ">>";
        }
        default:
            return "<kind " + std::to_string(obj->GetType()) + ">";
    }
}

}  // namespace kzr::SDF::test
