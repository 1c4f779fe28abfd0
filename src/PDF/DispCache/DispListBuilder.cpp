#include "PDF/DispCache/DispListBuilder.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/DispCache/DispListLimits.h"
#include "PDF/DispCache/DispListRecord.h"
#include "PDF/DispCache/InterruptedException.h"
#include "PDF/Page.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSource = "PDF/DispCache/DispListBuilder";

SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    return dict && (dict->IsDict() || dict->IsStream()) ? (dict->FindObj(SDF::Name(key))) : nullptr;
}

}  // namespace

// Sinks and hosts ---------------------------------------------------------------------------------

DispRecordSink::~DispRecordSink() = default;

void DispRecordSink::EndOperator() {
    Commit();
    if (m_count++ > 250) {
        m_count = 0;
        if (IsCommitted()) PublishCommitted();
    }
    if (IsChunkFull()) FreshChunk();
}

void DispRecordSink::SuspendForSubList() {
    EndOperator();
    if (IsCommitted()) PublishCommitted();
}

iDispBuildHost::~iDispBuildHost() = default;

bool OperandStack::TopIsName(const SDF::Parser& parser) {
    const UInt32 n = parser.GetValueCount();
    if (n == 0) return false;
    const SDF::Parser::Value& value = parser.GetValue(n - 1);
    if (value.m_type == SDF::Parser::eName) return true;
    return value.m_type == SDF::Parser::eObject && value.m_obj && !value.m_obj->IsIndirect() &&
           value.m_obj->IsName();
}

bool OperandStack::IsNumber(const SDF::Parser& parser, UInt32 index) {
    if (index >= parser.GetValueCount()) return false;
    const SDF::Parser::Value& value = parser.GetValue(index);
    if (value.m_type == SDF::Parser::eNumber) return true;
    return value.m_type == SDF::Parser::eObject && value.m_obj && !value.m_obj->IsIndirect() &&
           value.m_obj->IsNumber();
}

// Construction ------------------------------------------------------------------------------------

namespace {

SDF::SDFDocImpl* DocImplOf(SDF::Obj* content) {
    SDF::SDFDoc* doc = content ? content->GetDoc() : nullptr;
    return doc ? doc->GetImpl() : nullptr;
}

}  // namespace

DispListBuilder::DispListBuilder(SDF::Obj* content, iDispBuildHost& host, std::unique_ptr<DispRecordSink> sink,
                                 const ContentResources& resources, const DispRecursionSet& recursion)
    : SDF::Parser(DocImplOf(content)),
      mp_host(&host),
      mp_sink(std::move(sink)),
      mp_content((content)),
      m_resources(resources),
      m_recursion(recursion) {
    if (!mp_sink) Common::ReportText({"sink", __LINE__, kSource, "DispListBuilder"}, "No record sink");
    if (!m_resources.GetDoc() && content) m_resources.SetDoc(content->GetDoc());
    m_record.reserve(64);
}

DispListBuilder::~DispListBuilder() {
    // The parser's reader points into the innermost input: detach first, then
    // close the inputs from the innermost out.
    GetReader().AttachFilter(nullptr);
    while (!m_inputs.empty()) m_inputs.pop_back();
}

// As the element reader reads them: only a token with bytes after its
// number is 0; an integer beyond 32 bits keeps its value.
bool DispListBuilder::OnBadNumber(const char* rest) { return *rest != '\0'; }

SDF::Obj* DispListBuilder::CreateNull() { return new SDF::Null(); }

// Inputs ------------------------------------------------------------------------------------------

void DispListBuilder::OpenInput(SDF::Obj* stream) {
    Filters::FilterPtr filter = stream->GetDecodedStream();
    GetReader().Commit();
    SetInput(filter.get());
    m_inputs.push_back(std::move(filter));
    m_resources.PushContentObject(stream);
}

void DispListBuilder::CloseTopInput() {
    GetReader().AttachFilter(nullptr);
    if (!m_inputs.empty()) {
        m_inputs.pop_back();
        m_resources.PopContentObject();
    }
    if (!m_inputs.empty()) SetInput(m_inputs.back().get());
}

