#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "apiserver/api_commands.h"
#include "sources/health_check.h"
#include "sources/on_air.h"
#include "status/metrics_text.h"
#include "status/process_readings.h"
#include "status/status_json.h"
#include "status/status_page.h"
#include "status/status_server.h"
#include "test_station.h"

namespace bf::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

ProcessReadings Readings(const Station& station) {
    return ProcessReadingsCache().Read(station);
}

// Source 2 on air on slot 2 during a failover, with two paid items waiting.
// Captions that start alike get letters of their own, so that a field fed from
// the wrong label shows.
struct OnAirStation : TestStation {
    explicit OnAirStation(const std::string& url = "http://dj:secret@two.example/a") {
        ConsoleModel& c = console();
        folder.write("sourcelist.ini", "2n:Caf\xe9 \"Two\"\\\r\n2u:" + url + "\r\n");
        onAir(2, 2);
        InetTestURL.reply = [](const std::string&) {
            return HttpResult{"", HttpError::ConnectionRefused, "x", 0};
        };
        for (int i = 0; i < 4; ++i) tmrSourceCheck_Timer(*station);
        station->counters = {};  // each test counts its own
        station->metadata.billing.pending = {{"s1", "$ A"}, {"s2", "$ B"}};
        state().SystemRuntime = 100;
        station->counters.titleChangedAt = 40;
        processes.running = {"mplayer2"};  // as the process table says now
        processes.figures["mplayer2"] = {412.0 * 1024 * 1024, clock.bootSeconds() - 86400, 2};
        station->log.clear();
        station->log.add(" 2026-12-06 12:00:00  SYS - A\r\n");
        station->log.add(" 2026-12-06 12:00:01  SYS - B http://dj:secret@b/\r\n");
        station->log.add(" 2026-12-06 12:00:02  WEB - alice (operator) - LOGGED IN FROM 203.0.113.9\r\n");
        char letter = 'a';
        for (Label* label : {&c.lblRXmetadata, &c.lblMetadataOutput, &c.lblSentTime, &c.lblResponse,
                             &c.lblTuneInAir, &c.lblAIRupdated, &c.lblAIRartist, &c.lblAIRtitle,
                             &c.lblWeather, &c.lblWeatherText, &c.lblConfigurationStatus})
            label->caption = std::string(1, letter++);
        station->titleOutputs.rds = {true, "serial:/dev/ttyUSB0:9600", false, "gone", "TEXT=A", {}, 7, 2};
        station->titleOutputs.icecast = {true, "http://h:8000/live", "", true, "", {}, {}};
    }
};

