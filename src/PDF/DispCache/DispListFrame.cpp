// The replay of display-list records into a level's element builder. Each
// record takes the builder steps that the content-stream reader takes for
// its operator, in the same order, so that both readers yield the same
// elements for the same content.
#include "PDF/DispCache/DispListFrame.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/DispCache/DispListRecord.h"
#include "PDF/Font/Font.h"
#include "PDF/Image/ImageBase.h"
#include "PDF/OCG/OCMD.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Control starts in Next, which keeps a cursor into the current byte range, asks the source for
// another range when that one is used up, and has ReplayRecord decode one record at a time until
// the builder holds a finished element. ReplayRecord reads the fields through a FieldReader, which
// works on its own copy of the position, and the frame's cursor moves only when the done lambda
// copies that position back. The graphics state, the current path and the element all live in the
// one builder, so records must be replayed strictly in order. Malformed bytes go through Fail and
// end the level, while a resource that is well referenced but cannot be used is mostly skipped
// with a warning.
constexpr const char* kSourceFile = "PDF/DispCache/DispListFrame";

// Streams are accepted as well as dictionaries because XObjects are streams. A null object, or one
// of another type, gives null, so callers need no check of their own first.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    return dict && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(SDF::Name(key)) : nullptr;
}

// Integer-valued fields (line cap and join, render mode, intent) saturate.
int TruncToInt(double value) {
    // NaN has to be caught first: every comparison with it is false, so it would fall through to
    // the cast, which is undefined for NaN and for values outside the int range. In range, the
    // cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    // The lowest int is written as a subtraction because the literal 2147483648 does not fit an
    // int before the minus sign is applied.
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

bool IsName(SDF::Obj* obj, const char* name) {
    return obj && obj->IsName() && std::strcmp(obj->GetName(), name) == 0;
}

// The records that build, clip or paint a path: the path set aside around
// other records comes back before them, as in the content reader.
bool IsPathRecord(UInt8 code) {
    // A record code added to the enum falls to the default and so sets the path aside. One that
    // works on the current path has to be listed here as well as in ReplayRecord.
    switch (static_cast<DispRecord>(code)) {
        case DispRecord::kCloseFillStroke:
        case DispRecord::kCloseEOFillStroke:
        case DispRecord::kFillStroke:
        case DispRecord::kEOFillStroke:
        case DispRecord::kFill:
        case DispRecord::kEOFill:
        case DispRecord::kEndPath:
        case DispRecord::kCloseStroke:
        case DispRecord::kStroke:
        case DispRecord::kCurveTo:
        case DispRecord::kClosePath:
        case DispRecord::kLineTo:
        case DispRecord::kMoveTo:
        case DispRecord::kRect:
        case DispRecord::kCurveToV:
        case DispRecord::kClip:
        case DispRecord::kEOClip:
        case DispRecord::kCurveToY:
            return true;
        default:
            return false;
    }
}

// Reads the fields of one record, never past the end of its range.
class FieldReader {
public:
    // Needs at <= end, since Left turns the pointer difference into an unsigned size and a
    // negative one would look like a huge remainder.
    FieldReader(const UInt8* at, const UInt8* end, const IDispRecordSource& source)
        : mp_at(at), mp_end(end), m_source(source) {}

    const UInt8* Position() const noexcept { return mp_at; }
    std::size_t Left() const noexcept { return static_cast<std::size_t>(mp_end - mp_at); }
    bool Has(std::size_t n) const noexcept { return Left() >= n; }

    // Each answers false when the field does not fit or is not valid.
    bool Num(double& out) {
        // The value is copied out with memcpy because fields directly follow a one-byte code and
        // may sit at any alignment. Infinities and NaN are refused here, so no builder call fed by
        // Num or Nums sees one.
        if (!Has(kDispFloatSize)) return false;
        float value;
        std::memcpy(&value, mp_at, sizeof(value));
        mp_at += kDispFloatSize;
        if (!std::isfinite(value)) return false;
        out = static_cast<double>(value);
        return true;
    }
    bool Nums(double* out, int count) {
        // On failure the fields before the bad one are already stored in out, so callers use the
        // array only after a true answer.
        for (int i = 0; i < count; ++i) {
            if (!Num(out[i])) return false;
        }
        return true;
    }
    // A count field: a whole, non-negative number of fields of size each
    // that the range still holds.
    bool Count(std::size_t size, UInt32& out) {
        double value = 0;
        if (!Num(value)) return false;
        if (value < 0 || value != std::floor(value)) return false;
        // Left is taken after the count itself was read, so it covers only what follows. With 12
        // bytes left and a size of 4, a count of 3 passes and 4 fails. Callers size their vectors
        // from this count, so the bound also keeps an allocation in proportion to the bytes
        // present.
        if (value > static_cast<double>(Left() / size)) return false;
        out = static_cast<UInt32>(value);
        return true;
    }
    bool Int(Int32& out) {
        // Any bit pattern is accepted, negatives included; the inline-image case does its own
        // range checks.
        if (!Has(kDispIntSize)) return false;
        std::memcpy(&out, mp_at, sizeof(out));
        mp_at += kDispIntSize;
        return true;
    }
    bool Byte(UInt8& out) {
        if (!Has(1)) return false;
        out = *mp_at++;
        return true;
    }
    // A ref the list vouches for (null for 0).
    bool Ref(SDF::Obj*& out) {
        if (!Has(kDispRefSize)) return false;
        UInt64 raw;
        std::memcpy(&raw, mp_at, sizeof(raw));
        mp_at += kDispRefSize;
        // Cleared before the lookup so that out never keeps an old pointer. A true answer with a
        // null out is a valid outcome, and each caller decides what null means for its record.
        out = nullptr;
        return m_source.ResolveRef(raw, out);
    }
    bool Matrix(Common::Matrix2D& out) {
        // Matrix entries are stored as doubles, unlike the float fields that Num reads, so six
        // calls to Num would misread them.
        if (!Has(kDispMatrixSize)) return false;
        double v[6];
        std::memcpy(v, mp_at, sizeof(v));
        mp_at += kDispMatrixSize;
        for (double d : v) {
            if (!std::isfinite(d)) return false;
        }
        out.Set(v[0], v[1], v[2], v[3], v[4], v[5]);
        return true;
    }
    bool Skip(std::size_t n) {
        if (!Has(n)) return false;
        mp_at += n;
        return true;
    }

private:
    const UInt8* mp_at;
    const UInt8* mp_end;
    const IDispRecordSource& m_source;
};

// A colour space from the object a cs/CS record names.
ColorSpace DeviceSpaceOf(SDF::Obj* obj) {
    // Only these four full names match. Anything else, null included, gives an empty colour space,
    // which the caller takes as the sign to build one from the object itself.
    if (IsName(obj, "DeviceRGB")) return ColorSpace::CreateDeviceRGB();
    if (IsName(obj, "DeviceGray")) return ColorSpace::CreateDeviceGray();
    if (IsName(obj, "DeviceCMYK")) return ColorSpace::CreateDeviceCMYK();
    if (IsName(obj, "Pattern")) return ColorSpace::CreatePattern();
    return ColorSpace();
}

}  // namespace

