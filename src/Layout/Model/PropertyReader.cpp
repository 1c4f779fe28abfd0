#include "Layout/Model/PropertyReader.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/KeyValueSerializerBase.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/FixedContent.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/IndirectContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Markup/SimpleTemplateNode.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleField.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/iTextStyledElement.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Layout {

namespace {

constexpr UInt32 kMaxJsonDepth = 2 * Limits::kMaxNesting;

// One open container of the walk: the container and the next index in it.
struct JsonWalkFrame {
    JsonDom container;
    UInt32 next = 0;
    bool object = false;
};

[[noreturn]] void FailJson(const char* what) { KZR_FAIL("malformed JSON: %s", what); }

void PutScalar(Int32 type, const JsonTypedValue& value, StringRef key, KeyValueSerializerBase& out) {
    switch (type) {
    case kJsonBool: out.PutBool(key, value.m_bool); break;
    case kJsonNumber: out.PutDouble(key, value.m_number); break;
    case kJsonString: out.PutString(key, StringRef(value.m_chars, value.m_string_length)); break;
    default: out.PutNull(key); break;
    }
}

// The parsed document walked in order without recursion; a container opens a
// frame, so depth costs heap, bounded by kMaxJsonDepth.
void WalkJsonProperties(const JsonDom& root, KeyValueSerializerBase& out) {
    std::vector<JsonWalkFrame> stack;
    // The root's members go out without a start and end of their own.
    stack.push_back({JsonDom(root.GetValue()), 0, true});
    UInt64 values = 0;
    while (!stack.empty()) {
        JsonWalkFrame& top = stack.back();
        if (top.next >= top.container.Size()) {
            const bool object = top.object;
            stack.pop_back();
            if (stack.empty()) break;
            if (object) out.EndObject();
            else out.EndArray();
            continue;
        }
        StringRef key;
        JsonTypedValue value{};
        const Int32 type = top.object ? top.container.GetMemberAt(top.next, key, value)
                                      : top.container.GetElement(top.next, value);
        ++top.next;
        if (++values > Limits::kMaxElements) FailJson("too many values");
        if (type == kJsonObject || type == kJsonArray) {
            if (stack.size() >= kMaxJsonDepth) FailJson("nested too deeply");
            if (type == kJsonObject) out.StartObject(key);
            else out.StartArray(key);
            stack.push_back({JsonDom(value.m_value), 0, type == kJsonObject});
            continue;
        }
        PutScalar(type, value, key, out);
    }
}

}  // namespace

void ReplayJsonProperties(StringRef text, KeyValueSerializerBase& out) {
    // The parser stops at a 0 byte, which would hide what follows it; JSON
    // text never holds one.
    if (!text.empty() && std::memchr(text.data(), 0, text.size()) != nullptr) FailJson("a 0 byte in the text");
    JsonDom dom = JsonDom::Parse(text);
    struct Freer {
        JsonDom& dom;
        ~Freer() { dom.Free(); }
    } freer{dom};
    if (dom.HasParseError()) {
        KZR_FAIL("malformed JSON at byte %d: %s", dom.GetErrorOffset(), dom.GetErrorMessage());
    }
    if (!dom.IsObject()) FailJson("an object expected");
    WalkJsonProperties(dom, out);
}

