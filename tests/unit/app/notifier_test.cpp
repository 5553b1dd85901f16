#include "app/reactions/notifier.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <sstream>

#include "core/timer_names.h"
#include "fake_clock.h"
#include "fake_http.h"
#include "fake_timers.h"

namespace bf::test {
namespace {

const AirSource kOne{1, "One", "http://dj:s3cret@one.example/a"};
const AirSource kTwo{2, "Two", "http://two.example/b"};

// A notifier over fakes; its webhook's token is in the path and its user's password before the host.
struct Told {
    FakeClock clock;
    FakeTimers timers;
    FakeHttpClient http;
    NotifyRecord record;
    Settings settings;
    std::vector<std::string> outcomes;
    Notifier notifier{NotifierLinks{clock, timers, http, record,
                                    [this]() -> const Settings& { return settings; },
                                    [this](bool answered, std::string_view why) {
                                        outcomes.push_back(answered ? "ok" : std::string(why));
                                    },
                                    "breakfast", nullptr}};
    Told() {
        settings.NotifyURL = "https://hook:pw@chat.example/hooks/T0KEN";
        settings.NotifyRepeatMinutes = 60;
        settings.CheckSource = settings.StandbyCheck = true;
        http.reply = [](const std::string&) { return HttpResult{"ok", 0, "", 200}; };
    }
    void pass(double seconds) {
        for (double left = seconds; left > 0; left -= 1) {
            clock.advance(std::min(1.0, left));
            timers.fire(TimerName::Notify);
        }
    }
    // "event:state" of each message sent, " " between.
    std::string sent() const {
        std::string out;
        for (const auto& post : http.posts) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(post.body)).object();
            out += (out.empty() ? "" : " ") + o["event"].toString().toStdString() + ":" +
                   o["state"].toString().toStdString();
        }
        return out;
    }
};

// The troubles' steps: each told when it begins and ends, again after the repeat time, and a flapping one
// not at all until it has lasted that long.
TEST(Notifier, TellsEachTroublesBeginAndEndRepeatsWhatLastsAndHoldsBackAFlap) {
    // Steps ("+N": N minutes pass), then what the webhook heard.
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {"F", "failover:begin"},
        {"F +59", "failover:begin"},
        {"F +60 +60", "failover:begin failover:begin failover:begin"},
        {"F R", "failover:begin return:end"},
        {"F R +10 F", "failover:begin return:end"},
        {"F R +10 F +30 R", "failover:begin return:end"},
        {"F R +10 F +60 R", "failover:begin return:end failover:begin return:end"},
        {"F R +61 F", "failover:begin return:end failover:begin"},
        {"S R", "silence:begin return:end"},
        {"F L U", "failover:begin last-resort:begin last-resort:end"},
        {"F L C", "failover:begin last-resort:begin return:end last-resort:end"},
        {"B b H P D d K k", "standby:begin standby:end restarts-held:begin restarts-held:end disk-full:begin "
                            "disk-full:end channel:begin channel:end"},
        {"X X", "certificate:begin certificate:begin"},
        {"b P d k R", ""},
        {"0 F R", ""},
        // A reload that sets the webhook during a trouble, and a step of the wall clock.
        {"0 F 1 R", ""},
        {"0 F 1 +60 R", "failover:begin return:end"},
        {"F ~ +60", "failover:begin failover:begin"},
        // A start that kept the last run's stand-in: the failover goes on, its end is told, its begin not again.
        {"K0 R", "return:end"},
        {"F K0 R", "failover:begin return:end"},
        // The held restart made as a switch to its source; a return of a source chosen during the failover.
        {"H W", "restarts-held:begin restarts-held:end"},
        {"F R2", "failover:begin return:end"},
        // A reload that stops the hearing ends the troubles only the hearing ends.
        {"F B ! +1", "failover:begin standby:begin standby:end return:end"},
        // A silent channel ends when another source goes on air, not at a restart of its own.
        {"K W", "channel:begin"},
        {"K C1", "channel:begin channel:end"},
    };
    // clang-format on
    for (const auto& [steps, heard] : cases) {
        Told t;
        std::istringstream in(steps);
        for (std::string step; in >> step;) {
            if (step[0] == '+') t.pass(60 * std::stod(step.substr(1)));
            if (step == "F") t.notifier.failoverStarted({kOne, "HTTP 404", false, StandIn::Backup});
            if (step == "S") t.notifier.failoverStarted({kOne, "silent for 10 s", true, StandIn::Backup});
            if (step == "R") t.notifier.returned(kOne);
            if (step == "L") t.notifier.lastResort({kOne, "the backup failed too"});
            if (step == "U") t.notifier.switched({{}, kTwo, 1, SwitchCause::StepUp});
            if (step == "C") t.notifier.switched({{}, kTwo, 1, SwitchCause::Operator});
            if (step == "B" || step == "b") t.notifier.standby({kTwo, step == "B", "no audio"});
            if (step == "H") t.notifier.restartsHeld({kTwo, 2, 60});
            if (step == "P") t.notifier.playerRestarted({kTwo, 1});
            if (step == "D" || step == "d") t.notifier.fileTrouble({"metadata.txt", "No space", step == "d"});
            if (step == "K" || step == "k") t.notifier.channelSilence({kTwo, 0, step == "K"});
            if (step == "X") t.notifier.certificateExpiring({kTwo, "https://two.example/", 0, 14, "EXPIRES"});
            if (step == "0" || step == "1") t.settings.NotifyURL = step == "0" ? "" : "http://chat.example/h";
            if (step == "~") t.clock.step(-7200);
            if (step == "K0") t.notifier.failoverResumed(kOne);
            if (step == "W") t.notifier.switched({{}, kTwo, 1, SwitchCause::Restart});
            if (step == "R2") t.notifier.returned(kTwo);
            if (step == "!") t.settings.CheckSource = false;
            if (step == "C1") t.notifier.switched({{}, kOne, 1, SwitchCause::Operator});
        }
        EXPECT_EQ(t.sent(), heard) << steps;
    }
}

