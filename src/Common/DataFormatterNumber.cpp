#include "Common/DataFormatter.h"

#include "Common/Exception.h"

namespace kzr::Common {

// ---- placeholders, replaced by the number layout's own file ----
#define KZR_DFN_TODO KZR_FAIL("data formatter number layout: not built yet")
void DataFormatter::AbsN(DataFormatter&) { KZR_DFN_TODO; }
void DataFormatter::DivideNByFactor(DataFormatter&) { KZR_DFN_TODO; }
void DataFormatter::RoundNAndAssignResultValue(DataFormatter&) { KZR_DFN_TODO; }
void DataFormatter::FormatAsNumberDecimal(DataFormatter&) { KZR_DFN_TODO; }
void DataFormatter::FormatAsNumberExponential(DataFormatter&) { KZR_DFN_TODO; }
void DataFormatter::FormatAsNumberFractial(DataFormatter&) { KZR_DFN_TODO; }
double DataFormatter::StringToDouble(StringRef) { KZR_DFN_TODO; }
double DataFormatter::StringToDouble(StringRef, Int64) { KZR_DFN_TODO; }
bool DataFormatter::ParseDouble(StringRef, double&, Int64) { KZR_DFN_TODO; }
double DataFormatter::RoundToDecimals(Int64, Int64, double) { KZR_DFN_TODO; }
std::pair<std::string, double> DataFormatter::FormatFixed(Int64, double) { KZR_DFN_TODO; }
std::string DataFormatter::FillPattern(const std::string&, const std::string&, Int64, Int64, double) const {
    KZR_DFN_TODO;
}
std::pair<std::string, bool> DataFormatter::StripGroupSeparators(const std::string&) const { KZR_DFN_TODO; }
std::string DataFormatter::FillFractionDigits(const std::string&, const std::string&, const std::string&,
                                              Int64) const {
    KZR_DFN_TODO;
}
std::string DataFormatter::FormatDecimalParts(const std::string&, Int64, const std::string&,
                                              const std::string&) const {
    KZR_DFN_TODO;
}
std::pair<Int64, Int64> DataFormatter::BestFraction(Int64, double) { KZR_DFN_TODO; }

}  // namespace kzr::Common
