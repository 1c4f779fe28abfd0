// Fuzz target for JSON option sets: the input is the JSON text of an object
// or array, read through a read-only set (JSONOptionsBase::MakeSubOptions)
// with every look-up (GetKeys, GetSize, GetValue by key and by index,
// GetString, GetBool, nested views). What the look-ups read is written twice:
// as JSON text, and into a writable set through its puts. The writable set
// must read back what was put, and the text read again through a view must
// write the same text (a fixed point).
// Seeds: fuzz/corpus/JsonOptionsFuzzer/ (option texts written by hand).
// Contract: returns normally for every input; no sanitizer report; the input
// is capped at 256 KiB, and the walks stop at a node budget in proportion to
// it (repeated member names read the first member each time, so a walk can
// grow exponentially with the nesting). Traps when a check fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/JsonTextWriter.h"
#include "Common/Options/JSONOptionsBase.h"

namespace {

using namespace kzr;

constexpr std::size_t kMaxInput = 256 * 1024;

std::string DecimalOf(UInt32 n) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%u", n);
    return std::string(text, static_cast<std::size_t>(length));
}

// Where a walk sends what it reads: nulls are left out (a set has no put
// for them), so every index is the position among the values sent.
class iOptionsSink {
public:
    virtual ~iOptionsSink() = default;
    virtual void Value(StringRef key, bool in_array, UInt32 index, const OptionValue& value) = 0;
    virtual void Start(StringRef key, bool in_array, UInt32 index, bool is_array) = 0;
    virtual void End(bool is_array) = 0;
};

class TextSink final : public iOptionsSink {
public:
    TextSink() : m_out(JsonTextWriter::Form::e_pretty) {}
    void Value(StringRef key, bool in_array, UInt32, const OptionValue& v) override {
        if (!in_array) m_out.Key(key);
        if (v.m_val_type == kJsonBool) m_out.Bool(GetBool(v));
        if (v.m_val_type == kJsonNumber) m_out.Double(v.m_value.m_number);
        if (v.m_val_type == kJsonString) m_out.String(GetString(v));
    }
    void Start(StringRef key, bool in_array, UInt32, bool is_array) override {
        if (!in_array) m_out.Key(key);
        if (is_array)
            m_out.StartArray();
        else
            m_out.StartObject();
    }
    void End(bool is_array) override {
        if (is_array)
            m_out.EndArray();
        else
            m_out.EndObject();
    }
    std::string Text() const { return std::string(m_out.GetText().data(), m_out.GetText().size()); }

private:
    JsonTextWriter m_out;
};

// Inside an array a put writes its key as an element before the value; the
// index in decimal goes there.
class SetSink final : public iOptionsSink {
public:
    explicit SetSink(JSONOptionsBase& set) : m_set(set) {}
    void Value(StringRef key, bool in_array, UInt32 index, const OptionValue& v) override {
        const std::string name = in_array ? DecimalOf(index) : std::string(key.data(), key.size());
        if (v.m_val_type == kJsonBool) m_set.PutBool(StringRef(name), GetBool(v));
        if (v.m_val_type == kJsonNumber) m_set.PutNumber(StringRef(name), v.m_value.m_number);
        if (v.m_val_type == kJsonString) m_set.PutString(StringRef(name), GetString(v));
    }
    void Start(StringRef key, bool in_array, UInt32 index, bool is_array) override {
        const std::string name = in_array ? DecimalOf(index) : std::string(key.data(), key.size());
        if (is_array)
            m_set.StartSubArray(StringRef(name));
        else
            m_set.StartSubOptions(StringRef(name));
    }
    void End(bool is_array) override {
        if (is_array)
            m_set.EndSubArray();
        else
            m_set.EndSubOptions();
    }

private:
    JSONOptionsBase& m_set;
};

bool ThrowsReport(void (*call)(const OptionValue&), const OptionValue& v) {
    try {
        call(v);
    } catch (const Common::Exception&) {
        return true;
    }
    return false;
}

