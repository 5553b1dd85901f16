"""The integration test rig: real Icecast servers fed by ffmpeg tone streams,
station folders, the real program under Qt's offscreen platform, and the
helpers that watch and kill processes by name.

Everything started here is registered and killed again by `stop_all()`
(called by the fixtures' finalizers and at interpreter exit), so a failing
test never leaves a server, a feed or a player behind.
"""

from __future__ import annotations

import atexit
import base64
import http.server
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
from dataclasses import dataclass, field
from pathlib import Path

PLAYER_NAMES = ("mplayer1", "mplayer2")
MPLAYER = "/usr/bin/mplayer"
DEFAULT_BIN = "/work/main/build/brackenfield"
# Nothing listens on the discard port: a fetch there is refused at once, so a
# service address pointed at it can never reach the outside world.
DEAD_URL = "http://127.0.0.1:9"
CLK_TCK = os.sysconf("SC_CLK_TCK")


# --------------------------------------------------------------------------
# Waiting


class WaitTimeout(AssertionError):
    pass


def wait_for(predicate, timeout, what, interval=0.1):
    """Polls `predicate` until it returns a truthy value, which is returned.

    Fails with a message naming `what` (and the last value seen) when the
    deadline passes. Exceptions from the predicate count as "not yet" so that
    a file that is being rewritten does not break the wait."""
    deadline = time.monotonic() + timeout
    last = None
    last_error = None
    while True:
        try:
            last = predicate()
            last_error = None
            if last:
                return last
        except Exception as error:  # noqa: BLE001 - retried until the deadline
            last_error = error
        if time.monotonic() >= deadline:
            detail = f"; last error: {last_error!r}" if last_error else f"; last value: {last!r}"
            raise WaitTimeout(f"timed out after {timeout:.1f} s waiting for {what}{detail}")
        time.sleep(interval)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_answers(port, host="127.0.0.1"):
    try:
        with socket.create_connection((host, port), timeout=0.5):
            return True
    except OSError:
        return False


def make_temp_dir(prefix):
    """A temporary folder that the icecast2 user can read (mkdtemp gives 0700)."""
    path = Path(tempfile.mkdtemp(prefix=prefix))
    path.chmod(0o755)
    return path


# --------------------------------------------------------------------------
# Processes by name (/proc)


def _proc_stat(pid):
    """(comm, state, starttime ticks) of a process, or None when it is gone."""
    try:
        raw = Path(f"/proc/{pid}/stat").read_bytes().decode("latin-1")
    except OSError:
        return None
    # comm is in parentheses and may hold blanks or parentheses itself.
    open_at = raw.index("(")
    close_at = raw.rindex(")")
    comm = raw[open_at + 1:close_at]
    rest = raw[close_at + 2:].split()
    return comm, rest[0], int(rest[19])


def _boot_time():
    """Wall-clock time of the boot, to the microsecond: process start times
    in /proc count from it on the boot-time clock (/proc/stat's btime is cut
    to whole seconds, too coarse for timing a switch)."""
    return time.time() - time.clock_gettime(time.CLOCK_BOOTTIME)


BOOT_TIME = _boot_time()


def process_start_time(pid):
    """Wall-clock start time of a process (10 ms resolution), or None."""
    stat = _proc_stat(pid)
    if stat is None:
        return None
    return BOOT_TIME + stat[2] / CLK_TCK


def live_pids_by_name(names):
    """{name: set of PIDs} of the live (non-zombie) processes whose
    /proc/PID/comm is exactly one of `names`."""
    live = {name: set() for name in names}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        stat = _proc_stat(entry)
        if stat is None:
            continue
        comm, state, _ = stat
        if comm in live and state not in ("Z", "X"):
            live[comm].add(int(entry))
    return live


def pids_by_name(name):
    """PIDs of the live (non-zombie) processes named exactly `name`."""
    return sorted(live_pids_by_name((name,))[name])


def is_running(name):
    return bool(pids_by_name(name))


def kill_by_name(name):
    """SIGKILLs every process named exactly `name` (MPlayer forks a cache
    process under the same name, so all matches go)."""
    for pid in pids_by_name(name):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def kill_players():
    for name in PLAYER_NAMES:
        kill_by_name(name)


