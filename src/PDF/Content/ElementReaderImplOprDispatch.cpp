// The operator table of the content reader: each operator is applied to the
// current level's builder or its graphics state with the operands from the
// top of the stack. Malformed operators (too few operands, operands of the
// wrong kind) are skipped with a warning; unknown ones are skipped quietly.
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Font/Font.h"
#include "PDF/OCG/OCMD.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Name.h"
#include "SDF/Dict.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSourceFile = "PDF/ElementReaderImplOprDispatch";

bool Is(const char* opr, const char* name) { return std::strcmp(opr, name) == 0; }

// Gives null for a null object and for anything that is neither a dictionary nor a stream, so the
// result of one lookup can go straight into the next, as DispatchExtGState does with the soft mask
// and its group.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    return dict && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(SDF::Name(key)) : nullptr;
}

// The operators that construct, clip or paint a path.
bool IsPathOperator(const char* opr) {
    const char c = opr[0];
    // strchr counts the terminating zero as part of the string it searches, so without this test
    // an empty operator would be found there and taken for a path operator.
    if (c == '\0') return false;
    if (opr[1] == '\0') return std::strchr("mlcvyhSsfFBbnW", c) != nullptr;
    // Two-letter names are matched exactly, not by their first letter: "f*" and "re" pass, while
    // "cm", "sh" and "BT" fail although c, s and B alone are path operators.
    if (opr[2] != '\0') return false;
    if (opr[1] == '*') return c == 'f' || c == 'B' || c == 'b' || c == 'W';
    return c == 'r' && opr[1] == 'e';
}

}  // namespace

// An operand is either a plain number on the value stack or a parsed object. An object counts only
// when it is direct: content operands cannot be references, so an indirect object is refused
// before its type is looked at. The index must lie below GetValueCount(), as no range check is
// made here.
bool ElementReaderImpl::IsNum(UInt32 index) {
    const Value& value = GetValue(index);
    if (value.m_type == eNumber) return true;
    return value.m_type == eObject && value.m_obj && !value.m_obj->IsIndirect() && value.m_obj->IsNumber();
}

double ElementReaderImpl::Num(UInt32 index) { return GetNumberAt(static_cast<Int32>(index)); }

// Tests the operands first to first + count - 1 and stops at the first one that is no number. A
// count of zero gives true. Callers check the number of operands beforehand, because first is
// usually an unsigned difference such as n - k, which would wrap round with too few of them.
bool ElementReaderImpl::AreNums(UInt32 first, UInt32 count) {
    for (UInt32 i = first; i < first + count; ++i) {
        if (!IsNum(i)) return false;
    }
    return true;
}

bool ElementReaderImpl::IsNameAt(UInt32 index) {
    const Value& value = GetValue(index);
    if (value.m_type == eName) return true;
    return value.m_type == eObject && value.m_obj && !value.m_obj->IsIndirect() && value.m_obj->IsName();
}

// The common way out for malformed operators: it warns, records the issue in recording mode, and
// gives 1, the same answer as an operator that only set state. Nothing is undone here, so callers
// must come this way before they change the graphics state.
UInt32 ElementReaderImpl::ReportErrorAndSkip(const char* message) {
    // The message goes through "%s" because it is often the operator text itself; used as the
    // format, a percent sign in it would be read as a directive.
    Common::Warn({"false", __LINE__, kSourceFile, "OprDispatch"}, "%s", message);
    if (SDF::IsRecordingMode(ConformanceMode())) RecordIssue(SDF::kIssueBadContentOperator);
    return 1;
}

// Unlike ReportErrorAndSkip it gives no warning, and it records under checking mode instead of
// recording mode. Both the operator table and DispatchText end here when no name matched.
UInt32 ElementReaderImpl::UnknownOperator() {
    if (SDF::IsCheckingMode(ConformanceMode())) RecordIssue(SDF::kIssueUnknownOperator);
    return 1;
}

