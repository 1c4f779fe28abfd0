#pragma once
// The vendor class of a face: a small number from the vendor id of its OS/2
// table or, failing that, from the words of its notice string (name id 0).
// The face's family name drops a weight mark for one of the classes.
//
// The vendor table and the notice expression are built once, on first use,
// and only read afterwards: any thread may classify faces. Nothing throws
// but allocation failures.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::FT {

class FreeTypeFace;

using FontVendorClass = UInt32;

enum : FontVendorClass {
    kVendorClassNone = 0,
    kVendorClassMS = 1,         // id "MS"
    kVendorClassGOOG = 2,       // id "GOOG"
    kVendorClassMONO = 3,       // id "MONO"
    kVendorClassLINO = 4,       // id "LINO"
    kVendorClassSinoType = 5,   // id "SINO", notice "SinoType"
    kVendorClassZhongYi = 6,    // notice "ZhongYi"
    kVendorClassFounder = 7,    // notice "Founder"
    kVendorClassGreatWall = 10, // notice "GreatWall"
};

// The class of a vendor id as it is given (exact bytes); 0 when not listed.
FontVendorClass FontVendorClassOfID(StringRef id);
// The class of the leftmost notice word found, without regard to case; 0
// for none and for an empty notice.
FontVendorClass FontVendorClassOfNotice(StringRef notice);
// The id without its trailing spaces looked up first; then the notice.
FontVendorClass GetFontVendorClass(StringRef vendor_id, StringRef notice);
// The same for a face's OS/2 vendor id and notice string.
FontVendorClass GetFontVendorClass(const FreeTypeFace& face);

}  // namespace kzr::FT
