// wrapit: MIT License, see LICENSE.
// The run log's line, built whole, then appended in one write.
#include "driver/run_log.h"

#include <cstdio>

#include "base/outcome.h"
#include "base/report.h"
#include "driver/receipt_json.h"

namespace wrapit {

namespace {

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Each item of a list shown as JSON, between brackets.
template <typename Item, typename Show>
std::string json_list(const std::vector<Item>& items, Show show) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : ", ") + show(items[i]);
    return out + "]";
}

}  // namespace

std::string log_time(const SerialClock& now) {
    static const int MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int day = now.day_of_year;
    int month = 0;
    for (; month < 11; ++month) {
        int days = MONTH_DAYS[month] + (month == 1 && leap_year(now.year) ? 1 : 0);
        if (day < days) break;
        day -= days;
    }
    unsigned seconds = now.ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02u:%02u:%02uZ", now.year, month + 1, day + 1, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

std::string log_line(const Settings& s, const Receipt& receipt, int status, const SerialClock& now) {
    char to[ADDRESS_TEXT_SIZE];
    std::string line = "{\"time\": \"" + log_time(now) + "\", \"status\": " +
                       json_number(static_cast<std::uint64_t>(status)) + ", \"to\": " +
                       json_string(format_address(to, s.dest)) + ", \"subject\": " +
                       json_string(receipt.subject_known ? receipt.subject : s.subject);
    line += ", \"packets\": " + json_list(receipt.packets, packet_object);
    line += ", \"inputs\": " + json_list(receipt.inputs, input_object);
    line += ", \"transliterated\": " + json_number(receipt.transliterated);
    line += ", \"already_sent\": " + already_sent_value(receipt);
    return line + (TEXT_CRLF ? "}\r\n" : "}\n");
}

int write_run_log(const Settings& s, const Receipt& receipt, int status) {
    if (s.log_file.empty()) return status;
    std::string line = log_line(s, receipt, status, serial_clock());
    if (file_append(s.log_file.c_str(), line.data(), line.size()) == 0) return status;
    report_failure(s.log_file.c_str());
    return status == STATUS_SENT ? STATUS_PUBLISHED_WITH_PROBLEMS : status;
}

}  // namespace wrapit