// The first character selects the case and Is compares the whole name, so "BX" or "scn" cannot be
// mistaken for a shorter operator. A case that matches nothing breaks out to UnknownOperator. The
// builder's own answer is passed on where it has one; operators that just set state give 1.
UInt32 ElementReaderImpl::OprDispatch(const char* opr) {
    // Operators are counted at depth 1 alone; those run at other depths leave the count as it is.
    if (m_depth == 1) ++m_operator_count;
    // Image data follow ID only when BI opened the image's dictionary (its
    // entries are operands): any other operator closes that state.
    const bool after_bi = m_after_bi;
    // Cleared before the switch, so the flag lives for exactly one operator: BI sets it again
    // below, and the ID that comes next sees the saved copy. In BI, q, ID the q has cleared it and
    // the ID is refused.
    m_after_bi = false;
    ElementBuilderImpl& b = *mp_element;
    GStateImpl& gs = b.GetGStateImpl();
    const UInt32 n = GetValueCount();
    // The last k operands, all numbers: their first index.
    auto last = [&](UInt32 k, UInt32& at) {
        // Surplus operands in front are ignored. With 7 10 20 l there are n = 3 operands and k =
        // 2, so at becomes 1 and the line goes to (10, 20). The count is tested first because n -
        // k is unsigned and would wrap round to a huge index.
        if (n < k) return false;
        at = n - k;
        return AreNums(at, k);
    };
    UInt32 a = 0;
    const bool checking = SDF::IsCheckingMode(ConformanceMode());
    // Elements between the operators of a path (the labels of its vertices
    // in text objects, inside q/Q) leave the path to the operators that go
    // on with it; it takes the state in force when it is painted.
    if (IsPathOperator(opr)) {
        b.TakePathBack();
    } else {
        b.SetPathAside();
    }

    switch (opr[0]) {
        case 'b':
            // The comma operator runs h first and drops its answer, then returns that of the
            // painting call. The subpath must be closed before it is painted, or the closing
            // segment would be missing from the stroke; "s" below works the same way.
            if (Is(opr, "b")) return b.h(), b.B();
            if (Is(opr, "b*")) return b.h(), b.B_star();
            break;
        case 'B':
            if (Is(opr, "B")) return b.B();
            if (Is(opr, "B*")) return b.B_star();
            if (Is(opr, "BT")) return b.BT();
            if (Is(opr, "BI")) {
                m_after_bi = true;
                return 1;
            }
            if (Is(opr, "BMC")) return DispatchMarkedContent(opr);
            if (Is(opr, "BDC")) return DispatchMarkedContent(opr);
            if (Is(opr, "BX")) return 1;
            break;
        case 'c':
            if (Is(opr, "c")) return last(6, a) ? b.c(Num(a), Num(a + 1), Num(a + 2), Num(a + 3), Num(a + 4), Num(a + 5))
                                                : ReportErrorAndSkip(opr);
            if (Is(opr, "cm")) {
                if (!last(6, a)) return ReportErrorAndSkip(opr);
                // The matrix is joined to the one in force and does not replace it, so two cm
                // operators in a row add up, until a Q brings back the state saved by q.
                gs.Concat(Num(a), Num(a + 1), Num(a + 2), Num(a + 3), Num(a + 4), Num(a + 5));
                b.SetExtraPosAdjustment(0);
                return 1;
            }
            if (Is(opr, "cs")) return DispatchColorSpace(false);
            break;
        case 'C':
            if (Is(opr, "CS")) return DispatchColorSpace(true);
            break;
        case 'd':
            if (Is(opr, "d")) {
                // The phase is the last operand and the array stands just before it, which is why
                // two operands are needed and the array is read at n - 2.
                if (n < 2 || !IsNum(n - 1)) return ReportErrorAndSkip("d");
                SDF::Obj* array = GetObjAt(static_cast<Int32>(n - 2));
                if (!array || !array->IsArray()) return ReportErrorAndSkip("d");
                std::vector<double> dashes;
                const UInt32 count = array->Size();
                dashes.reserve(count);
                for (UInt32 i = 0; i < count; ++i) {
                    SDF::Obj* item = array->GetAt(i);
                    // One bad entry drops the whole operator. The lengths are gathered in a local
                    // vector and handed over after the loop, so a failure at the third entry
                    // leaves the former dash pattern untouched. An empty array passes and sets an
                    // empty pattern.
                    if (!item || !item->IsNumber()) return ReportErrorAndSkip("d");
                    dashes.push_back(item->GetNumber());
                }
                gs.SetDashPattern(dashes, Num(n - 1));
                return 1;
            }
            if (Is(opr, "d0")) return last(2, a) ? b.d0(Num(a), Num(a + 1)) : ReportErrorAndSkip(opr);
            if (Is(opr, "d1")) {
                return last(6, a) ? b.d1(Num(a), Num(a + 1), Num(a + 2), Num(a + 3), Num(a + 4), Num(a + 5))
                                  : ReportErrorAndSkip(opr);
            }
            break;
        case 'D':
            if (Is(opr, "Do")) return DispatchXObject();
            if (Is(opr, "DP")) return DispatchMarkedContent(opr);
            break;
        case 'E':
            if (Is(opr, "ET")) return b.ET();
            if (Is(opr, "EMC")) return DispatchMarkedContent(opr);
            if (Is(opr, "EI")) return 1;
            if (Is(opr, "EX")) return 1;
            break;
        case 'e':
            // A stray end of stream inside content.
            if (Is(opr, "endstream")) return 0;
            break;
        case 'f':
            if (Is(opr, "f")) return b.f();
            if (Is(opr, "f*")) return b.f_star();
            break;
        case 'F':
            if (Is(opr, "F")) return b.f();
            break;
        case 'g':
            if (Is(opr, "g")) {
                if (!last(1, a)) return ReportErrorAndSkip(opr);
                if (checking) RecordDeviceFamily(0);
                return b.g(Num(a));
            }
            if (Is(opr, "gs")) return DispatchExtGState();
            break;
        case 'G':
            if (Is(opr, "G")) {
                if (!last(1, a)) return ReportErrorAndSkip(opr);
                if (checking) RecordDeviceFamily(0);
                return b.G(Num(a));
            }
            break;
        case 'h':
            if (Is(opr, "h")) return b.h();
            break;
        case 'i':
            if (Is(opr, "i")) {
                if (!last(1, a)) return ReportErrorAndSkip(opr);
                gs.SetFlatness(Num(a));
                return 1;
            }
            break;
        case 'I':
            // A stray ID is no image: what follows it is content.
            if (Is(opr, "ID")) return after_bi ? InlineImage() : ReportErrorAndSkip("ID without BI");
            break;
        case 'j':
            if (Is(opr, "j")) return last(1, a) ? b.j(ContentNumberToInt(Num(a))) : ReportErrorAndSkip(opr);
            break;
        case 'J':
            if (Is(opr, "J")) return last(1, a) ? b.J(ContentNumberToInt(Num(a))) : ReportErrorAndSkip(opr);
            break;
        case 'k':
            if (Is(opr, "k")) {
                if (!last(4, a)) return ReportErrorAndSkip(opr);
                if (checking) RecordDeviceFamily(2);
                return b.k(Num(a), Num(a + 1), Num(a + 2), Num(a + 3));
            }
            break;
        case 'K':
            if (Is(opr, "K")) {
                if (!last(4, a)) return ReportErrorAndSkip(opr);
                if (checking) RecordDeviceFamily(2);
                return b.K(Num(a), Num(a + 1), Num(a + 2), Num(a + 3));
            }
            break;
        case 'l':
            if (Is(opr, "l")) return last(2, a) ? b.l(Num(a), Num(a + 1)) : ReportErrorAndSkip(opr);
            break;
        case 'm':
            if (Is(opr, "m")) return last(2, a) ? b.MoveTo(Num(a), Num(a + 1)) : ReportErrorAndSkip(opr);
            break;
        case 'M':
            if (Is(opr, "M")) {
                if (!last(1, a)) return ReportErrorAndSkip(opr);
                gs.SetMiterLimit(Num(a));
                return 1;
            }
            if (Is(opr, "MP")) return DispatchMarkedContent(opr);
            break;
        case 'n':
            if (Is(opr, "n")) return b.n();
            break;
        case 'P':
            if (Is(opr, "PS")) {
                // The operand is required but not used: nothing is run or drawn for PS, and in
                // checking mode it is recorded as an unknown operator even when well formed.
                if (n < 1) return ReportErrorAndSkip("PS");
                if (checking) RecordIssue(SDF::kIssueUnknownOperator);
                return 1;
            }
            break;
        case 'q':
            if (Is(opr, "q")) return b.q();
            break;
        case 'Q':
            if (Is(opr, "Q")) return b.Q();
            break;
        case 'r':
            if (Is(opr, "re")) {
                return last(4, a) ? b.re(Num(a), Num(a + 1), Num(a + 2), Num(a + 3)) : ReportErrorAndSkip(opr);
            }
            if (Is(opr, "rg")) {
                if (!last(3, a)) return ReportErrorAndSkip(opr);
                if (checking) RecordDeviceFamily(1);
                return b.rg(Num(a), Num(a + 1), Num(a + 2));
            }
            if (Is(opr, "ri")) {
                if (n < 1 || !IsNameAt(n - 1)) return UnknownOperator();
                gs.SetRenderingIntent(GetRenderingIntentFromName(GetNameAt(static_cast<Int32>(n - 1))));
                return 1;
            }
            break;
        case 'R':
            if (Is(opr, "RG")) {
                if (!last(3, a)) return ReportErrorAndSkip(opr);
                if (checking) RecordDeviceFamily(1);
                return b.RG(Num(a), Num(a + 1), Num(a + 2));
            }
            break;
        case 's':
            if (Is(opr, "s")) return b.h(), b.S();
            if (Is(opr, "sc")) return DispatchColor(false);
            if (Is(opr, "scn")) return DispatchColorN(false);
            if (Is(opr, "sh")) {
                if (n < 1 || !IsNameAt(n - 1)) return ReportErrorAndSkip("sh");
                // Errors are split here as in the other handlers of this class: a resource failure
                // is thrown on to the caller, while any other exception costs just this operator
                // and reading goes on.
                try {
                    SDF::Obj* shading = m_resources.GetShading(GetNameAt(static_cast<Int32>(n - 1)));
                    return b.Sh(shading);
                } catch (const Common::Exception& e) {
                    if (Common::IsResourceFailure(e)) throw;
                    return ReportErrorAndSkip("sh");
                }
            }
            break;
        case 'S':
            if (Is(opr, "S")) return b.S();
            if (Is(opr, "SC")) return DispatchColor(true);
            if (Is(opr, "SCN")) return DispatchColorN(true);
            break;
        case 'T':
            // Every operator that begins with T is settled in DispatchText, including the unknown
            // ones, so this case never reaches the call after the switch.
            return DispatchText(opr);
        case 'v':
            if (Is(opr, "v")) {
                return last(4, a) ? b.v(Num(a), Num(a + 1), Num(a + 2), Num(a + 3)) : ReportErrorAndSkip(opr);
            }
            break;
        case 'w':
            if (Is(opr, "w")) return last(1, a) ? b.w(Num(a)) : ReportErrorAndSkip(opr);
            break;
        case 'W':
            if (Is(opr, "W")) return b.W();
            if (Is(opr, "W*")) return b.W_star();
            break;
        case 'y':
            if (Is(opr, "y")) {
                return last(4, a) ? b.y(Num(a), Num(a + 1), Num(a + 2), Num(a + 3)) : ReportErrorAndSkip(opr);
            }
            break;
        case '\'':
            if (Is(opr, "'")) {
                // Only the presence of an operand is checked here; its type is left to the
                // builder. TakeTopObj hands over the object itself, so the builder owns the string
                // after the operand stack has been emptied.
                if (n < 1) return ReportErrorAndSkip("Special1 '");
                return b.Quote(OwnedObj(TakeTopObj()));
            }
            break;
        case '"':
            if (Is(opr, "\"")) {
                if (n < 3 || !AreNums(n - 3, 2)) return ReportErrorAndSkip("Special2 \"");
                // Both numbers are read into locals before the string is taken. C++ does not fix
                // the order in which call arguments are evaluated, so with all three written
                // inside the call the stack could change before the numbers were read.
                const double aw = Num(n - 3);
                const double ac = Num(n - 2);
                return b.DoubleQuoteOwned(aw, ac, OwnedObj(TakeTopObj()));
            }
            break;
        default:
            break;
    }
    return UnknownOperator();
}

