// Inheriting text styles: resolution through parents and the default style,
// grouped presence codes, the parent list rules, the bounded walks over the
// ancestry (shared ancestries, forced cycles), copying and writing, and the
// round trip of the property form through SetProperty/GetPropertyTarget.
#include "Layout/Style/InheritableTextStyle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/PropertyReader.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/FrugalTextStyle.h"

namespace kzr::Layout {
namespace {

// Options 0 give the sparse form, StyleWrite::kAll the full form with nulls. Several tests compare
// this text exactly, so a change in write order shows up there.
std::string InhStyleJson(const iTextStyle& style, UInt32 options) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer out(json);
    style.WriteProperties(out, options);
    return json.GetJsonText().ToString();
}

// Every put as "key=value;", for the forms JSON cannot show (empty keys).
class InhStyleRecorder : public KeyValueSerializerBase {
public:
    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override { return Add(key, value.ToString()); }
    KeyValueSerializerBase& PutNull(StringRef key) override { return Add(key, "null"); }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override { return Add(key, value ? "true" : "false"); }
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override {
        // Flag words are whole numbers; the cast makes 262145 print as such and not as
        // 262145.000000.
        return Add(key, std::to_string(static_cast<long long>(value)));
    }
    KeyValueSerializerBase& StartArray(StringRef key) override { return Add(key, "["); }
    KeyValueSerializerBase& EndArray() override { return Add("", "]"); }
    KeyValueSerializerBase& StartObject(StringRef key) override { return Add(key, "{"); }
    KeyValueSerializerBase& EndObject() override { return Add("", "}"); }
    std::string m_text;

private:
    // An empty key leaves nothing before the equals sign, so a flag word put without a key reads
    // "=262145;".
    KeyValueSerializerBase& Add(StringRef key, const std::string& value) {
        m_text += key.ToString() + "=" + value + ";";
        return *this;
    }
};

std::string InhStyleRecord(const iTextStyle& style, UInt32 options) {
    InhStyleRecorder recorder;
    InliningTreeSerializer out(recorder);
    style.WriteProperties(out, options);
    return recorder.m_text;
}

// Feeds a property stream into settable objects as the tree reader does:
// keys are ids, nested objects go to GetPropertyTarget, arrays pass their
// element index.
class InhStyleReader : public KeyValueSerializerBase {
public:
    // The root frame stands for the object being filled; index -1 marks it as keyed, not as an
    // array.
    explicit InhStyleReader(iSettableProperties& root) { m_stack.push_back({&root, 0, -1}); }

    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override {
        return Set(key, PropertyValue::String(value));
    }
    KeyValueSerializerBase& PutNull(StringRef key) override { return Set(key, PropertyValue()); }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override {
        m_bool = value;
        return Set(key, PropertyValue::Bool(m_bool));
    }
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override {
        m_number = value;
        return Set(key, PropertyValue::Number(m_number));
    }
    KeyValueSerializerBase& StartArray(StringRef key) override {
        // Array elements carry no key of their own, so the frame repeats the current object and
        // remembers the array's id, with the element index starting at 0.
        m_stack.push_back({Top().object, Id(key), 0});
        return *this;
    }
    KeyValueSerializerBase& EndArray() override {
        m_stack.pop_back();
        return *this;
    }
    KeyValueSerializerBase& StartObject(StringRef key) override {
        // This reference dangles once push_back reallocates the stack, so the id, the target and
        // the index step are all dealt with before the new frame is pushed.
        Frame& top = Top();
        const UInt16 id = top.array_index >= 0 ? top.array_id : Id(key);
        // A null target still gets a frame. What lies below it is then skipped by the null checks,
        // while starts and ends stay paired on the stack.
        iSettableProperties* target = top.object ? top.object->GetPropertyTarget(id) : nullptr;
        if (top.array_index >= 0) ++top.array_index;
        m_stack.push_back({target, 0, -1});
        return *this;
    }
    KeyValueSerializerBase& EndObject() override {
        // The object is told that it is complete while its frame is still on top. Arrays make no
        // such call because they share the enclosing object.
        if (Top().object) Top().object->EndProperties();
        m_stack.pop_back();
        return *this;
    }

private:
    struct Frame {
        iSettableProperties* object;
        UInt16 array_id;
        Int32 array_index;  // -1 outside an array
    };
    Frame& Top() { return m_stack.back(); }
    // A key that is not a number gives id 0; "28" gives 28.
    static UInt16 Id(StringRef key) {
        Int32 id = 0;
        return key.ToInt(id) ? static_cast<UInt16>(id) : 0;
    }
    // Inside an array the post-increment hands out indexes in order: "10":["A","B"] becomes id 10
    // with "A" at 0 and "B" at 1. Outside, the key names the property and the index is 0.
    KeyValueSerializerBase& Set(StringRef key, const PropertyValue& value) {
        Frame& top = Top();
        if (!top.object) return *this;
        if (top.array_index >= 0) {
            top.object->SetProperty(top.array_id, value, top.array_index++);
        } else {
            top.object->SetProperty(Id(key), value, 0);
        }
        return *this;
    }