namespace {

constexpr UInt32 kMaxReaderFrames = 2 * Limits::kMaxNesting + 8;


// A decimal property id, or nothing.
bool ParseId(StringRef key, UInt16& id) noexcept {
    if (key.empty() || key.size() > 5) return false;
    UInt32 v = 0;
    for (UInt32 i = 0; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return false;
        v = v * 10 + (key[i] - '0');
    }
    if (v > 0xFFFF) return false;
    id = static_cast<UInt16>(v);
    return true;
}

// The id a text key stands for: a decimal id, a property name, or the key
// of a node's structure-property list.
bool KeyId(StringRef key, UInt16& id) noexcept {
    if (ParseId(key, id)) return true;
    if (key == "NestedStructProps") {
        id = Prop::StructProps;
        return true;
    }
    id = PropertyIdOfName(key);
    return id != Prop::INVALID;
}

// The object a node's structure-property list is written in: its members
// belong to the node itself.
bool IsListWrapperKey(StringRef key) noexcept { return key == "NestedStructProps"; }

// Records the members of each object inside the top-level "Resources".
class ResourceCollector : public KeyValueSerializerBase {
public:
    explicit ResourceCollector(PropertyResources& out) : m_out(out) {}

    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override {
        if (m_recorder) m_recorder->PutString(key, value);
        return *this;
    }
    KeyValueSerializerBase& PutNull(StringRef key) override {
        if (m_recorder) m_recorder->PutNull(key);
        return *this;
    }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override {
        if (m_recorder) m_recorder->PutBool(key, value);
        return *this;
    }
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override {
        if (m_recorder) m_recorder->PutDouble(key, value);
        return *this;
    }
    KeyValueSerializerBase& StartArray(StringRef key) override {
        ++m_depth;
        if (m_recorder) m_recorder->StartArray(key);
        return *this;
    }
    KeyValueSerializerBase& EndArray() override {
        --m_depth;
        if (m_recorder) m_recorder->EndArray();
        return *this;
    }
    KeyValueSerializerBase& StartObject(StringRef key) override {
        ++m_depth;
        if (m_depth == 1 && key == "Resources") {
            m_in_resources = true;
        } else if (m_depth == 2 && m_in_resources) {
            m_id = key.ToString();
            m_recorder = std::make_unique<BinaryKeyValueSerializer>();
        } else if (m_recorder) {
            m_recorder->StartObject(key);
        }
        return *this;
    }
    KeyValueSerializerBase& EndObject() override {
        if (m_depth == 2 && m_recorder) {
            m_out.Add(m_id, std::move(m_recorder));
        } else if (m_depth == 1) {
            m_in_resources = false;
        } else if (m_recorder) {
            m_recorder->EndObject();
        }
        --m_depth;
        return *this;
    }

private:
    PropertyResources& m_out;
    std::unique_ptr<BinaryKeyValueSerializer> m_recorder;
    std::string m_id;
    UInt32 m_depth = 0;
    bool m_in_resources = false;
};

}  // namespace

void PropertyResources::ReadJson(StringRef text) {
    ResourceCollector collector(*this);
    ReplayJsonProperties(text, collector);
}

const BinaryKeyValueSerializer* PropertyResources::Find(StringRef id) const {
    const auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second.get();
}

void PropertyResources::Add(StringRef id, std::unique_ptr<BinaryKeyValueSerializer> object) {
    // A repeated id keeps its first object, as a reader of the text would.
    m_objects.emplace(id.ToString(), std::move(object));
}

namespace {

iChildFactory::Made MadeNode(iContentNode* node) {
    return node ? iChildFactory::Made{static_cast<iContentElement*>(node), node} : iChildFactory::Made();
}

iChildFactory::Made MadeLeaf(iContentElement* element) { return iChildFactory::Made{element, nullptr}; }

// The factories put a new child where its parent's content goes, which is a
// content stream (or the group heading one) when that comes first. A tree
// whose written children would land elsewhere cannot be read back as it
// was written, so it is refused.
void CheckWrittenParent(const iChildFactory::Made& child, iContentNode& parent) {
    const iContentElement* element = child.node ? static_cast<const iContentElement*>(child.node)
                                                : dynamic_cast<const iContentElement*>(child.properties);
    if (element && element->GetParent() != static_cast<iContentNodeBase*>(&parent)) {
        KZR_FAIL("a child written behind a content stream that takes its parent's content");
    }
}

}  // namespace

