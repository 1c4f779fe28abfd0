// Objects as worker values: ToWorkerVar and FromWorkerVar of the direct
// kinds and the object factory. The encoding is an exchange format: every
// prefix ("|N|", "|Nh|", "|S|") and the record key "__|P" are fixed.
#include "SDF/ObjWorkerVar.h"

#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjText.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "SDF/WalkGuard.h"

namespace kzr::SDF {

namespace {

const WorkerVarOptions kNoOptions{};

const WorkerVarOptions& OptionsOf(const WorkerVarOptions* options) {
    return options ? *options : kNoOptions;
}

thread_local WorkerVarFillGuard* t_filling = nullptr;

// A tagged text ("|tag|rest") without its tag: the tag runs from the first
// to the second "|" (empty when there is none) and tag + 2 bytes go.
StringRef DropTag(StringRef text, StringRef& tag) {
    tag = StringRef();
    if (!text.StartsWith('|')) return text;
    tag = text.FindBetween(StringRef("|"), StringRef("|"), StringRef());
    const UInt64 drop = UInt64{tag.size()} + 2;
    text.Skip(drop < text.size() ? static_cast<UInt32>(drop) : text.size());
    return text;
}

int HexDigit(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

}  // namespace

Int64 RoundWorkerVarNumber(double value) noexcept {
    if (std::isnan(value)) return 0;
    const double rounded = std::floor(value + 0.5);
    // Converting a double outside the 64-bit range is undefined: hold it.
    if (rounded >= 9223372036854775807.0) return INT64_MAX;
    if (rounded < -9223372036854775807.0) return INT64_MIN;
    return static_cast<Int64>(rounded);
}

WorkerVarFillGuard::WorkerVarFillGuard(const Obj* container) : mp_container(container), mp_outer(t_filling) {
    t_filling = this;
}

WorkerVarFillGuard::~WorkerVarFillGuard() { t_filling = mp_outer; }

bool WorkerVarFillGuard::IsFilling(const Obj* target, const Obj* owner) noexcept {
    for (const WorkerVarFillGuard* g = t_filling; g; g = g->mp_outer) {
        if ((target && g->mp_container == target) || (owner && g->mp_container->GetOwnerLink() == owner)) {
            return true;
        }
    }
    return false;
}

// ToWorkerVar -------------------------------------------------------------------------------

void Null::ToWorkerVar(WorkerVar& out, const WorkerVarOptions*) const { out = WorkerVar(WorkerVar::kNull); }

void Bool::ToWorkerVar(WorkerVar& out, const WorkerVarOptions*) const { out = WorkerVar(m_value); }

void Number::ToWorkerVar(WorkerVar& out, const WorkerVarOptions*) const { out = WorkerVar(m_value); }

void Name::ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const {
    const StringRef text(GetNameText());
    std::string value;
    if (IsUTF8EncodingCode(GuessUTF8Encoding(text)) && !text.StartsWith('|')) {
        if (!OptionsOf(options).m_plain_names) value = "|N|";
        value.append(text.data(), text.size());
    } else {
        static const char kDigits[] = "0123456789abcdef";
        value.reserve(4 + 2 * std::size_t{text.size()});
        value = "|Nh|";
        for (UInt32 i = 0; i < text.size(); ++i) {
            value.push_back(kDigits[text[i] >> 4]);
            value.push_back(kDigits[text[i] & 15]);
        }
    }
    out = WorkerVar::FromString(value);
}

void Str::ToWorkerVar(WorkerVar& out, const WorkerVarOptions*) const {
    std::string text = StrTextUtf8(*this);
    // A leading "|" would read as a tag.
    if (!text.empty() && text[0] == '|') text.insert(0, "|S|");
    out = WorkerVar::FromString(text);
}

void Array::ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const {
    WalkGuard guard("ToWorkerVar");
    WorkerVar result = WorkerVar::NewArray();
    result.Resize(m_items.size());
    for (UInt32 i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]) continue;  // stays undefined
        WorkerVar element;
        m_items[i]->ToWorkerVar(element, options);
        result.SetAt(i, element);
    }
    out = result;
}

void Dict::ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const {
    WalkGuard guard("ToWorkerVar");
    WorkerVarOptions key_options = OptionsOf(options);
    key_options.m_plain_names = true;
    WorkerVar result = WorkerVar::NewDict();
    for (const auto& entry : m_map) {
        if (!entry.first) continue;
        WorkerVar key;
        entry.first->ToWorkerVar(key, &key_options);
        WorkerVar value;
        if (entry.second) entry.second->ToWorkerVar(value, options);
        result.Put(key, value);
    }
    out = result;
}

// FromWorkerVar ---------------------------------------------------------------------------

void Null::FromWorkerVar(const WorkerVar&, const WorkerVarContext*) {}

void Bool::FromWorkerVar(const WorkerVar& value, const WorkerVarContext*) { m_value = value.AsBool(); }

void Number::FromWorkerVar(const WorkerVar& value, const WorkerVarContext*) { m_value = value.AsDouble(); }