// Handles the operators that start with T. The single-number setters are tried first through a
// table, then the rest by name; as in OprDispatch the operands are counted from the top of the
// stack, so extra ones below are ignored.
UInt32 ElementReaderImpl::DispatchText(const char* opr) {
    ElementBuilderImpl& b = *mp_element;
    GStateImpl& gs = b.GetGStateImpl();
    const UInt32 n = GetValueCount();
    // Meaningful for Tm alone, and there only once nums(6) has passed; the 0 merely keeps the
    // unsigned subtraction from wrapping when there are fewer than six operands.
    const UInt32 a = n >= 6 ? n - 6 : 0;
    auto nums = [&](UInt32 k) { return n >= k && AreNums(n - k, k); };
    // Operators with one number operand that set the state.
    struct Setter {
        const char* name;
        void (GStateImpl::*set)(double);
    };
    // Each entry pairs a name with the member function that takes its number, so a further
    // operator of this kind needs just one more row. For "Tc" with the operand 0.5 the loop ends
    // up calling gs.SetCharSpacing(0.5).
    static const Setter kSetters[] = {{"Tc", &GStateImpl::SetCharSpacing}, {"Tw", &GStateImpl::SetWordSpacing},
                                      {"Tz", &GStateImpl::SetHorizontalScale}, {"TL", &GStateImpl::SetLeading},
                                      {"Ts", &GStateImpl::SetTextRise}};
    for (const Setter& setter : kSetters) {
        if (!Is(opr, setter.name)) continue;
        if (!nums(1)) return ReportErrorAndSkip(opr);
        (gs.*setter.set)(Num(n - 1));
        return 1;
    }
    if (Is(opr, "Tr")) {
        if (!nums(1)) return ReportErrorAndSkip(opr);
        gs.SetTextRenderMode(ContentNumberToInt(Num(n - 1)));
        return 1;
    }
    if (Is(opr, "Tf")) return DispatchFont();
    if (Is(opr, "Td")) return nums(2) ? b.Td(Num(n - 2), Num(n - 1)) : ReportErrorAndSkip(opr);
    if (Is(opr, "TD")) return nums(2) ? b.TD(Num(n - 2), Num(n - 1)) : ReportErrorAndSkip(opr);
    if (Is(opr, "Tm")) {
        return nums(6) ? b.Tm(Num(a), Num(a + 1), Num(a + 2), Num(a + 3), Num(a + 4), Num(a + 5))
                       : ReportErrorAndSkip(opr);
    }
    if (Is(opr, "T*")) return b.TT();
    // The object is taken off the stack after the count has been checked, and its ownership moves
    // to the builder. Whether it really is a string, or an array for TJ, is not tested here.
    if (Is(opr, "Tj")) return n >= 1 ? b.TjOwned(OwnedObj(TakeTopObj())) : ReportErrorAndSkip(opr);
    if (Is(opr, "TJ")) return n >= 1 ? b.TJOwned(OwnedObj(TakeTopObj())) : ReportErrorAndSkip(opr);
    return UnknownOperator();
}

