// The operator table of the display-list builder: one record per operator,
// with the operands from the top of the stack converted and resolved. An
// operator whose operands are too few or of the wrong kind records nothing.
#include <cmath>
#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/DispCache/DispListBuilder.h"
#include "PDF/DispCache/DispListLimits.h"
#include "PDF/DispCache/DispListRecord.h"
#include "PDF/DispCache/InterruptedException.h"
#include "PDF/Font/Font.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Turns a content-stream keyword and the operands before it into at most one record of the current
// display list. OprDispatch picks the branch; plain numeric operators go through WriteNumbers or
// WriteMatrix, the others through a Dispatch method that checks operands and looks up resources.
// Start begins a record, the fields follow in a fixed order and Emit ends it, so a return before
// Emit leaves the operator out. Forms, patterns, soft masks and Type 3 glyphs also get a list of
// their own from BuildSubList, after IsRecursive and MayNest have been asked.
constexpr const char* kSource = "PDF/DispCache/DispListBuilder";

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

constexpr UInt8 Code(DispRecord record) { return static_cast<UInt8>(record); }

// A stream is searched as well as a plain dictionary, since forms and patterns keep their entries
// in the stream's dictionary. Null or another kind of object gives null, so calls can be chained
// without a test between them.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    return dict && (dict->IsDict() || dict->IsStream()) ? (dict->FindObj(SDF::Name(key))) : nullptr;
}

// Accepts null, so the result of Entry can be passed straight in.
bool IsNameValue(SDF::Obj* obj, const char* name) {
    return obj && obj->IsName() && std::strcmp(obj->GetName(), name) == 0;
}

// Content numbers are doubles of any size: the integer fields saturate.
double TruncToInt(double value) {
    // NaN has to be caught first: it fails both comparisons below, and std::trunc would hand it
    // on. The fraction is dropped towards zero: 2.9 gives 2, -2.9 gives -2, and 3e9 gives
    // 2147483647.
    if (std::isnan(value)) return 0.0;
    if (value >= 2147483647.0) return 2147483647.0;
    if (value <= -2147483648.0) return -2147483648.0;
    return std::trunc(value);
}

// A name the resources lack: the operator is skipped (null), as the
// content-stream reader skips it.
template <class Lookup>
SDF::Obj* ResourceOrSkip(const char* opr, Lookup&& lookup) {
    // The lookup comes as a callable so that it runs inside this try.
    try {
        return lookup();
    } catch (const Common::Exception& e) {
        // A resource failure is not a missing name: it goes up to the caller instead of costing
        // just one operator.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kSource, "OprDispatch"}, "%s", opr);
        return nullptr;
    }
}

}  // namespace

// For operators that take a fixed count of numbers. LastNums gives the index of the first one, so
// surplus operands lower on the stack are passed over: with 9 1 2 3 4 before re, count is 4, first
// is 1 and the fields are 1, 2, 3, 4. It is asked before Start, so a refusal begins no record.
void DispListBuilder::WriteNumbers(UInt8 code, UInt32 count) {
    UInt32 first = 0;
    if (!LastNums(count, first)) return;
    Start(code);
    for (UInt32 i = 0; i < count; ++i) Float(Num(first + i));
    Emit();
}

// The entries go in through Double where WriteNumbers uses Float, so cm and Tm cannot be folded
// into WriteNumbers without changing how their fields are written.
void DispListBuilder::WriteMatrix(UInt8 code) {
    UInt32 first = 0;
    if (!LastNums(6, first)) return;
    // a, b, c, d, h, v: the operands in their order.
    Start(code);
    for (UInt32 i = 0; i < 6; ++i) Double(Num(first + i));
    Emit();
}

