#pragma once
// The page geometry of one section: page size, margins, header and footer
// distances, first page number, chapter style and grid spacing. Lengths are
// kept in 1/40 point and given and read in points. Page sizes and margins
// are clamped to 0..Limits::kMaxPageLength points: they come from property
// streams and callers, and the content size is computed from them.
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Layout/Model/SettableProperties.h"

namespace kzr {
class KeyValueSerializerBase;
}

namespace kzr::Layout {

class iContentNode;
class iPaginationDescription;
class DocumentSection;

namespace SectionPropertyId {
constexpr UInt16 kMargin = 186;
constexpr UInt16 kHeaderMargin = 187;
constexpr UInt16 kFooterMargin = 188;
constexpr UInt16 kPageWidth = 189;
constexpr UInt16 kPageHeight = 190;
constexpr UInt16 kFirstPageNumber = 191;
constexpr UInt16 kChapterStyle = 192;
constexpr UInt16 kGridCharSpace = 193;
}  // namespace SectionPropertyId

// Numbering continues from the previous section.
constexpr Int32 kUnsetFirstPageNumber = static_cast<Int32>(0x80000000u);

// Page margins: the four sides as set by property id are clamped like the
// page lengths.
class PageMargins final : public PaddingX4 {
public:
    using PaddingX4::PaddingX4;
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
};

class iSectionDescription : public iSettableProperties {
public:
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    // 186: the margins; nothing else.
    iSettableProperties* GetPropertyTarget(UInt16 id) override;

    // Page size less margins, in points; negative when the margins exceed
    // the page.
    virtual double GetContentWidth() const = 0;
    virtual double GetContentHeight() const = 0;
    virtual void SetMargins(double left, double top, double right, double bottom) = 0;
    virtual void SetPageSize(double width, double height) = 0;
    // Every value through this object's setters.
    virtual iSectionDescription& CopyFrom(const iSectionDescription& source);
    // Flag bit 0 writes defaults too.
    virtual void WriteProperties(KeyValueSerializerBase& out, UInt32 flags) const;

    virtual double GetLeftMargin() const = 0;
    virtual void SetLeftMargin(double points) = 0;
    virtual double GetRightMargin() const = 0;
    virtual void SetRightMargin(double points) = 0;
    virtual double GetTopMargin() const = 0;
    virtual void SetTopMargin(double points) = 0;
    virtual double GetBottomMargin() const = 0;
    virtual void SetBottomMargin(double points) = 0;
    virtual double GetHeaderMargin() const = 0;
    virtual void SetHeaderMargin(double points) = 0;
    virtual double GetFooterMargin() const = 0;
    virtual void SetFooterMargin(double points) = 0;
    virtual double GetPageWidth() const = 0;
    virtual void SetPageWidth(double points) = 0;
    virtual double GetPageHeight() const = 0;
    virtual void SetPageHeight(double points) = 0;
    virtual Int32 GetFirstPageNumber() const = 0;
    virtual void SetFirstPageNumber(Int32 number) = 0;
    virtual Int32 GetChapterStyle() const = 0;
    // Only 0..9 are stored; other values leave the style as it is.
    virtual void SetChapterStyle(Int32 style) = 0;
    virtual UInt8 GetPageNumberFormat() const = 0;
    virtual void SetPageNumberFormat(UInt8 format) = 0;
    virtual const PaddingX4& GetSecondaryBox() const = 0;
    virtual void SetSecondaryBox(const PaddingX4& box) = 0;
    virtual const Common::Matrix2D& GetTransform() const = 0;
    virtual void SetTransform(const Common::Matrix2D& transform) = 0;
    virtual double GetGridCharSpace() const = 0;
    virtual void SetGridCharSpace(double points) = 0;
    virtual bool GetSecondaryFlag() const = 0;
    virtual void SetSecondaryFlag(bool flag) = 0;
    virtual const PaddingX4& GetMargins() const = 0;
    virtual PaddingX4& GetMargins() = 0;
};

class SimpleSectionDescription final : public iSectionDescription {
public:
    SimpleSectionDescription() = default;
    // Reads every value through the other's getters.
    explicit SimpleSectionDescription(const iSectionDescription& other);
    SimpleSectionDescription(const SimpleSectionDescription& other) = default;
    SimpleSectionDescription& operator=(const SimpleSectionDescription& other) = default;