    std::vector<Frame> m_stack;
    bool m_bool = false;
    double m_number = 0;
};

// Works on top of what the target already holds: a property the text leaves out keeps its state,
// and one written as null is cleared.
void InhStyleRead(const std::string& json, iSettableProperties& target) {
    InhStyleReader reader(target);
    ReplayJsonProperties(json, reader);
}

// Parents are linked by address, so each style is allocated on its own and stays put when the
// vector grows. The manager is declared first and so is destroyed after the styles that were given
// its address.
class InheritableTextStyleTest : public ::testing::Test {
protected:
    InheritableTextStyle& Make() {
        m_styles.push_back(std::make_unique<InheritableTextStyle>(&m_manager));
        return *m_styles.back();
    }
    FrugalStyleManager m_manager;
    std::vector<std::unique_ptr<InheritableTextStyle>> m_styles;
};

TEST_F(InheritableTextStyleTest, UnsetPropertiesComeFromTheDefaultStyle) {
    InheritableTextStyle& style = Make();
    EXPECT_EQ(style.GetFontFace(), StringRef("Arial"));
    EXPECT_EQ(style.GetFontSize(), 11.0);
    // The default style is a fallback, not an ancestor: when it supplies the value, no defining
    // style is reported.
    EXPECT_EQ(style.FindDefiningStyle(TextCode::kFontSize), nullptr);
    EXPECT_EQ(style.GetPresenceMask(false), 0u);
    style.SetFontSize(20);
    EXPECT_EQ(style.GetFontSize(), 20.0);
    // Clearing drops the presence code but leaves the stored number: 800 is 20 at 40 units to the
    // point, still there although the size reads 11 again.
    style.ClearProperty(TextCode::kFontSize);
    EXPECT_EQ(style.GetFontSize(), 11.0);
    EXPECT_EQ(style.GetFontSizeUnits(), 800);  // kept, not read
}

TEST_F(InheritableTextStyleTest, FirstParentDepthFirstWins) {
    InheritableTextStyle& a = Make();
    InheritableTextStyle& b = Make();
    InheritableTextStyle& c = Make();
    InheritableTextStyle& style = Make();
    a.SetItalic(true);
    b.SetItalic(false);
    // a stands at index 0, so its true hides b's false; taking a out lets b answer.
    style.AddParent(a, kSecondaryParent, 0);
    style.AddParent(b, kSecondaryParent, 1);
    EXPECT_TRUE(style.GetItalic());
    style.RemoveParent(a);
    EXPECT_FALSE(style.GetItalic());
    // Only the first parent's own parent defines it: that beats the second.
    InheritableTextStyle& first = Make();
    // The search goes from child to first to c before it looks at b, so c's 8 beats b's 2 although
    // b is one level nearer.
    first.AddParent(c, kPrimaryParent, 0);
    c.SetUnderlineStyle(8);
    b.SetUnderlineStyle(2);
    InheritableTextStyle& child = Make();
    child.AddParent(first, kSecondaryParent, 0);
    child.AddParent(b, kSecondaryParent, 1);
    EXPECT_EQ(child.GetUnderlineStyle(), 8);
    EXPECT_EQ(child.FindDefiningStyle(TextCode::kUnderlineStyle), &c);
}

TEST_F(InheritableTextStyleTest, ParentListRules) {
    InheritableTextStyle& p = Make();
    InheritableTextStyle& x = Make();
    InheritableTextStyle& y = Make();
    InheritableTextStyle& style = Make();
    style.AddParent(p, kSecondaryParent, 0);
    style.AddParent(x, kPrimaryParent, 5);  // clamped: appended
    ASSERT_EQ(style.GetParents().count, 2u);
    EXPECT_EQ(style.GetParents().data[1], &x);
    EXPECT_EQ(style.GetParent(kPrimaryParent), &x);
    // There is one primary parent at a time: adding y takes x out of the list, puts y at index 0
    // and moves p to index 1, so the count stays 2.
    style.AddParent(y, kPrimaryParent, 0);  // replaces x
    ASSERT_EQ(style.GetParents().count, 2u);
    EXPECT_EQ(style.GetParents().data[0], &y);
    EXPECT_EQ(style.GetParents().data[1], &p);
    EXPECT_EQ(style.GetParent(kPrimaryParent), &y);
    // The secondary kind answers null although p is in the list; p is reached through GetParents.
    EXPECT_EQ(style.GetParent(kSecondaryParent), nullptr);
    // This takes y off the list that lookups walk, yet GetParent still returns it. Code that needs
    // to know what is inherited must read the list.
    style.RemoveParentOfKind(kPrimaryParent);
    EXPECT_EQ(style.GetParents().count, 1u);
    EXPECT_EQ(style.GetParent(kPrimaryParent), &y);  // the field stays
    p.SetName("Body");
    // The name comes from the remaining list entry, p, and not from the primary field, which still
    // holds the unnamed y.
    EXPECT_EQ(style.GetParentName(), StringRef("Body"));
}

TEST_F(InheritableTextStyleTest, CyclesAreRefused) {
    InheritableTextStyle& a = Make();
    InheritableTextStyle& b = Make();
    InheritableTextStyle& c = Make();
    b.AddParent(a, kSecondaryParent, 0);
    c.AddParent(b, kPrimaryParent, 0);
    // c leads to b and b to a, so the next three calls would close loops of one, three and two
    // styles. Each is dropped without a throw.
    a.AddParent(a, kSecondaryParent, 0);
    a.AddParent(c, kPrimaryParent, 0);
    a.AddParentStyle(b, kSecondaryParent, 0);
    EXPECT_EQ(a.GetParents().count, 0u);
    // A refused primary parent must not reach the primary field either.
    EXPECT_EQ(a.GetParent(kPrimaryParent), nullptr);
    EXPECT_TRUE(InheritsFrom(c, a));
    EXPECT_FALSE(InheritsFrom(a, c));
    // A copy does not carry a parent that would close a loop.
    b.CopyFrom(c);
    EXPECT_EQ(b.GetParents().count, 0u);
}

// A style whose parent list is written directly, as a damaged copy could.
class InhStyleForcedParents : public InheritableTextStyle {
public:
    using InheritableTextStyle::InheritableTextStyle;
    // Writes to the list directly, past the check in AddParent, to build a loop that AddParent
    // refuses.
    void Force(iInheritableStyle& parent) { m_parents.PushBack(&parent); }
};

TEST_F(InheritableTextStyleTest, WalksEndOnAForcedCycle) {
    InhStyleForcedParents a(&m_manager);
    InhStyleForcedParents b(&m_manager);
    a.Force(b);
    b.Force(a);
    // a now leads to b and to itself, and b leads back to a, so a walk with neither a visited set
    // nor a depth bound would not end.
    a.Force(a);
    EXPECT_EQ(a.GetFontSize(), 11.0);  // from the default style
    EXPECT_EQ(a.FindDefiningStyle(TextCode::kBold), nullptr);
    EXPECT_EQ(a.GetPresenceMask(true), 0u);
    // A value inside the loop must still be found: the walk is bounded, but the ancestry is not
    // ignored.
    b.SetBold(true);
    EXPECT_TRUE(a.GetBold());
    EXPECT_TRUE(a.GetFlags() & TextFlags::kBold);
    EXPECT_TRUE(InheritsFrom(a, b));
    // Writing nests unnamed parents: the cycle is cut at the depth limit.
    EXPECT_THROW(InhStyleJson(a, 0), LayoutException);
}

TEST_F(InheritableTextStyleTest, SharedAncestryIsWalkedOnce) {
    // 80 levels, each naming the next one twice: 2^80 paths to the bottom.
    std::vector<InheritableTextStyle*> chain;
    for (int i = 0; i < 80; ++i) chain.push_back(&Make());
    // Links are added from the top down, so chain[i + 1] has no ancestors yet when it is linked,
    // and a loop check finds nothing above it to walk.
    for (int i = 0; i + 1 < 80; ++i) {
        chain[i]->AddParent(*chain[i + 1], kSecondaryParent, 0);
        chain[i]->AddParent(*chain[i + 1], kSecondaryParent, 1);
    }
    chain.back()->SetKerning(true).SetFontFace("Bottom");
    const auto start = std::chrono::steady_clock::now();
    InheritableTextStyle& top = *chain.front();
    EXPECT_EQ(top.GetFontFace(), StringRef("Bottom"));
    EXPECT_TRUE(top.GetKerning());
    EXPECT_TRUE(top.GetFlags() & TextFlags::kKerning);
    // The inherited mask merges the codes of the ancestry. Just the bottom style sets anything
    // here, so the top's mask equals the bottom's own.
    EXPECT_EQ(top.GetPresenceMask(true), chain.back()->GetPresenceMask(false));
    EXPECT_FALSE(InheritsFrom(*chain.back(), top));
    // A walk over 2^80 paths would not get as far as this line; the bound catches walks that do
    // end but take far too long.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(InheritableTextStyleTest, AncestryDeeperThanTheLimitIsCut) {
    std::vector<InheritableTextStyle*> chain;
    // The last index is kMaxNesting + 9: out of reach from the front, but kMaxNesting - 1 links
    // away from index 10.
    const UInt32 levels = Limits::kMaxNesting + 10;
    for (UInt32 i = 0; i < levels; ++i) chain.push_back(&Make());
    for (UInt32 i = 0; i + 1 < levels; ++i) chain[i]->AddParent(*chain[i + 1], kPrimaryParent, 0);
    chain.back()->SetFontSize(30);
    // Exactly kMaxNesting links from the front, which is still within reach.
    chain[Limits::kMaxNesting]->SetItalic(true);
    // Beyond the limit a value counts as not set: the default's 11 answers and no error is raised.
    EXPECT_EQ(chain.front()->GetFontSize(), 11.0);
    EXPECT_TRUE(chain.front()->GetItalic());
    EXPECT_EQ(chain[10]->GetFontSize(), 30.0);
}

TEST_F(InheritableTextStyleTest, GroupedCodesFixTheirPartners) {
    InheritableTextStyle& parent = Make();
    parent.SetSmallCaps(true).SetStandardLigatures(true).SetContextualAlternates(true).SetSubScript(true);
    InheritableTextStyle& style = Make();
    style.AddParent(parent, kPrimaryParent, 0);
    EXPECT_TRUE(style.GetSmallCaps());
    // Small caps and all caps share one code. Marking it here takes over the partner too, so the
    // child's own false hides the parent's small caps; superscript does the same to subscript
    // below.
    style.SetAllCaps(true);
    EXPECT_TRUE(style.GetAllCaps());
    EXPECT_FALSE(style.GetSmallCaps());  // the group is set here now
    style.SetSuperScript(true);
    EXPECT_FALSE(style.GetSubScript());
    style.SetContextualAlternates(false);
    const double unused = 0;
    (void)unused;
    // Null in the property form clears the local false, so the parent's true shows again.
    EXPECT_TRUE(style.SetProperty(Prop::ContextualAlternatives, PropertyValue(), 0));
    EXPECT_FALSE(style.IsSetHere(TextCode::kContextualAlternates));
    EXPECT_TRUE(style.GetContextualAlternates());
    EXPECT_TRUE(style.GetStandardLigatures());
}

TEST_F(InheritableTextStyleTest, FlagWordResolvesGroupByGroup) {
    // The default is made italic so that one flag word has to combine bits from two sources, the
    // style itself and the default.
    SimpleTextStyle italic_default;
    italic_default.SetFontFace("Arial").SetFontSize(11).SetItalic(true);
    m_manager.SetDefaultTextStyle(italic_default);
    InheritableTextStyle& style = Make();
    style.SetBold(true).SetUsePreciseAscender(true);
    // The precise switches have no group: always the style's own bits.
    EXPECT_EQ(style.GetFlags(), TextFlags::kBold | TextFlags::kItalic | TextFlags::kUsePreciseAscender);
    InheritableTextStyle& child = Make();
    child.AddParentStyle(style, kSecondaryParent, 0);
    // Bold arrives through the parent and italic from the default, but the parent's ascender
    // switch stays behind.
    EXPECT_EQ(child.GetFlags(), TextFlags::kBold | TextFlags::kItalic);
    InheritableTextStyle& all = Make();
    // Copying a plain style marks its codes, so italic is now this style's own bit and no longer
    // the default's.
    all.CopyFrom(italic_default);
    all.SetUsePreciseDescender(true);
    EXPECT_EQ(all.GetFlags(), TextFlags::kItalic | TextFlags::kUsePreciseDescender);
}

TEST_F(InheritableTextStyleTest, EmptyFaceMarksNothing) {
    InheritableTextStyle& style = Make();
    // If the code were marked before the check threw, the style would answer with its own face
    // instead of Arial.
    EXPECT_THROW(style.SetFontFace(""), LayoutAssertException);
    EXPECT_FALSE(style.IsSetHere(TextCode::kFontFace));
    EXPECT_EQ(style.GetFontFace(), StringRef("Arial"));
}

TEST_F(InheritableTextStyleTest, CopyFromMarksWhatTheSourceSets) {
    SimpleTextStyle plain;
    plain.SetFontFace("Times");
    InheritableTextStyle& from_plain = Make();
    from_plain.CopyFrom(plain);
    // A plain style keeps no presence codes, so each of its values counts as set, even those not
    // touched here.
    EXPECT_EQ(from_plain.GetPresenceMask(false), TextCode::kAllCodes);
    InheritableTextStyle& source = Make();
    source.SetBold(true).SetFontSize(14).SetName("Source");
    InheritableTextStyle& target = Make();
    target.SetItalic(true);
    // From an inheriting source the mask is taken over exactly: the target's italic goes, and the
    // name is copied although it has no bit in the mask.
    target.CopyFrom(source);
    EXPECT_EQ(target.GetPresenceMask(false), (UInt64{1} << TextCode::kBold) | (UInt64{1} << TextCode::kFontSize));
    EXPECT_EQ(target.GetName(), StringRef("Source"));
    EXPECT_FALSE(target.GetItalic());
}

TEST_F(InheritableTextStyleTest, LeastCopyOfAPlainStyle) {
    SimpleTextStyle same(static_cast<const iTextStyle&>(m_manager.GetDefaultTextStyle()), 0);
    // Building against a manager marks just what differs from its default style, unlike CopyFrom,
    // which marks all codes of a plain source. A copy of the default therefore gives an empty
    // mask.
    const InheritableTextStyle equal(&m_manager, same);
    EXPECT_EQ(equal.GetPresenceMask(false), 0u);
    same.SetBold(true).SetStrikeThrough(true);
    const InheritableTextStyle differs(&m_manager, same);
    EXPECT_EQ(differs.GetPresenceMask(false),
              (UInt64{1} << TextCode::kBold) | (UInt64{1} << TextCode::kStrikeThrough));
    // Two marked codes are enough to read the same as the source; the rest comes from the default.
    EXPECT_TRUE(differs.SameValues(same));
}

TEST_F(InheritableTextStyleTest, WritingEverythingGivesNulls) {
    InheritableTextStyle& style = Make();
    style.SetFontFace("Times");
    const std::string all = InhStyleJson(style, StyleWrite::kAll);
    // rfind from position 0 tests for a prefix. Unset properties come out as null and the parent
    // list as an empty array, in a fixed order that ends with 24.
    EXPECT_EQ(all.rfind("{\"10\":[],\"34\":null,\"50\":null,\"28\":\"Times\",\"53\":null", 0), 0u) << all;
    EXPECT_NE(all.find("\"24\":null}"), std::string::npos) << all;
    EXPECT_EQ(InhStyleJson(style, 0), "{\"28\":\"Times\"}");
    style.SetBold(true).SetUsePreciseAscender(true);
    // 262145 is 262144 + 1: the word holds the precise ascender switch (262144) and bold (1), as
    // clearing bold shows further down. Its key is empty, so the recorder stands in for JSON here.
    EXPECT_EQ(InhStyleRecord(style, StyleWrite::kCompactFlags), "28=Times;=262145;");
    EXPECT_EQ(InhStyleJson(style, 0), "{\"28\":\"Times\",\"22\":true,\"54\":true}");
    style.ClearProperty(TextCode::kBold);
    EXPECT_EQ(InhStyleRecord(style, StyleWrite::kCompactFlags), "28=Times;=262144;");
}

TEST_F(InheritableTextStyleTest, PropertyFormRoundTrips) {
    SimpleBorder border;
    border.SetThickness(20).SetColor(0xFF00FF00u).SetStyle(3);
    // A named parent is written by its name, and the style being read finds it again through the
    // shared manager.
    StyleHandle body = m_manager.GetOrCreateNamedTextStyle("Body");
    body.TextStyle()->SetUnderlineStyle(8);
    InheritableTextStyle& style = Make();
    style.AddParentStyle(*body.TextStyle(), kSecondaryParent, 0);
    style.SetFontFace("Times").SetFontSize(9.5).SetColor(TextColor{0xFF112233u, false}).SetDoubleStrikeThrough(true);
    style.SetTextBorder(border).SetLocale("de-CH").SetXScaling(1.25).SetKerning(true).SetFlowDirection(1);
    style.SetTextClass(4).SetName("Round").SetVerticalPositionAdjustment(-2.5);
    for (UInt32 options : {0u, StyleWrite::kAll}) {
        const std::string written = InhStyleJson(style, options);
        InheritableTextStyle& read = Make();
        // The full form writes bold as null, which must clear this. The sparse form leaves bold
        // out and could not, hence the condition.
        if (options) read.SetBold(true);  // cleared again by the nulls
        InhStyleRead(written, read);
        EXPECT_TRUE(read.Equals(style)) << written;
        EXPECT_TRUE(read.SameValues(style)) << written;
        EXPECT_EQ(read.GetUnderlineStyle(), 8) << written;  // through the named parent
        EXPECT_EQ(InhStyleJson(read, options), written);
    }
}

// Sets a random subset of the text properties (and maybe a named parent).
void InhStyleRandomize(iTextStyle& style, std::mt19937& random, iTextStyle* parent) {
    // The standard fixes the output of mt19937 for a seed, but not that of the library's
    // distributions, so a plain modulo keeps the draws the same across standard libraries. The
    // result lies in 0 to n - 1.
    auto pick = [&](UInt32 n) { return static_cast<UInt32>(random() % n); };
    if (parent && pick(3) == 0) style.AddParentStyle(*parent, kSecondaryParent, 0);
    // Between 1 and 12 draws; a property may come up twice, and the later value then stands.
    const int count = 1 + static_cast<int>(pick(12));
    for (int i = 0; i < count; ++i) {
        switch (pick(24)) {
            case 0: style.SetBold(pick(2)); break;
            case 1: style.SetAllCaps(pick(2)); break;
            case 2: style.SetColor(TextColor{static_cast<UInt32>(random()), pick(2) == 0}); break;
            case 3: style.SetContextualAlternates(pick(2)); break;
            case 4: style.SetFlowDirection(static_cast<UInt8>(pick(4))); break;
            case 5: style.SetFontFace(pick(2) ? "Times New Roman" : "A face name longer than sixteen bytes"); break;
            case 6: style.SetItalic(pick(2)); break;
            case 7: style.SetKerning(pick(2)); break;
            case 8: style.SetHistoricalLigatures(pick(2)).SetStandardLigatures(pick(2)); break;
            // Sizes are whole fortieths, the step seen in GetFontSizeUnits: 380 * 0.025 is 9.5, or
            // 380 units. A finer value would not fit whole units and might not compare equal after
            // reading.
            case 9: style.SetFontSize(pick(4000) * 0.025); break;
            case 10: style.SetRightToLeft(pick(2)); break;
            case 11: style.SetSpacingAdjust(static_cast<Int32>(random())); break;
            case 12: style.SetDoubleStrikeThrough(pick(2)); break;
            case 13: style.SetStrokeColor(static_cast<UInt32>(random())); break;
            case 14: style.SetStrokeWidth(static_cast<Int32>(pick(100)) - 50); break;
            case 15: style.SetSubScript(pick(2)); break;
            case 16: style.SetTextBackgroundColor(static_cast<UInt32>(random())); break;
            case 17: style.GetTextBorderForWrite()->SetThickness(static_cast<Int32>(pick(80))).SetStyle(pick(18)); break;
            case 18: style.SetUnderlineColor(static_cast<UInt32>(random())); break;
            case 19: style.SetUnderlineStyle(static_cast<Int32>(pick(3)) * 8); break;
            case 20: style.SetVerticalPositionAdjustment((static_cast<Int32>(pick(800)) - 400) * 0.025); break;
            // Eighths from 0.5 to 1.375, which a double holds exactly.
            case 21: style.SetXScaling(0.5 + pick(8) * 0.125); break;
            case 22: style.SetLocale(pick(2) ? "fr" : "zh-Hant-TW"); break;
            default: style.SetTextClass(static_cast<Int32>(pick(9))); break;
        }
    }
}

TEST_F(InheritableTextStyleTest, RandomFrugalStylesRoundTrip) {
    // The fixed seed brings a failing style back on the next run; the ASSERTs stop at the first
    // one and print its text.
    std::mt19937 random(20261229);
    // Styles that take this parent write its name, and italic and size 17 then resolve through it
    // unless the style sets them itself.
    StyleHandle parent = m_manager.GetOrCreateNamedTextStyle("Parent");
    parent.TextStyle()->SetItalic(true).SetFontSize(17);
    for (int n = 0; n < 300; ++n) {
        StyleHandle original = m_manager.NewTextStyle();
        InhStyleRandomize(*original.TextStyle(), random, parent.TextStyle());
        for (UInt32 options : {0u, StyleWrite::kAll}) {
            const std::string written = InhStyleJson(*original.TextStyle(), options);
            StyleHandle read = m_manager.NewTextStyle();
            InhStyleRead(written, *read.TextStyle());
            // Values can match while presence or parents differ, so Equals is asked as well, and
            // after it the written text.
            ASSERT_TRUE(read.TextStyle()->SameValues(*original.TextStyle())) << written;
            ASSERT_TRUE(read.TextStyle()->Equals(*original.TextStyle())) << written;
            ASSERT_EQ(InhStyleJson(*read.TextStyle(), options), written);
        }
    }
}

TEST_F(InheritableTextStyleTest, UnnamedParentsAreReadIntoNewStyles) {
    InheritableTextStyle& parent = Make();
    parent.SetFontFace("Inner").SetItalic(true);
    InheritableTextStyle& style = Make();
    // The parent has no name to refer to, so it is written as a nested object in list 10, and
    // reading has to build a new style from it.
    style.AddParent(parent, kSecondaryParent, 0);
    const std::string written = InhStyleJson(style, 0);
    EXPECT_EQ(written, "{\"10\":[{\"28\":\"Inner\",\"31\":true}]}");
    InheritableTextStyle& read = Make();
    InhStyleRead(written, read);
    ASSERT_EQ(read.GetParents().count, 1u);
    EXPECT_EQ(read.GetFontFace(), StringRef("Inner"));
    EXPECT_TRUE(read.GetItalic());
    // The parent built while reading offers the paragraph interface, although the style that asked
    // for it is a text style.
    EXPECT_NE(read.GetParents().data[0]->AsParagraphStyle(), nullptr);
}

TEST_F(InheritableTextStyleTest, ParentNamesRebuildTheList) {
    for (const char* name : {"A", "B", "C"}) m_manager.GetOrCreateNamedTextStyle(name);
    InheritableTextStyle& style = Make();
    for (UInt32 i = 0; i < 3; ++i) {
        const char* names[] = {"A", "B", "C"};
        style.SetProperty(Prop::Bases, PropertyValue::String(names[i]), static_cast<Int32>(i));
    }
    ASSERT_EQ(style.GetParents().count, 3u);
    EXPECT_EQ(style.GetParentName(), StringRef("A"));
    // Index 0 begins a new list, so the three entries give way to one.
    style.SetProperty(Prop::Bases, PropertyValue::String("A"), 0);
    EXPECT_EQ(style.GetParents().count, 1u);
    // An unknown name adds nothing and raises no error, but the list has been restarted by then
    // and ends up empty.
    style.SetProperty(Prop::Bases, PropertyValue::String("Missing"), 0);
    EXPECT_EQ(style.GetParents().count, 0u);
    // A named style may not become its own parent.
    StyleHandle a = m_manager.FindNamedTextStyle("A");
    a.TextStyle()->SetProperty(Prop::Bases, PropertyValue::String("A"), 0);
    EXPECT_EQ(a.TextStyle()->AsInheritable()->GetParents().count, 0u);
}

}  // namespace
}  // namespace kzr::Layout