// Returns false when the list is to end: on endstream, or when InlineImage cannot go on. The first
// character picks the case and the whole keyword is then compared, so one that merely begins like
// an operator, such as ree, matches nothing.
bool DispListBuilder::OprDispatch(const char* keyword) {
    // Checked before any member changes, so a cancelled job stops with no record begun for this
    // keyword.
    if (mp_host->IsCancelled()) throw InterruptedException();
    bool go_on = true;
    const UInt32 n = GetValueCount();
    // Image data follow ID only right after BI, as for the content reader.
    const bool after_bi = m_after_bi;
    // Set anew for each keyword, so the mark lasts for one step: ID is accepted after BI and its
    // key and value operands, but not after BI q.
    m_after_bi = Is(keyword, "BI");
    auto none = [this](DispRecord record) {
        Start(Code(record));
        Emit();
    };
    const char* k = keyword;
    switch (k[0]) {
        case 'b':
            if (Is(k, "b")) none(DispRecord::kCloseFillStroke);
            else if (Is(k, "b*")) none(DispRecord::kCloseEOFillStroke);
            break;
        case 'B':
            if (Is(k, "B")) none(DispRecord::kFillStroke);
            else if (Is(k, "B*")) none(DispRecord::kEOFillStroke);
            else if (Is(k, "BT")) none(DispRecord::kBeginText);
            else if (Is(k, "BDC")) DispatchMarkedContent(Code(DispRecord::kBeginMarkedContentProps), true);
            else if (Is(k, "BMC")) DispatchTagOnly(Code(DispRecord::kBeginMarkedContent));
            break;
        case 'c':
            if (Is(k, "c")) WriteNumbers(Code(DispRecord::kCurveTo), 6);
            else if (Is(k, "cm")) WriteMatrix(Code(DispRecord::kConcatMatrix));
            else if (Is(k, "cs")) DispatchColorSpace(false);
            break;
        case 'C':
            if (Is(k, "CS")) DispatchColorSpace(true);
            break;
        case 'd':
            if (Is(k, "d")) DispatchDash();
            else if (Is(k, "d0")) WriteNumbers(Code(DispRecord::kGlyphWidth), 2);
            else if (Is(k, "d1")) WriteNumbers(Code(DispRecord::kGlyphWidthBBox), 6);
            break;
        case 'D':
            if (Is(k, "Do")) DispatchXObject();
            else if (Is(k, "DP")) DispatchMarkedContent(Code(DispRecord::kMarkedPointProps), true);
            break;
        case 'E':
            if (Is(k, "EMC")) none(DispRecord::kEndMarkedContent);
            else if (Is(k, "ET")) none(DispRecord::kEndText);
            break;
        case 'e':
            // The stream's closing keyword is no operator; nothing after it is content.
            if (Is(k, "endstream")) go_on = false;
            break;
        case 'f':
            if (Is(k, "f")) none(DispRecord::kFill);
            else if (Is(k, "f*")) none(DispRecord::kEOFill);
            break;
        case 'F':
            // F is the older spelling of f and shares its record.
            if (Is(k, "F")) none(DispRecord::kFill);
            break;
        case 'g':
            if (Is(k, "g")) WriteNumbers(Code(DispRecord::kFillGray), 1);
            else if (Is(k, "gs")) DispatchExtGState();
            break;
        case 'G':
            if (Is(k, "G")) WriteNumbers(Code(DispRecord::kStrokeGray), 1);
            break;
        case 'h':
            if (Is(k, "h")) none(DispRecord::kClosePath);
            break;
        case 'i':
            if (Is(k, "i")) WriteNumbers(Code(DispRecord::kFlatness), 1);
            break;
        case 'I':
            // Without BI as the keyword before it, ID is ignored and reading goes on behind it as
            // ordinary content.
            if (Is(k, "ID") && after_bi) go_on = InlineImage();
            break;
        case 'j':
            if (Is(k, "j")) WriteNumbers(Code(DispRecord::kLineJoin), 1);
            break;
        case 'J':
            if (Is(k, "J")) WriteNumbers(Code(DispRecord::kLineCap), 1);
            break;
        case 'k':
            if (Is(k, "k")) WriteNumbers(Code(DispRecord::kFillCMYK), 4);
            break;
        case 'K':
            if (Is(k, "K")) WriteNumbers(Code(DispRecord::kStrokeCMYK), 4);
            break;
        case 'l':
            if (Is(k, "l")) WriteNumbers(Code(DispRecord::kLineTo), 2);
            break;
        case 'm':
            if (Is(k, "m")) WriteNumbers(Code(DispRecord::kMoveTo), 2);
            break;
        case 'M':
            if (Is(k, "M")) WriteNumbers(Code(DispRecord::kMiterLimit), 1);
            else if (Is(k, "MP")) DispatchTagOnly(Code(DispRecord::kMarkedPoint));
            break;
        case 'n':
            if (Is(k, "n")) none(DispRecord::kEndPath);
            break;
        case 'q':
            if (Is(k, "q")) none(DispRecord::kSave);
            break;
        case 'Q':
            if (Is(k, "Q")) none(DispRecord::kRestore);
            break;
        case 'r':
            if (Is(k, "re")) {
                WriteNumbers(Code(DispRecord::kRect), 4);
            } else if (Is(k, "rg")) {
                WriteNumbers(Code(DispRecord::kFillRGB), 3);
            } else if (Is(k, "ri") && n >= 1 && IsNameAt(n - 1)) {
                Start(Code(DispRecord::kRenderingIntent));
                // The name becomes its intent value here, so the record holds a number and needs
                // no reference to the operand.
                Float(GetRenderingIntentFromName(GetNameAt(static_cast<Int32>(n - 1))));
                Emit();
            }
            break;
        case 'R':
            if (Is(k, "RG")) WriteNumbers(Code(DispRecord::kStrokeRGB), 3);
            break;
        case 's':
            if (Is(k, "s")) {
                none(DispRecord::kCloseStroke);
            } else if (Is(k, "sc")) {
                DispatchColor(false);
            } else if (Is(k, "scn")) {
                DispatchColorN(false);
            } else if (Is(k, "sh") && n >= 1 && IsNameAt(n - 1)) {
                SDF::Obj* shading = ResourceOrSkip(
                    "sh", [&] { return m_resources.GetShading(GetNameAt(static_cast<Int32>(n - 1))); });
                // This leaves the switch, not the function: EndOperator below still has to run for
                // a skipped operator.
                if (!shading) break;
                Start(Code(DispRecord::kShading));
                Ref(shading);
                Emit();
            }
            break;
        case 'S':
            if (Is(k, "S")) none(DispRecord::kStroke);
            else if (Is(k, "SC")) DispatchColor(true);
            else if (Is(k, "SCN")) DispatchColorN(true);
            break;
        case 'T':
            // Lets through keywords of exactly two characters. k[1] is tested first because k[2]
            // may be read only when k[1] is not the terminator.
            if (k[1] == '\0' || k[2] != '\0') break;
            switch (k[1]) {
                case 'c':
                    WriteNumbers(Code(DispRecord::kCharSpacing), 1);
                    break;
                case 'd':
                    WriteNumbers(Code(DispRecord::kTextMove), 2);
                    break;
                case 'D':
                    WriteNumbers(Code(DispRecord::kTextMoveLeading), 2);
                    break;
                case 'f':
                    DispatchFont();
                    break;
                case 'j':
                    DispatchShowText(Code(DispRecord::kShowText));
                    break;
                case 'J':
                    DispatchShowText(Code(DispRecord::kShowTextArray));
                    break;
                case 'L':
                    WriteNumbers(Code(DispRecord::kLeading), 1);
                    break;
                case 'm':
                    WriteMatrix(Code(DispRecord::kTextMatrix));
                    break;
                case 'r':
                    // Not sent through WriteNumbers, because the mode is first cut to a whole
                    // number: 2.9 Tr records 2.
                    if (n >= 1 && IsNum(n - 1)) {
                        Start(Code(DispRecord::kTextRenderMode));
                        Float(TruncToInt(Num(n - 1)));
                        Emit();
                    }
                    break;
                case 's':
                    WriteNumbers(Code(DispRecord::kTextRise), 1);
                    break;
                case 'w':
                    WriteNumbers(Code(DispRecord::kWordSpacing), 1);
                    break;
                case 'z':
                    WriteNumbers(Code(DispRecord::kHorizontalScale), 1);
                    break;
                case '*':
                    none(DispRecord::kNextLine);
                    break;
                default:
                    break;
            }
            break;
        case 'v':
            if (Is(k, "v")) WriteNumbers(Code(DispRecord::kCurveToV), 4);
            break;
        case 'w':
            if (Is(k, "w")) WriteNumbers(Code(DispRecord::kLineWidth), 1);
            break;
        case 'W':
            if (Is(k, "W")) none(DispRecord::kClip);
            else if (Is(k, "W*")) none(DispRecord::kEOClip);
            break;
        case 'y':
            if (Is(k, "y")) WriteNumbers(Code(DispRecord::kCurveToY), 4);
            break;
        case '\'':
            if (Is(k, "'")) DispatchShowText(Code(DispRecord::kNextLineShow));
            break;
        case '"':
            if (Is(k, "\"")) DispatchShowSpacing();
            break;
        default:
            // BI, EI, BX, EX and unknown keywords record nothing.
            break;
    }
    // Runs for each keyword that gets this far, recorded or not, so the sink's count advances even
    // through content that draws nothing. An exception from a branch skips it.
    mp_sink->EndOperator();
    // The list ends here, whoever drives the parse.
    if (!go_on) m_content_end = true;
    return go_on;
}