    // Every value through the setters, then a member-wise copy.
    SimpleSectionDescription& Assign(const SimpleSectionDescription& other);

    double GetContentWidth() const override;
    double GetContentHeight() const override;
    void SetMargins(double left, double top, double right, double bottom) override;
    void SetPageSize(double width, double height) override;

    double GetLeftMargin() const override { return LengthToPoints(m_margins.m_left); }
    void SetLeftMargin(double points) override { m_margins.m_left = PageLength(points); }
    double GetRightMargin() const override { return LengthToPoints(m_margins.m_right); }
    void SetRightMargin(double points) override { m_margins.m_right = PageLength(points); }
    double GetTopMargin() const override { return LengthToPoints(m_margins.m_up); }
    void SetTopMargin(double points) override { m_margins.m_up = PageLength(points); }
    double GetBottomMargin() const override { return LengthToPoints(m_margins.m_down); }
    void SetBottomMargin(double points) override { m_margins.m_down = PageLength(points); }
    double GetHeaderMargin() const override { return LengthToPoints(m_header_margin); }
    void SetHeaderMargin(double points) override { m_header_margin = PageLength(points); }
    double GetFooterMargin() const override { return LengthToPoints(m_footer_margin); }
    void SetFooterMargin(double points) override { m_footer_margin = PageLength(points); }
    double GetPageWidth() const override { return LengthToPoints(m_page_width); }
    void SetPageWidth(double points) override { m_page_width = PageLength(points); }
    double GetPageHeight() const override { return LengthToPoints(m_page_height); }
    void SetPageHeight(double points) override { m_page_height = PageLength(points); }
    Int32 GetFirstPageNumber() const override { return m_first_page_number; }
    void SetFirstPageNumber(Int32 number) override { m_first_page_number = number; }
    Int32 GetChapterStyle() const override { return m_chapter_style; }
    void SetChapterStyle(Int32 style) override {
        if (static_cast<UInt32>(style) <= 9) m_chapter_style = style;
    }
    UInt8 GetPageNumberFormat() const override { return m_page_number_format; }
    void SetPageNumberFormat(UInt8 format) override { m_page_number_format = format; }
    const PaddingX4& GetSecondaryBox() const override { return m_secondary_box; }
    void SetSecondaryBox(const PaddingX4& box) override { m_secondary_box = box; }
    const Common::Matrix2D& GetTransform() const override { return m_transform; }
    void SetTransform(const Common::Matrix2D& transform) override { m_transform = transform; }
    double GetGridCharSpace() const override { return LengthToPoints(m_grid_char_space); }
    void SetGridCharSpace(double points) override { m_grid_char_space = PointsToLength(points); }
    bool GetSecondaryFlag() const override { return m_secondary_flag; }
    void SetSecondaryFlag(bool flag) override { m_secondary_flag = flag; }
    const PaddingX4& GetMargins() const override { return m_margins; }
    // Callers that write the sides directly keep them within the limits.
    PaddingX4& GetMargins() override { return m_margins; }

    static constexpr Int32 kDefaultPageWidth = 24480;   // 612 pt
    static constexpr Int32 kDefaultPageHeight = 31680;  // 792 pt

    // Points to 1/40 point within 0..Limits::kMaxPageLength; NaN gives 0.
    static Int32 PageLength(double points) noexcept;

private:
    PageMargins m_margins;
    Int32 m_header_margin = 0;
    Int32 m_footer_margin = 0;
    Int32 m_page_width = kDefaultPageWidth;
    Int32 m_page_height = kDefaultPageHeight;
    Int32 m_first_page_number = kUnsetFirstPageNumber;
    Int32 m_chapter_style = -1;
    UInt8 m_page_number_format = 1;
    PaddingX4 m_secondary_box;
    Common::Matrix2D m_transform;
    Int32 m_grid_char_space = 0;
    bool m_secondary_flag = false;
};

// The description that applies to a section when it is paginated: its own
// (or the default), and for a header or footer section the page geometry of
// the body section being paginated (`current`), with the header or footer
// distance as its top or bottom margin. Without a section, a copy of the
// default description.
SimpleSectionDescription MakeSectionDescription(const iPaginationDescription& pagination,
                                                const iSectionDescription& current, const DocumentSection* section);

}  // namespace kzr::Layout
