#pragma once
// Month and day names of the data formatter's language codes (the numbers
// that LocaleIndexFromName gives), for the date tokens that write names.
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::Common {

// Every loaded record holds 12, 12, 7 and 7 UTF-8 names; months run from
// January, days from Sunday.
struct MonthDayNames {
    std::vector<std::string> m_months;
    std::vector<std::string> m_months_short;
    std::vector<std::string> m_days;
    std::vector<std::string> m_days_short;
};

class LocaleDateNames {
public:
    // Fills the record for the language code: the code's own names, or the
    // English ones for a code without names and for any code outside 0-35.
    // The same code gives the same names every time.
    void Load(Int32 language_code);

    const MonthDayNames& GetMonthDayNames() const { return m_names; }

private:
    MonthDayNames m_names;
};

}  // namespace kzr::Common
