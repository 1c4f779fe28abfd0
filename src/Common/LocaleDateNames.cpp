#include "Common/LocaleDateNames.h"

#include <array>
#include <iterator>

namespace kzr::Common {

namespace {

using DateMonthList = std::array<const char*, 12>;
using DateDayList = std::array<const char*, 7>;

// Rows of one language and its regions share the lists they have in common.
struct DateNameRow {
    const DateMonthList* months;
    const DateMonthList* months_short;
    const DateDayList* days;
    const DateDayList* days_short;
};

constexpr DateMonthList kEnglishMonths = {
    "January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
    "November", "December"
};
constexpr DateMonthList kEnglishMonthsShort = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"
};
constexpr DateDayList kEnglishDays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"
};
constexpr DateDayList kEnglishDaysShort = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr DateMonthList kZhMonths = {
    "1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"
};
constexpr DateDayList kZhDays = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
constexpr DateDayList kZhDaysShort = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
constexpr DateDayList kZhTWDaysShort = {"週日", "週一", "週二", "週三", "週四", "週五", "週六"};
constexpr DateMonthList kDaMonths = {
    "januar", "februar", "marts", "april", "maj", "juni", "juli", "august", "september", "oktober", "november",
    "december"
};
constexpr DateMonthList kDaMonthsShort = {
    "jan.", "feb.", "mar.", "apr.", "maj.", "jun.", "jul.", "aug.", "sep.", "okt.", "nov.", "dec."
};
constexpr DateDayList kDaDays = {"søndag", "mandag", "tirsdag", "onsdag", "torsdag", "fredag", "lørdag"};
constexpr DateDayList kDaDaysShort = {"søn.", "man.", "tir", "ons.", "tor.", "fre.", "lør."};
constexpr DateMonthList kNlMonths = {
    "januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september", "oktober",
    "november", "december"
};
constexpr DateMonthList kNlMonthsShort = {
    "ene", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"
};
constexpr DateDayList kNlDays = {
    "zondag", "maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag"
};
constexpr DateDayList kNlDaysShort = {"zo", "ma", "di", "wo", "do", "vr", "za"};
constexpr DateMonthList kFiMonths = {
    "tammikuu", "helmikuu", "maaliskuu", "huhtikuu", "toukokuu", "kesäkuu", "heinäkuu", "elokuu", "syyskuu",
    "lokakuu", "marraskuu", "joulukuu"
};
constexpr DateMonthList kFiMonthsShort = {
    "tammi", "helmi", "maalis", "huhti", "touko", "kesä", "heinä", "elo", "syys", "loka", "marras", "joulu"
};
constexpr DateDayList kFiDays = {
    "sunnuntai", "maanantai", "tiistai", "keskiviikko", "torstai", "perjantai", "lauantai"
};
constexpr DateDayList kFiDaysShort = {"su", "ma", "ti", "ke", "to", "pe", "la"};
constexpr DateMonthList kFrMonths = {
    "janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre",
    "novembre", "décembre"
};
constexpr DateMonthList kFrMonthsShort = {
    "janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.", "déc."
};
constexpr DateDayList kFrDays = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
constexpr DateDayList kFrDaysShort = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
constexpr DateMonthList kDeMonths = {
    "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
    "Dezember"
};
constexpr DateMonthList kDeMonthsShort = {
    "Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"
};
constexpr DateDayList kDeDays = {
    "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"
};
constexpr DateDayList kDeDaysShort = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
constexpr DateMonthList kDeCHMonthsShort = {
    "Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"
};
constexpr DateMonthList kHuMonths = {
    "január", "február", "március", "április", "május", "június", "július", "augusztus", "szeptember",
    "október", "november", "december"
};
constexpr DateMonthList kHuMonthsShort = {
    "jan", "febr", "márc", "ápr", "máj", "jún", "júl", "aug", "szept", "okt", "nov", "dec"
};
constexpr DateDayList kHuDays = {"vasárnap", "hétfő", "kedd", "szerda", "csütörtök", "péntek", "szombat"};
constexpr DateDayList kHuDaysShort = {"V", "H", "K", "Sze", "Cs", "P", "Szo"};
constexpr DateMonthList kIdMonths = {
    "Januari", "Februari", "Maret", "April", "Mei", "Juni", "Juli", "Agustus", "September", "Oktober",
    "November", "Desember"
};
constexpr DateMonthList kIdMonthsShort = {
    "Jan", "Peb", "Mrt", "Apr", "Mei", "Juni", "Juli", "Ag", "Sept", "Okt", "Nop", "Des"
};
constexpr DateDayList kIdDays = {"Minggu", "Senin", "Selasa", "Rabu", "Kamis", "Jumat", "Sabtu"};
constexpr DateDayList kIdDaysShort = {"Min", "Sen", "Sel", "Rab", "Kam", "Jum", "Sab"};
constexpr DateMonthList kItMonths = {
    "gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre", "ottobre",
    "novembre", "dicembre"
};
constexpr DateMonthList kItMonthsShort = {
    "gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"
};
constexpr DateDayList kItDays = {
    "domenica", "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato"
};
constexpr DateDayList kItDaysShort = {"dom", "lun", "mar", "mer", "gio", "ven", "sab"};
constexpr DateMonthList kLtMonths = {
    "sausis", "vasaris", "kovas", "balandis", "gegužė", "birželis", "liepa", "rugpjūtis", "rugsėjis", "spalis",
    "lapkritis", "gruodis"
};
constexpr DateMonthList kLtMonthsShort = {
    "Sau.", "Vas.", "Kov.", "Bal.", "Geg.", "Bir.", "Lie.", "Rugp.", "Rugs.", "Spal.", "Lapkr.", "Gruo."
};
constexpr DateDayList kLtDays = {
    "sekmadienis", "pirmadienis", "antradienis", "trečiadienis", "ketvirtadienis", "penktadienis",
    "šeštadienis"
};
constexpr DateDayList kLtDaysShort = {"St.", "Pt.", "At.", "Tt.", "Kt.", "Pt.", "Št."};
constexpr DateMonthList kNbMonths = {
    "januar", "februar", "mars", "april", "mai", "juni", "juli", "august", "september", "oktober", "november",
    "desember"
};
constexpr DateMonthList kNbMonthsShort = {
    "jan.", "feb.", "mar.", "apr.", "mai.", "jun.", "jul.", "aug.", "sep.", "okt.", "nov.", "dec."
};
constexpr DateDayList kNnDays = {"sundåg", "måndag", "tysdag", "onsdag", "torsdag", "fredag", "laurdag"};
constexpr DateDayList kNnDaysShort = {"su.", "må.", "ty.", "on.", "to.", "fr.", "la."};
constexpr DateMonthList kPlMonths = {
    "stycznia", "lutego", "marca", "kwietnia", "maja", "czerwca", "lipca", "sierpnia", "września",
    "października", "listopada", "grudnia"
};
constexpr DateMonthList kPlMonthsShort = {
    "sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru"
};
constexpr DateDayList kPlDays = {
    "niedziela", "poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota"
};
constexpr DateDayList kPlDaysShort = {"niedz.", "pon.", "wt.", "śr.", "czw.", "pt.", "sob."};
constexpr DateMonthList kPtMonths = {
    "janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro",
    "novembro", "dezembro"
};
constexpr DateMonthList kPtMonthsShort = {
    "jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"
};
constexpr DateDayList kPtDays = {
    "domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"
};
constexpr DateDayList kPtDaysShort = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
constexpr DateMonthList kRuMonths = {
    "Январь", "Февраль", "Марта", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь",
    "Декабрь"
};
constexpr DateMonthList kRuMonthsShort = {
    "янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"
};
constexpr DateDayList kRuDays = {
    "Воскресенье", "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота"
};
constexpr DateDayList kRuDaysShort = {"вс", "пн", "вт", "ср", "чт", "пт", "сб"};
constexpr DateMonthList kEsMonths = {
    "enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre",
    "noviembre", "diciembre"
};
constexpr DateMonthList kEsMonthsShort = {
    "ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"
};
constexpr DateDayList kEsDays = {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"};
constexpr DateDayList kEsDaysShort = {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
constexpr DateMonthList kCaMonths = {
    "gener", "febrer", "març", "abril", "maig", "juny", "juliol", "agost", "setembre", "octubre", "novembre",
    "desembre"
};
constexpr DateMonthList kCaMonthsShort = {
    "gen.", "feb.", "març", "abr.", "maig", "juny", "jul.", "ag.", "set.", "oct.", "nov.", "des."
};
constexpr DateDayList kCaDays = {
    "diumenge", "dilluns", "dimarts", "dimecres", "dijous", "divendres", "dissabte"
};
constexpr DateDayList kCaDaysShort = {"dg.", "di.", "dt.", "dc.", "dj.", "dv.", "ds."};
constexpr DateMonthList kSvMonths = {
    "januari", "februari", "mars", "april", "maj", "juni", "juli", "augusti", "september", "oktober",
    "november", "december"
};
constexpr DateMonthList kSvMonthsShort = {
    "jan", "febr", "mars", "april", "maj", "juni", "juli", "aug", "sept", "okt", "nov", "dec"
};
constexpr DateDayList kSvDays = {"söndag", "måndag", "tisdag", "onsdag", "torsdag", "fredag", "lördag"};
constexpr DateDayList kSvDaysShort = {"sön", "mån", "tis", "ons", "tor", "fre", "lör"};
constexpr DateMonthList kThMonths = {
    "มกราคม", "กุมภาพันธ์", "มีนาคม", "เมษายน", "พฤษภาคม", "มิถุนายน", "กรกฎาคม", "สิงหาคม", "กันยายน",
    "ตุลาคม", "พฤศจิกายน", "ธันวาคม"
};
constexpr DateMonthList kThMonthsShort = {
    "ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.", "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.", "พ.ย.", "ธ.ค."
};
constexpr DateDayList kThDays = {
    "วันอาทิตย์", "วันจันทร์", "วันอังคาร", "วันพุธ", "วันพฤหัสบดี", "วันศุกร์", "วันเสาร์"
};
constexpr DateDayList kThDaysShort = {"อา.", "จ.", "อ.", "พ.", "พฤ.", "ศ.", "ส."};
constexpr DateMonthList kViMonths = {
    "Tháng Một", "Tháng Hai", "Tháng Ba", "Tháng Tư", "Tháng Năm", "Tháng Sáu", "Tháng Bảy", "Tháng Tám",
    "Tháng Chín", "Tháng Mười", "Tháng Mười Một", "Tháng Mười Hai"
};
constexpr DateMonthList kViMonthsShort = {
    "Tháng 1", "Tháng 2", "Tháng 3", "Tháng 4", "Tháng 5", "Tháng 6", "Tháng 7", "Tháng 8", "Tháng 9",
    "Tháng 10", "Tháng 11", "Tháng 12"
};
constexpr DateDayList kViDays = {"Chủ Nhật", "Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy"};
constexpr DateDayList kViDaysShort = {"CN", "T2", "T3", "T4", "T5", "T6", "T7"};

constexpr DateNameRow kDateNamesEnglish = {&kEnglishMonths, &kEnglishMonthsShort, &kEnglishDays,
                                          &kEnglishDaysShort};
constexpr DateNameRow kDateNamesZh = {&kZhMonths, &kZhMonths, &kZhDays, &kZhDaysShort};
constexpr DateNameRow kDateNamesZhTW = {&kZhMonths, &kZhMonths, &kZhDays, &kZhTWDaysShort};
constexpr DateNameRow kDateNamesDa = {&kDaMonths, &kDaMonthsShort, &kDaDays, &kDaDaysShort};
constexpr DateNameRow kDateNamesNl = {&kNlMonths, &kNlMonthsShort, &kNlDays, &kNlDaysShort};
constexpr DateNameRow kDateNamesFi = {&kFiMonths, &kFiMonthsShort, &kFiDays, &kFiDaysShort};
constexpr DateNameRow kDateNamesFr = {&kFrMonths, &kFrMonthsShort, &kFrDays, &kFrDaysShort};
constexpr DateNameRow kDateNamesDe = {&kDeMonths, &kDeMonthsShort, &kDeDays, &kDeDaysShort};
constexpr DateNameRow kDateNamesDeCH = {&kDeMonths, &kDeCHMonthsShort, &kDeDays, &kDeDaysShort};
constexpr DateNameRow kDateNamesHu = {&kHuMonths, &kHuMonthsShort, &kHuDays, &kHuDaysShort};
constexpr DateNameRow kDateNamesId = {&kIdMonths, &kIdMonthsShort, &kIdDays, &kIdDaysShort};
constexpr DateNameRow kDateNamesIt = {&kItMonths, &kItMonthsShort, &kItDays, &kItDaysShort};
constexpr DateNameRow kDateNamesLt = {&kLtMonths, &kLtMonthsShort, &kLtDays, &kLtDaysShort};
constexpr DateNameRow kDateNamesNb = {&kNbMonths, &kNbMonthsShort, &kDaDays, &kDaDaysShort};
constexpr DateNameRow kDateNamesNn = {&kNbMonths, &kNbMonthsShort, &kNnDays, &kNnDaysShort};
constexpr DateNameRow kDateNamesPl = {&kPlMonths, &kPlMonthsShort, &kPlDays, &kPlDaysShort};
constexpr DateNameRow kDateNamesPt = {&kPtMonths, &kPtMonthsShort, &kPtDays, &kPtDaysShort};
constexpr DateNameRow kDateNamesRu = {&kRuMonths, &kRuMonthsShort, &kRuDays, &kRuDaysShort};
constexpr DateNameRow kDateNamesEs = {&kEsMonths, &kEsMonthsShort, &kEsDays, &kEsDaysShort};
constexpr DateNameRow kDateNamesCa = {&kCaMonths, &kCaMonthsShort, &kCaDays, &kCaDaysShort};
constexpr DateNameRow kDateNamesSv = {&kSvMonths, &kSvMonthsShort, &kSvDays, &kSvDaysShort};
constexpr DateNameRow kDateNamesTh = {&kThMonths, &kThMonthsShort, &kThDays, &kThDaysShort};
constexpr DateNameRow kDateNamesVi = {&kViMonths, &kViMonthsShort, &kViDays, &kViDaysShort};

// Indexed by language code; null rows take the English names.
constexpr const DateNameRow* kDateNameRows[] = {
    nullptr,          // 0: any other locale
    nullptr,          // 1: ar
    &kDateNamesZh,    // 2
    &kDateNamesDa,    // 3
    &kDateNamesNl,    // 4
    nullptr,          // 5: en with another region
    &kDateNamesFi,    // 6
    &kDateNamesFr,    // 7
    &kDateNamesDe,    // 8
    nullptr,          // 9: he
    nullptr,          // 10: hi
    &kDateNamesHu,    // 11
    &kDateNamesId,    // 12
    &kDateNamesIt,    // 13
    nullptr,          // 14: ja
    nullptr,          // 15: ko
    &kDateNamesLt,    // 16
    &kDateNamesNb,    // 17
    &kDateNamesNn,    // 18
    &kDateNamesPl,    // 19
    &kDateNamesPt,    // 20
    &kDateNamesRu,    // 21
    &kDateNamesEs,    // 22
    &kDateNamesCa,    // 23
    &kDateNamesSv,    // 24
    nullptr,          // 25: en-CH
    &kDateNamesFr,    // 26: fr-CH
    &kDateNamesDeCH,  // 27
    &kDateNamesIt,    // 28: it-CH
    nullptr,          // 29: rm-CH
    &kDateNamesTh,    // 30
    &kDateNamesVi,    // 31
    nullptr,          // 32: en, en-US
    nullptr,          // 33: en-GB
    nullptr,          // 34: en-CA
    &kDateNamesZhTW,  // 35
};
static_assert(std::size(kDateNameRows) == 36, "one row per language code");

MonthDayNames DateNamesFromRow(const DateNameRow& row) {
    MonthDayNames names;
    names.m_months.assign(row.months->begin(), row.months->end());
    names.m_months_short.assign(row.months_short->begin(), row.months_short->end());
    names.m_days.assign(row.days->begin(), row.days->end());
    names.m_days_short.assign(row.days_short->begin(), row.days_short->end());
    return names;
}

}  // namespace

void LocaleDateNames::Load(Int32 language_code) {
    const UInt32 code = static_cast<UInt32>(language_code);
    const DateNameRow* row = code < std::size(kDateNameRows) ? kDateNameRows[code] : nullptr;
    m_names = DateNamesFromRow(row ? *row : kDateNamesEnglish);
}

}  // namespace kzr::Common