// Shared by Tj, TJ and the ' operator, which differ in the record code alone. The operand is taken
// off the stack and the record refers to it; the text is not decoded here.
void DispListBuilder::DispatchShowText(UInt8 code) {
    if (GetValueCount() < 1) return;
    SDF::Obj* operand = TakeOperand();
    Start(code);
    Ref(operand);
    Emit();
}

void DispListBuilder::DispatchShowSpacing() {
    const UInt32 n = GetValueCount();
    if (n < 3 || !IsNum(n - 3) || !IsNum(n - 2)) return;
    // Both numbers are read before TakeOperand, since n describes the stack as it was until then.
    // The record puts the string first: 2 1 (Hi) gives the string, 2, 1.
    const double aw = Num(n - 3);
    const double ac = Num(n - 2);
    SDF::Obj* str = TakeOperand();
    Start(Code(DispRecord::kNextLineShowSpacing));
    Ref(str);
    Float(aw);
    Float(ac);
    Emit();
}

// For BMC and MP, whose one operand is the tag.
void DispListBuilder::DispatchTagOnly(UInt8 code) {
    if (GetValueCount() < 1) return;
    SDF::Obj* tag = TakeOperand();
    Start(code);
    Ref(tag);
    Emit();
}

// For BDC and DP. The record holds three references: tag, properties operand and resolved list.
// The last stays null unless the operand is a name that the resources hold, so the record keeps
// one shape.
void DispListBuilder::DispatchMarkedContent(UInt8 code, bool) {
    const UInt32 n = GetValueCount();
    if (n < 2) return;
    SDF::Obj* resolved = nullptr;
    // The lookup must come before TakeOperand, which removes the name it reads.
    if (IsNameAt(n - 1)) {
        // A missing property list leaves the operator without one, as the
        // content-stream reader has it.
        try {
            resolved = m_resources.GetProperties(GetNameAt(static_cast<Int32>(n - 1)));
        } catch (const Common::Exception& e) {
            // ResourceOrSkip would not do here, as it drops the operator: this one is still
            // recorded, so that the EMC of a BDC keeps its partner.
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, kSource, "OprDispatch"}, "%s", e.GetMessage());
        }
    }
    // The top of the stack comes off first, so the properties are taken before the tag, though the
    // record names the tag first.
    SDF::Obj* properties = TakeOperand();
    SDF::Obj* tag = TakeOperand();
    Start(code);
    Ref(tag);
    Ref(properties);
    Ref(resolved);
    Emit();
}

