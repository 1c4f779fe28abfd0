#include "PDF/Annots/Ink.h"

#include <cstddef>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "PDF/Annots/QuadPoints.h"
#include "PDF/Annots/RectChange.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/PDFLimits.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kInkFile[] = "PDF/Annots/Ink";

SDF::Obj* InkEntryOfKind(SDF::Obj* holder, const char* key, bool (SDF::Obj::*is)() const) {
    SDF::Obj* obj = holder->FindObj(SDF::Name(key));
    return obj && (obj->*is)() ? obj : nullptr;
}

SDF::Obj* InkList(SDF::Obj* annot) { return InkEntryOfKind(annot, "InkList", &SDF::Obj::IsArray); }

// Path i of the list, or null when there is none or it is no array.
SDF::Obj* InkPath(SDF::Obj* annot, int path) {
    SDF::Obj* list = InkList(annot);
    if (!list || path < 0 || UInt64(path) >= list->Size()) return nullptr;
    SDF::Obj* entry = list->GetAt(UInt32(path));
    return entry && entry->IsArray() ? entry : nullptr;
}

SDF::Obj* InkDrawingOptions(SDF::Obj* annot) { return InkEntryOfKind(annot, "MK", &SDF::Obj::IsDict); }

// A direct copy of an array held by reference, which other annotations may
// hold too: what one annotation edits is its own.
std::unique_ptr<SDF::Obj> OwnCopy(SDF::Obj* array) {
    return std::unique_ptr<SDF::Obj>(array->Resolve(true)->Clone());
}

}  // namespace

int Ink::GetPathCount() const {
    CheckValid(kInkFile, "GetPathCount");
    SDF::Obj* list = InkList(GetSDFObj());
    return list ? int(list->Size()) : 0;
}

int Ink::GetPointCount(int path) const {
    CheckValid(kInkFile, "GetPointCount");
    SDF::Obj* points = InkPath(GetSDFObj(), path);
    return points ? int(points->Size() / 2) : 0;
}

Point Ink::GetPoint(int path, int point) const {
    CheckValid(kInkFile, "GetPoint");
    SDF::Obj* points = InkPath(GetSDFObj(), path);
    if (!points || point < 0 || 2 * UInt64(point) >= points->Size()) return Point();
    const UInt32 first = UInt32(2 * UInt64(point));
    const double x = points->GetAt(first)->GetNumber();
    return Point(x, points->GetAt(first + 1)->GetNumber());
}

void Ink::SetPoint(int path, int point, const Point& pt) {
    CheckValid(kInkFile, "SetPoint");
    if (path < 0 || point < 0) {
        Common::ReportText({"path >= 0 && point >= 0", __LINE__, kInkFile, "SetPoint"}, "index out of bounds.");
    }
    if (UInt64(path) >= kMaxInkPaths || UInt64(point) >= kMaxInkPathPoints) {
        Common::Report({"path < kMaxInkPaths && point < kMaxInkPathPoints", __LINE__, kInkFile, "SetPoint"},
                       "ink index (%d, %d) is beyond the limit of %llu paths of %llu points", path, point,
                       static_cast<unsigned long long>(kMaxInkPaths),
                       static_cast<unsigned long long>(kMaxInkPathPoints));
    }
    SDF::Obj* annot = GetSDFObj();
    SDF::Obj* list = InkList(annot);
    if (!list) {
        list = SDF::PutArray(*annot, "InkList");
    } else if (list->IsIndirect()) {
        std::unique_ptr<SDF::Obj> own = OwnCopy(list);
        annot->Put(SDF::Name("InkList"), own.get());
        list = own.release();
    }
    while (list->Size() <= UInt64(path)) SDF::PushBackArray(*list);
    SDF::Obj* points = list->GetAt(UInt32(path));
    // An entry of another kind is kept, one place further on.
    if (!points || !points->IsArray()) {
        points = SDF::InsertArray(*list, UInt32(path));
    } else if (points->IsIndirect()) {
        std::unique_ptr<SDF::Obj> own = OwnCopy(points);
        list->Replace(UInt32(path), own.get());
        points = own.release();
    }
    if (!points) Common::ReportText({"th", __LINE__, kInkFile, "SetPoint"}, "unexpected failure of array.GetAt()");
    const UInt64 needed = 2 * UInt64(point) + 2;
    while (points->Size() < needed) SDF::PushBackNumber(*points, 0.0);
    SetArrayNumber(*points, UInt32(needed - 2), pt.x);
    SetArrayNumber(*points, UInt32(needed - 1), pt.y);
    IncludePointImpl(pt);
}

void Ink::ChangeRectImpl(const Rect& rect) {
    if (!IsValid()) return;
    CheckRequestedRect(rect, kInkFile, "ChangeRectImpl");
    const int paths = GetPathCount();
    CheckChangeCount(UInt64(paths), kMaxInkPaths, "ink paths", kInkFile, "ChangeRectImpl");
    std::vector<int> point_counts(static_cast<std::size_t>(paths));
    std::size_t total = 0;
    for (int i = 0; i < paths; ++i) {
        point_counts[std::size_t(i)] = GetPointCount(i);
        CheckChangeCount(UInt64(point_counts[std::size_t(i)]), kMaxInkPathPoints, "ink path points", kInkFile,
                         "ChangeRectImpl");
        total += std::size_t(point_counts[std::size_t(i)]);
    }
    const Rect old = GetRect();
    const Rect target = NormalizedRequest(rect);
    const BorderShrink shrink = ShrinkForBorder(*this, old, target);
    std::vector<Point> points;
    points.reserve(total);
    for (int i = 0; i < paths; ++i) {
        for (int j = 0; j < point_counts[std::size_t(i)]; ++j) points.push_back(GetPoint(i, j));
    }
    MapPointsBetweenRects(points, shrink.from, shrink.to, kInkFile, "ChangeRectImpl");
    Markup::ChangeRectImpl(target);
    ApplyBorderShrink(*this, shrink);
    std::size_t k = 0;
    for (int i = 0; i < paths; ++i) {
        for (int j = 0; j < point_counts[std::size_t(i)]; ++j) SetPoint(i, j, points[k++]);
    }
}

bool Ink::GetSmoothing() const {
    CheckValid(kInkFile, "GetSmoothing");
    SDF::Obj* options = InkDrawingOptions(GetSDFObj());
    SDF::Obj* smooth = options ? InkEntryOfKind(options, "__smooth_with_bezier_curve", &SDF::Obj::IsBool) : nullptr;
    return smooth ? smooth->GetBool() : true;
}

bool Ink::GetHighlightIntent() const {
    CheckValid(kInkFile, "GetHighlightIntent");
    SDF::Obj* intent = GetSDFObj()->FindObj(SDF::Name("IT"));
    if (!intent || (intent->IsIndirect() && intent->IsFree()) || !intent->IsName()) return false;
    return StringRef(intent->GetName()) == "InkHighlight";
}

int Ink::GetBlendMode() const {
    CheckValid(kInkFile, "GetBlendMode");
    SDF::Obj* options = InkDrawingOptions(GetSDFObj());
    SDF::Obj* mode = options ? InkEntryOfKind(options, "BM", &SDF::Obj::IsName) : nullptr;
    return mode ? GStateImpl::BlendModeFromName(mode->GetName()) : 1;
}

}  // namespace kzr::PDF::Annots