def wait_gone(name, timeout=5.0):
    wait_for(lambda: not is_running(name), timeout, f"every '{name}' process to end")


def earliest_start(name):
    """Start time of the oldest live process named `name` (the player itself,
    not its cache child), or None."""
    times = [t for t in (process_start_time(p) for p in pids_by_name(name)) if t is not None]
    return min(times) if times else None


class ProcessWatcher:
    """Watches the named processes in a background thread (every `interval`
    seconds) and records when each name is first seen alive and when it is
    last seen alive, so that starts and deaths can be timed afterwards.

    `samples` holds (time, {name: frozenset(pids)}) whenever something
    changed. Times are wall-clock (time.time())."""

    def __init__(self, names=PLAYER_NAMES, interval=0.01):
        self.names = tuple(names)
        self.interval = interval
        self.samples = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=5)
        # A death that a test has just seen with its own look at /proc may
        # fall between two scans of the thread: one last scan records it.
        current = self._scan()
        if not self.samples or self.samples[-1][1] != current:
            self.samples.append((time.time(), current))

    def _scan(self):
        return {name: frozenset(pids) for name, pids in live_pids_by_name(self.names).items()}

    def _run(self):
        previous = None
        while not self._stop.is_set():
            now = time.time()
            current = self._scan()
            if current != previous:
                self.samples.append((now, current))
                previous = current
            self._stop.wait(self.interval)

    def snapshot(self):
        return list(self.samples)

    def runs(self, name):
        """Periods during which at least one `name` process was alive, as
        (first seen, first seen dead or None while still alive)."""
        periods = []
        started = None
        for when, live in self.snapshot():
            alive = bool(live.get(name))
            if alive and started is None:
                started = when
            elif not alive and started is not None:
                periods.append((started, when))
                started = None
        if started is not None:
            periods.append((started, None))
        return periods


# --------------------------------------------------------------------------
# Registry of everything started, for teardown


_started: list[subprocess.Popen] = []
_started_lock = threading.Lock()


def _register(proc):
    with _started_lock:
        _started.append(proc)
    return proc


def _kill_proc(proc, sig=signal.SIGKILL, wait=5.0):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, sig)
        except (ProcessLookupError, PermissionError):
            try:
                proc.send_signal(sig)
            except ProcessLookupError:
                pass
    try:
        proc.wait(timeout=wait)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=5)


def stop_all():
    """Kills every process that the rig started, then the players by name."""
    with _started_lock:
        procs = list(reversed(_started))
        _started.clear()
    for proc in procs:
        _kill_proc(proc)
    kill_players()


atexit.register(stop_all)


def _spawn(args, log_path, cwd=None, env=None):
    log = open(log_path, "ab")
    try:
        proc = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)
    finally:
        log.close()
    return _register(proc)


# --------------------------------------------------------------------------
# Icecast and its feeds


ICECAST_CONFIG = """<icecast>
  <location>rig</location>
  <admin>rig@localhost</admin>
  <limits>
    <clients>100</clients>
    <sources>20</sources>
    <queue-size>524288</queue-size>
    <client-timeout>30</client-timeout>
    <header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout>
    <burst-on-connect>1</burst-on-connect>
    <burst-size>65535</burst-size>
  </limits>
  <authentication>
    <source-password>{source_password}</source-password>
    <relay-password>{relay_password}</relay-password>
    <admin-user>admin</admin-user>
    <admin-password>{admin_password}</admin-password>
  </authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket>
    <port>{port}</port>
    <bind-address>127.0.0.1</bind-address>
  </listen-socket>
  <fileserve>1</fileserve>
  <paths>
    <basedir>/usr/share/icecast2</basedir>
    <logdir>{folder}</logdir>
    <webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging>
    <accesslog>-</accesslog>
    <errorlog>-</errorlog>
    <loglevel>3</loglevel>
  </logging>
  <security>
    <chroot>0</chroot>
    {changeowner}
  </security>
</icecast>
"""


