#include "ZIP/PartsMergerFilter.h"

#include <limits>

#include "Common/Exception.h"
#include "Common/Format.h"

namespace kzr::opc {

namespace {

std::string PieceName(const std::string& base, Int32 number, bool last) {
    std::string name;
    Common::FormatString(name, last ? "%s/[%d].last.piece" : "%s/[%d].piece", base.c_str(), number);
    return name;
}

}  // namespace

PartsMergerFilter::PartsMergerFilter(StringRef base_name, const iPackage& package, Int32 first_piece)
    : m_base_name(base_name.data(), base_name.size()), m_piece(first_piece - 1), m_package(&package) {
    KZR_VERIFY(first_piece >= 0, "piece numbers start at 0");
}

PartsMergerFilter::~PartsMergerFilter() = default;

bool PartsMergerFilter::AttachNextPiece() {
    if (m_last_attached) return false;
    if (m_piece == std::numeric_limits<Int32>::max()) {
        Common::ReportText(KZR_SITE("false", "Size"), "Package file is corrupted");
    }
    ++m_piece;
    const iPackagePart* part = m_package->FindPart(PieceName(m_base_name, m_piece, false));
    if (!part) {
        part = m_package->FindPart(PieceName(m_base_name, m_piece, true));
        if (!part) Common::ReportText(KZR_SITE("false", "Size"), "Package file is corrupted");
        m_last_attached = true;
    }
    AttachFilter(m_package->OpenPart(*part));
    return true;
}

UInt64 PartsMergerFilter::Size() {
    // A loop, not a recursion: a package may hold any number of empty pieces.
    for (;;) {
        if (m_attached_filter) {
            const UInt64 n = m_attached_filter->Size();
            if (n != 0) return n;
        }
        if (!AttachNextPiece()) return 0;
    }
}

unsigned char* PartsMergerFilter::Begin() { return m_attached_filter ? m_attached_filter->Begin() : nullptr; }

void PartsMergerFilter::Consume(UInt64 n) {
    if (m_attached_filter) m_attached_filter->Consume(n);
}

UInt64 PartsMergerFilter::Count() { return m_attached_filter ? m_attached_filter->Count() : 0; }

UInt64 PartsMergerFilter::SetCount(UInt64 new_count) {
    return m_attached_filter ? m_attached_filter->SetCount(new_count) : 0;
}

void PartsMergerFilter::Flush() {
    if (m_attached_filter) m_attached_filter->Flush();
}

Filters::FilterPtr OpenPartOrPieces(const iPackage& package, StringRef part_name) {
    if (const iPackagePart* part = package.FindPart(part_name)) return package.OpenPart(*part);
    const std::string base(part_name.data(), part_name.size());
    if (!package.FindPart(PieceName(base, 0, false)) && !package.FindPart(PieceName(base, 0, true))) return nullptr;
    return std::make_unique<PartsMergerFilter>(part_name, package, 0);
}

}  // namespace kzr::opc
