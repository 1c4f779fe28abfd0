// Fuzz target for the UTF-8 check and repair under the JSON writers. The
// input is any bytes, taken as one string.
// Contract: no sanitizer report. Traps when the repaired text is not all
// UTF-8, when text that is all UTF-8 changes, or when either JSON writer's
// text with the bytes as key and value does not parse again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/JsonDom.h"
#include "Common/JsonTextWriter.h"
#include "Common/StringStream.h"
#include "Common/UTF8Repair.h"
#include "Common/WorkerVar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size > 4096) return 0;
    const StringRef text(reinterpret_cast<const char*>(data), static_cast<UInt32>(size));
    const std::string repaired = RepairUTF8(text);
    if (FirstInvalidUTF8(StringRef(repaired)) != repaired.size()) __builtin_trap();
    if (FirstInvalidUTF8(text) == text.size() && repaired != std::string(text.data(), text.size())) __builtin_trap();

    JsonTextWriter writer(JsonTextWriter::Form::e_plain);
    writer.StartObject();
    writer.Key(text);
    writer.String(text);
    writer.EndObject();
    JsonDom dom;
    dom.ParseText(writer.GetText());
    const bool parsed = !dom.HasParseError();
    dom.Free();
    if (!parsed) __builtin_trap();

    WorkerVar value = WorkerVar::NewDict();
    value.Put(text, text);
    FlexStringStream<256> sink;
    const std::string json = WorkerVar::ToJson(value, sink, nullptr, false).ToString();
    if (!WorkerVar::FromJson(StringRef(json)).IsDict()) __builtin_trap();
    return 0;
}