void DispListBuilder::BeginContent() {
    m_content_end = false;
    m_keep_operands = false;
    SDF::Obj* content = mp_content;
    if (!content) {
        m_content_end = true;
        return;
    }
    m_recursion.insert(content);
    SDF::Obj* first = nullptr;
    if (content->IsDict()) {
        // A page: its contents, its resources inherited down the page tree.
        mp_contents = (ElementBuilderImpl::GetPageContents(content));
        m_resources.PushResources(Page::FindInheritedResources(content));
    } else if (content->IsStream()) {
        mp_contents = content;
        bool pushed = m_resources.GetResourceCount() > 0;
        SDF::Obj* own = Entry(content, "Resources");
        if (own && own != m_resources.GetTopResources()) {
            m_resources.PushResources(own);
            pushed = true;
        }
        if (!pushed) m_resources.PushResources(nullptr);
    }
    if (mp_contents && mp_contents->IsStream()) {
        first = mp_contents;
    } else if (mp_contents && mp_contents->IsArray()) {
        m_contents_size = mp_contents->Size();
        m_contents_index = 0;
        first = NextContentStream();
    }
    if (!first) {
        m_content_end = true;
        return;
    }
    OpenInput(first);
}

SDF::Obj* DispListBuilder::NextContentStream() {
    while (mp_contents && m_contents_index < m_contents_size) {
        SDF::Obj* item = (mp_contents->GetAt(m_contents_index++));
        if (item && item->IsStream()) return item;
        if (SDF::IsRecordingMode(m_resources.GetConformanceMode())) {
            m_resources.RecordIssue(SDF::kIssueContentNotStream, nullptr);
        }
    }
    return nullptr;
}

// The parse step ----------------------------------------------------------------------------------

const char* DispListBuilder::ReadOperator() {
    if (!m_keep_operands) {
        ClearValues();
        ResetNesting();
    }
    m_keep_operands = false;
    while (GetObj()) {
    }
    return GetToken();
}

bool DispListBuilder::OpenNextContentStream() {
    if (m_content_end || !mp_contents || !mp_contents->IsArray() || m_inputs.size() != 1) return false;
    SDF::Obj* next = NextContentStream();
    if (!next) return false;
    CloseTopInput();
    OpenInput(next);
    return true;
}

bool DispListBuilder::ContinueStringInput() { return OpenNextContentStream(); }

bool DispListBuilder::EndOfData() {
    if (m_content_end) return false;
    if (m_inputs.size() > 1) {
        CloseTopInput();
        return false;
    }
    if (OpenNextContentStream()) {
        // The operands read so far stay for an operator in the next stream.
        m_keep_operands = true;
        return true;
    }
    m_content_end = true;
    return false;
}

bool DispListBuilder::ParseTurn() {
    if (m_content_end) return false;
    mp_sink->Flush();
    int errors = 0;
    for (;;) {
        const char* keyword = nullptr;
        try {
            keyword = ReadOperator();
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            // A damaged operand: reading resumes after it, up to a point.
            if (m_content_end || ++errors > 3) {
                m_content_end = true;
                return false;
            }
            continue;
        }
        if (keyword[0] == '\0') {
            if (EndOfData()) continue;
            return false;
        }
        if (m_content_end) return false;
        if (OprDispatch(keyword)) {
            errors = 0;
            continue;
        }
        if (mp_sink->IsCommitted()) mp_sink->PublishCommitted();
        return true;
    }
}

void DispListBuilder::ParseAll() {
    while (ParseTurn()) {
        if (mp_host->IsCancelled()) throw InterruptedException();
    }
    if (mp_sink->IsCommitted()) mp_sink->PublishCommitted();
}

bool DispListBuilder::ContainerOperator(const char* keyword) {
    if (keyword[0] == '\0') {
        // The data ended inside an operand: a contents array goes on in its
        // next stream, the operand staying open.
        if (OpenNextContentStream()) return true;
        m_content_end = true;
        Common::ReportText({"m_content_end == false", __LINE__, kSource, "ContainerOperator"},
                           "Illegal content stream end");
    }
    if (std::strcmp(keyword, "TJ") == 0) {
        if (GetValueCount() == 1) {
            const Value& only = GetValue(0);
            if (only.m_type == eObject && only.m_obj && !only.m_obj->IsIndirect() && only.m_obj->IsArray()) {
                // A second '[' opened before the text array closed: the inner
                // array's elements become the operand's, and the TJ closes it.
                std::unique_ptr<SDF::Obj, void (*)(SDF::Obj*)> inner(TakeTopObj(),
                                                                    [](SDF::Obj* o) { SDF::ReleaseObj(o); });
                ClearValues();
                for (UInt32 i = 0; i < inner->Size(); ++i) {
                    SDF::Obj* item = inner->GetAt(i);
                    if (item) PushObject(item->Clone());
                }
                Warning("ContainerOperator", "Bad arr");
                if (SDF::IsRecordingMode(m_resources.GetConformanceMode())) {
                    m_resources.RecordIssue(SDF::kIssueDamagedFile, nullptr);
                }
            }
        }
        return false;
    }
    static const char* const kClosing[] = {"Tj", "BDC", "BMC", "DP", "MP", "'", "\""};
    for (const char* closing : kClosing) {
        if (std::strcmp(keyword, closing) == 0) return false;
    }
    // Any other operator inside an operand: the content-stream reader applies
    // it to the element it is building, closes the operand when that element
    // is complete and applies the operator again; records cannot follow that.
    // A read error here leaves the rest of the content to the content stream.
    Common::ReportText({"false", __LINE__, kSource, "ContainerOperator"}, "Operator inside an operand");
}