iChildFactory::Made NodeKindFactory::CreateChild(iContentNode& parent, UInt32 type) {
    const ChildPosition end = ChildPosition::End();
    switch (type) {
    case TypeNumber(TypeId::kGroup): return MadeNode(parent.AddGroup(end));
    case TypeNumber(TypeId::kBox): return MadeNode(parent.AddBox(end));
    case TypeNumber(TypeId::kParagraph): return MadeNode(parent.AddParagraph(end));
    case TypeNumber(TypeId::kFloatingBox): return MadeNode(parent.AddFloatingBox(end));
    case TypeNumber(TypeId::kFixedContentElement): return MadeNode(parent.AddFixedContentElement(end));
    case TypeNumber(TypeId::kReference): return MadeNode(parent.AddReference(end));
    case TypeNumber(TypeId::kImage): return MadeLeaf(parent.AddImage(end));
    case TypeNumber(TypeId::kTemplateNode): return MadeNode(parent.AddChild<SimpleTemplateNode>(end));
    // The chain a stream continues is not written: it reads as a head.
    case TypeNumber(TypeId::kIndirectContentStream): return MadeNode(parent.AddChild<IndirectContentStream>(end));
    case TypeNumber(TypeId::kTable): return MadeNode(parent.AddTable(end));
    // Rows live in tables and cells in rows: the grid records them there.
    case TypeNumber(TypeId::kTableRow): {
        if (parent.GetTypeId() != TypeId::kTable) return {};
        return MadeNode(static_cast<SimpleTable&>(parent).AddRow(end));
    }
    case TypeNumber(TypeId::kTableCell): {
        if (parent.GetTypeId() != TypeId::kTableRow) return {};
        return MadeNode(static_cast<SimpleTableRow&>(parent).AddCell(0, 0.0));
    }
    case TypeNumber(TypeId::kField): {
        if (parent.GetTypeId() != TypeId::kParagraph) return {};
        auto& paragraph = static_cast<SimpleParagraph&>(parent);
        return MadeLeaf(paragraph.AddChild<SimpleField>(end, paragraph.GetStyleManager().NewTextStyle()));
    }
    case TypeNumber(TypeId::kTextRun):
    case TypeNumber(TypeId::kSignal): {
        // A template node in a paragraph holds its placeholder run.
        if (type == TypeNumber(TypeId::kTextRun) && parent.GetTypeId() == TypeId::kTemplateNode)
            return MadeLeaf(parent.AddChild<SimpleTextRun>(end, parent.GetStyleManager().NewTextStyle(), StringRef()));
        // Runs and signals live in paragraphs only.
        if (parent.GetTypeId() != TypeId::kParagraph) return {};
        auto& paragraph = static_cast<SimpleParagraph&>(parent);
        // Each run gets a style of its own: one shared with the paragraph
        // would take the run's properties into every run of it.
        if (type == TypeNumber(TypeId::kTextRun)) {
            return MadeLeaf(paragraph.InsertTextRun(StringRef(), paragraph.GetStyleManager().NewTextStyle(), end));
        }
        return MadeLeaf(paragraph.InsertSignal(0, end));
    }
    default: return {};
    }
}

namespace {

// Finds a top-level text under one key of a recorded object.
class TopLevelText : public KeyValueSerializerBase {
public:
    explicit TopLevelText(StringRef key) : m_key(key) {}
    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override {
        if (m_depth == 0 && key == m_key && !m_found) {
            m_found = true;
            m_value = value.ToString();
        }
        return *this;
    }
    KeyValueSerializerBase& PutNull(StringRef) override { return *this; }
    KeyValueSerializerBase& PutBool(StringRef, bool) override { return *this; }
    KeyValueSerializerBase& PutDouble(StringRef, double) override { return *this; }
    KeyValueSerializerBase& StartArray(StringRef) override { ++m_depth; return *this; }
    KeyValueSerializerBase& EndArray() override { --m_depth; return *this; }
    KeyValueSerializerBase& StartObject(StringRef) override { ++m_depth; return *this; }
    KeyValueSerializerBase& EndObject() override { --m_depth; return *this; }

    StringRef m_key;
    std::string m_value;
    Int64 m_depth = 0;
    bool m_found = false;
};

}  // namespace

bool NodeKindFactory::NeedsProperties(UInt32 type) const {
    return type == TypeNumber(TypeId::kTextRun) || type == TypeNumber(TypeId::kTemplateNode);
}

iChildFactory::Made NodeKindFactory::CreateChildFrom(iContentNode& parent, UInt32 type,
                                                     const BinaryKeyValueSerializer& properties) {
    if (type == TypeNumber(TypeId::kTemplateNode)) {
        // The tag is the node's key, given when it is made.
        TopLevelText tag("Tag");
        properties.Replay(tag);
        TemplateTag record;
        record.m_name = tag.m_value;
        return MadeNode(parent.AddChild<SimpleTemplateNode>(ChildPosition::End(), std::move(record)));
    }
    if (type != TypeNumber(TypeId::kTextRun) || parent.GetTypeId() != TypeId::kParagraph) {
        return CreateChild(parent, type);
    }
    TopLevelText href("6");
    properties.Replay(href);
    if (!href.m_found) return CreateChild(parent, type);
    auto& paragraph = static_cast<SimpleParagraph&>(parent);
    return MadeLeaf(paragraph.AddChild<SimpleHyperLinkTextRun>(
        ChildPosition::End(), paragraph.GetStyleManager().NewTextStyle(), StringRef(), StringRef(href.m_value)));
}

