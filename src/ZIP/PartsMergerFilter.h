#pragma once
// PartsMergerFilter: reads a package part that is stored as interleaved
// pieces ("<part>/[0].piece", "<part>/[1].piece", ..., "<part>/[n].last.piece")
// as one input stream, opening each piece through the package in turn. It
// moves only forwards; pieces without bytes are passed over. A missing piece
// throws "Package file is corrupted". The package is not owned and must
// outlive the filter; the current piece's filter is owned.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::opc {

// A part of a package, as the package hands it out.
class iPackagePart {
public:
    virtual ~iPackagePart() = default;
};

// What the merger needs of a package.
class iPackage {
public:
    virtual ~iPackage() = default;
    // The part of that full name (with or without its leading "/"), or null.
    // The part stays valid while the package lives.
    virtual const iPackagePart* FindPart(StringRef full_name) const = 0;
    // An input filter over the part's bytes.
    virtual Filters::FilterPtr OpenPart(const iPackagePart& part) const = 0;
};

class PartsMergerFilter : public Filters::Filter {
public:
    // Reads the pieces of `base_name` from number `first_piece` on (the Open
    // Packaging Conventions number them from 0).
    PartsMergerFilter(StringRef base_name, const iPackage& package, Int32 first_piece = 0);
    ~PartsMergerFilter() override;

    const char* GetName() const override { return "PartsMergerFilter"; }
    const char* GetDecodeName() const override { return "PartsMergerFilter"; }
    // The bytes available in the current piece; at its end the next piece
    // with bytes is opened. 0 is the end of the merged stream.
    UInt64 Size() override;
    unsigned char* Begin() override;
    void Consume(UInt64 n) override;
    UInt64 Count() override;
    UInt64 SetCount(UInt64 new_count) override;
    void Flush() override;
    bool IsInputFilter() override { return true; }
    UInt64 Process() override { return 0; }

private:
    // Opens the next piece; false when the last piece was already open.
    bool AttachNextPiece();

    std::string m_base_name;
    Int32 m_piece = -1;  // the number of the last piece looked up
    bool m_last_attached = false;
    const iPackage* m_package;
};

// The part of that name as one stream: the part itself when the package has
// it, else its pieces (from piece 0) when it has a first piece, else null.
Filters::FilterPtr OpenPartOrPieces(const iPackage& package, StringRef part_name);

}  // namespace kzr::opc
