// Fuzz target for the object writer: the input is PDF syntax; the first
// object the tokenizer reads from it is written, the text read again and
// written again.
// Contract: returns normally, or throws kzr::Common::Exception when the input
// holds no readable object (caught here). A readable object must write to
// text that reads back to an object of the same shape with the same names,
// strings and booleans; writing that again and reading it back must then
// give the same bytes a third time (the number format may turn 1234500.5
// into 1234500.0 and that into 1234500, but no further). Anything else
// aborts. No sanitizer report; input capped at 256 KiB.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"

namespace {

using namespace kzr;

// Collects what is written into a string.
class StringSink : public Filters::BufFilter {
public:
    StringSink() : BufFilter(nullptr, 256, false) {}
    const char* GetName() const override { return "StringSink"; }
    void Flush() override {
        m_size = Process();
        mp_begin = mp_buf_begin;
    }
    UInt64 Process() override {
        m_out.append(reinterpret_cast<char*>(mp_buf_begin),
                     static_cast<std::size_t>(mp_begin - mp_buf_begin));
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    std::string m_out;
};

std::string Written(const SDF::Obj& obj) {
    StringSink sink;
    Filters::FilterWriter writer(&sink);
    obj.Write(writer, nullptr);
    writer.Flush();
    return sink.m_out;
}

// The first object of the text, or null when it begins with a keyword.
std::unique_ptr<SDF::Obj> Read(const std::uint8_t* data, std::size_t size) {
    Filters::ExtBufInputFilter input(data, size);
    SDF::Parser parser(nullptr, &input);
    if (!parser.GetObj()) return nullptr;
    return std::unique_ptr<SDF::Obj>(parser.TakeTopObj());
}

// Equal but for the values of numbers.
bool SameShape(const SDF::Obj* a, const SDF::Obj* b) {
    if (!a || !b) return a == b;
    if (a->GetType() != b->GetType() || a->Size() != b->Size()) return false;
    switch (a->GetType()) {
    case SDF::Obj::e_bool: return a->GetBool() == b->GetBool();
    case SDF::Obj::e_name: return std::string(a->GetName()) == b->GetName();
    case SDF::Obj::e_string:
        return a->Size() == 0 || std::memcmp(a->GetBuffer(), b->GetBuffer(), a->Size()) == 0;
    case SDF::Obj::e_array:
        for (UInt32 i = 0; i < a->Size(); ++i) {
            if (!SameShape(a->GetAt(i), b->GetAt(i))) return false;
        }
        return true;
    case SDF::Obj::e_dict:
        for (auto i = a->DictBegin(), j = b->DictBegin(); i != a->DictEnd(); ++i, ++j) {
            if (std::string(i->first->GetName()) != j->first->GetName()) return false;
            if (!SameShape(i->second, j->second)) return false;
        }
        return true;
    default: return true;
    }
}

void Fail(const char* what, const std::string& first, const std::string& second) {
    std::fprintf(stderr, "%s\nfirst:  %s\nsecond: %s\n", what, first.c_str(), second.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (std::size_t{256} << 10)) return 0;
    try {
        std::unique_ptr<SDF::Obj> obj = Read(data, size);
        if (!obj) return 0;
        const std::string first = Written(*obj);
        std::unique_ptr<SDF::Obj> again =
            Read(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
        if (!again) Fail("the written text reads as no object", first, "");
        if (!SameShape(obj.get(), again.get())) Fail("the shape changed", first, Written(*again));
        const std::string second = Written(*again);
        std::unique_ptr<SDF::Obj> third_read =
            Read(reinterpret_cast<const std::uint8_t*>(second.data()), second.size());
        if (!third_read) Fail("the second text reads as no object", second, "");
        const std::string third = Written(*third_read);
        if (third != second) Fail("the third writing differs", second, third);
    } catch (const Common::Exception&) {
    }
    return 0;
}
