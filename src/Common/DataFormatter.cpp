#include "Common/DataFormatter.h"

#include "Common/Exception.h"

namespace kzr::Common {

DataFormatter::Operation::Operation(DataFormatter& formatter, WithVariables function, FuncVariables variables)
    : m_formatter(&formatter),
      m_with_variables(function),
      m_variables(std::make_shared<const FuncVariables>(std::move(variables))) {}

void DataFormatter::Operation::operator()() const {
    if (m_plain) return m_plain(*m_formatter);
    if (m_with_variables) return m_with_variables(*m_formatter, *m_variables);
    KZR_FAIL("empty operation in a compiled format");
}

bool DataFormatter::IsDone(const DataFormatter& object) {
    if (object.m_variable_stack.empty()) return false;
    const auto& done = object.m_variable_stack.front().m_done;
    return done && *done;
}

void DataFormatter::ReportPrecondition(const char* condition, const char* function, int line) {
    ::kzr::Common::ReportText<Exception>(ReportSite{condition, line, "Common/DataFormatter", function},
                                         condition, 0);
}

void DataFormatter::PushVariables(DataFormatter& object, const FuncVariables& variables) {
    object.m_variable_stack.push_back(variables);
}

// ---- placeholders, replaced by the machine's own file ----
#define KZR_DF_TODO KZR_FAIL("data formatter: not built yet")
DataFormatter::DataFormatter() { KZR_DF_TODO; }
DataFormatter::DataFormatter(const DataFormatter&) { KZR_DF_TODO; }
DataFormatter::DataFormatter(DataFormatter&&) { KZR_DF_TODO; }
DataFormatter& DataFormatter::operator=(const DataFormatter&) { KZR_DF_TODO; }
DataFormatter& DataFormatter::operator=(DataFormatter&&) { KZR_DF_TODO; }
DataFormatter::~DataFormatter() = default;
DataFormatter::FormatResult DataFormatter::Format(const std::string&, Int32, const std::string&,
                                                  const std::string&) { KZR_DF_TODO; }
void DataFormatter::AssignResultColor(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::AssignResultValueAndPattrern(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::AssignResultValue(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::MakeResult(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::FinalSectionCode(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::FinalGeneralCode(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::FinalNumberCode(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::Condition1(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::Condition2(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::Condition3(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::Condition4(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::Condition6(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::TestValueKind(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::CheckNumber(DataFormatter&) { KZR_DF_TODO; }
void DataFormatter::ReplaceText(DataFormatter&) { KZR_DF_TODO; }
std::string DataFormatter::RestoreLiterals(const std::string&, const TextList&) { KZR_DF_TODO; }

}  // namespace kzr::Common
