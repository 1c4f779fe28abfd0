#include "PDF/Layout/ReusableTableElement.h"

#include "Common/StringRef.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/Struct/SElement.h"

namespace kzr::PDF {

SDF::Obj* FindReusableTableElement(const FlowToPDFStream& stream, const Layout::StructElement& flow_element,
                                   const SElement& current) {
    const StringRef position = flow_element.GetSecondPart();
    if (flow_element.IsTable()) return stream.FindTableElement(position);

    SDF::Obj* parent = current.GetSDFObj();
    SElement kid;
    if (flow_element.IsTableRow()) {
        const UInt32 kids = SElement::GetNumKids(parent);
        if (const std::string* last = stream.LastTableRow(parent)) {
            // Repeated header rows put kids before the row's own index:
            // only the row written last goes on.
            if (kids > 0 && StringRef(*last) == position) kid = SElement::GetKidAsElement(parent, kids - 1);
        } else {
            UInt32 row = 0;
            // 64 bits: the last row number must not wrap to a kid count of 0.
            if (position.ToUInt(row) && UInt64{kids} == UInt64{row} + 1) kid = SElement::GetKidAsElement(parent, row);
        }
    } else if (flow_element.IsTableCell()) {
        const UInt32 column = flow_element.CellPosition().column;
        if (column < SElement::GetNumKids(parent)) kid = SElement::GetKidAsElement(parent, column);
    }
    SDF::Obj* dict = kid.GetSDFObj();
    return dict && PDF::IsStructElem(dict) ? dict : nullptr;
}

}  // namespace kzr::PDF