// A value of a known kind, and a report for the wrong kind.
void CheckValue(const OptionValue& v) {
    const bool is_string = v.m_val_type == kJsonString;
    const bool is_bool = v.m_val_type == kJsonBool;
    if (ThrowsReport([](const OptionValue& x) { (void)GetString(x); }, v) == is_string) __builtin_trap();
    if (ThrowsReport([](const OptionValue& x) { (void)GetBool(x); }, v) == is_bool) __builtin_trap();
    if (v.m_val_type == 2 || v.m_val_type < 0 || v.m_val_type > kJsonNumber) __builtin_trap();
}

bool SameValue(const OptionValue& a, const OptionValue& b) {
    if (a.m_val_type != b.m_val_type) return false;
    switch (a.m_val_type) {
    case kJsonBool: return a.m_value.m_bool == b.m_value.m_bool;
    case kJsonNumber: return a.m_value.m_number == b.m_value.m_number;
    case kJsonString: return GetString(a) == GetString(b);
    case kJsonObject:
    case kJsonArray: return a.m_value.m_value == b.m_value.m_value;
    default: return true;
    }
}

struct WalkFrame {
    OwnedOrBorrowedPointer<OptionsBase> set;
    bool is_array = false;
    UInt32 count = 0;  // members, elements, or key and element pairs
    UInt32 next = 0;
    UInt32 sent = 0;
    FlexVector<StringRef> keys;
};

// Walks the set (an object or array view) into the sink without recursion.
// With keyed arrays, the arrays hold key and element pairs as a set writes
// them, and each key must be its element's decimal index. False when the
// node budget ran out.
bool WalkOptions(OptionsBase& root, bool root_is_array, bool keyed_arrays, iOptionsSink& sink, UInt64 budget,
                 bool probe_kinds) {
    // A text sink gets the root too; a set sink writes into its own root.
    const bool sink_root = dynamic_cast<TextSink*>(&sink) != nullptr;
    if (sink_root) sink.Start(StringRef(), true, 0, root_is_array);
    std::vector<WalkFrame> stack;
    auto open = [&](OwnedOrBorrowedPointer<OptionsBase> set, bool is_array) {
        WalkFrame frame;
        frame.set = std::move(set);
        frame.is_array = is_array;
        const UInt32 size = frame.set->GetSize();
        if (is_array) {
            if (frame.set->GetKeys().size() != 0) __builtin_trap();
            if (keyed_arrays && size % 2 != 0) __builtin_trap();
            frame.count = keyed_arrays ? size / 2 : size;
        } else {
            frame.keys = frame.set->GetKeys();
            if (frame.keys.size() != size) __builtin_trap();
            frame.count = size;
        }
        stack.push_back(std::move(frame));
    };
    open(OwnedOrBorrowedPointer<OptionsBase>::Borrowed(&root), root_is_array);
    while (!stack.empty()) {
        WalkFrame& top = stack.back();
        if (top.next == top.count) {
            const bool was_array = top.is_array;
            stack.pop_back();
            if (!stack.empty() || sink_root) sink.End(was_array);
            continue;
        }
        if (budget-- == 0) return false;
        const UInt32 at = top.next++;
        StringRef key;
        OptionValue v;
        if (top.is_array) {
            const UInt32 element = keyed_arrays ? 2 * at + 1 : at;
            if (keyed_arrays) {
                const std::string decimal = DecimalOf(at);
                if (GetString(top.set->GetValue(2 * at)) != StringRef(decimal)) __builtin_trap();
            }
            v = top.set->GetValue(element);
            // The element by its decimal text is the same element.
            const std::string decimal = DecimalOf(element);
            OptionValue by_text;
            top.set->GetValue(StringRef(decimal), by_text);
            if (!SameValue(v, by_text)) __builtin_trap();
        } else {
            key = top.keys[at];
            v = top.set->GetValue(key);
            if (v.m_key != key || (key.size() != 0 && v.m_key.data() == key.data())) __builtin_trap();
            // The index form looks the decimal text up as a member name (its
            // key copy replaces the one of v, which is not used again).
            const std::string decimal = DecimalOf(at);
            const OptionValue by_index = top.set->GetValue(at);
            if (by_index.m_key != StringRef(decimal)) __builtin_trap();
            OptionValue by_name;
            top.set->GetValue(StringRef(decimal), by_name);
            if (!SameValue(by_index, by_name)) __builtin_trap();
        }
        if (probe_kinds) CheckValue(v);
        if (v.m_val_type == kJsonNull) continue;
        const UInt32 index = top.sent++;
        if (v.m_val_type == kJsonObject || v.m_val_type == kJsonArray) {
            const bool is_array = v.m_val_type == kJsonArray;
            OwnedOrBorrowedPointer<OptionsBase> sub = top.set->MakeSubOptions(v.m_value.m_value);
            sink.Start(key, top.is_array, index, is_array);
            open(std::move(sub), is_array);  // top is stale from here
        } else {
            sink.Value(key, top.is_array, index, v);
        }
    }
    return true;
}