PropertyReader::PropertyReader(iSettableProperties& root, iContentNode* node, iChildFactory* factory,
                               const PropertyResources* resources)
    : mp_factory(factory ? factory : &m_default_factory), mp_resources(resources) {
    m_frames.push_back(Frame{FrameKind::eObject, &root, node, 0, 0, false});
}

PropertyReader::~PropertyReader() = default;

void PropertyReader::Count() {
    if (++m_calls > Limits::kMaxElements) KZR_FAIL("property stream with more than %llu values",
                                                   static_cast<unsigned long long>(Limits::kMaxElements));
    if (!m_open_resources.empty() && ++m_resource_calls > Limits::kResourceReplayFloor &&
        m_resource_calls > Limits::kMaxResourceExpansion * (m_calls - m_resource_calls)) {
        KZR_FAIL("resources expand the property stream more than %llu times",
                 static_cast<unsigned long long>(Limits::kMaxResourceExpansion));
    }
}

void PropertyReader::Push(const Frame& frame) {
    if (m_frames.size() >= kMaxReaderFrames) KZR_FAIL("property stream nested deeper than %u", kMaxReaderFrames);
    m_frames.push_back(frame);
}

bool PropertyReader::Destination(StringRef key, iSettableProperties*& target, UInt16& id, Int32& index) {
    Frame& top = Top();
    switch (top.kind) {
    case FrameKind::eObject:
        target = top.target;
        index = 0;
        return target && KeyId(key, id);
    case FrameKind::eChild:
        if (!top.target) KZR_FAIL("a child whose \"Type\" does not come first");
        target = top.target;
        index = 0;
        return KeyId(key, id);
    case FrameKind::eArray:
        target = top.target;
        id = top.id;
        index = top.index++;
        return target != nullptr;
    case FrameKind::eChildren:
    case FrameKind::eSkip:
        return false;
    }
    return false;
}

void PropertyReader::SetValue(StringRef key, const PropertyValue& value) {
    Count();
    iSettableProperties* target = nullptr;
    UInt16 id = 0;
    Int32 index = 0;
    if (!Destination(key, target, id, index)) return;
    if (id == Prop::Flags && Top().kind == FrameKind::eChild && value.GetKind() == PropertyValue::eNumber) {
        // A child the reader makes belongs to its parent: a stream saying
        // otherwise would leave it undestroyed with its parent.
        const UInt16 kept = UInt16(value.AsUInt16() & ~UInt16(ElementFlags::kNotOwned));
        Top().flags_read = kept;
        target->SetProperty(id, PropertyValue::Number(static_cast<double>(kept)), index);
        return;
    }
    // The root and the nodes nested in properties (headers, footers) settle
    // their change mark as children do.
    if (id == Prop::Flags && Top().kind == FrameKind::eObject && Top().node) Top().flags_read = value.AsUInt16();
    target->SetProperty(id, value, index);
}

KeyValueSerializerBase& PropertyReader::PutString(StringRef key, StringRef value) {
    if (m_recording) {
        Count();
        m_recording->PutString(key, value);
        return *this;
    }
    if (ReadResource(key, value)) return *this;
    SetValue(key, PropertyValue::String(value));
    return *this;
}

KeyValueSerializerBase& PropertyReader::PutNull(StringRef key) {
    if (m_recording) {
        Count();
        m_recording->PutNull(key);
        return *this;
    }
    SetValue(key, PropertyValue());
    return *this;
}

KeyValueSerializerBase& PropertyReader::PutBool(StringRef key, bool value) {
    if (m_recording) {
        Count();
        m_recording->PutBool(key, value);
        return *this;
    }
    SetValue(key, PropertyValue::Bool(value));
    return *this;
}