void Name::FromWorkerVar(const WorkerVar& value, const WorkerVarContext*) {
    const std::string text = value.AsStdString();
    StringRef tag;
    const StringRef rest = DropTag(StringRef(text), tag);
    if (!tag.Contains('h')) {
        Assign(rest);
        return;
    }
    // Pairs of hexadecimal digits; an odd last digit is ignored. A pair with
    // a character that is not a digit reads as the digits it has.
    std::string bytes;
    bytes.reserve(rest.size() / 2);
    for (UInt32 i = 0; i + 1 < rest.size(); i += 2) {
        const int high = HexDigit(rest[i]);
        const int low = HexDigit(rest[i + 1]);
        bytes.push_back(static_cast<char>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low)));
    }
    Assign(StringRef(bytes));
}

void Str::FromWorkerVar(const WorkerVar& value, const WorkerVarContext*) {
    const std::string text = value.AsStdString();
    StringRef tag;
    const UString unicode(DropTag(StringRef(text), tag));
    const int n = unicode.ConvertToPDFText(nullptr, 0, false);
    KZR_VERIFY(n >= 0, "text conversion failed");
    FlexVector<UInt8, 0> bytes;
    bytes.Resize(static_cast<UInt32>(n));
    if (n > 0) unicode.ConvertToPDFText(reinterpret_cast<char*>(bytes.data()), n, false);
    m_bytes.Swap(bytes);
}

void Array::FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) {
    WalkGuard guard("FromWorkerVar");
    WorkerVarFillGuard filling(this);
    WorkerVarContext own = context ? *context : WorkerVarContext{};
    if (!own.mp_doc) own.mp_doc = GetDoc();
    Clear();
    const UInt32 count = value.Size();
    for (UInt32 i = 0; i < count; ++i) {
        std::unique_ptr<Obj> made;
        Indirect* existing = nullptr;
        ObjFromWorkerVar(value.At(i), &own, made, existing);
        // Nothing made fails in Insert with its error for a missing object.
        Insert(i, existing ? existing : made.get());
        made.release();
    }
}

void Dict::FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) {
    WalkGuard guard("FromWorkerVar");
    WorkerVarFillGuard filling(this);
    WorkerVarContext own = context ? *context : WorkerVarContext{};
    if (!own.mp_doc) own.mp_doc = GetDoc();
    Clear();
    // Hold the worker value: the entries are read while objects are made.
    const WorkerVar source(value);
    for (const auto& entry : source.DictRange()) {
        Name key("");
        key.FromWorkerVar(entry.first, context);
        std::unique_ptr<Obj> made;
        Indirect* existing = nullptr;
        ObjFromWorkerVar(entry.second, &own, made, existing);
        Put(key, existing ? existing : made.get());
        made.release();
    }
}

// The factory ------------------------------------------------------------------------------

void ObjFromWorkerVar(const WorkerVar& value, const WorkerVarContext* context, std::unique_ptr<Obj>& holder,
                      Indirect*& existing) {
    existing = nullptr;
    switch (value.GetType()) {
    case WorkerVar::e_null: holder.reset(new Null()); return;
    case WorkerVar::e_bool: holder.reset(new Bool(value.AsBool())); return;
    case WorkerVar::e_int:
    case WorkerVar::e_double: holder.reset(new Number(value.AsDouble())); return;
    case WorkerVar::e_string: {
        if (value.AsStringRef().StartsWith(StringRef("|N"))) {
            auto name = std::make_unique<Name>("");
            name->FromWorkerVar(value, context);
            holder = std::move(name);
        } else {
            auto str = std::make_unique<Str>();
            str->FromWorkerVar(value, context);
            holder = std::move(str);
        }
        return;
    }
    case WorkerVar::e_dict: {
        const std::string marker = value.GetByKey(StringRef(kWorkerVarRecordKey)).AsStdString();
        const StringRef m(marker);
        if (m.Contains('F')) {
            std::unique_ptr<Obj> stream(StreamFromWorkerVar(value, context));
            if (stream) holder = std::move(stream);
            return;
        }
        if (m.Contains('I')) return;  // full records are not resolved
        if (m.Contains('X')) {
            if (!context || !context->mp_doc) return;
            const Int64 number = RoundWorkerVarNumber(value.GetByKey(StringRef("obj")).AsDouble());
            if (number < 0 || number >= Int64{context->mp_doc->XRefSize()}) return;
            Indirect* entry = context->mp_doc->FindEntry(static_cast<UInt32>(number));
            if (!entry) return;
            entry->FromWorkerVar(value, context);
            existing = entry;
            return;
        }
        auto dict = std::make_unique<Dict>();
        dict->FromWorkerVar(value, context);
        holder = std::move(dict);
        return;
    }
    case WorkerVar::e_array: {
        auto array = std::make_unique<Array>();
        array->FromWorkerVar(value, context);
        holder = std::move(array);
        return;
    }
    default: return;  // undefined, array buffers
    }
}

}  // namespace kzr::SDF
