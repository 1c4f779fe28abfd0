#include "Common/JsonTextWriter.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Common/FlexVector.h"
#include "Common/UTF8Repair.h"

namespace kzr {

namespace {

using TextBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator>;
using PlainWriter = rapidjson::Writer<TextBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>;
using PrettyWriter = rapidjson::PrettyWriter<TextBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>;

constexpr std::size_t kInitialTextBytes = 256;
constexpr unsigned kPrettyIndent = 4;

// An empty view may have no pointer; the writer wants one.
const char* NonNull(StringRef text) { return text.data() ? text.data() : ""; }

// JSON text is UTF-8 (readers refuse anything else): the text as it is, or
// with U+FFFD for what is not UTF-8, so that what is written reads back.
template <typename Write>
void WithUTF8Text(StringRef text, Write&& write) {
    if (FirstInvalidUTF8(text) == text.size()) {
        write(NonNull(text), text.size());
        return;
    }
    const std::string repaired = RepairUTF8(text);
    write(repaired.data(), static_cast<rapidjson::SizeType>(repaired.size()));
}

}  // namespace

// The plain writer with its own double output; rapidjson's calls are not
// virtual, so this is only ever called through its own type.
class CompatibleWriter : public PlainWriter {
public:
    explicit CompatibleWriter(TextBuffer& buffer) : PlainWriter(buffer) {}

    bool Double(double value) {
        Prefix(rapidjson::kNumberType);
        constexpr std::size_t kReserve = 25;
        char* text = os_->Push(kReserve);
        // Integral values that fit a signed 64-bit number print as one; NaN
        // and infinities fail the test (their difference is NaN) and, like
        // larger magnitudes, take the %g form.
        const bool integral = value - std::floor(value) == 0.0 && value >= -9223372036854775808.0 &&
                              value < 9223372036854775808.0;
        int written = integral ? std::snprintf(text, kReserve, "%lld", static_cast<long long>(value))
                               : std::snprintf(text, kReserve, "%g", value);
        if (written < 0) written = 0;
        if (static_cast<std::size_t>(written) >= kReserve) written = kReserve - 1;
        os_->Pop(kReserve - static_cast<std::size_t>(written));
        return EndValue(true);
    }
};

namespace {

// One event interface over the three writer types.
class iWriterCalls {
public:
    virtual ~iWriterCalls() = default;
    virtual void Key(const char* data, rapidjson::SizeType size) = 0;
    virtual void Null() = 0;
    virtual void Bool(bool value) = 0;
    virtual void Int(int value) = 0;
    virtual void Uint(unsigned value) = 0;
    virtual void Int64(std::int64_t value) = 0;
    virtual void Uint64(std::uint64_t value) = 0;
    virtual void Double(double value) = 0;
    virtual void String(const char* data, rapidjson::SizeType size) = 0;
    virtual void StartObject() = 0;
    virtual void EndObject() = 0;
    virtual void StartArray() = 0;
    virtual void EndArray() = 0;
    virtual void AllowNextRoot(TextBuffer& buffer) = 0;
};

template <class W, bool kNonFiniteAsNull>
class WriterCalls final : public iWriterCalls {
public:
    explicit WriterCalls(TextBuffer& buffer) : m_writer(buffer) {}
    W& Writer() { return m_writer; }

    void Key(const char* data, rapidjson::SizeType size) override { m_writer.Key(data, size, true); }
    void Null() override { m_writer.Null(); }
    void Bool(bool value) override { m_writer.Bool(value); }
    void Int(int value) override { m_writer.Int(value); }
    void Uint(unsigned value) override { m_writer.Uint(value); }
    void Int64(std::int64_t value) override { m_writer.Int64(value); }
    void Uint64(std::uint64_t value) override { m_writer.Uint64(value); }
    void Double(double value) override {
        if (kNonFiniteAsNull && !std::isfinite(value))
            m_writer.Null();
        else
            m_writer.Double(value);
    }
    void String(const char* data, rapidjson::SizeType size) override { m_writer.String(data, size, true); }
    void StartObject() override { m_writer.StartObject(); }
    void EndObject() override { m_writer.EndObject(); }
    void StartArray() override { m_writer.StartArray(); }
    void EndArray() override { m_writer.EndArray(); }
    // The writer refuses a second root; starting it over on the same buffer
    // keeps the text and forgets only that a root was written.
    void AllowNextRoot(TextBuffer& buffer) override { m_writer.Reset(buffer); }

private:
    W m_writer;
};

}  // namespace

struct JsonTextWriter::Impl {
    explicit Impl(Form form) : buffer(nullptr, kInitialTextBytes) {
        switch (form) {
        case Form::e_pretty: {
            auto pretty = std::make_unique<WriterCalls<PrettyWriter, true>>(buffer);
            pretty->Writer().SetIndent(' ', kPrettyIndent);
            pretty->Writer().SetFormatOptions(rapidjson::kFormatSingleLineArray);
            calls = std::move(pretty);
            break;
        }
        case Form::e_compatible:
            calls = std::make_unique<WriterCalls<CompatibleWriter, false>>(buffer);
            break;
        case Form::e_plain:
            calls = std::make_unique<WriterCalls<PlainWriter, true>>(buffer);
            break;
        }
    }

