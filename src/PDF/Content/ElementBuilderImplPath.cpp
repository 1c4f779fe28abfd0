// Path construction and painting of the element builder.
#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"

namespace kzr::PDF {

namespace {

void NotInPathMode() {
    Common::Warn(KZR_SITE("m_element_type == e_path", "CleanPathError"), "We should be in path mode");
}

}  // namespace

// Reports a segment operator used outside path mode, then gives the segment something to start
// from. A moveto at the current point is added only when one of the arrays is empty; if both hold
// data, the arrays and the element kind stay as they are.
void ElementBuilderImpl::CleanPathError() {
    NotInPathMode();
    if (m_path_types.empty() || m_path_points.empty()) {
        m_path_types.push_back(e_moveto);
        m_path_points.push_back(m_cur_x);
        m_path_points.push_back(m_cur_y);
        m_element_type = e_path;
    }
}

// Start and current point move together, so a later h() comes back here. The result 1 means that
// no element is ready yet; the painting operators return 0.
int ElementBuilderImpl::MoveTo(double x, double y) {
    m_element_type = e_path;
    m_path_types.push_back(e_moveto);
    m_start_x = m_cur_x = x;
    m_start_y = m_cur_y = y;
    m_path_points.push_back(x);
    m_path_points.push_back(y);
    return 1;
}

// The rectangle is kept as one operator with its origin and size, not as four corners. The current
// point stays at (x, y), where closing the outline would leave it.
int ElementBuilderImpl::re(double x, double y, double width, double height) {
    m_element_type = e_path;
    m_path_types.push_back(e_rect);
    m_start_x = m_cur_x = x;
    m_start_y = m_cur_y = y;
    m_path_points.insert(m_path_points.end(), {x, y, width, height});
    return 1;
}

int ElementBuilderImpl::l(double x, double y) {
    // The current point moves before the mode check, so a moveto seeded by CleanPathError has the
    // line's own end as its point. The curve operators check first and seed the old current point.
    m_cur_x = x;
    m_cur_y = y;
    if (m_element_type != e_path) CleanPathError();
    m_path_types.push_back(e_lineto);
    m_path_points.push_back(x);
    m_path_points.push_back(y);
    return 1;
}

int ElementBuilderImpl::c(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (m_element_type != e_path) CleanPathError();
    m_path_types.push_back(e_cubicto);
    m_path_points.insert(m_path_points.end(), {x1, y1, x2, y2, x3, y3});
    m_cur_x = x3;
    m_cur_y = y3;
    return 1;
}

// The first control point is the current point, so it must be stored before m_cur_x and m_cur_y
// change. From (0, 0), v(1, 2, 3, 4) stores 0 0 1 2 3 4.
int ElementBuilderImpl::v(double x2, double y2, double x3, double y3) {
    if (m_element_type != e_path) CleanPathError();
    m_path_types.push_back(e_cubicto);
    m_path_points.insert(m_path_points.end(), {m_cur_x, m_cur_y, x2, y2, x3, y3});
    m_cur_x = x3;
    m_cur_y = y3;
    return 1;
}

// The second control point coincides with the end point, so x3 and y3 are stored twice.
int ElementBuilderImpl::y(double x1, double y1, double x3, double y3) {
    if (m_element_type != e_path) CleanPathError();
    m_path_types.push_back(e_cubicto);
    m_path_points.insert(m_path_points.end(), {x1, y1, x3, y3, x3, y3});
    m_cur_x = x3;
    m_cur_y = y3;
    return 1;
}

int ElementBuilderImpl::h() {
    if (m_element_type != e_path) {
        // With no operators at all there is nothing to close: the current point returns to the
        // start and no warning is given.
        if (m_path_types.empty()) {
            m_cur_x = m_start_x;
            m_cur_y = m_start_y;
            return 1;
        }
        NotInPathMode();
        if (m_path_points.empty()) {
            m_path_types.push_back(e_moveto);
            m_path_points.push_back(m_cur_x);
            m_path_points.push_back(m_cur_y);
            m_element_type = e_path;
        }
    }
    m_cur_x = m_start_x;
    m_cur_y = m_start_y;
    // A close directly after another close adds nothing, so h h stores a single e_closepath.
    if (!m_path_types.empty() && m_path_types.back() != e_closepath) m_path_types.push_back(e_closepath);
    return 1;
}

void ElementBuilderImpl::Paint(bool stroke, bool fill, bool winding) {
    m_stroke = stroke;
    m_fill = fill;
    // The winding rule has a meaning only for a fill, so a plain stroke leaves the earlier value
    // in place.
    if (fill) m_winding_fill = winding;
    m_ready = true;
    m_element_type = e_path;
}

int ElementBuilderImpl::S() {
    Paint(true, false, false);
    return 0;
}

int ElementBuilderImpl::f() {
    Paint(false, true, true);
    return 0;
}

int ElementBuilderImpl::f_star() {
    Paint(false, true, false);
    return 0;
}

int ElementBuilderImpl::B() {
    Paint(true, true, true);
    return 0;
}

int ElementBuilderImpl::B_star() {
    Paint(true, true, false);
    return 0;
}

int ElementBuilderImpl::n() {
    m_stroke = false;
    m_fill = false;
    m_ready = true;
    // Inside a text object a clip-only path keeps the kind it has.
    if (!m_is_text_obj) m_element_type = e_path;
    return 0;
}

// Clipping only sets flags here. The path stays open until a painting operator or n() makes it
// ready, hence the result 1.
int ElementBuilderImpl::W() {
    m_clip = true;
    m_clip_winding = true;
    return 1;
}

int ElementBuilderImpl::W_star() {
    m_clip = true;
    m_clip_winding = false;
    return 1;
}

void ElementBuilderImpl::SetPathAside() {
    // Only a path still under construction is set aside; one that is ready already is the current
    // element.
    if (m_element_type != e_path || m_ready) return;
    m_aside_types.swap(m_path_types);
    m_aside_points.swap(m_path_points);
    m_path_types.clear();
    m_path_points.clear();
    m_aside_start[0] = m_start_x;
    m_aside_start[1] = m_start_y;
    m_aside_cur[0] = m_cur_x;
    m_aside_cur[1] = m_cur_y;
    m_path_aside = true;
    m_element_type = e_null;
    // Text shown in the same text object starts where its line does, as
    // after a path painted there.
    if (m_is_text_obj) {
        m_cur_x = m_line_x;
        m_cur_y = m_line_y;
    }
}

void ElementBuilderImpl::TakePathBack() {
    // A ready element still uses the arrays, so the path comes back only when none is waiting.
    if (!m_path_aside || m_ready) return;
    m_path_aside = false;
    // What the elements in between left in the arrays (glyph positions) goes.
    m_path_types.swap(m_aside_types);
    m_path_points.swap(m_aside_points);
    m_aside_types.clear();
    m_aside_points.clear();
    m_start_x = m_aside_start[0];
    m_start_y = m_aside_start[1];
    m_cur_x = m_aside_cur[0];
    m_cur_y = m_aside_cur[1];
    // With the kind back to e_path, the next segment goes on from the restored current point
    // without CleanPathError.
    m_element_type = e_path;
}

void ElementBuilderImpl::ReplayPath(ElementBuilderImpl& builder, const UInt8* types, Int32 type_count,
                                    const double* points, Int32 point_count) {
    if (!types || !points || point_count <= 0 || type_count <= 0) return;
    Int32 at = 0;
    // Stored data may come from a file: an operator whose points are not all
    // there ends the replay.
    auto take = [&](Int32 n) {
        // at never passes point_count, so the subtraction cannot overflow. With 3 numbers stored,
        // a moveto takes 2 and a following lineto finds 1 left, which ends the replay.
        if (point_count - at < n) return false;
        return true;
    };
    for (Int32 i = 0; i < type_count; ++i) {
        const double* p = points + at;
        switch (types[i]) {
            case e_moveto:
                if (!take(2)) return;
                builder.MoveTo(p[0], p[1]);
                at += 2;
                break;
            case e_lineto:
                if (!take(2)) return;
                builder.l(p[0], p[1]);
                at += 2;
                break;
            case e_cubicto:
                if (!take(6)) return;
                builder.c(p[0], p[1], p[2], p[3], p[4], p[5]);
                at += 6;
                break;
            case e_rect:
                if (!take(4)) return;
                // The rectangle is replayed as its outline: 10 20 30 40 gives the corners (10,
                // 20), (40, 20), (40, 60) and (10, 60), then a close.
                builder.MoveTo(p[0], p[1]);
                builder.l(p[0] + p[2], p[1]);
                builder.l(p[0] + p[2], p[1] + p[3]);
                builder.l(p[0], p[1] + p[3]);
                builder.h();
                at += 4;
                break;
            case e_closepath: builder.h(); break;
            // An unknown operator takes no points, so those after it are read from the same place.
            default: break;
        }
    }
}

}  // namespace kzr::PDF
