/*
 * Turns calls on two interfaces into results a test can compare. The recorder formats its
 * arguments into one string per call, keeps them in call order and joins them on request, while
 * moves, lines and arcs also advance a pen position. The feeder works the other way, passing keyed
 * values on to the object on top of a stack. Starting an object or array pushes a level and ending
 * it pops one, so these calls must be balanced; a null level means its contents are skipped.
 */
#pragma once
// Helpers of the border tests: a content handler that records every call as
// text, and a reader that rebuilds settable objects from serializer calls
// whose keys are property ids.
#include <cstdio>
#include <string>
#include <vector>

#include "Common/KeyValueSerializerBase.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Style/ImageDescription.h"

namespace kzr::Layout::border_test {

// A handler call that has no override here goes to the base class and leaves no text.
class CallRecorder final : public NullContentStream {
public:
    std::vector<std::string> calls;
    // The pen, followed through every move and line.
    long long pen_x = 0, pen_y = 0;

    void MoveTo(Int32 dx, Int32 dy) override {
        Add("MoveTo(" + Num(dx) + "," + Num(dy) + ")");
        pen_x += dx;
        pen_y += dy;
    }
    void LineTo(Int32 dx, Int32 dy) override {
        Add("LineTo(" + Num(dx) + "," + Num(dy) + ")");
        pen_x += dx;
        pen_y += dy;
    }
    // The pen advances by the arc's end displacement; radii and flags appear in the text alone.
    void ArcTo(const ArcSegment& a) override {
        Add("ArcTo(" + Num(a.m_rx) + "," + Num(a.m_ry) + "," + Num(a.m_dx) + "," + Num(a.m_dy) + "," +
            Num(a.m_flags) + ")");
        pen_x += a.m_dx;
        pen_y += a.m_dy;
    }
    // Rectangles are recorded without moving the pen, and so is ClosePath.
    void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override {
        Add("Rect(" + Num(x) + "," + Num(y) + "," + Num(w) + "," + Num(h) + ")");
    }
    void ClosePath() override { Add("ClosePath"); }
    void SetLineWidth(Int32 w) override { Add("SetLineWidth(" + Num(w) + ")"); }
    void SetStrokeGradient(const GradientFill& g) override { Add("SetStrokeGradient(" + Num(g.StopCount()) + ")"); }
    void SetStrokeColor(UInt32 c) override { Add("SetStrokeColor(" + Hex(c) + ")"); }
    void SetFillColor(UInt32 c) override { Add("SetFillColor(" + Hex(c) + ")"); }
    void SetFillGradient(const GradientFill& g) override { Add("SetFillGradient(" + Num(g.StopCount()) + ")"); }
    void SetLineStartCap(Int32 c) override { Add("SetLineStartCap(" + Num(c) + ")"); }
    void SetLineEndCap(Int32 c) override { Add("SetLineEndCap(" + Num(c) + ")"); }
    void SetLineJoin(Int32 j) override { Add("SetLineJoin(" + Num(j) + ")"); }
    // A count of 0 gives "SetDash[]" and never reads the pointer.
    void SetDash(const Int32* lengths, UInt32 count) override {
        std::string s = "SetDash[";
        for (UInt32 i = 0; i < count; ++i) s += (i ? "," : "") + Num(lengths[i]);
        Add(s + "]");
    }
    // Expected strings must say MarkArea for this call, not the method's name.
    void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override {
        Add("MarkArea(" + Num(x) + "," + Num(y) + "," + Num(w) + "," + Num(h) + "," + Num(kind) + ")");
    }
    void OnImage(const ImageDescription& image) override {
        Add("OnImage(" + Num(image.m_width) + "," + Num(image.m_height) + "," + Hex(image.m_content_flags) + "," +
            Num(image.m_num_tiles_x) + "," + Num(image.m_num_tiles_y) + ")");
    }
    // The count is tested first, so an empty path is never read. A rectangle is one operator
    // element followed by two pairs, and its four numbers follow the name; for another path the
    // text holds the name alone.
    void PushClip(const StringRef& name, ElementSpan path) override {
        std::string s = "PushClip(" + name.ToString();
        if (path.m_count == 3 && path.m_data[0].m_op_and_int.m_element_type == eRect) {
            s += "," + Num(path.m_data[1].m_pair.lo) + "," + Num(path.m_data[1].m_pair.hi) + "," +
                 Num(path.m_data[2].m_pair.lo) + "," + Num(path.m_data[2].m_pair.hi);
        }
        Add(s + ")");
    }
    void PopClip(const StringRef& name) override { Add("PopClip(" + name.ToString() + ")"); }
    // The matrix is left out, so pushes that differ in it alone look the same.
    void PushTransform(const StringRef& name, const Common::Matrix2D&) override {
        Add("PushTransform(" + name.ToString() + ")");
    }
    void PopTransform(const StringRef& name) override { Add("PopTransform(" + name.ToString() + ")"); }
    // The flag prints as 0 or 1 and the depth with six decimals, as in "PushOffset(1,0.500000)".
    void PushOffset(bool relative, double depth) override {
        Add("PushOffset(" + Num(relative) + "," + std::to_string(depth) + ")");
    }
    void PopOffset(bool relative, double depth) override {
        Add("PopOffset(" + Num(relative) + "," + std::to_string(depth) + ")");
    }