@dataclass
class Feed:
    """One ffmpeg tone stream sent to a mount."""

    server: "IcecastServer"
    mount: str
    frequency: int = 440
    name: str = "Rig Stream"
    genre: str = "Tone"
    url: str = "http://example.org/rig"
    public: int = 0
    bitrate: int = 128
    proc: subprocess.Popen | None = field(default=None, repr=False)

    def command(self):
        s = self.server
        headers = (f"Ice-Name: {self.name}\r\nIce-Genre: {self.genre}\r\nIce-URL: {self.url}\r\n"
                   f"Ice-Public: {self.public}\r\nIce-Bitrate: {self.bitrate}\r\n")
        return [
            "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "warning", "-re",
            "-f", "lavfi", "-i", f"sine=frequency={self.frequency}:sample_rate=44100",
            "-ac", "2", "-c:a", "libmp3lame", "-b:a", f"{self.bitrate}k",
            "-f", "mp3", "-content_type", "audio/mpeg",
            "-method", "PUT", "-auth_type", "basic", "-chunked_post", "0", "-send_expect_100", "0",
            "-headers", headers,
            f"http://source:{s.source_password}@127.0.0.1:{s.port}{self.mount}",
        ]

    def start(self, wait=True):
        if self.running():
            return self
        log = self.server.folder / f"feed{self.mount.replace('/', '_')}.log"
        self.proc = _spawn(self.command(), log)
        if wait:
            self.wait_live()
        return self

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_live(self, timeout=15.0):
        wait_for(lambda: self.server.mount_live(self.mount), timeout,
                 f"mount {self.mount} on port {self.server.port} to go live")

    def stop(self, wait=True):
        if self.proc is not None:
            _kill_proc(self.proc, signal.SIGTERM)
            self.proc = None
        if wait and self.server.running():
            wait_for(lambda: not self.server.mount_live(self.mount), 10.0,
                     f"mount {self.mount} to go away")

    def restart(self):
        self.stop()
        return self.start()


class IcecastServer:
    """Debian's icecast2 on 127.0.0.1 from a private config in a temp folder."""

    def __init__(self, folder=None, port=None):
        self.folder = Path(folder) if folder else make_temp_dir("rig-icecast-")
        self.folder.chmod(0o755)
        self.port = port or free_port()
        self.source_password = "rigsource"
        self.admin_password = "rigadmin"
        self.config = self.folder / "icecast.xml"
        self.proc = None
        self.feeds: dict[str, Feed] = {}
        changeowner = ""
        if os.geteuid() == 0:
            changeowner = "<changeowner><user>icecast2</user><group>icecast</group></changeowner>"
        self.config.write_text(ICECAST_CONFIG.format(
            source_password=self.source_password, relay_password="rigrelay",
            admin_password=self.admin_password, port=self.port, folder=self.folder,
            changeowner=changeowner))
        self.config.chmod(0o644)

    @property
    def base_url(self):
        return f"http://127.0.0.1:{self.port}"

    def url(self, mount):
        return f"{self.base_url}{mount}"

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def start(self, timeout=10.0):
        if self.running():
            return self
        self.proc = _spawn(["icecast2", "-c", str(self.config)], self.folder / "icecast.log")

        def up():
            if self.proc.poll() is not None:
                raise AssertionError(f"icecast2 exited with {self.proc.returncode}; see "
                                     f"{self.folder / 'icecast.log'}")
            return self._get("/status-json.xsl") is not None

        wait_for(up, timeout, f"icecast on port {self.port} to answer")
        return self

    def stop(self):
        """Stops the server (its feeds end with it: ffmpeg exits on a broken
        connection, and they are killed to be sure)."""
        for feed in self.feeds.values():
            if feed.proc is not None:
                _kill_proc(feed.proc)
                feed.proc = None
        if self.proc is not None:
            _kill_proc(self.proc, signal.SIGTERM, wait=5.0)
            self.proc = None
        wait_for(lambda: not port_answers(self.port), 5.0, f"port {self.port} to close")

    def restart(self, feeds=True):
        """Starts the server again on the same port, and its feeds with it."""
        self.stop()
        self.start()
        if feeds:
            for feed in self.feeds.values():
                feed.start(wait=False)
            for feed in self.feeds.values():
                feed.wait_live()
        return self

    # HTTP helpers -------------------------------------------------------

    def _get(self, path, admin=False, timeout=3.0):
        request = urllib.request.Request(self.base_url + path)
        if admin:
            token = base64.b64encode(f"admin:{self.admin_password}".encode()).decode()
            request.add_header("Authorization", f"Basic {token}")
        try:
            with urllib.request.urlopen(request, timeout=timeout) as reply:
                return reply.read()
        except (urllib.error.URLError, OSError):
            return None

    def mounts(self):
        """Mounts that have a source connected (from /admin/listmounts)."""
        body = self._get("/admin/listmounts", admin=True)
        if body is None:
            return set()
        return set(re.findall(r'mount="([^"]+)"', body.decode("utf-8", "replace")))

    def mount_live(self, mount):
        return mount in self.mounts()

    def add_feed(self, mount, wait=True, **kwargs):
        """Starts an ffmpeg tone feed on `mount` and (by default) waits until
        it is live."""
        feed = Feed(self, mount, **kwargs)
        self.feeds[mount] = feed
        return feed.start(wait=wait)

    def add_feeds(self, specs):
        """Starts several feeds at once ({mount: Feed keyword arguments}) and
        waits until all are live."""
        feeds = [self.add_feed(mount, wait=False, **kwargs) for mount, kwargs in specs.items()]
        for feed in feeds:
            feed.wait_live()
        return feeds

    def set_title(self, mount, title):
        """Sets the now-playing title of a mount (str is sent as UTF-8, bytes
        as they are)."""
        song = urllib.parse.quote(title, safe="")
        mount_q = urllib.parse.quote(mount, safe="/")
        body = self._get(f"/admin/metadata?mount={mount_q}&mode=updinfo&song={song}", admin=True)
        if body is None or b"<return>1</return>" not in body:
            raise AssertionError(f"title update of {mount} failed: {body!r}")


