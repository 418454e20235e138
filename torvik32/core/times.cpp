/*
 * Converts between the packed MS-DOS date and time words and std::tm without touching the time
 * zone. Unpacking rejects impossible fields and leaves daylight saving to whoever normalises the
 * result. Packing clamps years to the 1980 to 2107 range that the 7-bit year field holds.
 */
#include "core/times.h"

namespace torvik {

bool unpackDosTime(uint16_t date, uint16_t time, std::tm* out)
{
    const int day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
    const int second = (time & 31) * 2, minute = (time >> 5) & 63, hour = time >> 11;
    // The seconds field counts pairs, so its values 30 and 31 give 60 and 62 and are refused here.
    if (day < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // MS-DOS times are local
    *out = tm;
    return true;
}

uint32_t packDosTime(const std::tm& t)
{
    int year = t.tm_year + 1900;
    if (year < 1980) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
    if (year > 2107) return ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
    uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(t.tm_mon + 1) << 5 | uint32_t(t.tm_mday);
    uint32_t time = uint32_t(t.tm_hour) << 11 | uint32_t(t.tm_min) << 5 | uint32_t(t.tm_sec / 2);
    return date << 16 | time;
}

}  // namespace torvik