// Helpers -----------------------------------------------------------------------------------------

void DispListBuilder::Warning(const char* function, const char* message) {
    Common::Warn({"false", __LINE__, kSource, function}, "%s", message);
}

void DispListBuilder::Start(UInt8 code) {
    m_record.clear();
    m_record.push_back(code);
}

void DispListBuilder::Float(double value) {
    // Doubles beyond the float range saturate: the conversion of such a
    // value is undefined.
    float f = 0.0f;
    if (std::isnan(value)) {
        f = std::nanf("");
    } else if (value > FLT_MAX) {
        f = FLT_MAX;
    } else if (value < -FLT_MAX) {
        f = -FLT_MAX;
    } else {
        f = static_cast<float>(value);
    }
    UInt8 bytes[sizeof(float)];
    std::memcpy(bytes, &f, sizeof(f));
    m_record.insert(m_record.end(), bytes, bytes + sizeof(bytes));
}

void DispListBuilder::Int(Int32 value) {
    UInt8 bytes[sizeof(value)];
    std::memcpy(bytes, &value, sizeof(value));
    m_record.insert(m_record.end(), bytes, bytes + sizeof(bytes));
}

void DispListBuilder::Ref(const SDF::Obj* obj) {
    if (obj) mp_host->RegisterRef(obj);
    const UInt64 address = reinterpret_cast<UInt64>(obj);
    UInt8 bytes[sizeof(address)];
    std::memcpy(bytes, &address, sizeof(address));
    m_record.insert(m_record.end(), bytes, bytes + sizeof(bytes));
}

void DispListBuilder::Double(double value) {
    UInt8 bytes[sizeof(value)];
    std::memcpy(bytes, &value, sizeof(value));
    m_record.insert(m_record.end(), bytes, bytes + sizeof(bytes));
}

void DispListBuilder::Emit(UInt64 zero_fill) { mp_sink->PutRecord(m_record.data(), m_record.size(), zero_fill); }

SDF::Obj* DispListBuilder::TakeOperand() {
    SDF::Obj* obj = TakeTopObj();
    mp_host->KeepObject(obj);
    return obj;
}

bool DispListBuilder::IsNum(UInt32 index) const { return OperandStack::IsNumber(*this, index); }

bool DispListBuilder::IsNameAt(UInt32 index) const {
    if (index >= GetValueCount()) return false;
    const Value& value = GetValue(index);
    if (value.m_type == eName) return true;
    return value.m_type == eObject && value.m_obj && !value.m_obj->IsIndirect() && value.m_obj->IsName();
}

double DispListBuilder::Num(UInt32 index) { return GetNumberAt(static_cast<Int32>(index)); }

bool DispListBuilder::LastNums(UInt32 k, UInt32& first) {
    const UInt32 n = GetValueCount();
    if (n < k) return false;
    first = n - k;
    for (UInt32 i = first; i < n; ++i) {
        if (!IsNum(i)) return false;
    }
    return true;
}

bool DispListBuilder::IsRecursive(SDF::Obj* object) const {
    return object && m_recursion.count((object)) != 0;
}

bool DispListBuilder::MayNest() const {
    if (m_recursion.size() < kMaxDispNesting) return true;
    Common::Warn({"false", __LINE__, kSource, "BuildSubList"}, "Content nesting deeper than %d levels is cut",
                 static_cast<int>(kMaxDispNesting));
    return false;
}

SDF::Obj* DispListBuilder::FindResourceWithFallback(const char* category, const char* name) {
    try {
        if (SDF::Obj* found = m_resources.Find(category, name)) return (found);
        if (SDF::GetConformancePart(m_resources.GetConformanceMode()) == 4 && m_resources.GetContentObject()) {
            m_resources.RecordIssue(SDF::kIssueMissingResource);
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
    return nullptr;
}

// Sub-lists ---------------------------------------------------------------------------------------

void DispListBuilder::BuildSubList(SDF::Obj* object, const ContentResources& resources) {
    if (mp_host->IsCancelled()) throw InterruptedException();
    mp_host->PrepareSubList(object);
    mp_sink->SuspendForSubList();
    mp_host->ParseSubList((object), resources, m_recursion);
    mp_sink->ResumeAfterSubList();
}

}  // namespace kzr::PDF