KeyValueSerializerBase& PropertyReader::PutDouble(StringRef key, double value) {
    if (m_recording) {
        Count();
        m_recording->PutDouble(key, value);
        return *this;
    }
    Frame& top = Top();
    if (top.kind == FrameKind::eChild && !top.target) {
        Count();
        if (key != "1") KZR_FAIL("a child whose \"Type\" does not come first");
        const UInt32 type = (value >= 0 && value <= 64 && value == static_cast<double>(static_cast<UInt32>(value)))
                                ? static_cast<UInt32>(value)
                                : 0xFFFFFFFFu;
        if (type <= 64 && mp_factory->NeedsProperties(type)) {
            // The class follows from the properties: they are kept first.
            m_recording = std::make_unique<BinaryKeyValueSerializer>();
            m_recording_depth = 0;
            m_recording_type = type;
            return *this;
        }
        const iChildFactory::Made child = type <= 64 ? mp_factory->CreateChild(*top.node, type) : iChildFactory::Made();
        if (!child.properties) KZR_FAIL("unknown type %g", value);
        CheckWrittenParent(child, *top.node);
        ++m_children;
        top.target = child.properties;
        top.node = child.node;
        return *this;
    }
    SetValue(key, PropertyValue::Number(value));
    return *this;
}

KeyValueSerializerBase& PropertyReader::StartArray(StringRef key) {
    Count();
    if (m_recording) {
        if (++m_recording_depth >= kMaxReaderFrames) KZR_FAIL("property stream nested deeper than %u", kMaxReaderFrames);
        m_recording->StartArray(key);
        return *this;
    }
    iSettableProperties* target = nullptr;
    UInt16 id = 0;
    Int32 index = 0;
    const Frame& top = Top();
    const bool named = top.kind != FrameKind::eArray && Destination(key, target, id, index);
    if (named && id == Prop::Children && Top().node) {
        Push(Frame{FrameKind::eChildren, nullptr, Top().node, 0, 0, false});
    } else if (named) {
        Push(Frame{FrameKind::eArray, target, nullptr, id, 0, false});
    } else {
        Push(Frame{FrameKind::eSkip, nullptr, nullptr, 0, 0, false});
    }
    return *this;
}

KeyValueSerializerBase& PropertyReader::EndArray() {
    if (m_recording) {
        if (m_recording_depth == 0) KZR_FAIL("unbalanced end of array");
        --m_recording_depth;
        m_recording->EndArray();
        return *this;
    }
    if (m_frames.size() <= 1) KZR_FAIL("unbalanced end of array");
    m_frames.pop_back();
    return *this;
}

KeyValueSerializerBase& PropertyReader::StartObject(StringRef key) {
    Count();
    if (m_recording) {
        if (++m_recording_depth >= kMaxReaderFrames) KZR_FAIL("property stream nested deeper than %u", kMaxReaderFrames);
        m_recording->StartObject(key);
        return *this;
    }
    Frame& top = Top();
    if (top.kind == FrameKind::eChildren) {
        ++top.index;
        Push(Frame{FrameKind::eChild, nullptr, top.node, 0, 0, false});
        return *this;
    }
    if ((top.kind == FrameKind::eObject || top.kind == FrameKind::eChild) && top.target && IsListWrapperKey(key)) {
        // The wrapper holds the list only: no children are made inside it.
        Push(Frame{FrameKind::eObject, top.target, nullptr, 0, 0, false});
        return *this;
    }
    iSettableProperties* target = nullptr;
    UInt16 id = 0;
    Int32 index = 0;
    iSettableProperties* sub = Destination(key, target, id, index) ? SubTarget(*target, Top().node, id) : nullptr;
    iContentNode* nested = sub && Top().node ? mp_factory->NestedNode(*Top().node, id) : nullptr;
    Push(sub ? Frame{FrameKind::eObject, sub, nested, 0, 0, true}
             : Frame{FrameKind::eSkip, nullptr, nullptr, 0, 0, false});
    return *this;
}

