"""A day in the life of a station, with the real program and real players on two Icecast servers (the sources on one,
the backup on the other): the schedule's first source, a pre-roll and two entries in one minute, a title, an API
session that switches to a source whose URL a shell would misread, the status listener read by Prometheus's parser
and linter and rendered by headless Chromium, a player killed from outside, restarts of the program that keep its
player on air, and the death and return of the sources' server, with /health following the air and the console's
controls (mode, leaving the backup, a player's restart) driven through the API. The title reaches an RDS encoder on TCP
(which drops the link once), then, retargeted on SIGHUP, one on a serial port, and the station's own Icecast mount.
Only the order of events is asserted; how long they take is measured in bench/."""

import collections
import csv
import io
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

import rig
from rig.icecast import ADMIN_PASSWORD

KEY = "rigapikey"
CRLF = b"\r\n"
# Two metadata ticks and the player's title line, with room for a busy machine.
TITLE_WAIT = 15

def read_over_and_over(path, stop, seen):
    """Reads metadata.txt as the station's other systems do, until `stop`: once written, it must always be one whole
    line (replaced at once, never missing, empty or half written). Counts reads by what they found."""
    while not stop.is_set():
        try:
            data = path.read_bytes()
        except FileNotFoundError:
            data = None
        if data is not None or seen:
            seen["whole" if data and data.endswith(CRLF) and data.count(CRLF) == 1 else data] += 1


def exchange(station, request):
    """Sends the request and returns everything the server sent until it closed the connection."""
    with socket.create_connection(("127.0.0.1", station.api_port), timeout=15) as sock:
        sock.sendall(request)
        return sock.makefile("rb").read()


def api(station, command):
    """The body of the API's reply to a command (its path after /api/, without the key)."""
    reply = exchange(station, f"GET /api/{command.replace('?', f'?id={KEY}', 1)} HTTP/1.0\r\n\r\n".encode())
    return reply.partition(b"\r\n\r\n")[2]


