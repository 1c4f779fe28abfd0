#pragma once
// kzr::xps::XPSContext: what is fixed for one package while its markup is
// written: the part folders, twelve random identity bytes (the source of
// obfuscated font part names and keys), the running page count, the output
// flavour (XPS or OpenXPS), the converter's own settings, the naming of
// resource parts, and the raster-size rule.
//
// Every part name it hands out is a valid part name: absolute, no empty
// segment, no segment ending in a dot, and every byte a part name may not
// hold percent-encoded. Fresh names never repeat within one context, also
// across resets, whose counts restart while the names given before stay.
#include <map>
#include <set>
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::xps {

// The name of an obfuscated font part, without folder: the identity bytes
// from the last to the first in GUID shape, the last group ending in the
// index as eight lower-case hexadecimal digits, then ".odttf" (42 bytes).
std::string FontPartName(const UInt8 (&identity)[12], UInt32 index);

// The valid part name for a name: a leading "/" added, empty segments
// dropped, a trailing dot of a segment made "_", and bytes outside the
// part-name characters (and "%" not starting an escape of such a byte)
// percent-encoded. A name without any segment ("", "/") gives the empty text.
std::string EscapePartName(StringRef name);

class XPSContext {
public:
    // Resource kinds of GetPartName.
    enum PartKind : int { e_Font = 1, e_JPEG = 2, e_PNG = 3, e_TIFF = 4, e_Dictionary = 5, e_Profile = 6 };

    XPSContext();

    // New identity bytes, folders set, the five counts 0; the part-name map,
    // the names given, settings and flags stay.
    void Reset();

    const std::string& GetFontsFolder() const { return m_fonts_folder; }
    const std::string& GetDictionariesFolder() const { return m_dictionaries_folder; }
    const std::string& GetImagesFolder() const { return m_images_folder; }
    const std::string& GetPagesFolder() const { return m_pages_folder; }

    const UInt8 (&GetIdentityBytes() const)[12] { return m_identity; }
    // Identity bytes chosen by the caller (the converter derives them from
    // the document, so that its packages do not depend on the run).
    void SetIdentityBytes(const UInt8 (&identity)[12]);

    // Markup is always written for a package here.
    bool IsPackage() const { return true; }
    void SetOpenXPS(bool openxps) { m_openxps = openxps; }
    bool IsOpenXPS() const { return m_openxps; }
    void SetKeepSourceNames(bool keep) { m_keep_source_names = keep; }
    bool GetKeepSourceNames() const { return m_keep_source_names; }

    void MarkPageStarted() { m_page_state = 1; }
    // Page state 1, page count + 1; returns the new count (1 for the first page).
    UInt32 NextPage();
    UInt32 GetPageCount() const { return m_page_count; }
    Int32 GetPageState() const { return m_page_state; }
    void SetPageState(Int32 state) { m_page_state = state; }

    UInt32 GetResolution() const { return m_resolution; }
    void SetResolution(UInt32 dpi) { m_resolution = dpi; }

    // The part name under which a resource is referenced: the (escaped)
    // source name with keep-source-names on, else a fresh name by kind,
    // remembered under the source name. Unknown kinds give the empty text.
    std::string GetPartName(const std::string& source, int kind);
    // 2 for names ending in "peg" or "jpg", 3 for "png", else 4 (also for
    // a name shorter than three bytes).
    static int GetImageKind(const std::string& source);

    // Pixel size of an area in points at the resolution, at most 32768 on
    // either side (the resolution scaled down with it), at least 1; returns
    // the resolution used.
    UInt32 GetRasterSize(double width, double height, UInt32& pixel_width, UInt32& pixel_height) const;

    // Settings kept for the converter.
    bool m_rendering_allowed = true;
    bool m_image_switch = false;
    UInt32 m_overprint_mode = 2;

private:
    std::string FreshName(int kind);

    UInt8 m_identity[12] = {};
    UInt32 m_resolution = 96;
    Int32 m_page_state = 0;
    std::string m_fonts_folder;
    std::string m_dictionaries_folder;
    std::string m_profiles_folder;
    std::string m_images_folder;
    std::string m_pages_folder;
    bool m_openxps = false;
    bool m_keep_source_names = false;
    std::map<std::string, std::string> m_part_names;  // source name -> part name
    std::set<std::string> m_given;                     // every fresh name handed out
    UInt32 m_image_count = 0;
    UInt32 m_dictionary_count = 0;
    UInt32 m_page_count = 0;
    UInt32 m_font_count = 0;
    UInt32 m_profile_count = 0;
};

}  // namespace kzr::xps