// Writes the element count, the elements and then the phase: [3 2] 0 d gives 2, 3, 2, 0, and an
// empty array gives 0 and the phase. The count leads because the elements have no end mark.
void DispListBuilder::DispatchDash() {
    const UInt32 n = GetValueCount();
    if (n < 2 || !IsNum(n - 1)) return;
    SDF::Obj* array = (GetObjAt(static_cast<Int32>(n - 2)));
    if (!array || !array->IsArray()) return;
    const UInt32 count = array->Size();
    // An array beyond the limit drops the operator whole; it is not cut short.
    if (count > kMaxDispFloatCount) return;
    const double phase = Num(n - 1);
    Start(Code(DispRecord::kDash));
    Float(count);
    for (UInt32 i = 0; i < count; ++i) {
        SDF::Obj* item = (array->GetAt(i));
        // Elements are checked while they are written; one that is not a number leaves before
        // Emit, so the whole operator goes unrecorded.
        if (!item || !item->IsNumber()) return;
        Float(item->GetNumber());
    }
    Float(phase);
    Emit();
}

// The record refers to the operand itself for a device name, Pattern or a direct array, and to the
// resource object for another name. The stroke flag changes the code, not the handling.
void DispListBuilder::DispatchColorSpace(bool stroke) {
    const UInt32 n = GetValueCount();
    if (n < 1) return;
    const UInt8 code = Code(stroke ? DispRecord::kStrokeColorSpace : DispRecord::kFillColorSpace);
    SDF::Obj* space = nullptr;
    if (IsNameAt(n - 1)) {
        const char* name = GetNameAt(static_cast<Int32>(n - 1));
        // These four names are kept as written; the resources are not asked about them here.
        if (Is(name, "DeviceGray") || Is(name, "DeviceRGB") || Is(name, "DeviceCMYK") || Is(name, "Pattern")) {
            space = TakeOperand();
        } else {
            space = (m_resources.FindColorSpace(name));
            if (!space) return;
        }
    } else {
        SDF::Obj* operand = GetObjAt(static_cast<Int32>(n - 1));
        // Operands in a content stream are direct objects, so an array counts only when it is
        // direct. Other kinds are dropped.
        if (!operand || operand->IsIndirect() || !operand->IsArray()) return;
        space = TakeOperand();
    }
    Start(code);
    Ref(space);
    Emit();
}

