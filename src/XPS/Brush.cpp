#include "XPS/Brush.h"

#include <atomic>

namespace kzr::xps {

namespace {
std::atomic<Int32> s_next_brush_id{0};
}

Brush::Brush() : m_id(s_next_brush_id++) {}

Brush::Brush(const Brush& other)
    : ResourceElement(other), m_id(s_next_brush_id++), m_key(other.m_key), m_opacity(other.m_opacity) {}

Brush::~Brush() = default;

}  // namespace kzr::xps