// Hostile names and reasons make valid JSON that reads back as they were (bytes that are no UTF-8 as
// Latin-1), and neither the messages nor anything said of the webhook carries a password or its token.
TEST(Notifier, MessagesAreValidJsonOfEveryNameAndReasonAndNeverCarryCredentials) {
    // clang-format off
    const std::pair<std::string, std::string> names[] = {
        {"A \"quoted\" \\ name", "A \"quoted\" \\ name"},
        {"line\r\nbreak\ttab\x01\x7f", "line\r\nbreak\ttab\x01\x7f"},
        {"Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"},
        {"Caf\xe9 \xff\xfe", "Caf\xc3\xa9 \xc3\xbf\xc3\xbe"},
        {"</script><b>", "</script><b>"},
    };
    // clang-format on
    for (const auto& [name, read] : names) {
        Told t;
        t.http.reply = [](const std::string&) { return HttpResult{{}, HttpError::HostNotFound, "x", 0}; };
        t.notifier.failoverStarted({{1, name, kOne.url}, "http://dj:s3cret@one.example/a: " + name, false});
        ASSERT_EQ(t.http.posts.size(), 1u) << name;
        const auto& post = t.http.posts[0];
        EXPECT_EQ(post.url, t.settings.NotifyURL);
        EXPECT_EQ(post.contentType, "application/json");
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(post.body), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << name;
        EXPECT_EQ(o.keys().join(','), "event,name,reason,source,state,station,text,time");
        EXPECT_EQ(o["name"].toString().toStdString(), read);
        EXPECT_EQ(o["reason"].toString().toStdString(), "http://one.example/a: " + read);
        EXPECT_EQ((o["station"].toString() + "|" + o["state"].toString() + "|" +
                   QString::number(o["source"].toInt()))
                      .toStdString(),
                  "breakfast|begin|1");
        EXPECT_EQ(o["text"].toString().toStdString(), "breakfast: source 1 " + read +
                                                          " failed (http://one.example/a: " + read +
                                                          "); the backup stands in.");
        EXPECT_EQ(QDateTime::fromString(o["time"].toString(), Qt::ISODate).toSecsSinceEpoch(),
                  static_cast<qint64>(t.clock.now().epoch));
        EXPECT_EQ(post.body.find("s3cret") + post.body.find("T0KEN"), 2 * std::string::npos);
        t.timers.fire(TimerName::Notify);
        EXPECT_EQ(t.record.target + " " + t.record.failing, "https://chat.example host not found");
        EXPECT_EQ(t.outcomes, std::vector<std::string>{"host not found"});
    }
    Told t;
    t.settings.NotifyFormat = "text";
    t.notifier.standby({kTwo, true, "no audio"});
    EXPECT_EQ(t.http.posts[0].contentType + "|" + t.http.posts[0].body,
              "text/plain; charset=utf-8|breakfast: standby source 2 Two fails (no audio).");
}

// A webhook that fails is tried again later and later, the queue keeps the newest messages (the one under
// way aside) and counts what it drops, and an answer sends the rest at once.
TEST(Notifier, FailedSendsBackOffAndAFullQueueDropsTheOldestCounted) {
    Told t;
    t.http.reply = [](const std::string&) { return HttpResult{"busy", 0, "", 503}; };
    t.notifier.standby({kTwo, true, "no audio"});
    // Seconds after the first try, and the tries made by then.
    const std::pair<double, size_t> tries[] = {{4, 1},   {5, 2},   {14, 2},  {15, 3},  {35, 4},
                                               {155, 6}, {314, 6}, {315, 7}, {615, 8}, {2000, 8}};
    double passed = 0;
    for (const auto& [at, made] : tries) {
        t.pass(at - passed);
        passed = at;
        EXPECT_EQ(t.http.posts.size(), made) << at;
    }
    EXPECT_EQ(t.record.failed, 8u);
    EXPECT_EQ(t.record.dropped, 1u);  // after its last try
    EXPECT_EQ(t.record.failing, "HTTP 503");
    EXPECT_EQ(t.http.timeoutMs, Notifier::kTimeoutMs);

    Told q;
    q.http.holdAnswers = true;
    for (int16_t n = 0; n < 40; ++n) q.notifier.certificateExpiring({{n, "", ""}, "", 0, 14, "soon"});
    EXPECT_EQ(q.record.queued, Notifier::kQueueLimit);
    EXPECT_EQ(q.record.dropped, 8u);
    q.http.holdAnswers = false;
    q.http.answerHeld();
    std::string sources;
    for (const auto& post : q.http.posts)
        sources +=
            std::to_string(QJsonDocument::fromJson(QByteArray::fromStdString(post.body))["source"].toInt()) +
            " ";
    EXPECT_EQ(sources.substr(0, 8), "0 9 10 1");
    EXPECT_EQ(q.http.posts.size(), 32u);
    EXPECT_EQ(q.record.sent, 32u);
    EXPECT_EQ(q.record.queued, 0u);
}

}  // namespace
}  // namespace bf::test