// One, three and four components have records of their own, where the code alone tells the count.
// Another count, such as 2 or 5, gets a warning and goes the way of scn, whose record carries the
// count; with an empty stack that way records nothing.
void DispListBuilder::DispatchColor(bool stroke) {
    const UInt32 n = GetValueCount();
    if (n != 1 && n != 3 && n != 4) {
        Warning("OprDispatch", stroke ? "Invalid number of arguments for SC operator."
                                      : "Invalid number of arguments for sc operator.");
        DispatchColorN(stroke);
        return;
    }
    DispRecord record;
    if (n == 1) record = stroke ? DispRecord::kStrokeColor1 : DispRecord::kFillColor1;
    else if (n == 3) record = stroke ? DispRecord::kStrokeColor3 : DispRecord::kFillColor3;
    else record = stroke ? DispRecord::kStrokeColor4 : DispRecord::kFillColor4;
    WriteNumbers(Code(record), n);
}

void DispListBuilder::DispatchColorN(bool stroke) {
    const UInt32 n = GetValueCount();
    if (n < 1) return;
    // A name on top means a pattern, with the operands below it as its colour components.
    if (OperandStack::TopIsName(*this)) {
        DispatchPattern(stroke, n);
        return;
    }
    if (n > kMaxDispFloatCount) return;
    UInt32 first = 0;
    if (!LastNums(n, first)) return;
    Start(Code(stroke ? DispRecord::kStrokeColorN : DispRecord::kFillColorN));
    Float(n);
    // LastNums was asked for the whole stack, so the fields start at index 0.
    for (UInt32 i = 0; i < n; ++i) Float(Num(i));
    Emit();
}

// Needs n of at least 1 and a name on top, as DispatchColorN has established: n - 1 is unsigned
// and would wrap at 0.
void DispListBuilder::DispatchPattern(bool stroke, UInt32 n) {
    const char* name = GetNameAt(static_cast<Int32>(n - 1));
    SDF::Obj* pattern = ResourceOrSkip(stroke ? "SCN" : "scn", [&] { return m_resources.GetPattern(name); });
    if (!pattern) return;
    if (IsRecursive(pattern)) {
        // The fill colour, also for SCN: what the pattern would paint is
        // not known inside its own cell.
        Warning("OprDispatch", "Recursive pattern detected.  Setting fill color to white instead");
        Start(Code(DispRecord::kFillRGB));
        Float(1.0);
        Float(1.0);
        Float(1.0);
        Emit();
        return;
    }
    const UInt32 components = n - 1;
    // Asked before Start, so a pattern whose cell may not get a list is not recorded either.
    if (components > kMaxDispFloatCount || !MayNest()) return;
    // The operand stays on the stack here, so the record refers to a name object of its own, which
    // is handed to the host to keep.
    SDF::Obj* pattern_name = new SDF::Name(name);
    mp_host->KeepObject(pattern_name);
    Start(Code(stroke ? DispRecord::kStrokePattern : DispRecord::kFillPattern));
    Ref(pattern);
    Ref(pattern_name);
    Float(components);
    // A component that is not a number is written as 0.0 and not left out, since the count is
    // already in the record. For 0.2 0.4 0.6 /P1 scn, n is 4 and three components follow.
    for (UInt32 i = 0; i < components; ++i) Float(IsNum(i) ? Num(i) : 0.0);
    Emit();
    BuildSubList(pattern, ContentResources(m_resources));
}