def health(port):
    """The status port's /health: its status and line."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/health", timeout=10) as reply:
            return reply.status, reply.read().decode()
    except urllib.error.HTTPError as failing:
        return failing.code, failing.read().decode()


def test_a_day_on_air(icecast_pair, make_station):
    live, spare = icecast_pair
    # A shell would play "/three?type=mp3" in the background and create
    # files "injected" and "-quiet"; the player must get the URL whole.
    odd_url = live.url("/three") + "?type=mp3&x=1;touch${IFS}injected"
    sources = {0: {"n": "Rig Backup", "u": spare.url("/backup")}, 1: {"n": "Rig One", "u": live.url("/one")},
               2: {"n": "Rig Two", "u": live.url("/two")}, 3: {"n": "Rig Three", "u": odd_url}}
    today = rig.Today(span=400)
    # A pre-roll ten seconds before a minute, the minute's entry, and a second
    # entry in the same minute: each airs at its second.
    minute = (today.seconds + 25) // 60 * 60 + 60
    schedule = [today.entry(0, 3), today.entry(1, 1), today.entry(2, 3, weekday=today.weekday % 7 + 1),
                today.entry(minute - 10, 3), today.entry(minute, 1), today.entry(minute + 5, 2)]
    port = rig.free_port()
    encoder, own = rig.TcpEncoder(), spare.add_feed("/own", frequency=770, name="Rig Own")
    serial = rig.SerialEncoder(tempfile.mkdtemp(prefix="rig-serial-"))
    rds_target = f"tcp://127.0.0.1:{encoder.port}".encode()
    station = make_station(settings={"CheckSource": "1", "APIallowed": "1", "APIKey": KEY, "KeepAirOnStart": "1",
                                     "RdsTarget": rds_target.decode(),
                                     "IcecastMetadataURL": f"http://admin:{ADMIN_PASSWORD}@127.0.0.1:{spare.port}/own"},
                           sources=sources, schedule=schedule, api_port=rig.free_port(),
                           extra_args=["--status-port", str(port)])
    metadata, stop, seen = station.folder.file("metadata.txt"), threading.Event(), collections.Counter()
    threading.Thread(target=read_over_and_over, args=(metadata, stop, seen), daemon=True).start()
    try:
        # Morning: today's latest past entry goes on air on slot 1.
        rig.wait_for(lambda: rig.playing(station, "Rig One") == 1, 15, "Rig One on slot 1")

        # The pre-roll, then the minute's entry; the second entry of the
        # minute starts slot 2, both players run until it plays, then slot 1
        # ends.
        rig.wait_for(lambda: rig.playing(station, "Rig Three") == 2, today.epoch(minute) - time.time(),
                     "the pre-roll: Rig Three on slot 2")
        rig.wait_for(lambda: rig.playing(station, "Rig One") == 1, today.epoch(minute + 5) - time.time(),
                     "the minute's entry: Rig One on slot 1")
        rig.wait_for(lambda: rig.is_running("mplayer1") and rig.is_running("mplayer2"),
                     today.epoch(minute + 5) - time.time() + 10, "both players in the scheduled switch")
        rig.wait_for(lambda: not rig.is_running("mplayer1"), 12, "mplayer1 to end")
        assert rig.player_log_has(station, 2, "Starting playback..."), "mplayer1 stopped before mplayer2 played"
        rig.wait_for(lambda: rig.playing(station, "Rig Two") == 2, 15, "Rig Two on slot 2")

        # A title, in UTF-8, from the real player's output to the output file
        # byte for byte; the stream's header on the console.
        title = "Café – Ünïcode - Song"
        live.set_title("/two", title)
        rig.wait_for(lambda: metadata.read_bytes() == title.encode() + CRLF, TITLE_WAIT, "the title in metadata.txt")
        # The same line at the RDS encoder, in ASCII, and at the station's own mount, in UTF-8; the encoder's first
        # link dropped, and the new one got the current text.
        rds = b"TEXT=Cafe - Unicode - Song"
        rig.wait_for(lambda: len(encoder.links) > 1 and encoder.lines(last_link=True)[-1:] == [rds], TITLE_WAIT,
                     "the title at the encoder")
        rig.wait_for(lambda: own.server.title("/own") == metadata.read_bytes()[:-2].decode(), TITLE_WAIT,
                     "the title at the station's own mount")
        said = rig.air_messages(station.dump())
        assert "  SYS - RDS ENCODER ANSWERS AGAIN" in said and any(
            m.startswith("  SYS - RDS ENCODER FAILING: ") for m in said), said
        header = ["Rig Two", "Tone Two", "128kbit/s"]
        station.wait_dump(lambda d: [d[f"lblStream{k}"] for k in ("Name", "Genre", "Bitrate")] == header, 5, "header")

        # Over a real socket, a request gets one whole reply (in pieces: the server's unit tests).
        reply = exchange(station, f"GET /api/getcurrent.php?id={KEY} HTTP/1.0\r\n\r\n".encode())
        assert reply.startswith(b"HTTP/1.0 200 OK\r\n") and reply.endswith(
            f"\r\n\r\nSource: 2\r\nURL: {live.url('/two')}\r\nName: Rig Two\r\nVolume: 100\r\n".encode())

        # A player killed from outside: the watchdog logs the restart, and the
        # source comes back on slot 1.
        rig.kill_by_name("mplayer2")
        station.wait_dump(lambda d: "  SYS - RESTARTING MPLAYER - POSSIBLE NETWORK ISSUE" in rig.air_messages(d),
                          25, "the watchdog's restart")
        rig.wait_for(lambda: rig.playing(station, "Rig Two") == 1, 15, "Rig Two on slot 1")

        # The status listener tells the same, in a form Prometheus's parser reads and its linter passes.
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=10) as scrape:
            text = scrape.read().decode()
        lint = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True, timeout=60)
        assert lint.returncode == 0, lint.stdout + lint.stderr
        families = text_string_to_metric_families(text)
        metrics = {(s.name, *s.labels.values()): s.value for family in families for s in family.samples}
        assert [metrics[("brackenfield_on_air_source",)], metrics[("brackenfield_player_restarts_total",)],
                metrics[("brackenfield_on_air_info", "2", "Rig Two", live.url("/two"))],
                metrics[("brackenfield_rds_up",)]] == [2, 1, 1, 1]
        assert metrics[("brackenfield_icecast_metadata_updates_total", "ok")] >= 1
        assert ADMIN_PASSWORD not in text + station.output() + station.folder.read("station.log").decode("latin-1")
        # Restarts of the program (a stop, a crash, the watchdog's abort) and a settings change read again on
        # SIGHUP keep the same player on air, and metadata.txt whole throughout.
        kept = station.players()
        ini = station.folder.file("brackenfield.ini")
        serial_target = f"serial:{serial.device}:9600".encode()
        ini.write_bytes(ini.read_bytes().replace(rds_target, serial_target) + b"ReturnHoldSeconds=12\r\n")
        os.kill(station.proc.pid, signal.SIGHUP)
        station.wait_dump(lambda d: "  SYS - SETTINGS READ AGAIN (SIGHUP): CHANGED ReturnHoldSeconds, RdsTarget"
                          in rig.air_messages(d), 10, "the settings read again")
        rig.wait_for(lambda: serial.lines()[-1:] == [rds], TITLE_WAIT, "the title at the serial encoder")
        assert station.players() == kept
        for sig in (signal.SIGTERM, signal.SIGKILL, signal.SIGABRT):
            station.kill(sig)
            station.start()
            station.wait_dump(lambda d: "  SYS - KEPT ON AIR: mplayer1 OF THE LAST RUN PLAYS SOURCE 2 Rig Two"
                              in rig.air_messages(d), 10, "the player kept on air")
            assert station.players() == kept
        written = metadata.stat().st_mtime_ns
        rig.wait_for(lambda: metadata.stat().st_mtime_ns != written, 10, "one more metadata tick")
        stop.set()
        assert list(seen) == ["whole"] and seen["whole"] > 1000, f"reads of metadata.txt: {seen}"

        # The operator's set-source: the reply comes once the new player
        # runs, then the old one (the kept one) ends; the schedule does not
        # undo it. The URL reaches the player whole.
        assert api(station, "setcurrent.php?3") == b"Source: 3\r\nOK\r\n"
        assert rig.is_running("mplayer2")
        rig.wait_for(lambda: not rig.is_running("mplayer1"), 12, "mplayer1 to end")
        rig.wait_for(lambda: rig.playing(station, "Rig Three") == 2, 15, "Rig Three on slot 2")
        assert rig.player_log_has(station, 2, f"Playing {odd_url}.\n")
        assert not {"injected", "-quiet"} & set(os.listdir(station.folder.path))

        # The sources' server dies: the monitor hears its stream gone and fails it at once, without waiting for the
        # 15-s checks (the cause said before the failover); the backup from the other server goes on air and is heard.
        live.stop()
        station.wait_dump(lambda d: d.get("SilenceFlag") == "1", 12, "the failover")
        said = rig.air_messages(station.dump())
        failure = next(i for i, m in enumerate(said) if m == "  SYS - SERVER OR LINK FAILURE")
        assert any(m.startswith("  SYS - FAILOVER: SOURCE 3 Rig Three") for m in said[:failure]), said[:6]
        rig.wait_for(lambda: rig.playing(station, "Rig Backup"), 15, "Rig Backup on air")
        rig.wait_for(lambda: health(port) == (200, "source 0 Rig Backup plays and is heard, standing in for source 3 "
                                              "Rig Three\n"), 30, "/health with the backup heard")

        # Every console control without the console: manual mode (nothing would switch back: unhealthy), the
        # backup kept by leaving the failover (started afresh on slot 1), its player restarted on the other slot,
        # and automatic mode again, which holds the source on air.
        assert api(station, "setmode.php?&mode=manual") == b"Mode: MANUAL\r\nOK\r\n"
        assert health(port) == (503, "manual mode and source 3 Rig Three fails its health check: nothing fails over "
                                     "or back\n")
        assert api(station, "leavebackup.php?") == b"Source: 0\r\nOK\r\n"
        station.wait_dump(lambda d: (d["CurrentSource"], d["CurrentMplayer"], d["Failover"]) == ("0", "1", "normal"),
                          10, "the failover left")
        rig.wait_for(lambda: rig.playing(station, "Rig Backup") == 1, 15, "Rig Backup afresh on slot 1")
        assert api(station, "restartplayer.php?") == b"Source: 0\r\nOK\r\n"
        rig.wait_for(lambda: rig.playing(station, "Rig Backup") == 2 and not rig.is_running("mplayer1"), 20,
                     "Rig Backup restarted on slot 2")
        assert api(station, "setmode.php?&mode=automatic") == b"Mode: AUTOMATIC\r\nOK\r\n"
        station.wait_dump(lambda d: d["cmdAutoManual"] == "AUTOMATIC" and {"  SYS - SWITCH TO 0 Rig Backup (restart)",
                          "  NET - 127.0.0.1 - SET MODE AUTOMATIC"} <= set(rig.air_messages(d)), 10, "automatic again")

        # The server is back and the operator's source goes on air again: healthy.
        live.restart()
        assert api(station, "setcurrent.php?3") == b"Source: 3\r\nOK\r\n"
        rig.wait_for(lambda: rig.playing(station, "Rig Three"), 15, "Rig Three on air")
        rig.wait_for(lambda: health(port) == (200, "source 3 Rig Three plays and is heard\n"), 30, "/health back")

        # The page in a browser: its script fills the live line and draws the day from the station's own as-run
        # record, whatever rows it holds (none without the record: the picture says so). Rows written before the
        # page loaded are drawn, each at its time, and nothing else is.
        drawn_from = time.time()
        with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
            browser = rig.Browser(profile)
            try:
                browser.open(f"http://127.0.0.1:{port}/")
                browser.wait("document.getElementById('live').textContent.startsWith('Live: ') && "
                             "document.getElementById('day-picture').childElementCount > 0", "the page drawn")
                dom = browser.js("document.documentElement.outerHTML")
            finally:
                browser.close()
        assert '<p id="live">Live: Rig Three on air at ' in dom
        # The schedule's captions read once: "Next: Mon 07:04:32 ...", never "Next Next: ...".
        shown = re.sub(r"<[^>]*>", " ", dom)
        assert "Next: " in shown and "Last: " in shown and not re.search(r"\b(Next|Last)\s+\1: ", shown)
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/asrun.csv", timeout=10) as day:
                rows = {(r["event"], r["epoch"]) for r in csv.DictReader(io.TextIOWrapper(day, "latin-1", newline=""))}
        except urllib.error.HTTPError as missing:
            assert missing.code == 404
            rows = set()
        drawn = set(re.findall(r' data-event="([^"]+)" data-at="(\d+)"', dom))
        assert {r for r in rows if int(r[1]) < drawn_from - 1} <= drawn <= rows, (drawn, rows)
        assert (">No as-run record for this time yet</text>" in dom) == (not drawn)
    finally:
        stop.set()
        encoder.close()
        serial.close()
        spare.feeds.pop("/own").stop(wait=False)