// A read-only set over the value of the text, when it is one object or
// array: the text is parsed as the element of a one-element array.
struct ViewOfJsonText {
    explicit ViewOfJsonText(const std::string& text) : dom(JsonDom::Parse("[" + text + "]")) {
        JsonTypedValue element{};
        const Int32 type = dom.Size() == 1 ? dom.GetElement(0, element) : kJsonNull;
        is_array = type == kJsonArray;
        if (type == kJsonObject || is_array) view = maker.MakeSubOptions(element.m_value);
        if (view && !view.IsOwned()) __builtin_trap();
    }
    ~ViewOfJsonText() {
        view.Reset();
        dom.Free();
    }
    JsonDom dom;
    JSONOptionsBase maker;
    OwnedOrBorrowedPointer<OptionsBase> view;
    bool is_array = false;
};

// A view refuses every put.
void CheckReadOnly(OptionsBase& view) {
    bool refused = false;
    try {
        view.PutBool("k", true);
    } catch (const Common::Exception&) {
        refused = true;
    }
    if (!refused) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const UInt64 budget = 4 * UInt64{size} + 256;

    ViewOfJsonText first(input);
    if (!first.view) return 0;
    CheckReadOnly(*first.view);

    // The look-ups as text, and into a writable set through its puts.
    TextSink text_sink;
    JSONOptionsBase copy;
    SetSink set_sink(copy);
    if (first.is_array) copy.StartSubArray("root");
    const bool text_done = WalkOptions(*first.view, first.is_array, false, text_sink, budget, true);
    if (!text_done) return 0;
    if (!WalkOptions(*first.view, first.is_array, false, set_sink, budget, false)) __builtin_trap();
    if (first.is_array) copy.EndSubArray();
    const std::string text = text_sink.Text();

    // What the writable set reads back writes the same text.
    TextSink copy_sink;
    if (first.is_array) {
        const OptionValue root = copy.GetValue("root");
        if (root.m_val_type != kJsonArray || copy.GetSize() != 1) __builtin_trap();
        OwnedOrBorrowedPointer<OptionsBase> list = copy.MakeSubOptions(root.m_value.m_value);
        if (!WalkOptions(*list, true, true, copy_sink, budget, false)) __builtin_trap();
    } else if (!WalkOptions(copy, false, true, copy_sink, budget, false)) {
        __builtin_trap();
    }
    if (copy_sink.Text() != text) __builtin_trap();

    // The text read again through a view writes itself.
    ViewOfJsonText second(text);
    if (!second.view || second.is_array != first.is_array) __builtin_trap();
    TextSink again;
    if (!WalkOptions(*second.view, second.is_array, false, again, budget, false)) __builtin_trap();
    if (again.Text() != text) __builtin_trap();
    return 0;
}