void ElementReaderImpl::RecordDeviceFamily(int) {
    // The document keeps no set of device families yet; the family feeds
    // only the conformance checks that read it.
}

// Three kinds of operand lead to a space: one of four built-in names, another name looked up in
// the resources, or an array written in the content. Resource spaces go through the builder's CS
// and cs, the other two through SetDeviceSpace. Anything else, and any exception but a resource
// failure, ends in the report at the bottom.
UInt32 ElementReaderImpl::DispatchColorSpace(bool stroke) {
    const char* name_text = stroke ? "CS" : "cs";
    const UInt32 n = GetValueCount();
    if (n < 1) return ReportErrorAndSkip(name_text);
    ElementBuilderImpl& b = *mp_element;
    const bool checking = SDF::IsCheckingMode(ConformanceMode());
    try {
        if (IsNameAt(n - 1)) {
            // The built-in names are recognised before the resources are searched, so a resource
            // entry called DeviceRGB is not picked up by this lookup. Default spaces are applied
            // later, in SetDeviceSpace.
            const char* name = GetNameAt(static_cast<Int32>(n - 1));
            const bool device = Is(name, "DeviceRGB") || Is(name, "DeviceGray") || Is(name, "DeviceCMYK") ||
                                Is(name, "Pattern");
            if (!device) {
                SDF::Obj* cs_obj = m_resources.FindColorSpace(name);
                if (!cs_obj) return UnknownOperator();
                ColorSpace cs(cs_obj);
                return stroke ? b.CS(cs) : b.cs(cs);
            }
            // The process-wide spaces: a space built from the operand would
            // point at a name freed with the operand stack.
            OwnedObj cs_name(TakeTopObj());
            const ColorSpace cs = Is(name, "DeviceRGB")    ? ColorSpace::CreateDeviceRGB()
                                  : Is(name, "DeviceGray") ? ColorSpace::CreateDeviceGray()
                                  : Is(name, "DeviceCMYK") ? ColorSpace::CreateDeviceCMYK()
                                                           : ColorSpace::CreatePattern();
            if (checking) RecordDeviceFamily(cs.GetType());
            SetDeviceSpace(stroke, cs);
            return 1;
        }
        SDF::Obj* operand = GetObjAt(static_cast<Int32>(n - 1));
        if (operand && operand->IsArray()) {
            // The space is built on the array's raw pointer and then kept in the graphics state,
            // so the array must outlive this operator. Moving its owner into m_inline_spaces does
            // that, and the object keeps its address in the move.
            OwnedObj array(TakeTopObj());
            ColorSpace cs(array.get());
            m_inline_spaces.push_back(std::move(array));
            SetDeviceSpace(stroke, cs);
            return 1;
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
    return ReportErrorAndSkip(name_text);
}

// Serves the built-in spaces and the arrays written in the content alike. The space is taken by
// value, so a default that replaces it changes this copy and not the caller's.
void ElementReaderImpl::SetDeviceSpace(bool stroke, ColorSpace cs) {
    ElementBuilderImpl& b = *mp_element;
    GStateImpl& gs = b.GetGStateImpl();
    if (b.HasDefaultColorSpaces()) b.SubstituteDefaultSpace(cs);
    // With the colour locked the operator still counts as done, but the state keeps its space. The
    // default was looked up before this test, so that step runs in either case.
    if (gs.IsColorLocked()) return;
    if (stroke) {
        gs.SetStrokeColorSpace(cs);
    } else {
        gs.SetFillColorSpace(cs);
    }
}

// The plain colour operators for one, three or four numbers, read from the bottom of the stack
// since the count is exact. Any other count gets a warning and goes to DispatchColorN, which also
// takes patterns and longer colours.
UInt32 ElementReaderImpl::DispatchColor(bool stroke) {
    const UInt32 n = GetValueCount();
    if (n != 1 && n != 3 && n != 4) {
        Common::Warn({"false", __LINE__, kSourceFile, "OprDispatch"},
                     stroke ? "Invalid number of arguments for SC operator." : "Invalid number of arguments for sc operator.");
        return DispatchColorN(stroke);
    }
    if (!AreNums(0, n)) return ReportErrorAndSkip(stroke ? "SC" : "sc");
    GStateImpl& gs = mp_element->GetGStateImpl();
    Common::ColorComponents color = stroke ? gs.GetStrokeColor() : gs.GetFillColor();
    // The current colour is grown when it is too short but never cut. With four components in
    // force and three operands, the first three are replaced and the fourth keeps its value; with
    // one in force, the count first rises to 3.
    if (color.GetCount() < static_cast<int>(n)) color.SetCount(static_cast<int>(n));
    for (UInt32 i = 0; i < n; ++i) color[static_cast<int>(i)] = Num(i);
    if (stroke) {
        gs.SetStrokeColor(color);
    } else {
        gs.SetFillColor(color);
    }
    return 1;
}

// The last operand decides: a name selects a pattern and the numbers before it are its components,
// a number makes all n operands one colour. With 0.2 0.4 /P1 scn, n is 3 and the pattern gets the
// two components 0.2 and 0.4.
UInt32 ElementReaderImpl::DispatchColorN(bool stroke) {
    const char* name_text = stroke ? "SCN" : "scn";
    const UInt32 n = GetValueCount();
    if (n < 1) return ReportErrorAndSkip(name_text);
    ElementBuilderImpl& b = *mp_element;
    GStateImpl& gs = b.GetGStateImpl();
    try {
        Common::ColorComponents color;
        color.SetCount(static_cast<int>(n));
        // The last operand is left out because it may be a name. An operand in front of it that is
        // no number becomes 0 and does not spoil the operator; only the last one must be a number
        // or a name.
        for (UInt32 i = 0; i + 1 < n; ++i) color[static_cast<int>(i)] = IsNum(i) ? Num(i) : 0.0;
        if (IsNameAt(n - 1)) {
            Int32 index = -1;
            SDF::Obj* pattern = m_resources.GetPattern(GetNameAt(static_cast<Int32>(n - 1)), &index);
            // The pattern is one whose content is being read at this moment. Following it would go
            // round without end, so white in DeviceRGB is set in its place. The space is set
            // before the colour so that the three components are read in the space they belong to.
            if (IsOpen(pattern)) {
                Common::Warn({"false", __LINE__, kSourceFile, "OprDispatch"}, "%s: Recursive Patterns are Invalid.",
                             name_text);
                Common::ColorComponents white;
                white.SetCount(3);
                white[0] = white[1] = white[2] = 1.0;
                const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
                if (stroke) {
                    gs.SetStrokeColorSpace(rgb);
                    gs.SetStrokeColor(white);
                } else {
                    gs.SetFillColorSpace(rgb);
                    gs.SetFillColor(white);
                }
                return 1;
            }
            // The components of an uncoloured pattern come before its name.
            color.SetCount(static_cast<int>(n - 1));
            for (UInt32 i = 0; i + 1 < n; ++i) color[static_cast<int>(i)] = IsNum(i) ? Num(i) : 0.0;
            const int level = ConvertResourceId2DisplistId(index);
            return stroke ? b.SetStrokePattern(pattern, color, level) : b.SetFillPattern(pattern, color, level);
        }
        if (!IsNum(n - 1)) return ReportErrorAndSkip(name_text);
        color[static_cast<int>(n - 1)] = Num(n - 1);
        if (stroke) {
            gs.SetStrokeColor(color);
        } else {
            gs.SetFillColor(color);
        }
        return 1;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return ReportErrorAndSkip(name_text);
    }
}

// Looks up the object, refuses one that is already open, hands it to the builder, and then opens
// an optional-content section for it. The lookup and the hand-over have separate try blocks
// because the test for recursion stands between them.
UInt32 ElementReaderImpl::DispatchXObject() {
    const UInt32 n = GetValueCount();
    if (n < 1 || !IsNameAt(n - 1)) return ReportErrorAndSkip("Do");
    ElementBuilderImpl& b = *mp_element;
    SDF::Obj* xobject = nullptr;
    try {
        xobject = m_resources.GetXObject(GetNameAt(static_cast<Int32>(n - 1)));
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return ReportErrorAndSkip("Do");
    }
    // A form that draws itself, directly or through another form, is caught here while its outer
    // use is still open; without this the reader would go down for ever.
    if (IsOpen(xobject)) return ReportErrorAndSkip("Do: Recursive forms are invalid.");
    UInt32 answer = 1;
    try {
        answer = b.SetXObjectType(xobject);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return ReportErrorAndSkip("Do");
    }
    // Only an image or form gets a section: the Next after it closes it, and
    // an XObject that yields no element would leave it open for the rest of
    // the content.
    if (mp_ctx && b.IsReady() && (b.GetType() == Element::e_image || b.GetType() == Element::e_form)) {
        SDF::Obj* oc = Entry(xobject, "OC");
        // A section is pushed even if the object has no OC dictionary, with null as its
        // membership, so that the later pop always finds a section of its own.
        mp_ctx->PushMembership(oc && oc->IsDict() ? oc : nullptr);
    }
    const UInt32 mode = ConformanceMode();
    // An object from which the builder made no element is recorded as having a bad subtype, though
    // only when checking against part 3 or lower.
    if (SDF::IsCheckingMode(mode) && SDF::GetConformancePart(mode) <= 3 && !b.IsReady()) {
        RecordIssue(SDF::kIssueXObjectSubtype, xobject);
    }
    return answer;
}

// Finds the named dictionary in the resources and lets the builder apply it. A missing entry is
// reported like a malformed operand.
UInt32 ElementReaderImpl::DispatchExtGState() {
    const UInt32 n = GetValueCount();
    if (n < 1 || !IsNameAt(n - 1)) return ReportErrorAndSkip("gs");
    SDF::Obj* ext = m_resources.Find("ExtGState", GetNameAt(static_cast<Int32>(n - 1)));
    if (!ext) return ReportErrorAndSkip("gs");
    try {
        SDF::Obj* smask = Entry(ext, "SMask");
        // Either the mask dictionary or its group may be the thing being read, so both are
        // compared with the open objects. The test comes before ApplyExtGState so that no entry of
        // the dictionary takes effect when the mask is refused.
        if (smask && (IsOpen(smask) || IsOpen(Entry(smask, "G")))) {
            return ReportErrorAndSkip("gs: Recursive Soft Masks are Invalid.");
        }
        return mp_element->ApplyExtGState(ext);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return ReportErrorAndSkip("gs: Skipping Invalid GState");
    }
}

// The font name stands at n - 2 and the size at n - 1. A font that cannot be found is replaced if
// m_replace_missing_fonts is set; otherwise the operator is skipped and the font set before it
// stays in force.
UInt32 ElementReaderImpl::DispatchFont() {
    const UInt32 n = GetValueCount();
    if (n < 2 || !IsNameAt(n - 2) || !IsNum(n - 1)) return ReportErrorAndSkip("Tf");
    const char* name = GetNameAt(static_cast<Int32>(n - 2));
    const double size = Num(n - 1);
    try {
        SDF::Obj* dict = m_resources.GetFont(name, m_replace_missing_fonts);
        if (!dict && m_replace_missing_fonts && mp_sdfdoc) {
            // The innermost level had no resources: give its object some.
            SDF::Obj* owner = m_open_stack.empty() ? nullptr : m_open_stack.back();
            if (owner && (owner->IsDict() || owner->IsStream())) {
                SDF::Obj* resources = Entry(owner, "Resources");
                if (!resources) resources = SDF::PutDict(*owner, "Resources");
                dict = mp_sdfdoc->CreateAndAddReplacementFontDictToResourceDict(resources, name);
            }
        }
        if (!dict) return ReportErrorAndSkip("Tf");
        return mp_element->SetTextFont(dict, size) ? 1 : 0;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kSourceFile, "OprDispatch"}, "Tf: %s", e.GetMessage());
        return ReportErrorAndSkip("Tf");
    }
}

