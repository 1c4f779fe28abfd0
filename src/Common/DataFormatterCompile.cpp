#include "Common/DataFormatter.h"

#include "Common/Exception.h"

namespace kzr::Common {

// ---- placeholders, replaced by the compiler's own file ----
#define KZR_DFC_TODO KZR_FAIL("data formatter compiler: not built yet")
DataFormatter::ExtractedCode DataFormatter::ExtractLiterals(const std::string&) { KZR_DFC_TODO; }
DataFormatter::OperationList DataFormatter::CompileSection(DataFormatter&, const std::string&, Int64, Int64) {
    KZR_DFC_TODO;
}
DataFormatter::OperationList DataFormatter::CompileGeneral(DataFormatter&) { KZR_DFC_TODO; }
DataFormatter::OperationList DataFormatter::CompileDateTime(DataFormatter&, const std::string&) { KZR_DFC_TODO; }
DataFormatter::OperationList DataFormatter::CompileText(DataFormatter&, const std::string&) { KZR_DFC_TODO; }
DataFormatter::OperationList DataFormatter::CompileNumber(DataFormatter&, const std::string&, bool) {
    KZR_DFC_TODO;
}
Int64 DataFormatter::CountDigitPlaceholders(const std::string&) { KZR_DFC_TODO; }
std::string DataFormatter::ScaleByThousands(const std::string&, double&) { KZR_DFC_TODO; }

}  // namespace kzr::Common
