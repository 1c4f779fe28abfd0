#pragma once
// Row-by-row access to an image of 4-byte pixels, as a raster output file
// offers it: one current row, read and written in place.
#include "Common/Types.h"

namespace kzr {

class iConstRGBAPixRowIterator {
public:
    virtual ~iConstRGBAPixRowIterator() = default;
    // To row 0; false when there is no row.
    virtual bool Begin() = 0;
    // To the next row, never past the end; false when there is none.
    virtual bool Next() = 0;
    virtual bool AtEnd() const = 0;
    // The current row and its pixel count.
    virtual const UInt8* GetConstRow(UInt32& pixels) = 0;
};

class iRGBAPixRowIterator : public iConstRGBAPixRowIterator {
public:
    // The current row to change, and its pixel count.
    virtual UInt8* GetRow(UInt32& pixels) = 0;
    // Stores the current row.
    virtual void FlushRow() = 0;
};

}  // namespace kzr