# --------------------------------------------------------------------------
# Stand-in HTTP services


@dataclass
class RecordedRequest:
    when: float
    method: str
    path: str
    headers: dict
    client: str


class StubServer:
    """A small HTTP server on 127.0.0.1 that records every request and answers
    with `reply(path) -> (status, body bytes)` (default: 200 and `body`)."""

    def __init__(self, body=b"OK", reply=None):
        self.requests: list[RecordedRequest] = []
        self.body = body
        self.reply = reply
        stub = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def do_GET(self):  # noqa: N802 - http.server's naming
                stub.requests.append(RecordedRequest(time.time(), "GET", self.path,
                                                     dict(self.headers), self.client_address[0]))
                status, payload = stub.reply(self.path) if stub.reply else (200, stub.body)
                if isinstance(payload, str):
                    payload = payload.encode("latin-1")
                self.send_response(status)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}"
        self._thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self._thread.start()

    def paths(self):
        return [r.path for r in self.requests]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# --------------------------------------------------------------------------
# Station folders and the program


DEFAULT_SETTINGS = {
    "DefaultStrapline": "Rig Default Strapline",
    "ExtraMetaNowPlaying": "OFF",
    "ManagementUpdate": "0",
    "ManagementSendURL": f"{DEAD_URL}/send",
    "ManagementURL": f"{DEAD_URL}/manage",
    "ManagementKey": "rigkey",
    "ManagementSwitcher": "rigswitcher",
    "CheckForChanges": "0",
    "CheckForChangeURL": f"{DEAD_URL}/changes",
    "APIallowed": "0",
    "APIKey": "rigapikey",
    "AIRenable": "0",
    "AIRid": "s000000",
    "AIRpartnerid": "rigpartner",
    "AIRpartnerKey": "rigpartnerkey",
    "AIRdefaultTitle": "Rig Radio",
    "AIRdefaultArtist": "Rig",
    "DoNotPrefixWhenContains": "NOPREFIX",
    "MetaWeather": "0",
    "MetaOpenWeatherMapKey": "rigweatherkey",
    "MetaLocation": "Brackenfield,GB",
    "CheckSource": "0",
    "FilterSystem": "0",
    "Tallyway": "0",
    "MetaURL": f"{DEAD_URL}/bill",
    "HideTaskbar": "0",
}


def weekday_digit(tm):
    """Weekday as the station numbers it: 1 Sunday .. 7 Saturday."""
    return (tm.tm_wday + 1) % 7 + 1


