#include <gtest/gtest.h>

#include "app/reactions/station_reactions.h"
#include "core/timer_names.h"
#include "sources/on_air.h"
#include "test_station.h"

namespace bf::test {
namespace {

using Strings = std::vector<std::string>;

// Its user and password are for the source list's readers alone.
const AirSource kThree{3, "Three", "http://dj:s3cret@three.example/c"};

// Each event as the station log tells it (the only place its wording is
// tested), the counters, and what the operator's event command is told.
TEST(StationReactions, EachEventIsToldCountedAndHandedToTheEventCommand) {
    const FailoverEvent backup{kThree, "http://dj:s3cret@three.example/c: HTTP 404", false, StandIn::Backup};
    const std::string at = " 2026-12-06 12:00:00  SYS - ";
    // The event, the station log, the priority, the event command's arguments, the as-run record's row (after
    // its time).
    const std::tuple<std::function<void(StationListener&)>, std::string, LogPriority, std::string,
                     std::string>
        cases[] = {
            {[](StationListener& l) {
                 l.switched({{}, kThree, 2, SwitchCause::Web, "alice"});
             },
             at + "SWITCH TO 3 Three (web)\r\n", LogPriority::Notice,
             "switch 3 Three http://three.example/c ", "on air,3,Three,web,,alice"},
            {[](StationListener& l) {
                 l.switched({kThree, {0, "", "http://b/"}, 2, SwitchCause::Failover});
             },
             at + "SWITCH TO 0 (failover)\r\n", LogPriority::Notice, "", "on air,0,,failover,,"},
            {[&](StationListener& l) { l.failoverStarted(backup); },
             at + "FAILOVER: SOURCE 3 Three FAILED (http://dj:s3cret@three.example/c: HTTP 404) - THE BACKUP "
                  "TAKES "
                  "OVER\r\n",
             LogPriority::Warning, "failover 3 Three http://three.example/c http://three.example/c: HTTP 404",
             "failover,3,Three,,http://three.example/c: HTTP 404,"},
            {[](StationListener& l) {
                 l.failoverStarted({kThree, "silent for 3 s", true, StandIn::LastResort});
             },
             at + "FAILOVER: SOURCE 3 Three FAILED (silent for 3 s) - THE LAST RESORT TAKES OVER\r\n",
             LogPriority::Warning, "silence 3 Three http://three.example/c silent for 3 s",
             "failover,3,Three,,silent for 3 s,"},
            {[](StationListener& l) {
                 l.failoverStarted({kThree, "refused", false, StandIn::None});
             },
             at + "FAILOVER: SOURCE 3 Three FAILED (refused) - NO BACKUP, IT STAYS ON AIR\r\n",
             LogPriority::Warning, "failover 3 Three http://three.example/c refused",
             "failover,3,Three,,refused,"},
            {[](StationListener& l) { l.returned(kThree); }, "", LogPriority::Info,
             "return 3 Three http://three.example/c ", ""},
            {[](StationListener& l) {
                 l.lastResort({kThree, "there is no backup"});
             },
             "", LogPriority::Info, "last-resort 3 Three http://three.example/c there is no backup",
             "last resort,,,last resort,3 Three failed,"},
            // The backup chain: a step up is its own event, a standby's trouble only the event command's, a
            // track of the last resort a title row.
            {[](StationListener& l) {
                 l.switched({{}, kThree, 2, SwitchCause::StepUp});
             },
             at + "SWITCH TO 3 Three (step up)\r\n", LogPriority::Notice,
             "step-up 3 Three http://three.example/c ", "on air,3,Three,step up,,"},
            {[](StationListener& l) {
                 l.standby({kThree, true, "http://dj:s3cret@three.example/c: no audio for 5 s"});
             },
             "", LogPriority::Info,
             "standby 3 Three http://three.example/c http://three.example/c: no audio for 5 s", ""},
            {[](StationListener& l) { l.lastResortTrack("Band - Song"); }, "", LogPriority::Info, "",
             "title,,,,Band - Song,"},
            // A title the stream announced, with the source on air (none here); one read again is no news.
            {[](StationListener& l) {
                 l.titleChanged({"A, \"B\"", "A", TitleCause::Announced});
             },
             "", LogPriority::Info, "title -1   A, \"B\"", "title,,,,\"A, \"\"B\"\"\","},
            {[](StationListener& l) {
                 l.titleChanged({"A", "A", TitleCause::ReadAgain});
             },
             "", LogPriority::Info, "", ""},
            {[](StationListener& l) {
                 l.airTrouble({kThree, false, "no audio for 2 s"});
             },
             "", LogPriority::Info, "", "stall,3,Three,,no audio for 2 s,"},
        };
    for (const auto& [tell, logged, priority, command, asRun] : cases) {
        SCOPED_TRACE(logged);
        TestStation t;
        t.settings().OnEventCommand = "/opt/hook";
        t.settings().DefaultStrapline = "Brackenfield FM";
        tell(*t.reactions);
        EXPECT_EQ(t.console().txtAIR, logged);
        if (!logged.empty()) {
            EXPECT_EQ(t.priorities.back(), priority);
        }
        EXPECT_EQ(t.processes.programLog, command.empty() ? Strings{} : Strings{"/opt/hook " + command});
        const std::string day = t.folder.read("asrun/2026-12-06.csv");
        const size_t last = day.rfind('\n', day.size() - 3) + 1;
        const size_t tail = day.find(',', day.find(',', last) + 1) + 1;
        EXPECT_EQ(asRun.empty() ? day : day.substr(tail), asRun.empty() ? "<missing>" : asRun + "\r\n");
        // A failover and the last resort take the failed source's title off air.
        EXPECT_EQ(t->nowPlaying.text() == "Brackenfield FM",
                  logged.find("FAILOVER") != std::string::npos || command.starts_with("last-resort"));
        // Every switch is counted under its cause, and reported after its caller.
        EXPECT_EQ(t.timers.running(TimerName::ReportSourceList), logged.find("SWITCH") != std::string::npos);
    }
    TestStation t;
    t.reactions->switched({{}, kThree, 1, SwitchCause::Api});
    t.reactions->titleChanged({"Strapline", "Strapline", TitleCause::Failover});
    EXPECT_FALSE(t->counters.titleChangedAt);  // the strapline in a failed title's place is no new title
    t.reactions->titleChanged({"Song", "Song", TitleCause::Announced});
    EXPECT_EQ(t->counters.switches[static_cast<size_t>(SwitchCause::Api)], 1u);
    t.reactions->checked({HealthCheckResult::Failed, 0.3});
    EXPECT_EQ(t->counters.healthChecks, (std::array<uint64_t, 3>{0, 1, 0}));
    EXPECT_EQ(t->counters.healthChecksAsked, 1u);
    EXPECT_EQ(t->counters.titleChangedAt, 0);
    // A date that leapt far ahead (a bad time server's answer) is said once.
    TestStation leapt;
    std::filesystem::create_directory(leapt.folder.path() / "asrun");
    leapt.folder.write("asrun/2026-09-01.csv", "");
    for (int i = 0; i < 2; ++i) leapt.reactions->airTrouble({kThree, false, "no audio for 2 s"});
    EXPECT_EQ(leapt.console().txtAIR,
              " 2026-12-06 12:00:00  SYS - AS-RUN: THE DATE LEAPT FROM 2026-09-01 TO 2026-12-06 - OLD DAYS "
              "KEPT\r\n");
}

// A player that ended is told with its last three lines; a missing player
// link as such; a hung player that still runs has had its line already.
TEST(StationReactions, ARestartTellsThePlayersLastWordsOrItsMissingLink) {
    const std::tuple<bool, bool, std::string> cases[] = {
        {true, false,
         " 2026-12-06 12:00:00  SYS - PLAYER mplayer1 ENDED (SOURCE 3 Three): Starting playback... | Cache "
         "empty | Exiting... (End of file)\r\n"},
        {false, false,
         " 2026-12-06 12:00:00  SYS - PLAYER LINK mplayer1 MISSING OR BROKEN - NO PLAYER CAN START\r\n"},
        {true, true, ""}};
    for (const auto& [link, running, logged] : cases) {
        TestStation t;
        t.folder.write("sourcelist.ini", "3n:Three\r\n3u:http://three.example/c\r\n");
        t.onAir(3);
        if (link) t.folder.write("mplayer1", "");
        t.folder.write("mplayer1.log",
                       "Name   : Three\nStarting playback...\n\nCache empty\r\nExiting... (End of file)\n");
        t.processes.running = {running ? "mplayer1" : ""};
        t.reactions->playerRestarted({kThree, 1});
        EXPECT_EQ(t.console().txtAIR, logged);
        EXPECT_EQ(t->counters.playerRestarts, 1u);
    }
}

// The operator's event command runs for each event, one at a time, with the
// event and the source as its arguments; one that runs too long is stopped.
TEST(EventCommand, EachEventRunsTheCommandOneAtATimeAndOneThatHangsIsStopped) {
    TestStation t;
    t.settings().OnEventCommand = "/opt/hook";
    t.folder.write("sourcelist.ini", "1n:One\r\n1u:http://one.example/a\r\n2u:http://two.example/b\r\n");
    t.onAir(1);
    Observe(*t, air::Choice{"2", SwitchCause::Api});  // waits for the first
    t.reactions->switched(
        {{}, {1, "One", "x"}, 1, SwitchCause::Failover});  // told as a failover, not as a switch
    t.timers.fire(TimerName::EventHooks);
    EXPECT_EQ(t.processes.programLog.size(), 1u);
    t.processes.programs.clear();  // the first ended
    t.timers.fire(TimerName::EventHooks);
    t.clock.advance(EventCommand::kHookSeconds + 1);
    t.timers.fire(TimerName::EventHooks);
    t.timers.fire(TimerName::EventHooks);
    EXPECT_EQ(t.processes.programLog,
              (std::vector<std::string>{"/opt/hook switch 1 One http://one.example/a ",
                                        "/opt/hook switch 2  http://two.example/b ", "stopped 2"}));
    EXPECT_EQ(t.console().txtAIR.find("SYS - EVENT COMMAND STOPPED AFTER 10 S"), 22u);
    EXPECT_FALSE(t.timers.running(TimerName::EventHooks));
}

}  // namespace
}  // namespace bf::test
