#include "metadata/title_outputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_encoder_link.h"
#include "metadata/player_log_reader.h"
#include "test_station.h"

namespace bf::test {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

TEST(RdsLine, ConvertsFillsAndCutsAtAWord) {
    const auto latin1 = RdsCharset::Latin1;
    const auto ascii = RdsCharset::Ascii;
    const struct {
        const char* command;
        std::string text;
        size_t max;
        RdsCharset charset;
        std::string line;
    } rows[] = {
        {"TEXT={text}",
         "\xc3\x89mile Zo\xc3\xab - \xc3\x87"
         "a va",
         64, ascii, "TEXT=Emile Zoe - Ca va"},
        {"TEXT={text}", "\xc3\x89mile Zo\xc3\xab", 64, latin1, "TEXT=\xc9mile Zo\xeb"},
        {"TEXT={text}", "Caf\xe9 \xc6on", 64, ascii, "TEXT=Cafe AEon"},  // Latin-1 bytes read as Latin-1
        {"TEXT={text}",
         "\xe2\x82\xac 5 \xe2\x80\x93 \xe2\x80\x9cQ\xe2\x80\x9d\xe2\x80\xa6 \xe6\xad\x8c \xc5\x81\xc3\x9f",
         64, latin1, "TEXT=EUR 5 - \"Q\"... ? L\xdf"},
        {"TEXT={text}", "A\r\nRT1=B\x7f", 64, ascii, "TEXT=A  RT1=B"},  // no line of its own
        {"TEXT={text}", "The Quick Brown Fox", 12, ascii, "TEXT=The Quick"},
        {"TEXT={text}", "Supercalifragilistic", 8, ascii, "TEXT=Supercal"},
        {"TEXT={text}", "Zo\xc3\xab Zo\xc3\xab", 6, latin1, "TEXT=Zo\xeb"},  // a character is one byte
        {"RT1={title} by {artist}", "Artist - Song - Live", 64, ascii, "RT1=Song - Live by Artist"},
        {"DPS={text}", "Radio Brackenfield", 8, ascii, "DPS=Radio"},
        {"{text}", "One Two", 5, ascii, "One"},
        {"TEXT={text}", "{title}", 64, ascii, "TEXT={title}"},  // a text's braces stay text
    };
    for (const auto& r : rows)
        EXPECT_EQ(RdsLine(r.command, r.text, r.max, r.charset), r.line) << r.command << " " << r.text;
}

TEST(RdsTarget, ReadsTheThreeFormsAndNamesWhatIsWrong) {
    using K = EncoderTarget::Kind;
    EXPECT_EQ(ParseEncoderTarget("tcp://10.0.0.5:5000").target,
              (EncoderTarget{K::Tcp, "10.0.0.5", 5000, {}, 0}));
    EXPECT_EQ(ParseEncoderTarget("udp://[::1]:7000").target, (EncoderTarget{K::Udp, "::1", 7000, {}, 0}));
    EXPECT_EQ(ParseEncoderTarget("serial:/dev/serial/by-id/usb-FTDI:if00:9600").target,
              (EncoderTarget{K::Serial, "", 0, "/dev/serial/by-id/usb-FTDI:if00", 9600}));
    const struct {
        const char* text;
        const char* problem;
    } bad[] = {{"tcp://encoder", "has no :PORT"},
               {"tcp://::1:5000", "has an IPv6 host without brackets: write [ADDRESS]:PORT"},
               {"udp://enc:70000", "has a port that is not 1-65535"},
               {"tcp://:5000", "has no usable host"},
               {"serial:/dev/ttyS0:9601",
                "has a baud rate that is not 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200"},
               {"/dev/ttyS0", "is not tcp://HOST:PORT, udp://HOST:PORT or serial:PATH:BAUD"}};
    for (const auto& b : bad) EXPECT_EQ(ParseEncoderTarget(b.text).problem, b.problem) << b.text;
}

// An RDS feed and an Icecast mount over fakes, on a TCP encoder.
struct Outputs : ::testing::Test {
    Outputs() { settings.RdsTarget = "tcp://127.0.0.1:5000"; }
    void configure(std::string_view line = "") { outputs.configure(settings, line); }
    // In steps of the tick's order that add up exactly.
    void advance(double seconds) {
        for (int step = 0; step < static_cast<int>(seconds * 8 + 0.5); ++step) {
            clock.advance(0.125);
            outputs.tick();
        }
    }
    FakeClock clock;
    FakeTimers timers;
    FakeEncoderLink link;
    FakeHttpClient http;
    TitleOutputsRecord record;
    Strings said;
    Settings settings;
    TitleOutputs outputs{clock,  timers,
                         link,   http,
                         record, [this](std::string_view line, LogPriority) { said.emplace_back(line); }};
};

TEST_F(Outputs, AFloodSendsOneUpdateASecondTheLatestWinningAndTheTextAgainAtTheRepeat) {
    settings.RdsPsCommand = "DPS={text}";
    settings.RdsRepeatSeconds = 30;
    configure("Before");
    EXPECT_TRUE(timers.running(TimerName::TitleOutputs));
    link.answer();  // a new link gets the current text at once
    advance(1);
    for (int i = 0; i < 40; ++i) {  // eight titles a second for five seconds
        outputs.metadataLineChanged("Title " + std::to_string(i));
        advance(0.125);
    }
    // One update a second; the last text, which stood, within a second.
    Strings expected = {"TEXT=Before\r", "DPS=Before\r"};
    for (int i : {0, 7, 15, 23, 31, 39})
        for (const char* command : {"TEXT=", "DPS="})
            expected.push_back(command + ("Title " + std::to_string(i)) + "\r");
    EXPECT_EQ(link.sent, expected);
    outputs.metadataLineChanged("");  // sends nothing, nor again
    advance(40);
    outputs.metadataLineChanged("Again");
    advance(29.875);
    EXPECT_EQ(link.sent.size(), expected.size() + 2);
    advance(0.125);
    EXPECT_EQ(link.sent.size(), expected.size() + 4);
    EXPECT_EQ(record.rds.linesSent, link.sent.size());
    EXPECT_TRUE(said.empty());
}

TEST_F(Outputs, ALostLinkIsSaidOnceTriedAgainWithABackOffAndGetsTheTextAtOnceWhenBack) {
    configure("Song");
    for (double wait : {1, 2, 4, 8, 16, 32, 60, 60}) {
        link.fail("Connection refused");
        EXPECT_FALSE(record.rds.up);
        const size_t opens = link.opened.size();
        advance(wait - 0.125);
        EXPECT_EQ(link.opened.size(), opens) << wait;
        advance(0.25);
        EXPECT_EQ(link.opened.size(), opens + 1) << wait;
    }
    link.answer();
    EXPECT_TRUE(record.rds.up);
    EXPECT_THAT(link.sent, ElementsAre("TEXT=Song\r"));
    EXPECT_THAT(said, ElementsAre("  SYS - RDS ENCODER FAILING: Connection refused",
                                  "  SYS - RDS ENCODER ANSWERS AGAIN"));
    // A peer that stops reading: the line is dropped, counted and said, the link made anew.
    link.stalled = true;
    advance(1);
    outputs.metadataLineChanged("Next");
    EXPECT_EQ(record.rds.linesDropped, 1u);
    EXPECT_EQ(said.back(), "  SYS - RDS ENCODER FAILING: the encoder takes no bytes");
    link.stalled = false;
    advance(1.125);  // a link that opened starts its back-off afresh
    link.answer();
    EXPECT_EQ(link.sent.back(), "TEXT=Next\r");
    // Opening that never ends fails.
    link.fail("Connection reset");
    advance(1.125);
    advance(10);
    EXPECT_EQ(record.rds.failing, "no answer in 10 s");
}

TEST_F(Outputs, IcecastTakesEachNewLineTheLatestWaitingAndNeverShowsThePassword) {
    settings.IcecastMetadataURL = "http://admin:s3cret@127.0.0.1:8000/live";
    http.holdAnswers = true;
    http.reply = [](const std::string&) {
        return HttpResult{"<return>1</return>", HttpError::None, "", 200};
    };
    configure("Caf\xe9 & Co");
    outputs.metadataLineChanged("Second");
    outputs.metadataLineChanged("Third");  // the second never goes
    http.answerHeld();
    http.answerHeld();
    EXPECT_THAT(
        http.requests,
        ElementsAre("http://admin:s3cret@127.0.0.1:8000/admin/metadata?mount=%2Flive&mode=updinfo&song="
                    "Caf%C3%A9%20%26%20Co&charset=UTF-8",
                    "http://admin:s3cret@127.0.0.1:8000/admin/metadata?mount=%2Flive&mode=updinfo&song="
                    "Third&charset=UTF-8"));
    EXPECT_EQ(record.icecast.lastTitle, "Third");
    http.holdAnswers = false;
    const struct {
        HttpResult reply;
        const char* result;
    } steps[] = {
        {{"", HttpError::ConnectionRefused, "Connection refused", 0}, "failed"},
        {{"", HttpError::None, "", 401}, "failed"},
        {{"<message>Mountpoint will not accept URL updates</message><return>1</return>", HttpError::None, "",
          200},
         "refused"},
        {{"<message>Mountpoint will not accept URL updates</message>", HttpError::None, "", 200}, "refused"},
        {{"<return>1</return>", HttpError::None, "", 200}, "ok"},
    };
    int n = 0;
    for (const auto& step : steps) {
        http.queued.push_back(step.reply);
        outputs.metadataLineChanged("Title " + std::to_string(n++));
    }
    EXPECT_EQ(record.icecast.updates, (std::array<uint64_t, 3>{3, 2, 2}));
    EXPECT_THAT(said,
                ElementsAre("  SYS - ICECAST METADATA FAILING: Connection refused",
                            "  SYS - ICECAST MOUNT /live TAKES NO TITLES: AN OGG OR OPUS MOUNT CARRIES THEM "
                            "IN ITS STREAM",
                            "  SYS - ICECAST METADATA ANSWERS AGAIN"));
    EXPECT_EQ(record.icecast.mount, "http://127.0.0.1:8000/live");
    // A reading again with a malformed address turns it off and says why once.
    settings.IcecastMetadataURL = "http://127.0.0.1:8000/live";
    settings.RdsTarget = "serial:/dev/ttyUSB0";
    configure("x");
    configure("x");
    EXPECT_FALSE(record.icecast.on || record.rds.on || timers.running(TimerName::TitleOutputs));
    EXPECT_THAT(
        Strings(said.end() - 2, said.end()),
        ElementsAre("  SYS - RDS ENCODER OFF: RdsTarget has no serial:PATH:BAUD",
                    "  SYS - ICECAST METADATA OFF: IcecastMetadataURL has no USER:PASSWORD@ (Icecast takes "
                    "titles only from its admin or source user)"));
}

// The outputs take what metadata.txt shows, as the metadata tick writes it:
// the strapline for a paid title, the file's filter for a system command.
TEST(TitleOutputsOfTheStation, SendWhatMetadataTxtShowsOncePerChange) {
    TestStation ts;
    FakeEncoderLink link;
    ts.settings().RdsTarget = "udp://127.0.0.1:5000";
    ts.settings().DefaultStrapline = "Radio Bracken";
    ts.settings().FilterSystem = true;
    TitleOutputs outputs(ts.clock, ts.timers, link, ts.InetTestURL, ts->titleOutputs, {});
    ts.reactions->add(outputs);
    outputs.configure(ts->settings(), "");
    link.answer();
    ts.folder.write("sourcelist.ini", "1u:http://one.example/a\r\n");
    ts.onAir(1);
    for (const char* title : {"Artist - Song", "Artist - Song", "$ Acme - Sale", "!!*SYS*!!*TA1*!!"}) {
        ts.folder.write("mplayer1.log", std::string("ICY Info: StreamTitle='") + title + "';\n");
        tmrGetMetadata_Timer(*ts);
        ts.clock.advance(5);
        outputs.tick();
    }
    EXPECT_EQ(ts.folder.read("metadata.txt"), "Radio Bracken\r\n");
    EXPECT_THAT(link.sent, ElementsAre("TEXT=Artist - Song\r", "TEXT=Radio Bracken\r"));
}

}  // namespace
}  // namespace bf::test