    // The calls joined with spaces.
    std::string Text() const {
        std::string s;
        for (const std::string& c : calls) s += (s.empty() ? "" : " ") + c;
        return s;
    }

private:
    void Add(std::string s) { calls.push_back(std::move(s)); }
    static std::string Num(long long v) { return std::to_string(v); }
    static std::string Hex(UInt32 v) {
        char b[16];
        // Padding to eight digits keeps a zero alpha visible: 0x102030 becomes "00102030".
        std::snprintf(b, sizeof b, "%08X", static_cast<unsigned>(v));
        return b;
    }
};

// Serializer calls keyed by property id in decimal, turned back into
// SetProperty and GetPropertyTarget calls: a nested object first sets its id
// (whatever value) and then fills the object the id's target gives.
class SettableFeeder final : public KeyValueSerializerBase {
public:
    // The feeder keeps a plain pointer, so the root must outlive it.
    explicit SettableFeeder(iSettableProperties& root) { m_stack.push_back(&root); }

    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override {
        return Set(key, PropertyValue::String(value));
    }
    KeyValueSerializerBase& PutNull(StringRef key) override { return Set(key, PropertyValue()); }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override {
        return Set(key, PropertyValue::Bool(value));
    }
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override {
        return Set(key, PropertyValue::Number(value));
    }
    // Arrays set no property, and the null level makes their values disappear.
    KeyValueSerializerBase& StartArray(StringRef) override {
        m_stack.push_back(nullptr);
        return *this;
    }
    KeyValueSerializerBase& EndArray() override {
        m_stack.pop_back();
        return *this;
    }
    KeyValueSerializerBase& StartObject(StringRef key) override {
        iSettableProperties* top = m_stack.back();
        iSettableProperties* target = nullptr;
        if (top) {
            const UInt16 id = Id(key);
            // The set comes before the target is fetched because it may change what the id refers
            // to; on a border, it removes the gradient.
            top->SetProperty(id, PropertyValue(), 0);
            target = top->GetPropertyTarget(id);
        }
        // A null target is pushed as well, so that the matching EndObject pops its own level.
        m_stack.push_back(target);
        return *this;
    }
    KeyValueSerializerBase& EndObject() override {
        // The target is told that its properties are complete while it is still on the stack.
        if (m_stack.back()) m_stack.back()->EndProperties();
        m_stack.pop_back();
        return *this;
    }

private:
    // std::stoi throws on a key that does not start with a number, and the cast keeps the low 16
    // bits, so 65539 would become 3.
    static UInt16 Id(StringRef key) { return static_cast<UInt16>(std::stoi(key.ToString())); }
    KeyValueSerializerBase& Set(StringRef key, const PropertyValue& value) {
        // The null check must come before Id: nested gradient keys such as "Type" are not numbers
        // and would make the conversion throw.
        if (m_stack.back()) m_stack.back()->SetProperty(Id(key), value, 0);
        return *this;
    }
    std::vector<iSettableProperties*> m_stack;
};

}  // namespace kzr::Layout::border_test
