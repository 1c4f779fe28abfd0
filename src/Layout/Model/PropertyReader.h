#pragma once
// Reading property streams. A property stream is what layout objects write
// through a tree serializer: objects whose keys are property ids in decimal,
// holding values, nested objects and arrays. ReplayJsonProperties turns the
// JSON form of such a stream back into serializer calls, so that any
// KeyValueSerializerBase can take it: a binary serializer to keep it, a JSON
// serializer to rewrite it, or a PropertyReader to rebuild the objects.
//
// The text is untrusted: nesting is capped at 2 * Limits::kMaxNesting
// levels, values at Limits::kMaxElements, and every malformed byte stops the
// reading with kzr::Common::Exception ("malformed JSON at byte N: ..."),
// after the calls for what came before it.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

class iContentElement;
class iContentNode;
class iSettableProperties;

// The text must hold one JSON object (white space around it allowed). Its
// members are replayed into `out` without a surrounding StartObject/EndObject,
// as a serializer that opens its own root object writes them: numbers by
// PutDouble, strings by PutString, true/false by PutBool, null by PutNull,
// objects and arrays by StartObject/StartArray ... EndObject/EndArray.
// Members of objects carry their names as keys; array elements, no key.
void ReplayJsonProperties(StringRef text, KeyValueSerializerBase& out);

// Makes the child of a node that a property stream describes, by its "Type"
// number (one more than the highest bit of its kind mask).
class iChildFactory {
public:
    struct Made {
        // Takes the child's properties; null when nothing was made.
        iSettableProperties* properties = nullptr;
        // The child as a node that takes children, or null for a leaf.
        iContentNode* node = nullptr;
    };
    virtual ~iChildFactory() = default;
    // The new child at the end of `parent`; nothing for a type the factory
    // does not make (the reader then fails with "unknown type N").
    virtual Made CreateChild(iContentNode& parent, UInt32 type) = 0;
    // For types whose class depends on a later property (a text run with a
    // link target): the reader then records the child's properties first
    // and asks CreateChildFrom, before it reads them into the child.
    virtual bool NeedsProperties(UInt32 type) const { return false; }
    virtual Made CreateChildFrom(iContentNode& parent, UInt32 type, const BinaryKeyValueSerializer& properties) {
        (void)properties;
        return CreateChild(parent, type);
    }
    // The node behind an object a node gave for one of its properties (a
    // section's header, say), so that its children are read too; null for
    // objects that hold no children.
    virtual iContentNode* NestedNode(iContentNode& node, UInt16 id) {
        (void)node;
        (void)id;
        return nullptr;
    }
};

// The node kinds of the content model by their factories.
class NodeKindFactory : public iChildFactory {
public:
    Made CreateChild(iContentNode& parent, UInt32 type) override;
    // Text runs: a run with 6 "HRef" is a hyperlink run.
    bool NeedsProperties(UInt32 type) const override;
    Made CreateChildFrom(iContentNode& parent, UInt32 type, const BinaryKeyValueSerializer& properties) override;
};

// The named objects of a tree written by TreeSerializer: resource id ->
// its recorded properties.
class PropertyResources {
public:
    // Takes the members of the top-level "Resources" object of a JSON
    // property stream; anything else in the text is passed over.
    void ReadJson(StringRef text);
    // Null when there is none of that id.
    const BinaryKeyValueSerializer* Find(StringRef id) const;
    std::size_t Size() const noexcept { return m_objects.size(); }
    void Add(StringRef id, std::unique_ptr<BinaryKeyValueSerializer> object);

private:
    std::map<std::string, std::unique_ptr<BinaryKeyValueSerializer>, std::less<>> m_objects;
};