    TextBuffer buffer;  // before the writer, which points at it
    std::unique_ptr<iWriterCalls> calls;
    // One entry per open array (1) or object (0), innermost last; the
    // library asserts on an end of the other kind.
    FlexVector<UInt8> open;
    bool root_done = false;  // a top-level value is complete

    bool InnermostIs(UInt8 kind) const { return open.size() != 0 && open[open.size() - 1] == kind; }
};

JsonTextWriter::JsonTextWriter(Form form) : m_form(form), mp_impl(std::make_unique<Impl>(form)) {}
JsonTextWriter::~JsonTextWriter() = default;
JsonTextWriter::JsonTextWriter(JsonTextWriter&&) noexcept = default;
JsonTextWriter& JsonTextWriter::operator=(JsonTextWriter&&) noexcept = default;

namespace {
constexpr UInt8 kOpenObject = 0;
constexpr UInt8 kOpenArray = 1;
}  // namespace

void JsonTextWriter::BeforeValue() {
    if (mp_impl->open.size() == 0 && mp_impl->root_done) {
        mp_impl->calls->AllowNextRoot(mp_impl->buffer);
        mp_impl->root_done = false;
    }
}

void JsonTextWriter::AfterValue() {
    if (mp_impl->open.size() == 0) mp_impl->root_done = true;
}

// A key is a value to the writer at the top level (where it has no place).
void JsonTextWriter::Key(StringRef name) {
    BeforeValue();
    WithUTF8Text(name, [&](const char* data, rapidjson::SizeType size) { mp_impl->calls->Key(data, size); });
    AfterValue();
}

void JsonTextWriter::Null() {
    BeforeValue();
    mp_impl->calls->Null();
    AfterValue();
}

void JsonTextWriter::Bool(bool value) {
    BeforeValue();
    mp_impl->calls->Bool(value);
    AfterValue();
}

void JsonTextWriter::Int(Int32 value) {
    BeforeValue();
    mp_impl->calls->Int(value);
    AfterValue();
}

void JsonTextWriter::Uint(UInt32 value) {
    BeforeValue();
    mp_impl->calls->Uint(value);
    AfterValue();
}

void JsonTextWriter::Int64(kzr::Int64 value) {
    BeforeValue();
    mp_impl->calls->Int64(value);
    AfterValue();
}

void JsonTextWriter::Uint64(UInt64 value) {
    BeforeValue();
    mp_impl->calls->Uint64(value);
    AfterValue();
}

void JsonTextWriter::Double(double value) {
    BeforeValue();
    mp_impl->calls->Double(value);
    AfterValue();
}

void JsonTextWriter::String(StringRef value) {
    BeforeValue();
    WithUTF8Text(value, [&](const char* data, rapidjson::SizeType size) { mp_impl->calls->String(data, size); });
    AfterValue();
}

void JsonTextWriter::StartObject() {
    BeforeValue();
    mp_impl->open.PushBack(kOpenObject);
    mp_impl->calls->StartObject();
}

void JsonTextWriter::EndObject() {
    if (!mp_impl->InnermostIs(kOpenObject)) return;
    mp_impl->open.PopBack();
    mp_impl->calls->EndObject();
    AfterValue();
}

void JsonTextWriter::StartArray() {
    BeforeValue();
    mp_impl->open.PushBack(kOpenArray);
    mp_impl->calls->StartArray();
}

void JsonTextWriter::EndArray() {
    if (!mp_impl->InnermostIs(kOpenArray)) return;
    mp_impl->open.PopBack();
    mp_impl->calls->EndArray();
    AfterValue();
}

StringRef JsonTextWriter::GetText() const {
    // GetString adds the 0 byte after the text.
    const char* text = mp_impl->buffer.GetString();
    return StringRef(text, static_cast<UInt32>(mp_impl->buffer.GetSize()));
}

}  // namespace kzr