// Covers BMC, BDC, MP, DP and EMC. Beside handing the operator to the builder it keeps the
// optional-content sections in step: what BMC or BDC opens in mp_ctx is closed by one EMC, while
// MP and DP are points and open nothing.
UInt32 ElementReaderImpl::DispatchMarkedContent(const char* opr) {
    ElementBuilderImpl& b = *mp_element;
    const UInt32 n = GetValueCount();
    if (Is(opr, "EMC")) {
        PopOptionalContent();
        return b.EMC();
    }
    // A BMC or BDC opens a section even when it is skipped, so that its EMC
    // closes that one and not an enclosing section.
    if (mp_ctx && (Is(opr, "BMC") || (Is(opr, "BDC") && n < 2))) mp_ctx->PushNeutral();
    if (Is(opr, "BMC") || Is(opr, "MP")) {
        if (n < 1) return ReportErrorAndSkip(opr);
        OwnedObj tag(TakeTopObj());
        return Is(opr, "BMC") ? b.BMC(std::move(tag)) : b.MP(std::move(tag));
    }
    // BDC and DP.
    if (n < 2) return ReportErrorAndSkip(opr);
    try {
        SDF::Obj* borrowed = nullptr;
        if (IsNameAt(n - 1)) {
            try {
                // The lookup has to come before the operands are taken, as the name is read from
                // the stack. When it fails, borrowed stays null and the operator goes on without a
                // resolved property list.
                borrowed = m_resources.GetProperties(GetNameAt(static_cast<Int32>(n - 1)));
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                Common::Warn({"false", __LINE__, kSourceFile, "OprDispatch"}, "%s", e.GetMessage());
            }
        }
        // The property list is on top and the tag below it, so they must be taken in this order;
        // swapped, the tag would hold the properties.
        OwnedObj properties(TakeTopObj());
        OwnedObj tag(TakeTopObj());
        if (mp_ctx && Is(opr, "BDC")) {
            const bool oc = tag && tag->IsName() && std::strcmp(tag->GetName(), "OC") == 0;
            // The membership is the named property list or a dictionary
            // written in the content itself.
            SDF::Obj* membership = borrowed ? borrowed : properties.get();
            // The pointer is lent from the resources or from properties, which still owns it at
            // this point; the push therefore comes before the move into the builder. A tag other
            // than OC pushes null, which still gives the matching EMC something to close.
            mp_ctx->PushMembership(oc && membership && membership->IsDict() ? membership : nullptr);
        }
        return Is(opr, "BDC") ? b.BDC(std::move(tag), std::move(properties), borrowed)
                              : b.DP(std::move(tag), std::move(properties), borrowed);
    } catch (const Common::Exception& e) {
        // DP is a point and can be dropped alone. BDC may already have pushed its section when the
        // exception comes, so its error is thrown on instead of being skipped.
        if (Common::IsResourceFailure(e) || Is(opr, "BDC")) throw;
        return ReportErrorAndSkip("DP");
    }
}

}  // namespace kzr::PDF