// For most fonts this is a reference and a size. A Type 3 glyph is itself content, so the glyph
// procedures get their lists before the font record is written.
void DispListBuilder::DispatchFont() {
    const UInt32 n = GetValueCount();
    if (n < 2 || !IsNameAt(n - 2) || !IsNum(n - 1)) return;
    const char* name = GetNameAt(static_cast<Int32>(n - 2));
    const double size = Num(n - 1);
    SDF::Obj* dict = (m_resources.GetFont(name, false));
    if (!dict) return;
    SDF::Obj* first_char = Entry(dict, "FirstChar");
    SDF::Obj* last_char = Entry(dict, "LastChar");
    // Both ends of the range must be numbers; otherwise the glyph lists are left out, but the font
    // is still recorded.
    if (IsNameValue(Entry(dict, "Subtype"), "Type3") && first_char && first_char->IsNumber() && last_char &&
        last_char->IsNumber()) {
        ContentResources resources(m_resources);
        // Pushed on a local object, so the glyph procedures see the font's own resources and the
        // surrounding content does not.
        if (SDF::Obj* own = Entry(dict, "Resources")) resources.PushResources(own);
        // A Type 3 font's codes are single bytes: a wider range names no
        // glyph and would only cost turns of the loop.
        const double first = std::max(0.0, TruncToInt(first_char->GetNumber()));
        // FirstChar -5 and LastChar 300 give the codes 0 to 255, and a first code above the last
        // gives no turns. The lower bound of 0 also keeps the cast to UInt32 below in range.
        const double last = std::min(255.0, TruncToInt(last_char->GetNumber()));
        const Font font(dict);
        for (double code = first; code <= last; ++code) {
            SDF::Obj* glyph = (font.GetType3GlyphStream(static_cast<UInt32>(code)));
            if (!glyph) continue;
            // A procedure being recorded already has its list. The font
            // stays: a glyph procedure that would open again inside itself
            // is refused when the list is read, as the content reader
            // refuses it, and its other glyphs still draw.
            if (IsRecursive(glyph)) break;
            // The remaining glyphs are given up, the font record is not.
            if (!MayNest()) break;
            BuildSubList(glyph, resources);
        }
    }
    Start(Code(DispRecord::kFont));
    Ref(dict);
    Float(size);
    Emit();
}

void DispListBuilder::DispatchXObject() {
    const UInt32 n = GetValueCount();
    if (n < 1 || !IsNameAt(n - 1)) return;
    SDF::Obj* xobject =
        ResourceOrSkip("Do", [&] { return m_resources.GetXObject(GetNameAt(static_cast<Int32>(n - 1))); });
    if (!xobject) return;
    // Tested before recursion and nesting, since an image has no content to build and must not be
    // lost to a nesting limit. Whatever is not an image is taken as a form.
    if (IsNameValue(Entry(xobject, "Subtype"), "Image")) {
        Start(Code(DispRecord::kImageXObject));
        Ref(xobject);
        Emit();
        return;
    }
    if (IsRecursive(xobject)) {
        Warning("OprDispatch", "Ignoring recursive FormX Object");
        return;
    }
    if (!MayNest()) return;
    Start(Code(DispRecord::kFormXObject));
    Ref(xobject);
    Emit();
    BuildSubList(xobject, ContentResources(m_resources));
}

// The record refers to the whole dictionary. Only SMask is looked into here, because its group is
// content that needs a list.
void DispListBuilder::DispatchExtGState() {
    const UInt32 n = GetValueCount();
    if (n < 1 || !IsNameAt(n - 1)) return;
    SDF::Obj* ext = FindResourceWithFallback("ExtGState", GetNameAt(static_cast<Int32>(n - 1)));
    if (!ext) return;
    SDF::Obj* smask = Entry(ext, "SMask");
    // SMask may also be a name such as None; then there is no group and both checks below are
    // passed by.
    SDF::Obj* group = smask && smask->IsDict() ? Entry(smask, "G") : nullptr;
    if (group && IsRecursive(group)) {
        Warning("OprDispatch", "Ignoring gs because of recursive SMask");
        return;
    }
    // As with recursion above, a refusal drops the whole operator, because the record would refer
    // to the dictionary with the mask in it.
    if (group && !MayNest()) return;
    Start(Code(DispRecord::kExtGState));
    Ref(ext);
    Emit();
    if (group) BuildSubList(group, ContentResources(m_resources));
}

}  // namespace kzr::PDF