// The cancel pointer is stored, not the byte's value, and is handed to every NextRange call. The
// byte must therefore outlive the frame.
DispListFrame::DispListFrame(DispRecordSourcePtr source, const UInt8* cancel)
    : mp_source(std::move(source)), mp_builder(std::make_unique<ElementBuilderImpl>()), mp_cancel(cancel) {
    mp_builder->Reset();
}

// Defined here and not in the header because the header only forward-declares ElementBuilderImpl,
// and unique_ptr needs the complete type to delete it.
DispListFrame::~DispListFrame() = default;

void DispListFrame::Fail(const char* what) {
    // Only the pointer is kept, and later calls of Next throw with it again, so what must be a
    // string literal or otherwise outlive the frame.
    mp_failure = what;
    mp_cursor = mp_end;
    throw DispListFormatException(what);
}

Element* DispListFrame::Next(DispListReader& reader) {
    // Checked before the null source, so a placeholder that was marked failed throws instead of
    // looking like an empty list.
    if (mp_failure) throw DispListFormatException(mp_failure);
    if (!mp_source) return nullptr;
    ElementBuilderImpl& b = *mp_builder;
    b.ResetElement();
    OCGContext* ctx = reader.GetOCGContext();
    // If the builder is still ready after ResetElement, it has another element to hand out, and
    // that one goes out before any further record is read.
    if (!b.IsReady()) {
        for (;;) {
            // A record may not straddle two ranges: the next range is fetched only when the cursor
            // sits exactly on the end, and a field that runs over the end counts as malformed.
            if (mp_cursor == mp_end) {
                const DispSpan span = mp_source->NextRange(mp_cancel);
                // Null is not remembered as an end state. The cursor still equals the end, so the
                // next call asks the source again, which lets reading go on after a cancelled
                // wait.
                if (span.IsEmpty()) return nullptr;
                if (span.end < span.begin) Fail("Bad display-list range");
                mp_cursor = span.begin;
                mp_end = span.end;
            }
            // Counted before decoding, so a record that turns out to be malformed is included.
            ++m_records;
            // Both tests are needed, because an answer of 0 says only that an element may be
            // complete. Otherwise the loop reads on.
            if (ReplayRecord(reader) == 0 && b.IsReady()) break;
        }
    }
    // Asked after the replay, so a membership pushed or popped by the record that finished this
    // element already counts for it.
    if (ctx) b.SetOCVisible(ctx->IsVisible());
    return &b;
}