// Rebuilds objects from a property stream: a KeyValueSerializerBase whose
// calls become SetProperty (values under decimal property ids; array
// elements with their index), GetPropertyTarget ... EndProperties (nested
// objects), and new children (the objects of the array under 5 "Children",
// made by the factory from their "Type", which comes first). A string under
// a property name ("Borders", "Style") that names a resource is that
// resource's object, read in its place. The "NestedStructProps" object (in
// place or as a resource) belongs to its node: each object of its array is
// one structure-property entry. Keys that are neither ids nor property
// names, and objects no target takes, are passed over.
//
// What a node gives only once it exists is made for the stream: its border
// set when the stream carries one. Children always belong to their parent
// (the not-owned bit of their flags is not taken).
//
// The stream is untrusted: frames are capped at 2 * Limits::kMaxNesting,
// calls at Limits::kMaxElements, values replayed from resources by
// Limits::kMaxResourceExpansion, resources may not contain themselves, and
// a child without its type or of an unknown one fails, each with
// kzr::Common::Exception.
class PropertyReader : public KeyValueSerializerBase {
public:
    // Into `root`, which is also the node that takes children when `node`
    // is given. The factory and resources are borrowed (may be null: the
    // node kinds, no resources).
    PropertyReader(iSettableProperties& root, iContentNode* node, iChildFactory* factory = nullptr,
                   const PropertyResources* resources = nullptr);
    ~PropertyReader() override;
    // After the whole stream: settles the root's change mark.
    void Finish();

    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override;
    KeyValueSerializerBase& PutNull(StringRef key) override;
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override;
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override;
    KeyValueSerializerBase& StartArray(StringRef key) override;
    KeyValueSerializerBase& EndArray() override;
    KeyValueSerializerBase& StartObject(StringRef key) override;
    KeyValueSerializerBase& EndObject() override;

    // Children made so far, at any depth.
    UInt64 ChildCount() const noexcept { return m_children; }

private:
    enum class FrameKind : UInt8 { eObject, eArray, eChildren, eChild, eSkip };
    struct Frame {
        FrameKind kind;
        iSettableProperties* target;  // eObject, eArray, eChild (once made)
        iContentNode* node;           // the node that takes children; the parent for eChild
        UInt16 id;                    // eArray: the property
        Int32 index;                  // eArray, eChildren: the next element
        bool end_properties;          // EndProperties when the frame closes
        Int32 flags_read = -1;        // eChild and the root: the "Flags" of the stream, -1 none
    };

    void Count();
    void Push(const Frame& frame);
    // The frame for the next value under the key: resolves the target and
    // the id (false: pass the value over).
    bool Destination(StringRef key, iSettableProperties*& target, UInt16& id, Int32& index);
    void SetValue(StringRef key, const class PropertyValue& value);
    bool ReadResource(StringRef key, StringRef value);
    // The target's object under the id; for a node's borders, made first.
    iSettableProperties* SubTarget(iSettableProperties& target, iContentNode* node, UInt16 id);
    Frame& Top() { return m_frames.back(); }
    // Makes the child whose properties were recorded and reads them into it.
    void FinishRecording();
    // Setting properties marks an element's content changed; what was read
    // keeps the mark only when its stream had it, so writing a read document
    // gives the same flags again.
    static void SettleChangeMark(const Frame& frame);

    std::vector<Frame> m_frames;
    iChildFactory* mp_factory;
    NodeKindFactory m_default_factory;
    const PropertyResources* mp_resources;
    std::set<std::string, std::less<>> m_open_resources;
    UInt64 m_calls = 0;
    // Of them, those replayed from resources: bounded by the others, so that
    // a few shared objects referred to many times cannot multiply a small
    // text into a huge document.
    UInt64 m_resource_calls = 0;
    UInt64 m_children = 0;
    std::unique_ptr<BinaryKeyValueSerializer> m_recording;
    UInt32 m_recording_depth = 0;
    UInt32 m_recording_type = 0;
};

// Reads a JSON property stream into the root: its resources first, then
// the stream itself. What ReplayJsonProperties and PropertyReader throw.
void ReadJsonProperties(StringRef text, iSettableProperties& root, iContentNode* node,
                        iChildFactory* factory = nullptr);

}  // namespace kzr::Layout