// The JSON is the whole document of the station's values.
TEST(StatusRequestTest, GetAnswersThePageTheWholeJsonDocumentAndMetricsOtherPathsAre404) {
    OnAirStation ts;
    // The chain's links with a URL, in order, each named once.
    ts.folder.write("sourcelist.ini",
                    "2u:http://two.example/a\r\n0n:Zero\r\n0u:http://zero.example/z\r\n7n:Night\r\n"
                    "7u:http://dj:secret@seven.example/s\r\n");
    ts.settings().BackupChain = "7, 0, 7, 5";
    ts->notify = {"https://chat.example", "HTTP 503", 4};
    // A chain ending in 13 days beside one never read: the page alone shows it.
    ts->certificates.readings.resize(2);
    ts->certificates.readings[0].source = 0;
    ts->certificates.readings[1].source = 7;
    ts->certificates.readings[1].name = "Night <b>";
    ts->certificates.readings[1].expiry = ts.clock.now().epoch + 13 * 86400;
    // clang-format off
    EXPECT_EQ(StatusJson(*ts, Readings(*ts)),
        R"({"station":{"version":")" BF_VERSION R"(","time":"2026-12-06 12:00:00","started":"N/A",)"
        R"("uptime":"0 days 0 hrs 01 mins 40 secs",)"
        R"("uptime_seconds":100,"mode":"AUTOMATIC"},"on_air":{"number":2,"name":"Caf)" "\xc3\xa9" R"( \"Two\"\\",)"
        R"("url":"http://two.example/a","slot":2,"status":"ON AIR","lamp":"#00ff00"},"now_playing":{"title":"",)"
        R"("output":"b","extra":"WAITING FOR METADATA","seconds_since_change":60},"failover":{"active":true,)"
        R"("failed_checks":3,"status":"SERVER OR LINK FAILURE at 12:00:00","lamp":"#ff0000",)"
        R"("tested_url":"http://two.example/a","checked_at":"12:00:00",)"
        R"j("chain_row":"7 Night (unheard) > 0 Zero (unheard)","chain_position":0},"chain":[{"source":7,)j"
        R"("name":"Night",)"
        R"("state":"unheard"},{"source":0,"name":"Zero","state":"unheard"}],)"
        R"("sound":{"state":"not listened to: the health check is off","stalled":false,"silent":false,)"
        R"("level_dbfs":-120,"last_resort":false},"health":{"healthy":true,"reason":"source 2 Caf)" "\xc3\xa9"
        R"j( \"Two\"\\ plays (not listened to: the health check is off)"},)j"
        R"("players":[{"slot":1,"running":false,"memory":"-","age":"-"},{"slot":2,"running":true,)"
        R"("memory":"412 MB","age":"24.0 h"}],"player_restarts":0,"player_refreshes":0,)"
        R"("schedule":{"next":"No Event Next","last":"No Previous Event"},"management":{"status":"k"},)"
        R"("billing":{"last_report":"c","response":"d","pending":2,"sent":0,"refused":0,"failed":0},)"
        R"("air":{"status":"e","updated":"f","artist":"g","title":"h"},)"
        R"("rds":{"status":"Failing (serial:/dev/ttyUSB0:9600): gone","last_line":"TEXT=A","lines_sent":7,)"
        R"("lines_dropped":2},"icecast":{"status":"Refused by http://h:8000/live: the mount takes no titles",)"
        R"("title":""},"notify":{"status":"Failing (https://chat.example): HTTP 503","sent":4},)"
        R"("weather":{"status":"i","text":"j"},)"
        R"("api":{"status":"Disabled","last_request":"NO REMOTE API CALLS MADE"},)"
        R"("log":["2026-12-06 12:00:01  SYS - B http://b/","2026-12-06 12:00:00  SYS - A"]})");
    const struct { const char* path; int status; const char* type; const char* part; } cases[] = {
        {"/", 200, "text/html; charset=utf-8", "data-k=\"on_air.name\">Caf\xc3\xa9 &quot;Two&quot;"},
        {"/", 200, "text/html; charset=utf-8", "style=\"background:#00ff00\" data-k=\"on_air.status\">ON AIR<"},
        {"/", 200, "text/html; charset=utf-8", "<h2>Certificates</h2><dl>\n<dt>Source 7 Night &lt;b&gt;</dt>"
                                               "<dd><mark>certificate ends 2026-12-19</mark></dd>\n</dl>"},
        {"/status.json", 200, "application/json", "{\"station\":{"},
        {"/metrics", 200, "text/plain; version=0.0.4; charset=utf-8", "name=\"Caf\xc3\xa9 \\\"Two\\\"\\\\\",url="},
        {"/health", 200, "text/plain; charset=utf-8", "plays (not listened to: the health check is off)\n"},
        {"/api/getcurrent.php", 404, "text/plain; charset=utf-8", "Not Found"}};
    // clang-format on
    for (const auto& c : cases) {
        const HttpReply reply = AnswerStatusRequest(*ts, Readings(*ts), {"GET", c.path});
        EXPECT_EQ(std::tuple(reply.status, reply.contentType), std::tuple(c.status, c.type)) << c.path;
        EXPECT_THAT(reply.body, AllOf(HasSubstr(c.part), Not(HasSubstr("secret")))) << c.path;
    }
    // The day at a glance gets the clock, today (kept: the switch on air is in it) and yesterday, and each
    // day kept, from its local midnight.
    std::filesystem::create_directory(ts.folder.path() / "asrun");
    ts.folder.write("asrun/2026-12-04.csv", "");
    const auto at = [&](int hours) {
        return std::to_string(std::lround(ts.clock.now().epoch) + hours * 3600);
    };
    EXPECT_THAT(StatusPage(*ts, Readings(*ts)),
                HasSubstr("{\"now\": " + at(0) + ", \"days\": [[\"2026-12-06\"," + at(-12) + "," + at(0) +
                          ",1],[\"2026-12-05\"," + at(-36) + "," + at(-12) + ",0],[\"2026-12-04\"," +
                          at(-60) + "," + at(-36) + ",1]], \"tomorrow\": " + at(12) + "}"));
}

