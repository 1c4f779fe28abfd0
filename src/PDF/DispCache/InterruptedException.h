#pragma once
// Thrown, bare, by a display-list build whose cancel flag was set. It is not
// a Common::Exception on purpose: the page entry catches those and reports
// them, while a cancelled build must reach the job that started it.

#include <exception>

namespace kzr { namespace PDF {

class InterruptedException : public std::exception
{
public:
    ~InterruptedException() override;
};

}}  // namespace kzr::PDF