def entry(weekday, hhmmss, source):
    """A schedule line: weekday digit, blank, HHMMSS, blank, source digit."""
    return f"{weekday} {hhmmss} {source}"


def seconds_of_day(tm):
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec


def hhmmss(seconds):
    return f"{seconds // 3600:02d}{seconds // 60 % 60:02d}{seconds % 60:02d}"


def wait_clear_of_midnight(needed_seconds):
    """Waits (up to the day's end) until `needed_seconds` fit between now and
    23:59:59, so that a schedule built from today's clock stays on one day.
    Returns the local time then."""
    tm = time.localtime()
    left = 86399 - seconds_of_day(tm)
    if left < needed_seconds:
        # The clock is about to cross midnight: wait until the new day has begun.
        time.sleep(left + 2)
        tm = time.localtime()
    return tm


class Today:
    """Today's weekday and clock, for schedules built from the machine's local
    time. Waits first, when needed, so that `span` seconds from now stay on
    today's date and at least a few seconds of today have passed (an entry at
    000000 is then in the past)."""

    def __init__(self, span=60):
        tm = wait_clear_of_midnight(span)
        if seconds_of_day(tm) < 3:
            time.sleep(3)
            tm = time.localtime()
        self.tm = tm
        self.weekday = weekday_digit(tm)
        self.seconds = seconds_of_day(tm)
        self._midnight = time.mktime((tm.tm_year, tm.tm_mon, tm.tm_mday, 0, 0, 0, 0, 0, -1))

    def entry(self, seconds, source, weekday=None):
        """A schedule line for today (or `weekday`) at `seconds` after midnight."""
        return entry(self.weekday if weekday is None else weekday, hhmmss(seconds), source)

    def epoch(self, seconds):
        """Wall-clock time of `seconds` after today's midnight."""
        return self._midnight + seconds

    def later(self, offset):
        """Seconds after midnight, `offset` seconds from the moment measured."""
        return self.seconds + offset


def write_crlf(path, lines):
    data = b"".join((line.encode("latin-1") if isinstance(line, str) else line) + b"\r\n"
                    for line in lines)
    Path(path).write_bytes(data)


def unescape_value(value):
    out = []
    i = 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            nxt = value[i + 1]
            out.append({"\\": "\\", "r": "\r", "n": "\n", "t": "\t"}.get(nxt, "\\" + nxt))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def parse_dump(text):
    items = {}
    for line in text.split("\n"):
        if not line:
            continue
        name, sep, value = line.partition("\t")
        if sep:
            items[name] = unescape_value(value)
    return items


class StationFolder:
    """A working folder for the program: settings, source list, schedule,
    player links and a private MPlayer home (outside the working folder)."""

    def __init__(self, root=None, settings=None, sources=None, schedule=None, players=True,
                 ao="null"):
        self.root = Path(root) if root else make_temp_dir("rig-station-")
        self.path = self.root / "station"
        self.path.mkdir(exist_ok=True)
        self.mplayer_home = self.root / "mplayer-home"
        self.mplayer_home.mkdir(exist_ok=True)
        (self.mplayer_home / "config").write_text(f"ao={ao}\n")
        self.write_settings(settings or {})
        if sources is not None:
            self.write_sources(sources)
        if schedule is not None:
            self.write_schedule(schedule)
        if players:
            self.link_players()

    def file(self, name):
        return self.path / name

    def write_settings(self, overrides, defaults=True):
        """brackenfield.ini: the rig's defaults (every feature off, services on
        a dead local address) with `overrides` on top; a value None drops the
        key."""
        values = dict(DEFAULT_SETTINGS) if defaults else {}
        values.update(overrides)
        lines = ["[Brackenfield]"] + [f"{k}={v}" for k, v in values.items() if v is not None]
        write_crlf(self.file("brackenfield.ini"), lines)

    def write_sources(self, sources):
        """sourcelist.ini from {number: {"n": name, "u": url, "s": command}} or
        from a list of ready lines."""
        if isinstance(sources, dict):
            lines = []
            for number, keys in sources.items():
                for key in ("n", "u", "s"):
                    if key in keys:
                        lines.append(f"{number}{key}:{keys[key]}")
        else:
            lines = list(sources)
        write_crlf(self.file("sourcelist.ini"), lines)

    def write_schedule(self, lines):
        write_crlf(self.file("sourceevents.ini"), lines)

    def link_players(self):
        for name in PLAYER_NAMES:
            link = self.file(name)
            if not link.exists():
                link.symlink_to(MPLAYER)

    def unlink_players(self):
        for name in PLAYER_NAMES:
            self.file(name).unlink(missing_ok=True)

    def read(self, name, default=None):
        try:
            return self.file(name).read_bytes()
        except FileNotFoundError:
            return default