KeyValueSerializerBase& PropertyReader::EndObject() {
    if (m_recording) {
        if (m_recording_depth == 0) {
            FinishRecording();
        } else {
            --m_recording_depth;
            m_recording->EndObject();
        }
        return *this;
    }
    if (m_frames.size() <= 1) KZR_FAIL("unbalanced end of object");
    const Frame frame = Top();
    m_frames.pop_back();
    if (frame.kind == FrameKind::eChild) {
        if (!frame.target) KZR_FAIL("a child without its \"Type\"");
        frame.target->EndProperties();
        SettleChangeMark(frame);
    } else if (frame.end_properties && frame.target) {
        frame.target->EndProperties();
        if (frame.node) SettleChangeMark(frame);
    }
    return *this;
}

void PropertyReader::SettleChangeMark(const Frame& frame) {
    iContentElement* element =
        frame.node ? static_cast<iContentElement*>(frame.node) : dynamic_cast<iContentElement*>(frame.target);
    if (!element) return;
    if (frame.flags_read >= 0 && (frame.flags_read & ElementFlags::kContentChanged)) {
        element->SetFlags(ElementFlags::kContentChanged);
    } else {
        element->ClearFlags(ElementFlags::kContentChanged);
    }
}

void PropertyReader::Finish() {
    if (!m_frames.empty()) SettleChangeMark(m_frames.front());
}

void PropertyReader::FinishRecording() {
    const std::unique_ptr<BinaryKeyValueSerializer> recorded = std::move(m_recording);
    Frame& top = Top();
    const iChildFactory::Made child = mp_factory->CreateChildFrom(*top.node, m_recording_type, *recorded);
    if (!child.properties) KZR_FAIL("unknown type %u", m_recording_type);
    CheckWrittenParent(child, *top.node);
    ++m_children;
    top.target = child.properties;
    top.node = child.node;
    recorded->Replay(*this);
    EndObject();
}

iSettableProperties* PropertyReader::SubTarget(iSettableProperties& target, iContentNode* node, UInt16 id) {
    iSettableProperties* sub = target.GetPropertyTarget(id);
    // A node answers its border set only once it has one: a stream that
    // carries borders makes it.
    if (!sub && node && id == Prop::Borders && static_cast<iSettableProperties*>(static_cast<iContentElement*>(node)) == &target) {
        node->GetOrCreateBorders(nullptr);
        sub = target.GetPropertyTarget(id);
    }
    return sub;
}

bool PropertyReader::ReadResource(StringRef key, StringRef value) {
    if (!mp_resources) return false;
    UInt16 id = 0;
    // An unnamed base style is written as a resource that the base list
    // names in its place.
    const bool base = Top().kind == FrameKind::eArray && Top().id == Prop::Bases && Top().target;
    if (!base && (ParseId(key, id) || !KeyId(key, id))) return false;
    const BinaryKeyValueSerializer* object = mp_resources->Find(value);
    if (!object) return false;
    Count();
    if (base) {
        id = Prop::Bases;
        ++Top().index;
    }
    const Frame& top = Top();
    if (!base && top.kind != FrameKind::eObject && top.kind != FrameKind::eChild) return true;
    if (!top.target) KZR_FAIL("a child whose \"Type\" does not come first");
    const bool wrapper = !base && IsListWrapperKey(key);
    iSettableProperties* sub = wrapper ? top.target : SubTarget(*top.target, base ? nullptr : top.node, id);
    if (!sub) return true;
    // A resource read inside itself would never end.
    const auto open = m_open_resources.insert(value.ToString());
    if (!open.second) KZR_FAIL("resource %s refers to itself", value.ToString().c_str());
    const std::size_t depth = m_frames.size();
    iContentNode* nested = !wrapper && top.node ? mp_factory->NestedNode(*top.node, id) : nullptr;
    Push(Frame{FrameKind::eObject, sub, nested, 0, 0, !wrapper});
    try {
        object->Replay(*this);
        KZR_VERIFY(m_frames.size() == depth + 1, "unbalanced resource %s", value.ToString().c_str());
    } catch (...) {
        m_open_resources.erase(open.first);
        throw;
    }
    m_open_resources.erase(open.first);
    EndObject();
    return true;
}

void ReadJsonProperties(StringRef text, iSettableProperties& root, iContentNode* node, iChildFactory* factory) {
    PropertyResources resources;
    resources.ReadJson(text);
    PropertyReader reader(root, node, factory, &resources);
    ReplayJsonProperties(text, reader);
    reader.Finish();
}

}  // namespace kzr::Layout
