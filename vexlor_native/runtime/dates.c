/* Dates: Today and Now, the local time-zone offset (VEXLOR_TZ_OFFSET overrides it), the calendar parts
 * of an instant, the date display and the date parts read as properties. */
#include "vx.h"

/* 100-nanosecond ticks from 1601-01-01 (the system's clock) to 1970-01-01, in milliseconds. */
#define EPOCH_1601_TO_1970_MS 11644473600000ll
/* Room for the override's value on the stack; a longer one is read into the heap. */
#define TZ_VALUE_UNITS 64
/* An offset is minutes east of UTC; one beyond a 32-bit integer is no offset. */
#define MAX_OFFSET 2147483647ll

static i64 floor_div(i64 a, i64 b) {
    i64 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

/* The override as the core reads it: white space around, an optional sign, ASCII digits only, within
 * 32 bits; none (0) for anything else, a surrogate included (no valid offset holds one). */
static int parse_offset(const u16* v, u32 n, i64* offset) {
    u32 b = 0, e = n;
    while (b < e && is_white_space(v[b])) ++b;
    while (e > b && is_white_space(v[e - 1])) --e;
    int negative = 0;
    if (b < e && (v[b] == '+' || v[b] == '-')) negative = v[b++] == '-';
    if (b == e) return 0;
    i64 value = 0;
    for (u32 i = 0; i < n; ++i)
        if (v[i] >= 0xD800 && v[i] <= 0xDFFF) return 0;
    for (; b < e; ++b) {
        if (v[b] < '0' || v[b] > '9') return 0;
        value = value * 10 + (v[b] - '0');
        if (value > MAX_OFFSET + 1) return 0;
    }
    if (negative) value = -value;
    if (value > MAX_OFFSET) return 0;
    *offset = value;
    return 1;
}

/* VEXLOR_TZ_OFFSET through the wide function (the narrow one maps full-width digits to ASCII). */
static int offset_override(i64* offset) {
    static const u16 name[] = {'V', 'E', 'X', 'L', 'O', 'R', '_', 'T', 'Z', '_', 'O', 'F', 'F', 'S', 'E', 'T', 0};
    u16 small[TZ_VALUE_UNITS];
    u32 n = GetEnvironmentVariableW(name, small, TZ_VALUE_UNITS);
    if (n < TZ_VALUE_UNITS) return n > 0 && parse_offset(small, n, offset);
    u16* big = heap_alloc(2 * (u64)n);
    u32 got = GetEnvironmentVariableW(name, big, n);
    int found = got > 0 && got < n && parse_offset(big, got, offset);
    heap_free(big);
    return found;
}

static i64 local_offset_minutes(void) {
    i64 offset;
    if (offset_override(&offset)) return offset;
    TimeZoneInformation zone;
    memset(&zone, 0, sizeof zone);
    u32 which = GetTimeZoneInformation(&zone);
    i64 bias = zone.bias;
    if (which == 2) bias += zone.daylight_bias;
    else if (which == 1) bias += zone.standard_bias;
    return -bias;
}

static void now(Slot* dst, u64 date_only) {
    u64 ticks = 0;
    GetSystemTimeAsFileTime(&ticks);
    Date* d = heap_alloc(sizeof(Date));
    d->ms = (i64)(ticks / 10000) - EPOCH_1601_TO_1970_MS;
    d->offset = local_offset_minutes();
    d->date_only = date_only;
    set_slot(dst, TAG_DATE, (u64)d);
}

void builtin_today(Slot* dst, const Slot* args, u64 count) {
    (void)args, (void)count;
    now(dst, 1);
}

void builtin_now(Slot* dst, const Slot* args, u64 count) {
    (void)args, (void)count;
    now(dst, 0);
}

void calendar_parts(const Date* d, i64 out[7]) {
    i64 s = floor_div(d->ms, 1000) + d->offset * 60;
    i64 days = floor_div(s, 86400);
    i64 t = s - days * 86400;
    i64 z = days + 719468;
    i64 era = floor_div(z, 146097);
    i64 doe = z - era * 146097;
    i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    i64 mp = (5 * doy + 2) / 153;
    i64 day = doy - (153 * mp + 2) / 5 + 1;
    i64 month = mp < 10 ? mp + 3 : mp - 9;
    i64 weekday = (days + 4) % 7;
    out[0] = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out[1] = month;
    out[2] = day;
    out[3] = t / 3600;
    out[4] = (t % 3600) / 60;
    out[5] = t % 60;
    out[6] = weekday < 0 ? weekday + 7 : weekday;
}

static void append_padded(Builder* b, u64 n, u32 width) {
    char digits[24];
    u32 len = 0;
    do {
        digits[len++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    for (; width > len; --width) builder_bytes(b, "0", 1);
    while (len) builder_bytes(b, &digits[--len], 1);
}

void date_display(Builder* b, const Date* d) {
    i64 p[7];
    calendar_parts(d, p);
    /* four characters at least, a minus sign counting as one of them */
    if (p[0] < 0) {
        builder_bytes(b, "-", 1);
        append_padded(b, 0 - (u64)p[0], 3);
    } else {
        append_padded(b, (u64)p[0], 4);
    }
    builder_bytes(b, "-", 1);
    append_padded(b, (u64)p[1], 2);
    builder_bytes(b, "-", 1);
    append_padded(b, (u64)p[2], 2);
    if (d->date_only) return;
    builder_bytes(b, " ", 1);
    append_padded(b, (u64)p[3], 2);
    builder_bytes(b, ":", 1);
    append_padded(b, (u64)p[4], 2);
    builder_bytes(b, ":", 1);
    append_padded(b, (u64)p[5], 2);
}

/* A date part's name read as a property: the part of a date; of anything else, the property. */
void date_part(Slot* dst, const Slot* object, const Text* name, const Text* message, u64 code) {
    if (object->tag != TAG_DATE) {
        get_property(dst, object, name, message);
        return;
    }
    i64 p[7];
    calendar_parts((const Date*)object->payload, p);
    if (code < 6) {
        set_slot(dst, TAG_INT, (u64)p[code]);
        return;
    }
    static const char* const JA[] = {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"};
    static const char* const EN[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    const char* day = english() ? EN[p[6]] : JA[p[6]];
    u64 n = 0;
    while (day[n]) ++n;
    set_text(dst, make_text(day, n));
}