class Station:
    """The real program running in a StationFolder."""

    def __init__(self, folder: StationFolder, binary=None, api_port=None, air_url=DEAD_URL,
                 weather_url=DEAD_URL, extra_args=()):
        self.folder = folder
        self.binary = binary or os.environ.get("BRACKENFIELD_BIN", DEFAULT_BIN)
        self.dump_path = folder.root / "console.dump"
        self.output_path = folder.root / "station.out"
        self.api_port = api_port
        self.air_url = air_url
        self.weather_url = weather_url
        self.extra_args = list(extra_args)
        self.proc = None
        self.started_at = None

    def command(self):
        args = [self.binary, "-platform", "offscreen", "--console-dump", str(self.dump_path)]
        if self.api_port is not None:
            args += ["--api-port", str(self.api_port)]
        if self.air_url is not None:
            args += ["--air-url", self.air_url]
        if self.weather_url is not None:
            args += ["--weather-url", self.weather_url]
        return args + self.extra_args

    def start(self, wait=True):
        if not os.access(self.binary, os.X_OK):
            raise AssertionError(f"program not found at {self.binary} (set BRACKENFIELD_BIN)")
        self.dump_path.unlink(missing_ok=True)
        env = dict(os.environ)
        env["MPLAYER_HOME"] = str(self.folder.mplayer_home)
        env["QT_QPA_PLATFORM"] = "offscreen"
        self.started_at = time.time()
        self.proc = _spawn(self.command(), self.output_path, cwd=self.folder.path, env=env)
        if wait:
            self.wait_dump(lambda d: "SYSTEM STARTUP" in d.get("txtAIR", ""), 15.0,
                           "the station's startup line in txtAIR")
        return self

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def kill(self):
        if self.proc is not None:
            _kill_proc(self.proc)
            self.proc = None

    def output(self):
        try:
            return self.output_path.read_text("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def dump(self):
        """The console as last written by the program, as a dict (empty while
        no dump exists yet)."""
        try:
            raw = self.dump_path.read_bytes()
        except FileNotFoundError:
            return {}
        return parse_dump(raw.decode("utf-8", "surrogateescape"))

    def wait_dump(self, predicate, timeout, what):
        def check():
            if not self.alive():
                raise AssertionError(f"the station exited ({self.proc.returncode if self.proc else '?'})"
                                     f"; output:\n{self.output()[-2000:]}")
            return predicate(self.dump())

        try:
            return wait_for(check, timeout, what)
        except WaitTimeout as error:
            raise WaitTimeout(f"{error}\nconsole now: {summarise(self.dump())}") from None

    def air_log(self):
        """Lines of txtAIR, newest first, without their CR LF."""
        return [line for line in self.dump().get("txtAIR", "").split("\r\n") if line]

    def player_log(self, slot):
        data = self.folder.read(f"mplayer{slot}.log")
        return None if data is None else data.decode("latin-1")


def summarise(dump):
    keys = ("CurrentMplayer", "CurrentSource", "WasPlaying", "SilenceFlag", "NextEvent", "LastEvent",
            "lblCurrentSource", "lblMplayer1", "lblMplayer2", "RXmetadata")
    parts = [f"{k}={dump[k]!r}" for k in keys if k in dump]
    if "txtAIR" in dump:
        parts.append("txtAIR=" + repr(dump["txtAIR"][:600]))
    return ", ".join(parts) if parts else "(no dump)"


def player_log_has(station, slot, text):
    log = station.player_log(slot)
    return log is not None and text in log


def remove_tree(path):
    shutil.rmtree(path, ignore_errors=True)
