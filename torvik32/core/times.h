// Calendar arithmetic that needs no system: MS-DOS date and time fields and
// the Macintosh epoch. Turning them into seconds since 1970 needs the local
// time zone, which the file layer provides (file/local_time.h).
#pragma once

#include <cstdint>
#include <ctime>

namespace torvik {

// Seconds between 1904-01-01 (Macintosh and Torvik times) and 1970-01-01.
inline constexpr int64_t kSeconds1904To1970 = 2082844800;

// The broken-down time of an MS-DOS date and time (2-second steps, local
// time, tm_isdst -1); false for a date or time that cannot exist.
bool unpackDosTime(uint16_t date, uint16_t time, std::tm* out);

// MS-DOS date and time of broken-down local time, date in the high word;
// years before 1980 give 1980-01-01 00:00:00 and years after 2107 (the last
// the 7-bit year holds) 2107-12-31 23:59:58.
uint32_t packDosTime(const std::tm& local);

}  // namespace torvik