// Two orders are used below. Simple records make the builder call as the argument of done, so the
// cursor moves after it. Records whose objects may prove unusable call done(1) first, so that
// swallowing an exception leaves the cursor on the next record and not on the same one again.
int DispListFrame::ReplayRecord(DispListReader& reader) {
    ElementBuilderImpl& b = *mp_builder;
    GStateImpl& gs = b.GetGStateImpl();
    OCGContext* ctx = reader.GetOCGContext();
    // Next guarantees at least one byte here, so reading the code and starting the field reader
    // one byte further on stays within the range.
    const UInt8 code = *mp_cursor;
    FieldReader in(mp_cursor + 1, mp_end, *mp_source);
    // Moves the cursor past the record once all its fields were read.
    auto done = [&](int answer) {
        mp_cursor = in.Position();
        return answer;
    };
    // Declared to return int only so that cases can write return bad(); Fail always throws.
    auto bad = [&]() -> int { Fail("Malformed display-list record"); };
    double v[6];

    // Codes from here up carry no operator. They are stepped over before the path handling below,
    // so they leave the current path as it is. kDispRecordSkipTwo takes one more byte along with
    // its code; the others are a single byte.
    if (code >= kDispRecordCodeCount) {
        if (code == kDispRecordSkipTwo) {
            if (!in.Skip(1)) Fail("Truncated display-list record");
        }
        return done(1);
    }
    // For a rectangle, a line width and a fill in that order, the width record sets the path aside
    // and the fill record takes it back, so the fill still paints the rectangle.
    if (IsPathRecord(code)) {
        b.TakePathBack();
    } else {
        b.SetPathAside();
    }

    switch (static_cast<DispRecord>(code)) {
        // The comma operator runs the close first and drops its answer; the answer of the paint
        // call is the one that counts.
        case DispRecord::kCloseFillStroke: return done((b.h(), b.B()));
        case DispRecord::kCloseEOFillStroke: return done((b.h(), b.B_star()));
        case DispRecord::kFillStroke: return done(b.B());
        case DispRecord::kEOFillStroke: return done(b.B_star());
        case DispRecord::kFill: return done(b.f());
        case DispRecord::kEOFill: return done(b.f_star());
        case DispRecord::kEndPath: return done(b.n());
        case DispRecord::kCloseStroke: return done((b.h(), b.S()));
        case DispRecord::kStroke: return done(b.S());
        case DispRecord::kClosePath: return done(b.h());
        case DispRecord::kClip: return done(b.W());
        case DispRecord::kEOClip: return done(b.W_star());
        case DispRecord::kSave: return done(b.q());
        case DispRecord::kRestore: return done(b.Q());
        case DispRecord::kBeginText: return done(b.BT());
        case DispRecord::kEndText: return done(b.ET());
        case DispRecord::kNextLine: return done(b.TT());

        case DispRecord::kCurveTo:
            if (!in.Nums(v, 6)) return bad();
            return done(b.c(v[0], v[1], v[2], v[3], v[4], v[5]));
        case DispRecord::kCurveToV:
            if (!in.Nums(v, 4)) return bad();
            return done(b.v(v[0], v[1], v[2], v[3]));
        case DispRecord::kCurveToY:
            if (!in.Nums(v, 4)) return bad();
            return done(b.y(v[0], v[1], v[2], v[3]));
        case DispRecord::kLineTo:
            if (!in.Nums(v, 2)) return bad();
            return done(b.l(v[0], v[1]));
        case DispRecord::kMoveTo:
            if (!in.Nums(v, 2)) return bad();
            return done(b.MoveTo(v[0], v[1]));
        case DispRecord::kRect:
            if (!in.Nums(v, 4)) return bad();
            return done(b.re(v[0], v[1], v[2], v[3]));

        case DispRecord::kConcatMatrix: {
            Common::Matrix2D m;
            if (!in.Matrix(m)) return bad();
            gs.Concat(m);
            // The extra position adjustment is cleared after each concatenation, so one set under
            // the earlier matrix does not carry over.
            b.SetExtraPosAdjustment(0);
            return done(1);
        }
        case DispRecord::kTextMatrix: {
            Common::Matrix2D m;
            if (!in.Matrix(m)) return bad();
            b.Tm(m.a, m.b, m.c, m.d, m.h, m.v);
            return done(1);
        }
        case DispRecord::kTextMove:
            if (!in.Nums(v, 2)) return bad();
            return done(b.Td(v[0], v[1]));
        case DispRecord::kTextMoveLeading:
            if (!in.Nums(v, 2)) return bad();
            return done(b.TD(v[0], v[1]));
        case DispRecord::kGlyphWidth:
            if (!in.Nums(v, 2)) return bad();
            return done(b.d0(v[0], v[1]));
        case DispRecord::kGlyphWidthBBox:
            if (!in.Nums(v, 6)) return bad();
            return done(b.d1(v[0], v[1], v[2], v[3], v[4], v[5]));

        case DispRecord::kFillGray:
            if (!in.Nums(v, 1)) return bad();
            return done(b.g(v[0]));
        case DispRecord::kStrokeGray:
            if (!in.Nums(v, 1)) return bad();
            return done(b.G(v[0]));
        case DispRecord::kFillRGB:
            if (!in.Nums(v, 3)) return bad();
            return done(b.rg(v[0], v[1], v[2]));
        case DispRecord::kStrokeRGB:
            if (!in.Nums(v, 3)) return bad();
            return done(b.RG(v[0], v[1], v[2]));
        case DispRecord::kFillCMYK:
            if (!in.Nums(v, 4)) return bad();
            return done(b.k(v[0], v[1], v[2], v[3]));
        case DispRecord::kStrokeCMYK:
            if (!in.Nums(v, 4)) return bad();
            return done(b.K(v[0], v[1], v[2], v[3]));

        case DispRecord::kFlatness:
            if (!in.Nums(v, 1)) return bad();
            // Records that only change the graphics state answer 1, since they can never complete
            // an element.
            gs.SetFlatness(v[0]);
            return done(1);
        case DispRecord::kLineJoin:
            if (!in.Nums(v, 1)) return bad();
            return done(b.j(TruncToInt(v[0])));
        case DispRecord::kLineCap:
            if (!in.Nums(v, 1)) return bad();
            return done(b.J(TruncToInt(v[0])));
        case DispRecord::kMiterLimit:
            if (!in.Nums(v, 1)) return bad();
            gs.SetMiterLimit(v[0]);
            return done(1);
        case DispRecord::kLineWidth:
            if (!in.Nums(v, 1)) return bad();
            return done(b.w(v[0]));
        case DispRecord::kRenderingIntent:
            if (!in.Nums(v, 1)) return bad();
            // The range is checked on the double, before truncation, so a fraction such as 0.5
            // passes and becomes 0, while anything above kOther ends the list.
            if (v[0] < 0 || v[0] > static_cast<double>(DispIntentCode::kOther)) return bad();
            gs.SetRenderingIntent(TruncToInt(v[0]));
            return done(1);
        case DispRecord::kDash: {
            UInt32 count = 0;
            // The layout is count, lengths, phase: the fields 2, 3, 1, 0 give the lengths 3 and 1
            // with phase 0. A count of 0 gives an empty array, and the phase is still read.
            if (!in.Count(kDispFloatSize, count)) return bad();
            std::vector<double> dashes(count);
            if (!in.Nums(dashes.data(), static_cast<int>(count))) return bad();
            double phase = 0;
            if (!in.Num(phase)) return bad();
            gs.SetDashPattern(dashes, phase);
            return done(1);
        }

        case DispRecord::kCharSpacing:
            if (!in.Nums(v, 1)) return bad();
            gs.SetCharSpacing(v[0]);
            return done(1);
        case DispRecord::kWordSpacing:
            if (!in.Nums(v, 1)) return bad();
            gs.SetWordSpacing(v[0]);
            return done(1);
        case DispRecord::kHorizontalScale:
            if (!in.Nums(v, 1)) return bad();
            gs.SetHorizontalScale(v[0]);
            return done(1);
        case DispRecord::kLeading:
            if (!in.Nums(v, 1)) return bad();
            gs.SetLeading(v[0]);
            return done(1);
        case DispRecord::kTextRise:
            if (!in.Nums(v, 1)) return bad();
            gs.SetTextRise(v[0]);
            return done(1);
        case DispRecord::kTextRenderMode:
            if (!in.Nums(v, 1)) return bad();
            gs.SetTextRenderMode(TruncToInt(v[0]));
            return done(1);

        case DispRecord::kFillColor1:
        case DispRecord::kFillColor3:
        case DispRecord::kFillColor4:
        case DispRecord::kStrokeColor1:
        case DispRecord::kStrokeColor3:
        case DispRecord::kStrokeColor4: {
            // This relies on the enum order: both stroke and fill codes run 1, 3, 4 without gaps,
            // with the stroke group above the fill group. For kFillColor3, code equals first + 1,
            // so n is 3. Reordering the enum would silently change how many fields are read.
            const bool stroke = code >= static_cast<UInt8>(DispRecord::kStrokeColor1);
            const UInt8 first = stroke ? static_cast<UInt8>(DispRecord::kStrokeColor1)
                                       : static_cast<UInt8>(DispRecord::kFillColor1);
            const int n = code == first ? 1 : code == first + 1 ? 3 : 4;
            if (!in.Nums(v, n)) return bad();
            // Starts from the current colour, so components beyond n keep their values: three
            // values written over a four-component colour leave the fourth unchanged. The count
            // grows when needed and never shrinks.
            Common::ColorComponents color = stroke ? gs.GetStrokeColor() : gs.GetFillColor();
            if (color.GetCount() < n) color.SetCount(n);
            for (int i = 0; i < n; ++i) color[i] = v[i];
            if (stroke) {
                gs.SetStrokeColor(color);
            } else {
                gs.SetFillColor(color);
            }
            return done(1);
        }
        case DispRecord::kFillColorN:
        case DispRecord::kStrokeColorN: {
            UInt32 count = 0;
            if (!in.Count(kDispFloatSize, count)) return bad();
            std::vector<double> values(count);
            if (!in.Nums(values.data(), static_cast<int>(count))) return bad();
            // Unlike the fixed-size colour records, this builds a fresh colour, so the result has
            // exactly count components and nothing of the previous colour remains.
            Common::ColorComponents color;
            color.SetCount(static_cast<int>(count));
            for (UInt32 i = 0; i < count; ++i) color[static_cast<int>(i)] = values[i];
            if (code == static_cast<UInt8>(DispRecord::kStrokeColorN)) {
                gs.SetStrokeColor(color);
            } else {
                gs.SetFillColor(color);
            }
            return done(1);
        }
        case DispRecord::kFillPattern:
        case DispRecord::kStrokePattern: {
            const bool stroke = code == static_cast<UInt8>(DispRecord::kStrokePattern);
            SDF::Obj* pattern = nullptr;
            SDF::Obj* name = nullptr;
            UInt32 count = 0;
            if (!in.Ref(pattern) || !in.Ref(name) || !in.Count(kDispFloatSize, count)) return bad();
            std::vector<double> values(count);
            if (!in.Nums(values.data(), static_cast<int>(count))) return bad();
            // All fields have been read by now, so the cursor can move on before the pattern is
            // resolved. From here a failure costs only this operator.
            done(1);
            if (!pattern) return 1;
            try {
                Int32 depth = -1;
                // Called only for the depth at which the name is found; the pattern object itself
                // comes from the record. Without a usable name the depth stays -1, and -1 is then
                // passed on as the level.
                if (name && name->IsName()) reader.GetContentResources().GetPattern(name->GetName(), &depth);
                Common::ColorComponents color;
                color.SetCount(static_cast<int>(count));
                for (UInt32 i = 0; i < count; ++i) color[static_cast<int>(i)] = values[i];
                const int level = depth < 0 ? -1 : reader.ResourceLevelToFrame(depth);
                return stroke ? b.SetStrokePattern(pattern, color, level) : b.SetFillPattern(pattern, color, level);
            } catch (const Common::Exception& e) {
                // Resource failures are passed on because they concern the process and not this
                // one operator. Any other exception is reduced to a warning, and the previous
                // colour setup is used further on.
                if (Common::IsResourceFailure(e)) throw;
                Common::Warn({"false", __LINE__, kSourceFile, "Next"}, "%s", stroke ? "SCN" : "scn");
                return 1;
            }
        }

        case DispRecord::kFillColorSpace:
        case DispRecord::kStrokeColorSpace: {
            const bool stroke = code == static_cast<UInt8>(DispRecord::kStrokeColorSpace);
            SDF::Obj* obj = nullptr;
            if (!in.Ref(obj)) return bad();
            done(1);
            if (!obj) return 1;
            try {
                ColorSpace device = DeviceSpaceOf(obj);
                if (!device.IsEmpty()) {
                    // Substitution has to come before the space is stored in the graphics state,
                    // since it works on the local device value.
                    if (b.HasDefaultColorSpaces()) b.SubstituteDefaultSpace(device);
                    // While the colour is locked, the record is consumed but the graphics state is
                    // left unchanged.
                    if (gs.IsColorLocked()) return 1;
                    if (stroke) {
                        gs.SetStrokeColorSpace(device);
                    } else {
                        gs.SetFillColorSpace(device);
                    }
                    return 1;
                }
                ColorSpace cs(obj);
                return stroke ? b.CS(cs) : b.cs(cs);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                Common::Warn({"false", __LINE__, kSourceFile, "Next"}, "%s", stroke ? "CS" : "cs");
                return 1;
            }
        }
        case DispRecord::kExtGState: {
            SDF::Obj* ext = nullptr;
            if (!in.Ref(ext)) return bad();
            done(1);
            if (!ext) return 1;
            try {
                return b.ApplyExtGState(ext);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                Common::Warn({"false", __LINE__, kSourceFile, "Next"}, "gs: Skipping Invalid GState");
                return 1;
            }
        }
        case DispRecord::kFont: {
            SDF::Obj* dict = nullptr;
            double size = 0;
            if (!in.Ref(dict) || !in.Num(size)) return bad();
            done(1);
            if (!dict) return 1;
            try {
                return b.SetFont(Font(dict), size);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                Common::Warn({"false", __LINE__, kSourceFile, "Next"}, "Tf: %s", e.GetMessage());
                return 1;
            }
        }

        case DispRecord::kShowText:
        case DispRecord::kShowTextArray:
        case DispRecord::kNextLineShow: {
            SDF::Obj* str = nullptr;
            if (!in.Ref(str)) return bad();
            done(1);
            if (code == static_cast<UInt8>(DispRecord::kShowText)) return b.Tj(str);
            if (code == static_cast<UInt8>(DispRecord::kShowTextArray)) return b.TJ(str);
            // ' takes its operand over: the builder gets a copy of the list's
            // string. Anything else shows nothing (as for the content reader)
            // and is not copied: a copy of a stream or a dictionary would
            // release objects the document owns.
            return b.Quote(OwnedObj(str && str->IsString() ? str->Clone() : nullptr));
        }
        // The string ref comes first in the record, but the builder takes the operands in the
        // order of the PDF operator: word spacing, character spacing, string.
        case DispRecord::kNextLineShowSpacing: {
            SDF::Obj* str = nullptr;
            if (!in.Ref(str) || !in.Nums(v, 2)) return bad();
            return done(b.DoubleQuote(v[0], v[1], str));
        }

        case DispRecord::kShading: {
            SDF::Obj* shading = nullptr;
            if (!in.Ref(shading)) return bad();
            done(1);
            if (!shading) return 1;
            return b.Sh(shading);
        }
        case DispRecord::kFormXObject:
        case DispRecord::kImageXObject: {
            SDF::Obj* xobject = nullptr;
            if (!in.Ref(xobject)) return bad();
            done(1);
            const int answer = b.SetXObjectType(xobject);
            const int type = b.GetType();
            // Read after SetXObjectType, because the type and readiness describe the element that
            // call has just set up.
            const bool drawn = b.IsReady() && (type == Element::e_image || type == Element::e_form);
            if (ctx && drawn) {
                SDF::Obj* oc = Entry(xobject, "OC");
                // Something is pushed for every drawn image or form, with null standing for no
                // usable /OC dictionary, so the context's depth does not depend on whether the
                // entry exists.
                ctx->PushMembership(oc && oc->IsDict() ? oc : nullptr);
            }
            if (b.IsReady() && type == Element::e_image) {
                mp_image = xobject;
                SDF::Obj* smask = Entry(xobject, "SMask");
                SDF::Obj* mask = Entry(xobject, "Mask");
                if (smask) smask = smask->Resolve(true);
                if (mask) mask = mask->Resolve(true);
                // A soft mask stream wins over /Mask. A /Mask that is an array is a colour-key
                // range and not a mask image, so it gives null. Both members keep their values
                // until the next image element.
                mp_image_mask = smask && smask->IsStream() ? smask : (mask && mask->IsStream() ? mask : nullptr);
            }
            return answer;
        }

        case DispRecord::kBeginMarkedContent:
        case DispRecord::kMarkedPoint: {
            SDF::Obj* tag = nullptr;
            // Null is malformed here, whereas a null resource ref elsewhere only skips the
            // operator: the tag is cloned below and must be a name.
            if (!in.Ref(tag) || !tag || !tag->IsName()) return bad();
            done(1);
            const bool begin = code == static_cast<UInt8>(DispRecord::kBeginMarkedContent);
            // Only the begin form pushes, as a marked point has no matching end. The neutral entry
            // gives kEndMarkedContent something to pop, so nested sequences stay paired.
            if (ctx && begin) ctx->PushNeutral();
            OwnedObj copy(tag->Clone());
            return begin ? b.BMC(std::move(copy)) : b.MP(std::move(copy));
        }
        case DispRecord::kBeginMarkedContentProps:
        case DispRecord::kMarkedPointProps: {
            SDF::Obj* tag = nullptr;
            SDF::Obj* operand = nullptr;
            SDF::Obj* resolved = nullptr;
            if (!in.Ref(tag) || !in.Ref(operand) || !in.Ref(resolved) || !tag || !tag->IsName()) return bad();
            done(1);
            const bool begin = code == static_cast<UInt8>(DispRecord::kBeginMarkedContentProps);
            // The resolved dictionary is preferred, with the operand as the fallback. The same
            // choice serves both the visibility test and the builder.
            SDF::Obj* properties = resolved ? resolved : operand;
            if (ctx && begin) {
                const bool oc = IsName(tag, "OC");
                // A tag other than OC, or properties that are not a dictionary, still push a null
                // entry to keep begin and end paired.
                ctx->PushMembership(oc && properties && properties->IsDict() ? properties : nullptr);
            }
            OwnedObj copy(tag->Clone());
            return begin ? b.BDC(std::move(copy), OwnedObj(), properties)
                         : b.DP(std::move(copy), OwnedObj(), properties);
        }
        case DispRecord::kEndMarkedContent:
            done(1);
            reader.PopOptionalContent();
            return b.EMC();

        case DispRecord::kInlineImage: {
            Int32 width = 0, height = 0, bpc = 0, components = 0, length = 0;
            SDF::Obj* resolved_cs = nullptr;
            SDF::Obj* cs_operand = nullptr;
            SDF::Obj* decode = nullptr;
            UInt8 mask = 0, interpolate = 0, intent = 0;
            // The order of these reads is the record's layout. They are chained in one condition
            // so that the first field that does not fit stops the rest.
            if (!in.Int(width) || !in.Int(height) || !in.Int(bpc) || !in.Int(components) || !in.Int(length) ||
                !in.Ref(resolved_cs) || !in.Ref(cs_operand) || !in.Ref(decode) || !in.Byte(mask) ||
                !in.Byte(interpolate) || !in.Byte(intent)) {
                return bad();
            }
            // The signs are settled before the size is computed and before length is cast to
            // unsigned, where a negative value would become a huge one.
            if (width <= 0 || height <= 0 || bpc <= 0 || components <= 0 || length < 0 || mask > 1 ||
                interpolate > 1 || intent > static_cast<UInt8>(DispIntentCode::kOther)) {
                return bad();
            }
            UInt64 expected = 0;
            try {
                // A size that cannot be computed makes the record malformed, so the exception is
                // turned into a list failure and does not leave as it is.
                expected = CheckedImageDataSize(width, height, bpc, components);
            } catch (const Common::Exception&) {
                return bad();
            }
            // Short data hold fewer samples than the size says, never more.
            if (static_cast<UInt64>(length) > expected || !in.Has(static_cast<std::size_t>(length))) return bad();
            // Taken before Skip, which moves the position to the next record. Skip cannot fail
            // here, as Has was checked just above.
            const UInt8* data = in.Position();
            in.Skip(static_cast<std::size_t>(length));
            done(1);
            Filters::ExtBufInputFilter samples(data, static_cast<UInt64>(length));
            // The arguments run components, height, bits, width, unlike the record's order. The
            // resolved colour space is used when there is one, else the operand as written.
            return b.SetInlineImage(components, height, bpc, width, samples, resolved_cs ? resolved_cs : cs_operand,
                                    OwnedObj(), decode, OwnedObj(), mask != 0, interpolate != 0, intent);
        }
    }
    // Reached by a code below the count that has no case above: only its code byte is consumed,
    // and reading goes on.
    return done(1);
}

}  // namespace kzr::PDF