// Names, types, units and labels by the conventions, for a station whose
// counters have seen a little of everything.
TEST(MetricsTextTest, FollowsThePrometheusConventions) {
    OnAirStation ts("http://dj:secret@two.example:8000/a -cache 64");
    ts.processStats.values.maxFds.reset();  // unknown: left out
    StationCounters& n = ts->counters;
    n.countTitleChange(40, 1796558100.5);
    n.countBillingReport(true, 1796558200);
    n.countBillingReport(false, 1796558300);
    n.countHealthCheck(HealthCheckResult::Passed, 0.25, 1796558250.5);
    n.countHealthCheck(HealthCheckResult::Failed, 10, 1796558260);
    n.countHealthCheck(HealthCheckResult::NoVerdict, 12, 1796558270);
    ts->air.onAirTitles.dropped = 3;
    ts.settings().APIkey = "Key7";
    ts.settings().APIallowed = true;
    for (const char* path : {"metadata.php?id=Key7", "metadata.php?id=Key8", "setcurrent.php?id=key7", "x",
                             "setmode.php?id=Key7&mode=manual", "leavebackup.php?id=Key8"})
        AnswerRequestText(*ts, std::string("GET /api/") + path + " HTTP/1.0\r\n\r\n", "10.0.0.5");
    const std::string text = MetricsText(*ts, Readings(*ts));
    for (const char* line :
         {"\nbrackenfield_build_info{version=\"" BF_VERSION "\"} 1\n", "\nbrackenfield_failover_active 1\n",
          ",url=\"http://two.example:8000/a -cache 64\"} 1\n",
          "\nbrackenfield_health_checks_total{result=\"no_verdict\"} 1\n",
          "\n# TYPE brackenfield_health_check_duration_seconds histogram\n",
          "\nbrackenfield_health_check_duration_seconds_bucket{le=\"0.1\"} 0\n"
          "brackenfield_health_check_duration_seconds_bucket{le=\"0.25\"} 1\n",
          "\nbrackenfield_health_check_duration_seconds_bucket{le=\"10\"} 2\n"
          "brackenfield_health_check_duration_seconds_bucket{le=\"+Inf\"} 3\n"
          "brackenfield_health_check_duration_seconds_sum 22.25\n"
          "brackenfield_health_check_duration_seconds_count 3\n",
          "\nbrackenfield_last_health_check_success_timestamp_seconds 1796558250.5\n",
          "\nbrackenfield_last_title_change_timestamp_seconds 1796558100.5\n",
          "\nbrackenfield_last_billing_answer_timestamp_seconds 1796558200\n",
          "\nbrackenfield_billing_reports_failed_total 1\n", "\nbrackenfield_chain_position 0\n",
          "\nbrackenfield_monitor_titles_dropped_total 3\n",
          // Manual mode with the failover of the source on air: unhealthy.
          "\nbrackenfield_healthy 0\n",
          "\n# TYPE brackenfield_manual_mode gauge\nbrackenfield_manual_mode 1\n",
          "\nbrackenfield_api_requests_total{command=\"getcurrent\",result=\"denied\"} 0\n",
          "\nbrackenfield_api_requests_total{command=\"setcurrent\",result=\"denied\"} 1\n",
          "\nbrackenfield_api_requests_total{command=\"metadata\",result=\"ok\"} 1\n"
          "brackenfield_api_requests_total{command=\"metadata\",result=\"error\"} 0\n"
          "brackenfield_api_requests_total{command=\"metadata\",result=\"denied\"} 1\n"
          "brackenfield_api_requests_total{command=\"setmode\",result=\"ok\"} 1\n",
          "\nbrackenfield_api_requests_total{command=\"leavebackup\",result=\"denied\"} 1\n",
          "\nbrackenfield_api_requests_total{command=\"restartplayer\",result=\"denied\"} 0\n"
          "brackenfield_api_requests_total{command=\"other\",result=\"ok\"} 0\n"
          "brackenfield_api_requests_total{command=\"other\",result=\"error\"} 1\n#",
          "\n# TYPE process_cpu_seconds_total counter\nprocess_cpu_seconds_total 2.5\n",
          "\nprocess_resident_memory_bytes 12582912\n", "\nprocess_open_fds 17\n",
          "\nprocess_start_time_seconds 1796558000.25\n",
          "\nbrackenfield_player_resident_bytes{slot=\"2\"} 432013312\n# HELP"})
        EXPECT_THAT(text, HasSubstr(line));
    EXPECT_THAT(text, HasSubstr("\nbrackenfield_player_start_time_seconds{slot=\"2\"} " +
                                std::to_string(std::llround(ts.clock.now().epoch) - 86400) + "\n# HELP"));
    EXPECT_THAT(text, Not(HasSubstr("process_max_fds")));
}

// Before the first title, the title's time is the start's. The shipped alert
// rules and dashboard ask only for series that the program exports: a misspelt
// name would never alert and would only show "No data".
TEST(MetricsTextTest, AFreshStationsTitleTimeIsItsStartAndTheShippedRulesAndDashboardNameOnlyExportedSeries) {
    TestStation ts;
    ts->counters.startedAt = 1796558000;
    ts.settings().SilenceSeconds = 10;                              // which exports the audio level too
    ts.settings().StandbyCheck = ts.settings().CheckSource = true;  // which exports the standbys
    ts.folder.write("sourcelist.ini", "0u:http://zero.example/z\r\n");
    const std::string metrics = MetricsText(*ts, Readings(*ts));
    EXPECT_THAT(metrics, HasSubstr("\nbrackenfield_last_title_change_timestamp_seconds 1796558000\n"));
    std::set<std::string> exported;
    std::istringstream text(metrics);
    for (std::string line; std::getline(text, line);)
        if (!line.starts_with('#')) exported.insert(line.substr(0, line.find_first_of("{ ")));
    const std::regex name(R"(\b(brackenfield|process)_[a-z_]+)");
    for (const char* file : {"brackenfield-rules.yml", "brackenfield-dashboard.json"}) {
        std::ifstream in(std::filesystem::path(BF_SOURCE_DIR) / "monitoring" / file);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        size_t named = 0;
        for (std::sregex_iterator it(content.begin(), content.end(), name), end; it != end; ++it, ++named)
            EXPECT_TRUE(exported.contains(it->str())) << file << " names " << it->str();
        EXPECT_GT(named, 5u) << file;
    }
}

}  // namespace
}  // namespace bf::test
